// Read to file and write from file on the simulated meter.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "Messages.h"
#include "support/SimFixture.h"

namespace vkp::ops::test {
namespace {

namespace fs = std::filesystem;

// Checks reading the meter into a file and writing a file into the meter, on the simulated meter.
// ReadAll, WriteAll and Names read, write and list files in binary. A saved file is named after
// the serial number and the injected local time and holds the full 4096-byte image, whose first
// 960 bytes are the register area. Write from file refuses any file that is not exactly 4096 bytes
// before sending anything, and it writes only the fields the editor shows.
Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Sorted so that comparisons do not depend on directory order.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

using ReadToFileTest = SimOpsTest;

TEST_F(ReadToFileTest, SavesTheWholeImageUnderTheSerialNumberAndTheLocalTime) {
  FillMeter(21);
  ASSERT_TRUE(meter->SetInt32(315, 1234567));
  // Injected local time; the file name uses the first six fields, year through second.
  now = {2014, 5, 27, 9, 5, 3, 2};
  image[1000] = 0x5A;  // bytes past the register area travel only in files

  fs::path saved;
  EXPECT_EQ(ops.ReadToFile(settings, &saved), Outcome::kDone);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(saved, DataFolder() / "1234567-2014-05-27@09-05-03.cx4");
  EXPECT_EQ(Names(DataFolder()), std::vector<std::string>{"1234567-2014-05-27@09-05-03.cx4"});
  const Bytes file = ReadAll(saved);
  ASSERT_EQ(file.size(), 4096u);
  const config::ConfigImage area = MeterImage();
  // The first 960 bytes match the meter's register area, and the whole file, including byte 1000,
  // matches the image.
  EXPECT_TRUE(std::equal(file.begin(), file.begin() + 960, area.begin()));
  EXPECT_TRUE(std::equal(file.begin(), file.end(), image.begin()));
  EXPECT_EQ(file[1000], 0x5A);
  ExpectLinkClosedAndProgressHidden();

  // A second save within the same second replaces the first.
  ASSERT_TRUE(meter->SetRegister(470, 0xBEEF));
  // A save in the same second reuses the name and overwrites the file. Register 470's high byte
  // lands at byte 940.
  EXPECT_EQ(ops.ReadToFile(settings), Outcome::kDone);
  EXPECT_EQ(Names(DataFolder()).size(), 1u);
  EXPECT_EQ(ReadAll(saved)[940], 0xBE);
}

TEST_F(ReadToFileTest, AFailedReadSavesNothingAndAddsNoMessage) {
  meter->ArmFault(sim::Fault::kSilence);
  EXPECT_EQ(ops.ReadToFile(settings), Outcome::kFailed);
  // A silent meter gives the empty-identifier message, and the data folder is never created.
  EXPECT_EQ(host.Texts(), std::vector<std::string>{"Неверный идентификатор прибора \"\"."});
  EXPECT_FALSE(fs::exists(DataFolder()));
}

TEST_F(ReadToFileTest, AFailedSaveIsReportedWithTheFileAndTheReason) {
  // A plain file at the data folder's path makes folder creation fail.
  WriteAll(DataFolder(), {1, 2, 3});  // a file where the folder should be
  EXPECT_EQ(ops.ReadToFile(settings), Outcome::kFailed);
  EXPECT_TRUE(ops.ReadDone());
  ASSERT_EQ(host.messages.size(), 1u);
  const Message& m = host.messages[0];
  EXPECT_EQ(m.title, "Ошибка");
  EXPECT_EQ(m.icon, MessageIcon::Error);
  EXPECT_EQ(m.text.rfind("Не удалось создать папку \"" + DataFolder().string() + "\".", 0), 0u)
      << m.text;
  // The message starts with the folder text, and the reason follows a carriage return.
  EXPECT_NE(m.text.find('\r'), std::string::npos) << "the reason follows: " << m.text;
  ExpectLinkClosedAndProgressHidden();
}

using WriteFromFileTest = SimOpsTest;

TEST_F(WriteFromFileTest, WritesTheFieldsTheEditorShowsAndKeepsTheMetersFormulas) {
  FillMeter(31);
  // The meter's register 278 has its top bit set, and 254 and 255 hold formula bytes that this
  // system type leaves alone.
  ASSERT_TRUE(meter->SetRegister(278, 0x8000));
  ASSERT_TRUE(meter->SetRegister(254, 0x1234));
  ASSERT_TRUE(meter->SetRegister(255, 0x5678));
  // A file of a "Подача" system with other formula bytes and a mark past the register area.
  config::ConfigImage file = MeterImage();
  config::SetRegister(file, 278, 0x0001);
  config::SetRegister(file, 254, 0x1111);
  config::SetRegister(file, 255, 0x2222);
  file[4095] = 0x77;
  const fs::path path = dir_.Path() / "podacha.cx4";
  WriteAll(path, Bytes(file.begin(), file.end()));
  host.file_choice = path.string();

  EXPECT_EQ(ops.WriteFromFile(settings), Outcome::kDone);
  EXPECT_TRUE(host.messages.empty());
  // The file dialog opens in the data folder, with a trailing separator.
  const std::string separator(1, static_cast<char>(fs::path::preferred_separator));
  EXPECT_EQ(host.dialog_folders, std::vector<std::string>{DataFolder().string() + separator});
  EXPECT_EQ(editor.CBSys.ItemIndex(), 1);
  EXPECT_EQ(editor.CBSys.Text(), "Подача");
  EXPECT_EQ(meter->Register(278), 0x0001) << "the meter takes the type and clears the PC flag";
  EXPECT_EQ(meter->Register(254), 0x1234) << "formula bytes are not written for this type";
  EXPECT_EQ(meter->Register(255), 0x5678);
  EXPECT_EQ(image[4095], 0x77);
  // The write goes out as 61 function-16 blocks. Byte 4095 of the file still reaches the image,
  // though no register covers it.
  EXPECT_EQ(Sent(16).size(), 61u);
  ExpectLinkClosedAndProgressHidden();
}

TEST_F(WriteFromFileTest, UnreadableFilesAndFilesNotOf4096BytesAreRefusedBeforeAnythingIsSent) {
  struct Case {
    fs::path path;
    std::string starts;
  };
  std::vector<Case> cases;
  // A file the register area fits in is no configuration file either: the write would
  // put zeros or a foreign tail into the meter.
  for (std::size_t size : {0, 959, 960, 4095, 4097, 8192}) {
    // Sizes on both sides of 960 and 4096 are all refused with the size message.
    const fs::path path = dir_.Path() / ("size-" + std::to_string(size) + ".cx4");
    WriteAll(path, Bytes(size, 0x11));
    cases.push_back({path, "Файл \"" + path.string() + "\" имеет размер " + std::to_string(size) +
                               " байт; файл конфигурации должен иметь размер ровно 4096 байт."});
  }
  const fs::path folder = dir_.Path() / "folder.cx4";
  fs::create_directory(folder);
  // A missing file and a directory both fail with the read message.
  cases.insert(cases.end(), {
                                {dir_.Path() / "missing.cx4",
                                 "Не удалось прочитать файл \"" +
                                     (dir_.Path() / "missing.cx4").string() + "\"."},
                                {folder, "Не удалось прочитать файл \"" + folder.string() + "\"."},
                            });
  image.fill(0xA5);
  editor.EDevNum.SetText("unchanged");
  for (const auto& c : cases) {
    // Each case is tried both through the file dialog and with a path argument.
    for (bool dialog : {true, false}) {
      SCOPED_TRACE(c.path.string() + (dialog ? " chosen" : " given"));
      host.messages.clear();
      host.file_choice = c.path.string();
      const Outcome outcome =
          dialog ? ops.WriteFromFile(settings) : ops.WriteFromFile(settings, c.path);
      EXPECT_EQ(outcome, Outcome::kFailed);
      ASSERT_EQ(host.messages.size(), 1u);
      EXPECT_EQ(host.messages[0].title, "Ошибка");
      EXPECT_EQ(host.messages[0].text.rfind(c.starts, 0), 0u) << host.messages[0].text;
    }
  }
  // No case sends a request, touches the image or the editor, or leaves the port open.
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(meter->GetCounters().Requests(), 0u);
  EXPECT_TRUE(std::all_of(image.begin(), image.end(), [](uint8_t b) { return b == 0xA5; }));
  EXPECT_EQ(editor.EDevNum.Text(), "unchanged");
  EXPECT_FALSE(ops.zmkComPort().IsOpen());
}

TEST_F(WriteFromFileTest, ACancelledDialogClearsTheImageAndSendsNothing) {
  image.fill(0xA5);
  editor.EDevNum.SetText("unchanged");
  host.file_choice.reset();
  // Cancelling the dialog still zeroes the image, but it leaves the editor alone and sends
  // nothing.
  EXPECT_EQ(ops.WriteFromFile(settings), Outcome::kCancelled);
  EXPECT_TRUE(std::all_of(image.begin(), image.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(editor.EDevNum.Text(), "unchanged");
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(WriteFromFileTest, TheEditorKeepsTheFileWhenTheMeterIsAbsent) {
  config::ConfigImage file{};
  config::SetI32(file, 630, 4242);
  const fs::path path = dir_.Path() / "a.cx4";
  WriteAll(path, Bytes(file.begin(), file.end()));
  settings.port_name = "/nonexistent/vkp-tty";
  // The write fails with the port-not-opened message, yet the editor already shows the file's
  // serial, 4242 from offset 630.
  EXPECT_EQ(ops.WriteFromFile(settings, path), Outcome::kFailed);
  EXPECT_EQ(host.Texts(), std::vector<std::string>{std::string(kMsgPortNotOpened)});
  EXPECT_EQ(editor.EDevNum.Text(), "4242");
}

}  // namespace
}  // namespace vkp::ops::test
