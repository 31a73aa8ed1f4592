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
#include "support/TempDir.h"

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

// A scratch folder; the runs' data folder is DataFolder(), and the backups of a write go beside
// it, into Path() / "Backup".
class ScratchFolder : public vkp::test::TempDir {
 public:
  std::filesystem::path DataFolder() const { return Path() / "Data"; }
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
