// Replays every seed and every saved finding of the fuzz targets through their properties.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Properties.h"

namespace vkp::fuzz {

// gtest uses this overload to print a Target parameter by its name in failure messages.
void PrintTo(const Target& target, std::ostream* os) {
  *os << target.name;
}

namespace {

namespace fs = std::filesystem;

// A missing folder yields an empty list rather than an exception, so a target with no regressions
// folder still runs. Files whose names start with '.' are skipped, and the order is whatever the
// directory iteration gives.
std::vector<fs::path> Files(const fs::path& folder) {
  std::vector<fs::path> files;
  if (!fs::is_directory(folder)) return files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().filename().string().front() != '.')
      files.push_back(entry.path());
  }
  return files;
}

std::vector<uint8_t> Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // Reads the whole file as raw bytes. An unopenable file gives an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ReplayTest : public testing::TestWithParam<Target> {};

TEST_P(ReplayTest, SeedsAndFindingsKeepTheProperty) {
  const fs::path root = fs::path(VKP_FUZZ_DIR);
  const auto seeds = Files(root / "corpus" / GetParam().name);
  // A target must have at least one seed, while saved findings are optional.
  ASSERT_FALSE(seeds.empty()) << "no seeds for " << GetParam().name;
  auto inputs = seeds;
  const auto findings = Files(root / "regressions" / GetParam().name);
  inputs.insert(inputs.end(), findings.begin(), findings.end());
  for (const fs::path& file : inputs) {
    const std::vector<uint8_t> bytes = Bytes(file);
    // check returns an empty string when the property holds and a description otherwise. The file
    // path is attached to each failure.
    EXPECT_EQ(GetParam().check(bytes.data(), bytes.size()), "") << file.string();
  }
}

// Creates one test per target, named by the target's name, so names must be valid gtest parameter
// names.
INSTANTIATE_TEST_SUITE_P(Targets, ReplayTest, testing::ValuesIn(kTargets),
                         [](const testing::TestParamInfo<Target>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vkp::fuzz
