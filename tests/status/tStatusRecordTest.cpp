#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "status/tStatusRecord.h"
#include "tests/support/allocationCounter.h"

namespace kqvexilbdu {
namespace {

// Copies `text` into a fresh record's zeroed `field`, cut to leave its terminating NUL.
template <size_t kSize>
void copyInto(char (&field)[kSize], const char* text) {
  std::memcpy(field, text, std::min(std::strlen(text), kSize - 1));
}

tStatusRecord recordHolding(int32_t code, const char* component, const char* file, int32_t line) {
  tStatusRecord record;
  record.code = code;
  copyInto(record.component, component);
  copyInto(record.file, file);
  record.line = line;
  return record;
}

// Storage for a code-only record of 8 bytes, followed by guard bytes that no operation may
// write. It is as large as a full record, so that a reference to it is a valid one; only its
// size field says that the record ends after the code.
struct tCodeOnlyStorage {
  static constexpr unsigned char kGuard = 0xA5;
  alignas(tStatusRecord) unsigned char bytes[sizeof(tStatusRecord)];

  explicit tCodeOnlyStorage(int32_t code) {
    std::memset(bytes, kGuard, sizeof(bytes));
    const uint32_t size = 8;
    std::memcpy(bytes, &size, sizeof(size));
    std::memcpy(bytes + 4, &code, sizeof(code));
  }
  tStatusRecord& record() { return *reinterpret_cast<tStatusRecord*>(bytes); }
  bool guardIntact() const {
    for (size_t i = 8; i < sizeof(bytes); ++i) {
      if (bytes[i] != kGuard) return false;
    }
    return true;
  }
};

TEST(StatusRecord, FreshRecordIsFullSizeAndEmpty) {
  const tStatusRecord record;
  EXPECT_EQ(record.size, 208u);
  EXPECT_EQ(record.code, 0);
  EXPECT_EQ(record.component[0], '\0');
  EXPECT_EQ(record.file[0], '\0');
  EXPECT_EQ(record.line, 0);
  EXPECT_EQ(record.extra[0], 0u);
}

// Every pair of (held, offered) among success, warning and error.
TEST(StatusRecordMerge, FollowsTheRuleForEveryPair) {
  struct tCase {
    int32_t held;
    int32_t offered;
    bool taken;
  };
  const tCase cases[] = {
      {0, 0, false}, {0, 7, true},   {0, -2, true},  {5, 0, false},   {5, 7, false},
      {5, -2, true}, {-1, 0, false}, {-1, 7, false}, {-1, -2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("held " + std::to_string(c.held) + ", offered " + std::to_string(c.offered));
    tStatusRecord record = recordHolding(c.held, "old", "old\\file", 11);
    record.extra[0] = 99;
    const bool taken = record.merge(c.offered, "new", "new\\file", 22);
    EXPECT_EQ(taken, c.taken);
    if (c.taken) {
      EXPECT_EQ(record.code, c.offered);
      EXPECT_STREQ(record.component, "new");
      EXPECT_STREQ(record.file, "new\\file");
      EXPECT_EQ(record.line, 22);
      EXPECT_EQ(record.extra[0], 0u);
    } else {
      EXPECT_EQ(record.code, c.held);
      EXPECT_STREQ(record.component, "old");
      EXPECT_STREQ(record.file, "old\\file");
      EXPECT_EQ(record.line, 11);
      EXPECT_EQ(record.extra[0], 99u);
    }
  }
}

TEST(StatusRecordMerge, FirstWarningAndFirstErrorWin) {
  tStatusRecord record;
  EXPECT_TRUE(KQVYRBD_MERGE(record, 5, "a"));
  EXPECT_FALSE(KQVYRBD_MERGE(record, 7, "b"));
  EXPECT_TRUE(KQVYRBD_MERGE(record, -52003, "c"));
  EXPECT_FALSE(KQVYRBD_MERGE(record, -52005, "d"));
  EXPECT_FALSE(KQVYRBD_MERGE(record, 0, "e"));
  EXPECT_EQ(record.code, -52003);
  EXPECT_STREQ(record.component, "kqVyrBDu");
  EXPECT_STREQ(record.file, "c");
}

TEST(StatusRecordMerge, ComponentKeepsAtMostNineCharactersAndZeroFills) {
  struct tCase {
    const char* offered;
    const char* stored;
  };
  const tCase cases[] = {
      {"", ""},
      {"kqVyrBDu", "kqVyrBDu"},
      {"ABCDEFGHI", "ABCDEFGHI"},
      {"ABCDEFGHIJ", "ABCDEFGHI"},
      {"ABCDEFGHIJKL", "ABCDEFGHI"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offered);
    tStatusRecord record;
    std::memset(record.component, 'x', sizeof(record.component));
    ASSERT_TRUE(record.merge(-1, c.offered, "f", 1));
    const size_t length = std::strlen(c.stored);
    EXPECT_EQ(std::string(record.component, length), c.stored);
    for (size_t i = length; i < sizeof(record.component); ++i) {
      EXPECT_EQ(record.component[i], '\0') << "byte " << i;
    }
  }
}

TEST(StatusRecordMerge, FileNamesUpToHundredAreStoredWholeLongerOnesAroundTheMiddle) {
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred.push_back(static_cast<char>('A' + i % 26));
  const std::string hundredOne = hundred + "!";
  const std::string longName = "begin" + std::string(300, '-') + hundredOne;
  struct tCase {
    std::string offered;
    std::string stored;
  };
  const tCase cases[] = {
      {"", ""},
      {"source\\user\\client", "source\\user\\client"},
      {hundred, hundred},
      {hundredOne, hundredOne.substr(0, 49) + ".." + hundredOne.substr(101 - 49)},
      {longName, longName.substr(0, 49) + ".." + longName.substr(longName.size() - 49)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("length " + std::to_string(c.offered.size()));
    tStatusRecord record;
    std::memset(record.file, 'x', sizeof(record.file));
    ASSERT_TRUE(record.merge(-1, "c", c.offered.c_str(), 1));
    EXPECT_EQ(record.file, c.stored);
    for (size_t i = c.stored.size(); i < sizeof(record.file); ++i) {
      EXPECT_EQ(record.file[i], '\0') << "byte " << i;
    }
  }
}

TEST(StatusRecordMerge, NeverWritesTheReservedBytes) {
  tStatusRecord record;
  std::memset(static_cast<void*>(&record), 0x5C, sizeof(record));
  record.size = tStatusRecord::kFullSize;
  record.code = 0;
  ASSERT_TRUE(record.merge(-1, "component name", std::string(150, 'f').c_str(), 3));
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  EXPECT_EQ(bytes[119], 0x5C);
  for (size_t i = 124; i < 128; ++i) EXPECT_EQ(bytes[i], 0x5C) << "byte " << i;
  for (size_t i = 1; i < tStatusRecord::kExtraCapacity; ++i) {
    EXPECT_EQ(record.extra[i], 0x5C5C5C5C5C5C5C5Cu) << "the list is emptied, not cleared";
  }
}

TEST(StatusRecordMerge, NullNamesCountAsEmpty) {
  tStatusRecord record;
  ASSERT_TRUE(record.merge(-1, nullptr, nullptr, 4));
  EXPECT_STREQ(record.component, "");
  EXPECT_STREQ(record.file, "");
  EXPECT_EQ(record.line, 4);
}

TEST(StatusRecordMerge, CodeOnlyRecordTakesTheCodeAndNothingElse) {
  tCodeOnlyStorage storage(0);
  EXPECT_TRUE(storage.record().merge(-1, "component", std::string(120, 'f').c_str(), 9));
  EXPECT_EQ(storage.record().code, -1);
  EXPECT_EQ(storage.record().size, 8u);
  EXPECT_TRUE(storage.guardIntact());

  EXPECT_FALSE(storage.record().merge(-2, "component", "file", 10));
  EXPECT_EQ(storage.record().code, -1);
  EXPECT_TRUE(storage.guardIntact());
}

TEST(StatusRecordMergeRecord, TakesCodeSiteAndExtraOfAFullRecord) {
  tStatusRecord source = recordHolding(-52009, "kqVyrBDu", "protons\\x", 77);
  const uint64_t list[] = {11, 22, 0, 44};
  std::memcpy(source.extra, list, sizeof(list));
  tStatusRecord target = recordHolding(5, "old", "old", 1);
  for (auto& entry : target.extra) entry = 99;

  EXPECT_TRUE(target.mergeRecord(source));
  EXPECT_EQ(target.code, -52009);
  EXPECT_STREQ(target.component, "kqVyrBDu");
  EXPECT_STREQ(target.file, "protons\\x");
  EXPECT_EQ(target.line, 77);
  // Copied up to and including the first 0 entry, nothing after it.
  EXPECT_EQ(target.extra[0], 11u);
  EXPECT_EQ(target.extra[1], 22u);
  EXPECT_EQ(target.extra[2], 0u);
  for (size_t i = 3; i < tStatusRecord::kExtraCapacity; ++i) EXPECT_EQ(target.extra[i], 99u);
}

TEST(StatusRecordMergeRecord, CopiesAFullListOfTenWhole) {
  tStatusRecord source = recordHolding(-1, "c", "f", 1);
  for (size_t i = 0; i < tStatusRecord::kExtraCapacity; ++i) source.extra[i] = 100 + i;
  tStatusRecord target;
  EXPECT_TRUE(target.mergeRecord(source));
  for (size_t i = 0; i < tStatusRecord::kExtraCapacity; ++i) {
    EXPECT_EQ(target.extra[i], 100 + i) << "entry " << i;
  }
}

TEST(StatusRecordMergeRecord, FromCodeOnlyRecordGivesEmptySite) {
  tCodeOnlyStorage source(-52003);
  tStatusRecord target = recordHolding(52011, "old", "old\\file", 12);
  for (auto& entry : target.extra) entry = 99;

  EXPECT_TRUE(target.mergeRecord(source.record()));
  EXPECT_EQ(target.code, -52003);
  EXPECT_STREQ(target.component, "");
  EXPECT_STREQ(target.file, "");
  EXPECT_EQ(target.line, 0);
  EXPECT_EQ(target.extra[0], 0u);
  EXPECT_EQ(target.extra[1], 99u);
  EXPECT_TRUE(source.guardIntact());
}

TEST(StatusRecordMergeRecord, IntoAnErrorChangesNothing) {
  tStatusRecord source = recordHolding(-2, "new", "new", 2);
  source.extra[0] = 1;
  source.extra[1] = 0;
  tStatusRecord target = recordHolding(-1, "old", "old", 1);
  for (auto& entry : target.extra) entry = 99;
  const tStatusRecord before = target;

  EXPECT_FALSE(target.mergeRecord(source));
  EXPECT_EQ(std::memcmp(&target, &before, sizeof(target)), 0);
}

TEST(StatusRecordMergeRecord, IntoCodeOnlyRecordTakesOnlyTheCode) {
  tStatusRecord source = recordHolding(-7, "component", "file", 3);
  source.extra[0] = 5;
  tCodeOnlyStorage target(0);
  EXPECT_TRUE(target.record().mergeRecord(source));
  EXPECT_EQ(target.record().code, -7);
  EXPECT_TRUE(target.guardIntact());
}

TEST(StatusRecordMergeRecord, ReadsAnUnterminatedFileFieldNoFurtherThanItsEnd) {
  tStatusRecord source = recordHolding(-1, "c", "", 1);
  std::memset(source.file, 'f', sizeof(source.file));
  source.file[0] = 'A';
  source.file[100] = 'Z';
  tStatusRecord target;
  EXPECT_TRUE(target.mergeRecord(source));
  std::string name(101, 'f');
  name.front() = 'A';
  name.back() = 'Z';
  EXPECT_EQ(target.file, name.substr(0, 49) + ".." + name.substr(101 - 49));
}

TEST(StatusRecordMerge, MakesNoAllocation) {
  const std::string longName(300, 'n');
  test::tAllocationCounter counter;
  tStatusRecord record;
  tStatusRecord other;
  other.merge(-1, "component", longName.c_str(), 1);
  record.merge(3, "component", "file", 2);
  record.mergeRecord(other);
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_EQ(record.code, -1);
}

}  // namespace
}  // namespace kqvexilbdu
