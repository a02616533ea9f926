// The simulated board at the request level: identity, malformed requests, sensors,
// thermal shutdown and the BAR register file.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sim/environment/simulatedKey.h"
#include "sim/hardware/boardMap.h"
#include "source/user/keyDigest.h"
#include "tests/sim/simRequest.h"

namespace kqvexilbdu::emu::test {
namespace {

using namespace board;

class SimRequests : public tSimBoardTest {};

TEST_F(SimRequests, EachBoardAnswersItsOwnIdentity) {
  for (unsigned number = 1; number <= kBoards; ++number) {
    const tDeviceHandle handle(tSimulatedSystem::interfacePath(number));
    ASSERT_TRUE(handle.isOpen());
    const auto rin = handle.send<tGetRinOutput>(kGetRinRequestCode, tGetRinInput{0});
    EXPECT_EQ(rin.rin, number);
    EXPECT_EQ(rin.statusOut, kDriverStatusSuccess);
    tGetSerialNumOutput serial{};
    const tReply reply = handle.raw(kGetSerialNumRequestCode, nullptr, 0, &serial, sizeof serial);
    EXPECT_EQ(reply.error, ERROR_SUCCESS);
    EXPECT_EQ(serial.serialNumber, tSimulatedSystem::defaultSerialNumber(number));
  }
  EXPECT_NE(tSimulatedSystem::defaultSerialNumber(1), tSimulatedSystem::defaultSerialNumber(2));
}

// A driver fails an I/O control request whose code it does not know, or whose buffers
// do not have the lengths of the request, before it looks at the contents.
TEST_F(SimRequests, MalformedRequestsFailWithAWin32Error) {
  std::array<uint8_t, 64> input{};
  std::array<uint8_t, 64> output{};
  for (const tVexilRequestInfo& info : kVexilRequestTable) {
    SCOPED_TRACE(info.name);
    const auto send = [&](DWORD in, DWORD out) {
      return device().raw(info.code, input.data(), in, output.data(), out).error;
    };
    EXPECT_EQ(send(info.inputLength + 1, info.outputLength), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(send(info.inputLength, info.outputLength + 1), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(send(info.inputLength, info.outputLength - 1), ERROR_INVALID_PARAMETER);
    if (info.inputLength > 0) {
      EXPECT_EQ(send(info.inputLength - 1, info.outputLength), ERROR_INVALID_PARAMETER);
      // Request buffers the process cannot read fail as the system fails them.
      EXPECT_EQ(device()
                    .raw(info.code, nullptr, info.inputLength, output.data(), info.outputLength)
                    .error,
                kErrorNoAccess);
    }
    EXPECT_EQ(
        device().raw(info.code, input.data(), info.inputLength, nullptr, info.outputLength).error,
        kErrorNoAccess);
  }
  for (const uint32_t unknown : {0u, 0x80076000u, 0x80076050u, 0x8007E004u, 0x22FC08u}) {
    EXPECT_EQ(device().raw(unknown, input.data(), 4, output.data(), 8).error,
              ERROR_INVALID_FUNCTION)
        << std::hex << unknown;
  }
  DWORD bytes = 0;
  OVERLAPPED overlapped{};
  EXPECT_FALSE(ReadFile(device().get(), output.data(), 8, &bytes, &overlapped));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
  // None of it changed the board.
  EXPECT_EQ(board().readRegister(kRegScratchFirst), 0u);
  EXPECT_EQ(board().sdram().pagesInUse(), 0u);
}

TEST_F(SimRequests, FrequencyCountersCoverDetectedMissingAndOutOfRangeInputs) {
  const auto read = [this](uint32_t channel) {
    return device().send<tReadFpgaFrequencyCounterOutput>(
        kReadFpgaFrequencyCounterRequestCode, tReadFpgaFrequencyCounterInput{channel, 0});
  };
  const auto system = read(0);
  EXPECT_EQ(system.statusOut, kDriverStatusSuccess);
  EXPECT_NEAR(system.counterValue, 250'000'000u, 1'000u);
  EXPECT_NEAR(read(1).counterValue, 100'000'000u, 1'000u);
  EXPECT_EQ(read(2).counterValue, 0u);  // nothing connected
  EXPECT_EQ(read(2).statusOut, kDriverStatusSuccess);
  EXPECT_NEAR(read(3).counterValue, 156'250'000u, 1'000u);
  // The sensor-fault register: counter 3 runs away above what the library accepts, and
  // counter 0 is lost.
  ASSERT_EQ(writeBar(kRegSensorFaults, kSensorFaultClockOutOfRange | kSensorFaultClockLost),
            kDriverStatusSuccess);
  EXPECT_GT(read(3).counterValue, 333'330'000u);
  EXPECT_EQ(read(0).counterValue, 0u);
  EXPECT_EQ(read(0).statusOut, kDriverStatusSuccess);
  const auto missing = read(kFrequencyChannelCount);
  EXPECT_EQ(missing.statusOut, kDriverStatusNoSuchChannel);
  EXPECT_EQ(missing.counterValue, 0u);
}

// Readings depend on the number of requests the board has answered, nothing else: the
// same sequence of requests gives the same readings on another board.
TEST_F(SimRequests, SensorReadingsDriftWithTheRequestCountAndRepeat) {
  const auto temperatures = [](const tDeviceHandle& handle) {
    std::vector<int32_t> readings;
    for (int index = 0; index < 200; ++index) {
      const auto reply = handle.send<tReadTemperatureOutput>(kReadTemperatureRequestCode,
                                                             tReadTemperatureInput{0, 0, 0});
      EXPECT_EQ(reply.statusOut, kDriverStatusSuccess);
      readings.push_back(reply.reading);
    }
    return readings;
  };
  const std::vector<int32_t> first = temperatures(device());
  const tDeviceHandle other(system_->board(1).path());
  EXPECT_EQ(temperatures(other), first);
  const auto [coolest, hottest] = std::minmax_element(first.begin(), first.end());
  EXPECT_LT(*coolest, *hottest);
  EXPECT_GT(*coolest, 40'000);  // a working FPGA die, in thousandths of a degree
  EXPECT_LT(*hottest, 70'000);
  EXPECT_EQ(board().requestCount(), 200u);

  for (uint32_t channel = 0; channel < kPowerChannelCount; ++channel) {
    const auto power =
        device().send<tReadPowerOutput>(kReadPowerRequestCode, tReadPowerInput{channel, 0, 0});
    EXPECT_EQ(power.statusOut, kDriverStatusSuccess);
    EXPECT_GT(power.reading, 1'000);
  }
  const auto missing = device().send<tReadPowerOutput>(kReadPowerRequestCode,
                                                       tReadPowerInput{kPowerChannelCount, 0, 0});
  EXPECT_EQ(missing.statusOut, kDriverStatusNoSuchChannel);
}

TEST_F(SimRequests, ThermalShutdownStopsFpgaWorkButNotMonitoring) {
  EXPECT_EQ(setThreshold(kMaxShutdownThreshold + 1), kDriverStatusThresholdOutOfRange);
  EXPECT_EQ(setThreshold(30, kWrongKeyDigest), kDriverStatusKeyRefused);
  EXPECT_EQ(board().readRegister(kRegShutdownThreshold), kDefaultShutdownThreshold);
  EXPECT_EQ(board().readRegister(kRegBoardStatus) & kStatusThermalShutdown, 0u);

  // The die runs at about 55 degrees: a threshold of 30 shuts the board down at the
  // next request.
  EXPECT_EQ(setThreshold(30), kDriverStatusSuccess);
  const auto temperature = device().send<tReadTemperatureOutput>(kReadTemperatureRequestCode,
                                                                 tReadTemperatureInput{0, 0, 0});
  EXPECT_EQ(temperature.statusOut, kDriverStatusTemperatureAboveThreshold);
  EXPECT_GT(temperature.reading, 30'000);
  EXPECT_EQ(readBar(kRegBoardStatus).value & kStatusThermalShutdown, kStatusThermalShutdown);

  const auto counter = device().send<tReadFpgaFrequencyCounterOutput>(
      kReadFpgaFrequencyCounterRequestCode, tReadFpgaFrequencyCounterInput{0, 0});
  EXPECT_EQ(counter.counterValue, 0u);  // clocks stopped
  EXPECT_EQ(counter.statusOut, kDriverStatusTemperatureAboveThreshold);
  const uint8_t byte = 0x5A;
  EXPECT_EQ(writeSdram(0, &byte, 1), kDriverStatusThermalShutdown);
  EXPECT_EQ(writeBar(kRegScratchFirst, 1), kDriverStatusThermalShutdown);
  EXPECT_EQ(board().sdram().pagesInUse(), 0u);
  // Raising the threshold does not restart the board; only a reconfiguration does.
  EXPECT_EQ(setThreshold(kMaxShutdownThreshold), kDriverStatusSuccess);
  EXPECT_EQ(writeSdram(0, &byte, 1), kDriverStatusThermalShutdown);
  EXPECT_EQ(board().identity().rin, 1u);
}

// The requests that only ask who the board is tick its clock without looking at its
// state; the thermal watch still looks at each of their ticks. The die passes 57 degrees
// only while its triangle wave is near its top (about ticks 51 to 77 of each 128), and
// only identity requests are sent then: the next request finds the board shut down, and
// the request count counts them all.
TEST_F(SimRequests, TheThermalWatchSeesTheTicksOfIdentityRequests) {
  ASSERT_EQ(setThreshold(57), kDriverStatusSuccess);  // at tick 1, a cool die
  for (int request = 0; request < 99; ++request) {
    ASSERT_EQ(device().send<tGetRinOutput>(kGetRinRequestCode, tGetRinInput{0}).rin, 1u);
  }
  EXPECT_EQ(board().requestCount(), 100u);  // tick 100: cool again
  const auto temperature = device().send<tReadTemperatureOutput>(kReadTemperatureRequestCode,
                                                                 tReadTemperatureInput{0, 0, 0});
  EXPECT_LT(temperature.reading, 57'000);
  EXPECT_EQ(temperature.statusOut, kDriverStatusTemperatureAboveThreshold);
  EXPECT_EQ(readBar(kRegRequestCount).value, 102u);
}

TEST_F(SimRequests, RegisterReadsFollowTheMapAndTheDriverRules) {
  struct tCase {
    uint32_t offset;
    uint32_t value;
    int32_t status;
  };
  const uint64_t serial = tSimulatedSystem::defaultSerialNumber(1);
  const tCase cases[] = {
      {kRegBoardId, kBoardIdValue, kDriverStatusSuccess},
      {kRegFirmwareVersion, kFirmwareVersionValue, kDriverStatusSuccess},
      {kRegRin, 1, kDriverStatusSuccess},
      {kRegSerialLow, static_cast<uint32_t>(serial), kDriverStatusSuccess},
      {kRegSerialHigh, static_cast<uint32_t>(serial >> 32), kDriverStatusSuccess},
      {kRegShutdownThreshold, kDefaultShutdownThreshold, kDriverStatusSuccess},
      {kRegImageSource, kImageSourceFactory, kDriverStatusSuccess},
      {0x800, 0, kDriverStatusSuccess},  // reserved
      {kRegRin + 1, 0, kDriverStatusMisaligned},
      {kRegRin + 2, 0, kDriverStatusMisaligned},
      {kBarSize, 0, kDriverStatusAddressOutOfRange},
      {0xFFFFFFFF, 0, kDriverStatusAddressOutOfRange},
  };
  for (const tCase& entry : cases) {
    const auto reply = readBar(entry.offset);
    EXPECT_EQ(reply.value, entry.value) << std::hex << entry.offset;
    EXPECT_EQ(reply.statusOut, entry.status) << std::hex << entry.offset;
  }
  // The board's clock is a register too: this is its request after the reads above.
  EXPECT_EQ(readBar(kRegRequestCount).value, std::size(cases) + 1);
}

TEST_F(SimRequests, OnlyScratchRegistersTakeWritesAndOnlyWithTheKey) {
  EXPECT_EQ(writeBar(kRegScratchFirst, 0xA5A5A5A5), kDriverStatusSuccess);
  EXPECT_EQ(writeBar(kRegScratchLast, 0x12345678), kDriverStatusSuccess);
  EXPECT_EQ(readBar(kRegScratchFirst).value, 0xA5A5A5A5u);
  EXPECT_EQ(readBar(kRegScratchLast).value, 0x12345678u);

  EXPECT_EQ(writeBar(kRegScratchFirst, 1, kWrongKeyDigest), kDriverStatusKeyRefused);
  EXPECT_EQ(writeBar(kRegRin, 7), kDriverStatusReadOnlyRegister);
  EXPECT_EQ(writeBar(kRegScratchLast + 4, 7), kDriverStatusReadOnlyRegister);
  EXPECT_EQ(writeBar(kRegScratchFirst + 2, 7), kDriverStatusMisaligned);
  EXPECT_EQ(writeBar(kBarSize + kRegScratchFirst, 7), kDriverStatusAddressOutOfRange);
  EXPECT_EQ(readBar(kRegScratchFirst).value, 0xA5A5A5A5u);
  EXPECT_EQ(readBar(kRegRin).value, 1u);
  EXPECT_EQ(readBar(kRegScratchLast + 4).value, 0u);
}

TEST(SimDriverStatus, EveryCodeHasAUniqueNameAndMeaning) {
  for (size_t index = 0; index < kDriverStatusCount; ++index) {
    const tDriverStatusInfo& info = kDriverStatusTable[index];
    EXPECT_EQ(findDriverStatus(info.code), &info) << info.name;
    EXPECT_TRUE(info.code == 0 || (std::abs(info.code) > 420000 && std::abs(info.code) < 421000))
        << info.name;
    EXPECT_GT(std::strlen(info.meaning), 5u);
  }
  EXPECT_STREQ(findDriverStatus(kDriverStatusKeyRefused)->name, "kDriverStatusKeyRefused");
  EXPECT_EQ(findDriverStatus(-52005), nullptr);
}

// The key of boards that programs make is a setting of the environment, with a default.
TEST(SimKey, TheEnvironmentChoosesTheKeyElseTheDefaultDoes) {
  unsetenv(kSimulatedKeyVariable);
  EXPECT_EQ(simulatedBoardKey(), kDefaultSimulatedKey);
  EXPECT_EQ(simulatedBoardKeyDigest(), keyDigest(kDefaultSimulatedKey));
  setenv(kSimulatedKeyVariable, "", 1);
  EXPECT_EQ(simulatedBoardKey(), kDefaultSimulatedKey);
  setenv(kSimulatedKeyVariable, "lab bench 4", 1);
  EXPECT_EQ(simulatedBoardKey(), "lab bench 4");
  EXPECT_EQ(simulatedBoardKeyDigest(), keyDigest("lab bench 4"));
  EXPECT_NE(simulatedBoardKeyDigest(), keyDigest(kDefaultSimulatedKey));
  unsetenv(kSimulatedKeyVariable);
}

}  // namespace
}  // namespace kqvexilbdu::emu::test
