// Scripted faults through the library's public API, as an application meets them: rules
// written to a state directory by tFaultControl (what the tool and kqvyrbd.testing use)
// or by hand, met by the next matching request.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "kqVyrBDu.h"
#include "sim/device/tSimulatedSystem.h"
#include "sim/faults/faultFile.h"
#include "source/user/keyDigest.h"
#include "tests/sim/stateDirectoryTest.h"
#include "tests/support/debugCapture.h"

namespace kqvexilbdu::emu::test {
namespace {

using namespace std::chrono_literals;

// The system gets only the digest of this key; calls that write to a board pass the text itself.
constexpr const char* kKey = "simulated board under test";

// The rules and the boards meet only in the state directory: control_ writes there and system_
// follows it, while the tests call the public API. A fault thus takes the same way as one set from
// another process.
class SimFaults : public tStateDirectoryTest {
 protected:
  SimFaults() : tStateDirectoryTest("kqvyrbd-faults-") {}
  void SetUp() override {
    // The base class goes first because the system and the control are both given its directory.
    tStateDirectoryTest::SetUp();
    // Two boards, so that a fault on one can be checked to leave the other alone. RIN 1 is
    // board(0) and RIN 2 is board(1).
    system_ = std::make_unique<tSimulatedSystem>(2, directory(), kqvexilbdu::keyDigest(kKey));
    std::string error;
    ASSERT_TRUE(control_.open(directory(), error)) << error;
  }
  void TearDown() override {
    // The boards go before the handles are counted, and before the base class ends its part, so
    // the count shows what the test's calls left open.
    system_.reset();
    EXPECT_EQ(openHandleCount(), 0u);
    tStateDirectoryTest::TearDown();
  }
  // Adds the rule of `line` (its id is given anew) and returns its id.
  uint64_t add(const std::string& line) {
    // The text passes through the same parser as a hand-written line. Adding the rule replaces its
    // id, so a test must use the returned one, not the id=1 it wrote.
    tFaultRule rule;
    std::string error;
    EXPECT_TRUE(parseFaultRule(line, rule, error)) << line << ": " << error;
    EXPECT_TRUE(control_.add(rule, error)) << error;
    return rule.id;
  }
  // The list is fetched anew at each call, so the counts are those of this moment. An unknown id
  // fails the test but returns an empty rule, and the test runs on.
  tListedRule listed(uint64_t id) {
    std::vector<tListedRule> rules;
    std::string error;
    EXPECT_TRUE(control_.list(rules, error)) << error;
    for (const auto& rule : rules) {
      if (rule.rule.id == id) return rule;
    }
    ADD_FAILURE() << "no rule " << id;
    return {};
  }
  // Only the status matters here; the value read is dropped.
  static int32_t readBar(uint32_t rin, uint32_t offset = 0) {
    uint32_t value = 0;
    return kqVyrBD_readBar32(rin, offset, &value);
  }

  std::unique_ptr<tSimulatedSystem> system_;
  tFaultControl control_;
};

TEST_F(SimFaults, StatusAfterOneRequestOnceCountedPerRule) {
  // Of the three matching reads, after=1 lets the first pass, times=1 fails the second, and the
  // third passes because the rule is used up. That makes matched 3 and hits 1; the read of board 2
  // and the temperature request count in neither.
  const uint64_t id =
      add("rule id=1 rin=1 request=kqVyrBD_readBar32 status=-420008 after=1 times=1");
  EXPECT_EQ(readBar(2), 0) << "another board";
  EXPECT_EQ(readBar(1), 0);
  EXPECT_EQ(readBar(1), -420008);
  EXPECT_EQ(readBar(1), 0);
  double reading = 0;
  EXPECT_EQ(kqVyrBD_readTemperature(1, 0, &reading), 0) << "another request";
  const tListedRule rule = listed(id);
  EXPECT_EQ(rule.matched, 3u);
  EXPECT_EQ(rule.hits, 1u);
}

TEST_F(SimFaults, BoardBySerialNumberAndUntilCleared) {
  // The serial number belongs to the board with RIN 2, and the request may be named without its
  // prefix. With times=0 the rule has no limit, so it fails reads until it is cleared.
  add("rule id=1 serial=0x4B51560000020002 request=readBar32 status=-420004 times=0");
  for (int round = 0; round < 3; ++round) EXPECT_EQ(readBar(2), -420004);
  EXPECT_EQ(readBar(1), 0);
  std::string error;
  ASSERT_TRUE(control_.clear(error)) << error;
  EXPECT_EQ(readBar(2), 0);
}

// A Win32 error at each platform step reaches the caller as the library maps it there.
TEST_F(SimFaults, Win32ErrorAtEachStep) {
  struct tCase {
    const char* words;
    int32_t status;
  };
  // Enumeration and open come before the library sends a particular request, so rules for these
  // steps have to say request=any; an ioctl rule can name its request.
  const tCase cases[] = {
      {"request=any win32-error=8 step=enumeration", KQVYRBD_STATUS_OUT_OF_MEMORY},
      {"request=any win32-error=5 step=open", KQVYRBD_STATUS_ACCESS_DENIED},
      {"request=readBar32 win32-error=170 step=ioctl", KQVYRBD_STATUS_BUSY},
      {"request=readBar32 win32-error=21 step=ioctl", KQVYRBD_STATUS_NOT_READY},
  };
  for (const tCase& one : cases) {
    SCOPED_TRACE(one.words);
    // No times= is given, so each rule is met once: the first read fails and the second succeeds.
    // Used-up rules stay in the list, where their hits can still be read, and don't disturb the
    // next case.
    const uint64_t id = add(std::string("rule id=1 rin=1 ") + one.words);
    EXPECT_EQ(readBar(1), one.status);
    EXPECT_EQ(readBar(1), 0) << "once";
    EXPECT_EQ(listed(id).hits, 1u);
  }
}

TEST_F(SimFaults, DelayedRequestIsAnsweredLate) {
  add("rule id=1 rin=1 request=readBar32 delay-ms=300");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(readBar(1), 0);
  // Only the lower bound is checked, as a busy machine may take longer. The steady clock doesn't
  // jump when the system time is set.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
}

// The library reports a request left pending as a failed assertion, cancels it and waits.
TEST_F(SimFaults, PendingRequestRunsTheAssertionReportAndCancel) {
  add("rule id=1 rin=1 request=readBar32 pending");
  // The capture has to be in place before the read, or the report of the assertion would be
  // missed.
  const kqvexilbdu::test::tDebugCapture capture;
  EXPECT_LT(readBar(1), 0);
  EXPECT_FALSE(capture.texts().empty()) << "the assertion report";
  EXPECT_EQ(pendingRequestCount(), 0u) << "cancelled and waited for";
  // The rule is used up, so this read shows that the library works on after the cancelled request.
  EXPECT_EQ(readBar(1), 0);
}

TEST_F(SimFaults, UnplugUntilPluggedAndForATime) {
  std::string error;
  // A time of 0 keeps the board away until plug() is called; the 200 further down is in
  // milliseconds, after which the board returns by itself.
  ASSERT_TRUE(control_.unplug(1, 0, error)) << error;
  EXPECT_EQ(readBar(1), KQVYRBD_STATUS_BOARD_NOT_FOUND);
  EXPECT_EQ(readBar(2), 0);
  ASSERT_TRUE(control_.plug(1, error)) << error;
  EXPECT_EQ(readBar(1), 0);

  ASSERT_TRUE(control_.unplug(2, 200, error)) << error;
  EXPECT_EQ(readBar(2), KQVYRBD_STATUS_BOARD_NOT_FOUND);
  // The return is polled for, with a limit, so a board that stays away fails the test instead of
  // hanging it.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (readBar(2) != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(readBar(2), 0) << "back after its time";
}

// An unplug met by a request: that request fails as one on a board that left the bus
// does, and the board is gone for the next calls until it is plugged in.
TEST_F(SimFaults, UnplugOutcome) {
  add("rule id=1 rin=1 request=readBar32 unplug");
  EXPECT_EQ(readBar(1), KQVYRBD_STATUS_DEVICE_REMOVED);
  EXPECT_EQ(readBar(1), KQVYRBD_STATUS_BOARD_NOT_FOUND);
  EXPECT_FALSE(system_->board(0).isPresent());
  std::string error;
  ASSERT_TRUE(control_.plug(1, error)) << error;
  EXPECT_EQ(readBar(1), 0);
}

TEST_F(SimFaults, SensorFaultsAndThermalShutdownChangeTheBoard) {
  // The rule changes the board before the request is answered, so the very request that meets it
  // already sees the fault.
  add("rule id=1 rin=1 request=readFpgaFrequencyCounter sensor-faults=1");
  uint32_t hertz = 0;
  uint8_t detected = 0;
  EXPECT_EQ(kqVyrBD_readFpgaFrequencyCounter(1, 3, &hertz, &detected),
            KQVYRBD_STATUS_FREQUENCY_OUT_OF_RANGE);
  EXPECT_EQ(system_->board(0).state().sensorFaults, 1u) << "kept: the rule is met once";

  // The register read that meets the rule still succeeds, as registers stay readable in a
  // shutdown; the SDRAM read further down is refused.
  add("rule id=2 rin=2 request=any thermal-shutdown");
  EXPECT_EQ(readBar(2), 0);
  EXPECT_TRUE(system_->board(1).state().thermalShutdown);
  uint8_t byte = 0;
  EXPECT_EQ(kqVyrBD_readSdram(2, 0, &byte, 1), -420008);
}

TEST_F(SimFaults, ProbabilityDrawsTheSameFromTheSameSeed) {
  std::string pattern[2];
  for (std::string& drawn : pattern) {
    std::string error;
    // Clearing and adding the rule again starts its draws anew from the seed. If the first rule
    // stayed, the second round would go on in its sequence.
    ASSERT_TRUE(control_.clear(error));
    const uint64_t id =
        add("rule id=1 rin=1 request=readBar32 status=-420001 times=0 probability=0.3 seed=7");
    for (int request = 0; request < 40; ++request) drawn += readBar(1) == 0 ? '.' : 'x';
    // A hit is counted only when the draw applies the fault, so the hits equal the failed reads,
    // not all 40 matching ones.
    EXPECT_EQ(listed(id).hits, static_cast<uint64_t>(std::count(drawn.begin(), drawn.end(), 'x')));
  }
  EXPECT_EQ(pattern[0], pattern[1]);
  // Both marks must occur, since two rounds without any fault, or with nothing else, would be
  // equal too. At 0.3, forty draws without a hit have a chance of 0.7^40, below one in a million.
  EXPECT_NE(pattern[0].find('x'), std::string::npos);
  EXPECT_NE(pattern[0].find('.'), std::string::npos);
}

// A rule written by hand, without the change count of the tool, is followed all the same.
TEST_F(SimFaults, HandEditIsFollowedAndABadOneKeepsTheRules) {
  {
    // The unnamed stream is closed at the end of the statement, so the whole line is in the file
    // before the first read. Opening it also discards the former contents.
    std::ofstream(directory_ / "faults.txt")
        << "# by hand\nrule id=9 rin=1 request=readBar32 status=-420002 times=0\n";
  }
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // A hand edit is noticed only at intervals, so the first reads may still succeed. As times=0
  // sets no limit, polling can't use the rule up.
  while (readBar(1) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  EXPECT_EQ(readBar(1), -420002);
  // The id written by hand is kept, unlike one given by add(). The exact number of hits depends on
  // the polling, so only a minimum is checked.
  EXPECT_GE(listed(9).hits, 1u);

  const auto writeLater = [&](const char* text) {
    std::this_thread::sleep_for(30ms);  // a later modification time than the file before
    std::ofstream(directory_ / "faults.txt") << text;
  };
  // The capture starts before the bad line is written, so the message can't slip out early.
  testing::internal::CaptureStderr();
  writeLater("rule id=9 rin=1 request=readBar32 status=oops\n");
  // Twice the interval between checks, so that one is due by the time of the next read.
  std::this_thread::sleep_for(2 * tFaultBook::kHandEditCheck);
  EXPECT_EQ(readBar(1), -420002) << "the former rules stay";
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "not a number; the former fault rules stay until the line is mended"),
            std::string::npos);

  // A process without rules says that none applies, not that former ones stay.
  writeLater("# none\n");
  // The former rule has to be seen gone before the next bad line is written; otherwise that line
  // would again leave the old rule in force and give the other message.
  while (readBar(1) != 0 && std::chrono::steady_clock::now() < deadline + 10s)
    std::this_thread::sleep_for(5ms);
  testing::internal::CaptureStderr();
  writeLater("rule id=9 rin=1 request=readBar32 status=oops\n");
  std::this_thread::sleep_for(2 * tFaultBook::kHandEditCheck);
  // With no former rules to fall back on, the bad line leaves the board answering normally.
  EXPECT_EQ(readBar(1), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "not a number; no fault rule applies until the line is mended"),
            std::string::npos);
}

TEST_F(SimFaults, ResetMakesTheBoardsNew) {
  constexpr uint32_t kScratch = 0x40;
  ASSERT_EQ(kqVyrBD_writeBar32(1, kScratch, 0xCAFE, kKey), 0);
  uint8_t written = 0x5A;
  ASSERT_EQ(kqVyrBD_writeSdram(1, 0x1000, &written, 1, kKey), 0);
  // With no limit on its hits, this rule would fail the read after the reset if it were still
  // there.
  add("rule id=1 rin=1 request=readBar32 status=-420001 times=0");
  std::string error;
  ASSERT_TRUE(control_.unplug(2, 0, error));
  ASSERT_TRUE(control_.reset(error)) << error;
  // The variable starts at 1, as does `read` below, so a zero must have come from the board and
  // not from the test.
  uint32_t value = 1;
  EXPECT_EQ(kqVyrBD_readBar32(1, kScratch, &value), 0) << "rules cleared";
  EXPECT_EQ(value, 0u);
  uint8_t read = 1;
  EXPECT_EQ(kqVyrBD_readSdram(1, 0x1000, &read, 1), 0);
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(readBar(2), 0) << "plugged in";
}

// Rule lines: what a hand-written line may say, and what it is refused for.
TEST(FaultRuleLine, ReadsBackWhatItWritesAndNamesTheFault) {
  // These lines are already in the form the formatter writes, with after= and times= spelled out
  // and six decimals in the probability, so they must come back character for character.
  // Hand-written lines may leave the defaults out.
  const char* const good[] = {
      "rule id=1 rin=1 request=readBar32 status=-420008 after=0 times=1",
      "rule id=2 serial=0x4B51560000010001 request=any win32-error=5 step=open after=2 times=0",
      "rule id=3 rin=7 request=readSdram delay-ms=300 after=0 times=1 probability=0.250000 seed=9",
      "rule id=4 rin=1 request=any unplug=1500 after=0 times=1",
      "rule id=5 rin=1 request=any pending after=0 times=1",
  };
  for (const char* line : good) {
    tFaultRule rule;
    std::string error;
    ASSERT_TRUE(parseFaultRule(line, rule, error)) << line << ": " << error;
    EXPECT_EQ(formatFaultRule(rule), line);
  }
  struct tBad {
    const char* line;
    // A part of the expected message, enough to tell which fault was found.
    const char* named;
  };
  // Apart from the fault under test the lines are kept plain. Naming two boards is refused like
  // naming none, sensor-faults=0 is refused because it sets no bit, and 99999999999 doesn't fit a
  // 32-bit status.
  const tBad bad[] = {
      {"rule id=1 request=readBar32 status=1", "names no board"},
      {"rule id=1 rin=1 serial=2 request=any pending", "names no board"},
      {"rule id=1 rin=1 request=readBar32", "no outcome"},
      {"rule id=1 rin=1 request=readBar32 pending status=1", "one outcome"},
      {"rule id=1 rin=1 request=readBar32 win32-error=5", "which needs step="},
      {"rule id=1 rin=1 request=readBar32 win32-error=5 step=open", "give request=any"},
      {"rule id=1 rin=1 request=any pending seed=3", "has seed=, which goes with probability="},
      {"rule id=1 rin=1 request=any sensor-faults=4", "not sensor-fault bits"},
      {"rule id=1 rin=1 request=any sensor-faults=0", "not sensor-fault bits"},
      {"rule id=1 rin=1 request=readBar33 pending", "request=readBar33"},
      {"rule id=1 rin=1 request=any status=99999999999", "32-bit"},
      {"rule id=1 rin=1 request=any pending probability=1.5", "probability"},
      {"rule id=1 rin=1 request=any pending=3", "takes no value"},
      {"rule id=1 rin=x request=any pending", "rin=x"},
      {"rule rin=1 request=any pending", "no id"},
      {"fault id=1 rin=1 request=any pending", "begins with"},
      {"rule id=1 rin=1 request=getSerialNum status=-420001", "no room for"},
  };
  for (const tBad& one : bad) {
    tFaultRule rule;
    std::string error;
    EXPECT_FALSE(parseFaultRule(one.line, rule, error)) << one.line;
    // The message is checked as well, so a line refused for some other reason doesn't pass.
    EXPECT_NE(error.find(one.named), std::string::npos) << one.line << ": " << error;
  }
}

}  // namespace
}  // namespace kqvexilbdu::emu::test
