// A test of simulated boards kept in a state directory: a clean platform and a directory
// of the test's own under the system's temporary folder, gone before and after the test,
// and the whole of a file the boards wrote there.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "win32/emulated/devices/control.h"

namespace kqvexilbdu::emu::test {

class tStateDirectoryTest : public ::testing::Test {
 protected:
  // The directory's name starts with `prefix`, then the process and the test: tests that
  // run at once never share one.
  explicit tStateDirectoryTest(std::string prefix) : prefix_(std::move(prefix)) {}

  void SetUp() override {
    resetPlatform();
    directory_ = std::filesystem::temp_directory_path() /
                 (prefix_ + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(directory_);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  std::string directory() const { return directory_.string(); }
  std::filesystem::path boardFile(unsigned board, const char* name) const {
    return directory_ / ("board" + std::to_string(board)) / name;
  }

  std::filesystem::path directory_;

 private:
  std::string prefix_;
};

// The bytes of the file at `path`; empty when it cannot be read.
inline std::string contentsOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace kqvexilbdu::emu::test
