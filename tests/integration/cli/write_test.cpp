// The write of a file: the same register traffic as the window's "Записать из файла", and the
// failures of its transfers and of the read-back check.
#include <gtest/gtest.h>

#include <regex>

#include "Messages.h"
#include "MeterFixture.h"
#include "Operations.h"
#include "Request.h"
#include "TamperLink.h"

namespace vkp::cli::test {
namespace {

using Frames = std::vector<std::vector<uint8_t>>;

// The host of the window model: answers every question with Yes and opens `file`.
class WindowHost : public ops::Host {
 public:
  explicit WindowHost(std::string file) : file_(std::move(file)) {}
  // Only message texts are kept. A write that succeeds must leave the list empty.
  void ShowMessage(std::string_view, std::string_view text, ops::MessageIcon) override {
    messages.emplace_back(text);
  }
  // Every question and confirmation is accepted. Input boxes keep their initial text, and the file
  // chooser always returns file_.
  bool AskYesNo(std::string_view, std::string_view, ops::DefaultButton) override { return true; }
  bool ConfirmChanges(const editor::ImageDifference&) override { return true; }
  std::optional<std::string> InputBox(std::string_view, std::string_view,
                                      std::string_view initial) override {
    return std::string(initial);
  }
  std::optional<std::string> ChooseFileToOpen(const std::string&) override { return file_; }
  void ShowProgress(std::string_view, int) override {}
  void SetProgress(int) override {}
  void HideProgress() override {}
  void ProcessEvents() override {}

  std::vector<std::string> messages;

 private:
  std::string file_;
};

// Frames sent, from the lines of --trace.
Frames SentFrames(const std::string& trace) {
  Frames frames;
  // Only TX lines are taken. The group captures the hex bytes after "TX", and RX lines and other
  // stderr output are skipped.
  const std::regex line(R"(\d\d:\d\d:\d\d\.\d{3} TX((?: [0-9A-F]{2})+))");
  for (const std::string& text : Lines(trace)) {
    std::smatch m;
    if (!std::regex_match(text, m, line)) continue;
    std::vector<uint8_t> frame;
    std::istringstream hex(m[1].str());
    // Each two-digit hex group is read as one byte, until the captured text runs out.
    for (unsigned byte = 0; hex >> std::hex >> byte;)
      frame.push_back(static_cast<uint8_t>(byte));
    frames.push_back(std::move(frame));
  }
  return frames;
}

std::shared_ptr<sim::Meter> FrozenMeter() {
  auto meter = std::make_shared<sim::Meter>();
  // The clock is then written into registers 283-286 of the frozen meter.
  Freeze(*meter);
  // The same clock in every meter of a test: the write sends the meter's own clock back.
  EXPECT_TRUE(meter->WriteRegisters(283, {0x0025, 0x1231, 0x0323, 0x5959}));
  return meter;
}

// A user-defined system with its own formulas, masks and limits.
std::string WriteTestFile(const ScratchFolder& folder, sim::Meter& meter) {
  config::ConfigImage image = MeterImage(meter);
  // Each changed value differs from the meter's own, so the write has real changes to send. Float
  // register 419 is checked after the write.
  config::SetRegister(image, 278, 0);
  config::SetByte(image, 508, 0x4D);
  config::SetRegister(image, 382, 0x0F0F);
  config::SetRegisterF32(image, 299, 80.0f);
  config::SetRegisterF32(image, 419, 95.5f);
  config::SetRegister(image, 327, 70);
  const std::string path = folder.File("config.cx4");
  SaveImage(path, image);
  return path;
}

TEST(WriteTraffic, TheCliSendsTheWindowsFramesByteForByte) {
  ScratchFolder folder;
  const auto cli_meter = FrozenMeter();
  const auto window_meter = FrozenMeter();
  const std::string file = WriteTestFile(folder, *cli_meter);

  // The CLI writes to one fresh meter and the window model to another, both built the same way.
  // Their traffic and resulting images can then be compared.
  sim::InstallInProcessMeter(cli_meter);
  const CliRun run =
      RunVkpcfg({"write", file, "--yes", "--trace", "--port", "sim"}, folder.DataFolder());
  ASSERT_EQ(run.status, kExitOk) << run.err;
  const Frames cli = SentFrames(run.err);

  sim::InstallInProcessMeter(window_meter);
  WindowHost host(file);
  config::ConfigImage image{};
  editor::Editor editor;
  // The window model gets its own data folder under the scratch folder, apart from the CLI's
  // DataFolder.
  ops::DeviceOperations window(host, image, editor, folder.Path() / "window" / "Data", FixedTime);
  Frames sent;
  // Only transmitted frames are recorded, matching what SentFrames takes from --trace.
  window.Dlx1204().SetFrameObserver([&sent](bool tx, const uint8_t* data, std::size_t size) {
    if (tx) sent.emplace_back(data, data + size);
  });
  // The link is port "sim", 57600 bit/s and address 0, the same connection the CLI's failure
  // messages name.
  ASSERT_EQ(window.WriteFromFile({"sim", 57600, 0}), ops::Outcome::kDone);
  sim::UninstallInProcessMeter();
  EXPECT_TRUE(host.messages.empty());

  // Both: identifier, 5 reads (shown as the preview), 60 writes, the clock, 5 reads (the check).
  ASSERT_EQ(sent.size(), 72u);
  EXPECT_EQ(cli, sent);
  for (std::size_t i = 0; i < sent.size(); ++i)
    EXPECT_EQ(sent[i][1], i == 0 ? 17 : i < 6 || i >= 67 ? 3 : 16) << "frame " << i;
  EXPECT_EQ(MeterImage(*cli_meter), MeterImage(*window_meter));
  EXPECT_EQ(*cli_meter->Float(419), 95.5f);
}

struct TransferFailure {
  const char* name;
  uint8_t function;
  int first;
  std::string message;
};

class WriteFailure : public ::testing::TestWithParam<TransferFailure> {};

TEST_P(WriteFailure, ASwallowedRequestEndsWithTheWindowsMessage) {
  const TransferFailure& c = GetParam();
  ScratchFolder folder;
  const auto meter = FrozenMeter();
  const std::string file = WriteTestFile(folder, *meter);
  InstallTamperedMeter(
      meter, [&c](std::vector<uint8_t>& frame) { return !IsRequest(frame, c.function, c.first); });
  const CliRun run =
      RunVkpcfg({"write", file, "--yes", "--port", "sim", "--retries", "2"}, folder.DataFolder());
  sim::UninstallInProcessMeter();
  EXPECT_EQ(run.status, kExitDevice);
  // The message, its cause line, then the master's code.
  const std::size_t message = run.err.find(c.message + "\n");
  EXPECT_NE(message, std::string::npos) << run.err;
  // The connection line and the LastError line must both come after the message, at or past its
  // position.
  EXPECT_NE(run.err.find(": sim, 57600 бит/с, адрес 0\n", message), std::string::npos) << run.err;
  EXPECT_NE(
      run.err.find("\nLastError 2: " + std::string(zmk::LastErrorText(zmk::kErrPortRead)), message),
      std::string::npos)
      << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, WriteFailure,
    ::testing::Values(TransferFailure{"ReadBlock", 3, 288, ops::ReadBlockFailedMessage(288)},
                      TransferFailure{"WriteBlock", 16, 280, ops::WriteBlockFailedMessage(280)},
                      TransferFailure{"Clock", 16, 283, std::string(ops::kMsgClockWriteFailed)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WriteCheck, AFieldTheMeterDoesNotHoldIsReported) {
  ScratchFolder folder;
  const auto meter = FrozenMeter();
  const std::string file = WriteTestFile(folder, *meter);
  // The block of registers 296..303 reaches the meter with 1.0 in Gmax of G1 (299..300).
  InstallTamperedMeter(meter, [](std::vector<uint8_t>& frame) {
    if (IsRequest(frame, 16, 296)) {
      const uint8_t one[4] = {0x3F, 0x80, 0x00, 0x00};
      // The register data of the write follows seven header bytes, two bytes per register. So Gmax
      // at 299 starts 2·(299−296) = 6 bytes into the data of block 296. Returning true forwards
      // the altered frame.
      std::copy(one, one + 4, frame.begin() + 7 + 2 * (299 - 296));
    }
    return true;
  });
  const CliRun run = RunVkpcfg({"write", file, "--yes", "--port", "sim"}, folder.DataFolder());
  sim::UninstallInProcessMeter();
  EXPECT_EQ(run.status, kExitDevice);
  // The read-back check names each field whose meter value differs from the written one. It gives
  // both texts.
  EXPECT_NE(run.err.find("Прибор не хранит записанные значения полей:\n"
                         "G1: Gmax: записано 80.0 м³/ч, в приборе 1.0 м³/ч\n"),
            std::string::npos)
      << run.err;
  // dT reached the meter as written, so the report leaves it out.
  EXPECT_EQ(run.err.find("dТ"), std::string::npos) << run.err;
}

TEST(ReadFailure, AFailedBlockShowsNothing) {
  ScratchFolder folder;
  const auto meter = FrozenMeter();
  // Dropping the read of block 96 makes the whole read fail with that block's message.
  InstallTamperedMeter(meter, [](std::vector<uint8_t>& frame) { return !IsRequest(frame, 3, 96); });
  const CliRun run =
      RunVkpcfg({"read", "--port", "sim", "--retries", "1", "-o"}, folder.DataFolder());
  sim::UninstallInProcessMeter();
  EXPECT_EQ(run.status, kExitDevice);
  EXPECT_NE(run.err.find(ops::ReadBlockFailedMessage(96)), std::string::npos) << run.err;
  EXPECT_TRUE(run.out.empty());
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

}  // namespace
}  // namespace vkp::cli::test
