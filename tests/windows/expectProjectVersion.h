// The version numbers that every binary of the project carries in its version resource.
#pragma once

#include <gtest/gtest.h>

#include <array>

#include "tests/windows/versionInfo.h"

namespace kqvexilbdu::test {

// KQVYRBD_VERSION* come from the test program's compile definitions.
inline void expectProjectVersion(const tVersionInfo& info) {
  const std::array<unsigned, 4> expected = {KQVYRBD_VERSION_MAJOR, KQVYRBD_VERSION_MINOR,
                                            KQVYRBD_VERSION_PATCH, 0};
  EXPECT_EQ(info.fileVersion, expected);
  EXPECT_EQ(info.productVersion, expected);
  EXPECT_EQ(info.fileVersionText, KQVYRBD_VERSION);
  EXPECT_EQ(info.productVersionText, KQVYRBD_VERSION);
}

}  // namespace kqvexilbdu::test
