// The public status header against the library's own table: the same codes in the same
// order, with the same names and meanings, and nothing for a code of the driver.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "include/kqVyrBDuStatus.h"
#include "status/statusCodes.h"

namespace kqvexilbdu {
namespace {

struct tPublicEntry {
  int32_t code;
  const char* name;
  const char* meaning;
};

#define KQVYRBD_TEST_PUBLIC_ENTRY(constant, name, meaning) {constant, name, meaning},
constexpr tPublicEntry kPublicList[] = {KQVYRBD_STATUS_LIST(KQVYRBD_TEST_PUBLIC_ENTRY)};
#undef KQVYRBD_TEST_PUBLIC_ENTRY

TEST(PublicStatusHeader, ListsTheLibraryTableInItsOrder) {
  ASSERT_EQ(std::size(kPublicList), kStatusCodeCount);
  for (size_t i = 0; i < kStatusCodeCount; ++i) {
    const tStatusCodeInfo& library = kStatusCodeTable[i];
    EXPECT_EQ(kPublicList[i].code, library.code) << "entry " << i;
    EXPECT_STREQ(kPublicList[i].name, library.name) << library.code;
    EXPECT_STREQ(kPublicList[i].meaning, library.meaning) << library.code;
  }
}

TEST(PublicStatusHeader, FunctionsAnswerAsTheLibraryTable) {
  for (size_t i = 0; i < kStatusCodeCount; ++i) {
    const tStatusCodeInfo& library = kStatusCodeTable[i];
    ASSERT_NE(kqVyrBD_statusName(library.code), nullptr) << library.code;
    EXPECT_EQ(std::string(kqVyrBD_statusName(library.code)), library.name);
    ASSERT_NE(kqVyrBD_statusMeaning(library.code), nullptr) << library.code;
    EXPECT_EQ(std::string(kqVyrBD_statusMeaning(library.code)), library.meaning);
  }
  for (int32_t driverCode : {1, -1, -52001, -52004, 52012, -420003, 420100, INT32_MIN}) {
    EXPECT_EQ(findStatusCode(driverCode), nullptr) << driverCode;
    EXPECT_EQ(kqVyrBD_statusName(driverCode), nullptr) << driverCode;
    EXPECT_EQ(kqVyrBD_statusMeaning(driverCode), nullptr) << driverCode;
  }
}

TEST(PublicStatusHeader, SeverityFollowsTheSign) {
  struct tCase {
    int32_t code;
    bool error;
    bool warning;
  };
  for (const tCase& c :
       {tCase{0, false, false}, tCase{-52005, true, false}, tCase{52011, false, true},
        tCase{INT32_MIN, true, false}, tCase{INT32_MAX, false, true}}) {
    EXPECT_EQ(KQVYRBD_IS_ERROR(c.code), c.error) << c.code;
    EXPECT_EQ(KQVYRBD_IS_WARNING(c.code), c.warning) << c.code;
  }
}

}  // namespace
}  // namespace kqvexilbdu
