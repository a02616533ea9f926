#include <gtest/gtest.h>

#include <set>
#include <string>

#include "status/statusCodes.h"

namespace kqvexilbdu {
namespace {

TEST(StatusCodeTable, NamesEveryCodeOfTheLibrarySuccessFirst) {
  struct tExpected {
    int32_t code;
    tStatusCode enumerator;
    const char* name;
  };
  const tExpected expected[] = {
      {0, kOrvoStatusSuccess, "success"},
      {-52000, kOrvoStatusOutOfMemory, "kOrvoStatusOutOfMemory"},
      {-52002, kOrvoStatusNotSupported, "kOrvoStatusNotSupported"},
      {-52003, kOrvoStatusGeneralFailure, "kOrvoStatusGeneralFailure"},
      {-52005, kOrvoStatusInvalidParameter, "kOrvoStatusInvalidParameter"},
      {-52006, kOrvoStatusNotFound, "kOrvoStatusNotFound"},
      {-52007, kOrvoStatusTimeout, "kOrvoStatusTimeout"},
      {-52008, kOrvoStatusInternalError, "kOrvoStatusInternalError"},
      {-52009, kOrvoStatusAccessDenied, "kOrvoStatusAccessDenied"},
      {-52010, kOrvoStatusNotReady, "kOrvoStatusNotReady"},
      {52011, kOrvoStatusAsyncIoPending, "kOrvoStatusAsyncIoPending"},
      {-52012, kOrvoStatusEndOfData, "kOrvoStatusEndOfData"},
      {-52013, kOrvoStatusAlreadyExists, "kOrvoStatusAlreadyExists"},
      {-52019, kOrvoStatusBufferTooSmall, "kOrvoStatusBufferTooSmall"},
      {-52020, kOrvoStatusDeviceRemoved, "kOrvoStatusDeviceRemoved"},
      {-52021, kOrvoStatusInsufficientPower, "kOrvoStatusInsufficientPower"},
      {-52031, kOrvoStatusBusy, "kOrvoStatusBusy"},
      {-410011, kVyrStatusFrequencyOutOfRange, "kVyrStatusFrequencyOutOfRange"},
      {-410019, kVyrStatusBoardNotFound, "kVyrStatusBoardNotFound"},
  };
  ASSERT_EQ(kStatusCodeCount, std::size(expected));
  for (size_t i = 0; i < kStatusCodeCount; ++i) {
    EXPECT_EQ(expected[i].enumerator, expected[i].code) << expected[i].name;
    EXPECT_EQ(kStatusCodeTable[i].code, expected[i].code) << "entry " << i;
    EXPECT_STREQ(kStatusCodeTable[i].name, expected[i].name) << "entry " << i;
    EXPECT_GT(std::string(kStatusCodeTable[i].meaning).size(), 5u) << "entry " << i;
    const tStatusCodeInfo* found = findStatusCode(expected[i].code);
    ASSERT_NE(found, nullptr) << expected[i].name;
    EXPECT_EQ(found, &kStatusCodeTable[i]);
  }
}

TEST(StatusCodeTable, CodesOfTheDriverAreNotFound) {
  for (int32_t code : {1, -1, -52001, -52004, 52012, -410000, 410019}) {
    EXPECT_EQ(findStatusCode(code), nullptr) << code;
  }
}

}  // namespace
}  // namespace kqvexilbdu
