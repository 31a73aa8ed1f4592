// A fresh folder per test, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace vkp::config::test {

// Gives each test its own dir_ under the system temp folder. A repeated random name reuses the
// existing folder, since create_directories does not fail on it. Any other creation error throws
// from SetUp.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() / ("vkp-config-" + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
  }
  // Owner permissions are added back before remove_all, so a folder a test made unreadable or
  // unwritable can still be entered and deleted. Both calls report errors through ec instead of
  // throwing.
  void TearDown() override {
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(dir_, ec);
  }

  static void WriteBytes(const std::filesystem::path& p, const std::string& bytes) {
    // The unnamed stream is flushed and closed at the end of the statement, so the bytes are on
    // disk when the call returns.
    std::ofstream(p, std::ios::binary) << bytes;
  }
  static std::string ReadBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    // Reads the whole file as raw bytes. A missing file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Names in the folder, to see that no temporary file is left behind.
  static std::vector<std::string> Names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      names.push_back(e.path().filename().string());
    }
    // Sorting makes comparisons independent of directory iteration order.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path dir_;
};

}  // namespace vkp::config::test
