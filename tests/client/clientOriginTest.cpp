// The codes that the exported layer raises itself name their origin: component
// "kqVyrBDu", file "source\user\client" and the line of the raising statement.
#include <gtest/gtest.h>

#include <cstring>

#include "source/user/client.h"
#include "win32/emulated/devices/control.h"

namespace kqvexilbdu {
namespace {

void expectClientOrigin(const tStatusRecord& record, int32_t code) {
  EXPECT_EQ(record.code, code);
  EXPECT_STREQ(record.component, "kqVyrBDu");
  EXPECT_STREQ(record.file, "source\\user\\client");
  EXPECT_GT(record.line, 0);
}

TEST(ClientOrigin, ARejectedArgumentNamesTheLineOfItsTest) {
  tStatusRecord record;
  tArgumentTests tests(record);
  const int32_t line = __LINE__ + 1;
  EXPECT_FALSE(tests.require(false));
  expectClientOrigin(record, kOrvoStatusInvalidParameter);
  EXPECT_EQ(record.line, line);
}

TEST(ClientOrigin, AnAcceptedArgumentLeavesTheRecordFresh) {
  tStatusRecord record;
  tArgumentTests tests(record);
  EXPECT_TRUE(tests.require(true));
  EXPECT_EQ(record.code, 0);
  EXPECT_EQ(record.file[0], '\0');
}

TEST(ClientOrigin, ABoardThatNobodyHasIsNotFoundByTheClient) {
  emu::resetPlatform();
  tStatusRecord record;
  tInterfaceProxy_iVexilBD proxy;
  openBoardByRIN(proxy, 1, record);
  expectClientOrigin(record, kVyrStatusBoardNotFound);
  EXPECT_FALSE(proxy.isOpen());
  EXPECT_EQ(emu::openHandleCount(), 0u);
}

TEST(ClientOrigin, AnEarlierErrorIsKeptOverBoardNotFound) {
  emu::resetPlatform();
  tStatusRecord record;
  record.merge(kOrvoStatusAccessDenied, "kqVyrBDu", "elsewhere", 7);
  tInterfaceProxy_iVexilBD proxy;
  const uint64_t callsBefore = emu::systemCallCount();
  openBoardByRIN(proxy, 1, record);
  EXPECT_EQ(record.code, kOrvoStatusAccessDenied);
  EXPECT_STREQ(record.file, "elsewhere");
  EXPECT_EQ(emu::systemCallCount(), callsBefore);
}

}  // namespace
}  // namespace kqvexilbdu
