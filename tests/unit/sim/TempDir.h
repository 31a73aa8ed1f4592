// A fresh directory per test, removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vkp::sim::test {

class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the trailing XXXXXX in place with a unique name and creates the directory.
    std::string pattern = (std::filesystem::temp_directory_path() / "vkp-sim-XXXXXX").string();
    // On failure path_ stays empty, which Ok() reports and which the destructor takes as nothing
    // to remove.
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    // Removes the whole tree; errors go into ec rather than throwing.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  bool Ok() const { return !path_.empty(); }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace vkp::sim::test
