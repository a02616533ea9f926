#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "source/user/keyDigest.h"
#include "tests/support/allocationCounter.h"

namespace kqvexilbdu {
namespace {

struct tReferenceDigest {
  uint32_t digest;
  std::string bytes;
};

std::string decodeHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// Rows of "digest<TAB>key bytes in hex"; lines starting with '#' are comments.
std::vector<tReferenceDigest> loadReferenceDigests() {
  std::vector<tReferenceDigest> rows;
  std::ifstream file(KQVYRBD_CITYHASH_REFERENCE);
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string digest;
    std::string hex;
    std::getline(fields, digest, '\t');
    std::getline(fields, hex);
    rows.push_back({static_cast<uint32_t>(std::stoul(digest, nullptr, 16)), decodeHex(hex)});
  }
  return rows;
}

bool hasHighBit(const std::string& bytes) {
  for (char byte : bytes) {
    if (static_cast<unsigned char>(byte) >= 0x80) return true;
  }
  return false;
}

TEST(KeyDigest, ReferenceDataCoversEveryLengthRangeAndSignedShortKeys) {
  const auto rows = loadReferenceDigests();
  std::set<size_t> lengths;
  size_t shortHighBitKeys = 0;
  for (const auto& row : rows) {
    lengths.insert(row.bytes.size());
    if (row.bytes.size() >= 1 && row.bytes.size() <= 4 && hasHighBit(row.bytes)) {
      ++shortHighBitKeys;
    }
  }
  for (size_t length = 0; length <= 40; ++length) {
    EXPECT_TRUE(lengths.count(length)) << "no reference value for length " << length;
  }
  EXPECT_GE(shortHighBitKeys, 3u);
}

TEST(KeyDigest, MatchesEveryReferenceValue) {
  const auto rows = loadReferenceDigests();
  ASSERT_FALSE(rows.empty()) << "cannot read " << KQVYRBD_CITYHASH_REFERENCE;
  for (const auto& row : rows) {
    EXPECT_EQ(cityHash32(row.bytes.data(), row.bytes.size()), row.digest)
        << "length " << row.bytes.size();
    if (row.bytes.find('\0') == std::string::npos) {
      EXPECT_EQ(keyDigest(row.bytes.c_str()), row.digest) << "length " << row.bytes.size();
    }
  }
}

TEST(KeyDigest, EmptyAndNullKeysDigestZeroBytes) {
  constexpr uint32_t kEmptyDigest = 0xdc56d17au;
  EXPECT_EQ(keyDigest(""), kEmptyDigest);
  EXPECT_EQ(keyDigest(nullptr), kEmptyDigest);
  EXPECT_EQ(cityHash32(nullptr, 0), kEmptyDigest);
  EXPECT_EQ(cityHash32(nullptr, 17), kEmptyDigest);
}

TEST(KeyDigest, ShortKeysTakeHighBytesAsNegative) {
  struct tCase {
    const char* key;
    uint32_t digest;
  };
  const tCase cases[] = {
      {"\xff", 0x1d89fece},         {"\x80\x80", 0xc46fd6f1},         {"\xf8\xf7", 0xb7d693fb},
      {"\x83\xee\x24", 0xf5e4223d}, {"\xe2\x27\xfa\x14", 0x1b8a5aa5}, {"key", 0x1096a99d},
  };
  for (const auto& c : cases) EXPECT_EQ(keyDigest(c.key), c.digest) << c.key;
}

TEST(KeyDigest, MakesNoAllocation) {
  const std::string longKey(1000, 'k');
  test::tAllocationCounter counter;
  uint32_t sum = keyDigest("short") + keyDigest(longKey.c_str());
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_NE(sum, 0u);
}

}  // namespace
}  // namespace kqvexilbdu
