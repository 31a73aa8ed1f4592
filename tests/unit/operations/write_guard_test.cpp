// What keeps a Write from doing harm: no write without a configuration in the editor or with
// an invalid field, the preview of the changes, the backup before the first block, and the
// read-back check afterwards.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "ConfigFile.h"
#include "Messages.h"
#include "RegisterMap.h"
#include "support/SimFixture.h"

namespace vkp::ops::test {
namespace {

namespace fs = std::filesystem;

int RegisterOf(config::FieldId id) {
  return config::Field(id).first_register;
}

// Reads the whole file as raw bytes so the saved backup can be compared byte for byte with the
// meter's image.
Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Adds a bookmark in the log of sent frames, so each test sees only the frames that Write sent
// after its opening Read.
class WriteGuardTest : public SimOpsTest {
 public:
  // Fills the editor from the meter, then clears the progress log and remembers how many frames
  // have gone out. Later checks of progress_log and SentSinceRead therefore cover only the calls
  // made after this one.
  void ReadMeter() {
    ASSERT_EQ(ops.Read(settings), Outcome::kDone);
    host.progress_log.clear();
    mark_ = Sent().size();
  }
  // Frames sent since ReadMeter.
  std::vector<Bytes> SentSinceRead(uint8_t function) const {
    std::vector<Bytes> frames;
    // Starts at the bookmark, so frames sent by ReadMeter itself are skipped; until ReadMeter
    // runs, mark_ is 0 and every frame counts.
    for (std::size_t i = mark_; i < Sent().size(); ++i)
      if (FunctionOf(Sent()[i]) == function) frames.push_back(Sent()[i]);
    return frames;
  }
  // The test that checks this path first stores 1234567 at register 315, and the expected file
  // name begins with that number.
  fs::path BackupFile() const { return dir_.Path() / "Backup" / "1234567-2026-03-01@09-05-07.cx4"; }

 private:
  // Index into Sent() just past the last frame of ReadMeter; 0 until ReadMeter is called.
  std::size_t mark_ = 0;
};

TEST_F(WriteGuardTest, NothingIsSentBeforeTheEditorHoldsAConfiguration) {
  EXPECT_FALSE(ops.HoldsConfiguration());
  EXPECT_EQ(ops.Write(settings), Outcome::kFailed);
  EXPECT_EQ(host.Texts(),
            std::vector<std::string>{"Сначала прочитайте конфигурацию из прибора или из файла."});

  // A Read that fails does not fill the editor either.
  meter->ArmFault(sim::Fault::kSilence);
  EXPECT_EQ(ops.Read(settings), Outcome::kFailed);
  meter->ClearFaults();
  // Drops the failed Read's message, so only the message from Write is compared.
  host.messages.clear();
  EXPECT_EQ(ops.Write(settings), Outcome::kFailed);
  EXPECT_EQ(host.Texts(), std::vector<std::string>{std::string(kMsgNoConfiguration)});
  EXPECT_TRUE(Sent(3).empty());
  EXPECT_TRUE(Sent(16).empty());
  EXPECT_TRUE(host.previews.empty());
  // A refused Write must not even create the backup folder.
  EXPECT_FALSE(fs::exists(ops.BackupFolder()));

  // A file loaded by Write from file counts, even when its write did not reach the meter.
  config::ConfigImage file = MeterImage();
  const fs::path path = dir_.Path() / "meter.cx4";
  ASSERT_TRUE(config::SaveConfigFile(path, file));
  // This device path does not exist, so the link cannot open and WriteFromFile fails after the
  // file is already in the editor.
  const ConnectionSettings nowhere{"/nonexistent/vkp-tty", 57600, kAddress};
  EXPECT_EQ(ops.WriteFromFile(nowhere, path), Outcome::kFailed);
  EXPECT_TRUE(ops.HoldsConfiguration());
  host.messages.clear();
  // Succeeds with no message at all, which shows the editor kept the file's configuration.
  EXPECT_EQ(ops.Write(settings), Outcome::kDone);
  EXPECT_TRUE(host.messages.empty());
}

// One bad entry: the control to spoil, the text put into it, and the caption, group and range the
// refusal message must name.
struct InvalidCase {
  const char* control;
  const char* text;
  const char* caption;
  const char* group;
  double minimum, maximum;
};

TEST_F(WriteGuardTest, AFieldThatIsNotANumberOrOutOfRangeIsRefusedNamedAndMarked) {
  // Each case breaks the range or the number form: 150000 is above 100000, "abc" and "" are not
  // numbers, 100.5 is just above 100, 1e9 is above 1000, and -1 is below 0.
  const InvalidCase cases[] = {
      {"EG2max", "150000", "Gmax", "G2", 0, 100000},
      {"EG2max", "abc", "Gmax", "G2", 0, 100000},
      {"EKv1", "", "Kv, л/имп.", "Выход F/N (G1)", 0, 100},
      {"EDeltaT", "100.5", "dТ, градус", "Температуры", 0, 100},
      {"EG2prog", "1e9", "Программ. G2", "G2", 0, 1000},
      {"ET1Dog", "-1", "Значение Тдог", "Т1", 0, 1000},
  };
  ReadMeter();
  for (const InvalidCase& c : cases) {
    SCOPED_TRACE(std::string(c.control) + " \"" + c.text + "\"");
    // The assertion ends this test if no NumericEdit has this name.
    auto* edit = editor::As<editor::NumericEdit>(editor.Find(c.control));
    ASSERT_NE(edit, nullptr);
    // Keeps the text read from the meter, so it can be typed back at the end of the case.
    const std::string valid = edit->Text();
    edit->SetText(c.text);  // as a paste or a settings file could leave it
    host.messages.clear();

    // The field is checked before any frame goes out or any progress is shown, as the next lines
    // confirm.
    EXPECT_EQ(ops.Write(settings), Outcome::kFailed);
    EXPECT_EQ(host.Texts(), std::vector<std::string>{InvalidFieldMessage(c.caption, c.group, c.text,
                                                                         c.minimum, c.maximum)});
    EXPECT_TRUE(edit->Invalid());
    EXPECT_TRUE(SentSinceRead(3).empty() && SentSinceRead(16).empty()) << "nothing sent";
    EXPECT_TRUE(host.progress_log.empty());

    // Typing a valid value clears the mark.
    ASSERT_TRUE(editor.UserSetText(c.control, valid));
    EXPECT_FALSE(edit->Invalid());
  }
  // Pins down the message format once: the range is printed as whole numbers, 0 and 100000.
  EXPECT_EQ(InvalidFieldMessage("Gmax", "G2", "150000", 0, 100000),
            "Значение \"150000\" поля \"Gmax\" (G2) недопустимо: нужно число от 0 до 100000.");

  // Every invalid field is named, one line each; the others stay unmarked.
  editor.EG2max.SetText("x");
  editor.EP2dog.SetText("101");
  EXPECT_EQ(ops.Write(settings), Outcome::kFailed);
  // Both refusals arrive in one message, joined by "\r" in the order shown.
  EXPECT_EQ(host.messages.back().text,
            InvalidFieldMessage("Gmax", "G2", "x", 0, 100000) + "\r" +
                InvalidFieldMessage("Pдог, МПа", "ДИД2 - Р2", "101", 0, 100));
  // A field that was not touched stays unmarked even though other fields are invalid.
  EXPECT_FALSE(editor.EG1max.Invalid());
  EXPECT_TRUE(SentSinceRead(16).empty());
}

TEST_F(WriteGuardTest, ThePreviewListsTheChangesAndCancelLeavesTheMeterAsItWas) {
  ReadMeter();
  const config::ConfigImage before = MeterImage();
  // Reads Gmax of G2 straight from the simulated meter's register; the assertion makes sure 12.5
  // is a real change.
  const float g2max = *meter->Float(static_cast<uint16_t>(RegisterOf(config::FieldId::kG2Max)));
  ASSERT_NE(g2max, 12.5f);
  ASSERT_TRUE(editor.UserSetText("EG2max", "12.5"));
  // Makes the host decline the preview, which should turn Write into kCancelled.
  host.confirm_changes = false;

  EXPECT_EQ(ops.Write(settings), Outcome::kCancelled);
  ASSERT_EQ(host.previews.size(), 1u);
  const editor::ImageDifference& diff = host.previews[0];
  ASSERT_EQ(diff.fields.size(), 1u);
  EXPECT_EQ(diff.fields[0].label, "G2: Gmax");
  EXPECT_EQ(diff.fields[0].controls, std::vector<std::string>{"EG2max"});
  // rfind with position 0 is a prefix test, so "12.5" followed by more digits of formatting still
  // matches the new value.
  EXPECT_EQ(diff.fields[0].b.rfind("12.5", 0), 0u) << diff.fields[0].b;
  EXPECT_NE(diff.fields[0].a, diff.fields[0].b);
  EXPECT_TRUE(SentSinceRead(16).empty());
  EXPECT_TRUE(host.messages.empty());
  // Cancelling comes before the backup, so no backup path is recorded and no folder is created.
  EXPECT_TRUE(ops.LastBackup().empty());
  EXPECT_FALSE(fs::exists(ops.BackupFolder()));
  // After the cancel, the first 960 bytes of the image again match the meter's configuration, not
  // the edit.
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 960, image.begin()))
      << "the image holds the meter's area again";
  ExpectLinkClosedAndProgressHidden();

  // The same edit, now confirmed, reaches the meter's register.
  host.confirm_changes = true;
  EXPECT_EQ(ops.Write(settings), Outcome::kDone);
  EXPECT_EQ(*meter->Float(static_cast<uint16_t>(RegisterOf(config::FieldId::kG2Max))), 12.5f);
}

TEST_F(WriteGuardTest, WithNothingToChangeThePreviewSaysSoAndConfirmingSetsTheClock) {
  ReadMeter();
  // Even an empty difference is shown as a preview, and confirming it still sends every write
  // block.
  EXPECT_EQ(ops.Write(settings), Outcome::kDone);
  ASSERT_EQ(host.previews.size(), 1u);
  EXPECT_TRUE(host.previews[0].Empty());
  const auto writes = SentSinceRead(16);
  // 61 write frames; the last one starts at 283 and its final data byte carries the seconds of the
  // PC clock.
  ASSERT_EQ(writes.size(), 61u);
  EXPECT_EQ(StartOf(writes.back()), 283);
  EXPECT_EQ(WriteData(writes.back()).back(), 0x07) << "the PC's seconds";
}

TEST_F(WriteGuardTest, TheMetersAreaIsBackedUpBeforeTheFirstBlockAndUndoesTheWrite) {
  // The value at 315 becomes the leading part of the backup file name used by BackupFile.
  ASSERT_TRUE(meter->SetInt32(315, 1234567));
  ReadMeter();
  const config::ConfigImage before = MeterImage();
  ASSERT_NE(editor.EDeltaT.Text(), "7");
  ASSERT_TRUE(editor.UserSetText("EDeltaT", "7"));
  ASSERT_TRUE(editor.UserSetText("EG2max", "12.5"));
  bool backed_up_first = false;
  // Runs on every frame sent; when the write request starting at 0 goes out, it records whether
  // the backup file already exists.
  on_sent = [&](const Bytes& f) {
    if (IsRequest(f, 16, 0)) backed_up_first = fs::exists(BackupFile());
  };

  EXPECT_EQ(ops.Write(settings), Outcome::kDone);
  // Removes the hook so it cannot fire on later sends.
  on_sent = nullptr;
  EXPECT_TRUE(backed_up_first);
  EXPECT_EQ(ops.BackupFolder(), dir_.Path() / "Backup");
  EXPECT_EQ(ops.LastBackup(), BackupFile());
  const Bytes saved = ReadAll(BackupFile());
  // The backup file holds 4096 bytes, but only the first 960 are compared with the meter's image
  // from before the write.
  ASSERT_EQ(saved.size(), 4096u);
  EXPECT_TRUE(std::equal(saved.begin(), saved.begin() + 960, before.begin()));
  EXPECT_NE(MeterImage(), before);

  // Writing the backup back undoes the write.
  host.previews.clear();
  EXPECT_EQ(ops.WriteFromFile(settings, BackupFile()), Outcome::kDone);
  ASSERT_EQ(host.previews.size(), 1u);
  EXPECT_EQ(host.previews[0].fields.size(), 2u) << "dT and Gmax go back";
  // The meter's stored registers match the image from before the first write again.
  ExpectStoredRegisters(before);
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(WriteGuardTest, ABackupThatCannotBeSavedStopsTheWriteBeforeAnyBlock) {
  ReadMeter();
  // A plain file sits where the Backup folder must be created, so the backup cannot be saved.
  std::ofstream(dir_.Path() / "Backup") << "a file where the folder should be";
  ASSERT_TRUE(editor.UserSetText("EDeltaT", "3"));
  EXPECT_EQ(ops.Write(settings), Outcome::kFailed);
  ASSERT_EQ(host.messages.size(), 1u);
  const std::string& text = host.messages[0].text;
  // The message starts with the backup-not-saved line, names the folder path, and ends with the
  // write-cancelled text.
  EXPECT_EQ(text.rfind("Резервная копия конфигурации прибора не сохранена.", 0), 0u) << text;
  EXPECT_NE(text.find((dir_.Path() / "Backup").string()), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - kMsgWriteCancelled.size()), kMsgWriteCancelled);
  // The failed backup stops the write before any write frame is sent.
  EXPECT_TRUE(SentSinceRead(16).empty());
  EXPECT_TRUE(ops.LastBackup().empty());
  ExpectLinkClosedAndProgressHidden();
}

TEST_F(WriteGuardTest, TheReadBackNamesEveryFieldTheMeterDoesNotHold) {
  ReadMeter();
  ASSERT_TRUE(editor.UserSetText("EDeltaT", "3"));
  ASSERT_TRUE(editor.UserSetText("EG2max", "12.5"));
  const auto g2max = static_cast<uint16_t>(RegisterOf(config::FieldId::kG2Max));
  // The meter loses Gmax of G2 between the blocks and the read-back.
  on_sent = [&](const Bytes& f) {
    // The request starting at 283 is the last write block, so the meter's Gmax is changed to 1.0
    // after every block is written but before they are read back.
    if (IsRequest(f, 16, 283)) meter->SetFloat(g2max, 1.0f);
  };

  EXPECT_EQ(ops.Write(settings), Outcome::kFailed);
  ASSERT_EQ(host.messages.size(), 1u);
  const std::string& text = host.messages[0].text;
  EXPECT_EQ(text.rfind(std::string(kMsgNotHeld) + "\r", 0), 0u) << text;
  EXPECT_NE(text.find("G2: Gmax: записано 12.5"), std::string::npos) << text;
  EXPECT_NE(text.find("в приборе 1.0"), std::string::npos) << text;
  // dT was written and held, so the report must not name it.
  EXPECT_EQ(text.find("dТ"), std::string::npos) << "dT took: " << text;
  // Write reads the five blocks once before writing and once after, which gives ten read requests
  // after the bookmark.
  EXPECT_EQ(SentSinceRead(3).size(), 10u) << "five blocks before, five after";
  ExpectLinkClosedAndProgressHidden();
}

TEST_F(WriteGuardTest, AReadBackThatFailsIsReported) {
  ReadMeter();
  ASSERT_TRUE(editor.UserSetText("EDeltaT", "3"));
  int reads_of_96 = 0;
  // The counter starts after ReadMeter, so the first read of block 96 belongs to Write's read
  // before writing and the second to the read-back; only the second fails.
  FailFrom([&](const Bytes& f) { return IsRequest(f, 3, 96) && ++reads_of_96 == 2; });
  EXPECT_EQ(ops.Write(settings), Outcome::kFailed);
  ASSERT_EQ(host.messages.size(), 1u);
  const std::string lines = std::string(kMsgVerifyReadFailed) + "\r" + ReadBlockFailedMessage(96);
  EXPECT_EQ(host.messages[0].text.rfind(lines + "\r", 0), 0u) << host.messages[0].text;
  // All 61 write frames went out, so the failure happened only in the read-back.
  EXPECT_EQ(SentSinceRead(16).size(), 61u);
  ExpectLinkClosedAndProgressHidden();
}

}  // namespace
}  // namespace vkp::ops::test
