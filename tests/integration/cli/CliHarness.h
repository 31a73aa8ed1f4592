// Runs vkpcfg in this process with captured streams, a scratch folder and a fixed clock.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Cli.h"
#include "ConfigImage.h"
#include "ZmkUtils.h"

namespace vkp::cli::test {

// Sunday 2026-03-01 09:05:07.
inline zmk::LocalDateTime FixedTime() {
  return {2026, 3, 1, 9, 5, 7, 0};
}

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

class ScratchFolder {
 public:
  ScratchFolder() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("vkp-cli-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  // The data folder of the runs; backups of a write go beside it, into path() / "Backup".
  std::filesystem::path DataFolder() const { return path_ / "Data"; }

 private:
  std::filesystem::path path_;
};

inline CliRun RunVkpcfg(const std::vector<std::string>& args, const std::filesystem::path& data,
                        const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  Environment env{in, out, err, false, data, FixedTime};
  CliRun run;
  run.status = RunCli(args, env);
  run.out = out.str();
  run.err = err.str();
  return run;
}

inline void SaveImage(const std::string& path, const config::ConfigImage& image) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()),
             static_cast<std::streamsize>(image.size()));
}

inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

}  // namespace vkp::cli::test
