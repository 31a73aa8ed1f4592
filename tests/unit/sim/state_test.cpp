// Keeping the registers in a file between runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Meter.h"
#include "SimTestUtil.h"
#include "support/TempDir.h"

namespace vkp::sim {
namespace {

using test::Hex;

// Passes one whole frame to the meter and returns its reply bytes, empty when it stays silent.
std::vector<uint8_t> Send(Meter& meter, const char* hex) {
  const auto frame = Hex(hex);
  return meter.Handle(frame.data(), frame.size()).bytes;
}

TEST(StateFile, RegistersWrittenOverTheLineSurviveARestart) {
  vkp::test::TempDir dir;
  ASSERT_TRUE(dir.Ok());
  const std::string path = dir.File("meter.state");
  {
    Meter meter;
    std::string error;
    // A missing state file is accepted and not created until something changes.
    ASSERT_TRUE(meter.UseStateFile(path, &error)) << error;
    EXPECT_FALSE(std::filesystem::exists(path));  // nothing written yet
    Send(meter, "00 10 04 6B 00 02 04 00 12 D6 87 3C 0F");
    Send(meter, "00 10 04 60 00 08 10 41 42 43 44 45 46 47 48 00 00 26 03 01 09 05 07 EB F6");
    // A local SetRegister saves too, not only writes over the line.
    ASSERT_TRUE(meter.SetRegister(479, 0xBEEF));
    EXPECT_TRUE(std::filesystem::exists(path));
    // After each save no .tmp file is left beside the state file.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  }
  Meter restarted;
  // These are the signature registers a meter starts with before any state is loaded, so the check
  // below shows they were replaced by the saved values.
  const auto fresh = restarted.ReadRegisters(1120, 8);
  std::string error;
  ASSERT_TRUE(restarted.UseStateFile(path, &error)) << error;
  EXPECT_EQ(restarted.Int32(1131), 1234567);
  EXPECT_EQ(restarted.Register(479), 0xBEEF);
  EXPECT_NE(restarted.ReadRegisters(1120, 8), fresh);
  EXPECT_EQ(restarted.ReadRegisters(1120, 8),
            (std::vector<uint16_t>{0x4142, 0x4344, 0x4546, 0x4748, 0, 0x2603, 0x0109, 0x0507}));
}

TEST(StateFile, MalformedFileIsRefusedAndLeavesTheRegistersAlone) {
  vkp::test::TempDir dir;
  ASSERT_TRUE(dir.Ok());
  const std::string path = dir.File("bad.state");
  std::ofstream(path) << "not a state file";
  Meter meter;
  ASSERT_TRUE(meter.SetRegister(200, 0x1111));
  std::string error;
  // A file that fails to parse is refused with a message and none of its contents reach the
  // registers.
  EXPECT_FALSE(meter.UseStateFile(path, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(meter.Register(200), 0x1111);
  // SaveState fails because the refused file was not adopted.
  EXPECT_FALSE(meter.SaveState(&error));  // no state file in use
}

TEST(StateFile, FailedSaveIsCountedAndTheWriteStillAnswered) {
  vkp::test::TempDir dir;
  ASSERT_TRUE(dir.Ok());
  Meter meter;
  // A path in a directory that does not exist is still accepted, because only a missing file is
  // involved.
  ASSERT_TRUE(meter.UseStateFile(dir.File("missing/dir/meter.state")));
  EXPECT_EQ(test::ToHex(Send(meter, "00 10 04 6B 00 02 04 00 12 D6 87 3C 0F")),
            "00 10 04 6B 00 02 30 F5");
  // The failed save does not change the answer; it is only counted.
  EXPECT_EQ(meter.GetCounters().saves_failed, 1u);
  std::string error;
  EXPECT_FALSE(meter.SaveState(&error));
  // The error text names the path that could not be written.
  EXPECT_NE(error.find("missing/dir"), std::string::npos) << error;
}

}  // namespace
}  // namespace vkp::sim
