// The change journal as the operations keep it: one record per operation that changes the
// meter, successful or not, on the simulated meter.
#include <gtest/gtest.h>

#include <algorithm>

#include "Calibration.h"
#include "ConfigFile.h"
#include "Messages.h"
#include "RegisterMap.h"
#include "support/SimFixture.h"

namespace vkp::ops::test {
namespace {

// Fixture whose operations keep a journal file in the data folder, so each test reads back only
// the records its own operations appended.
class JournalOpsTest : public SimOpsTest {
 public:
  void SetUp() override {
    SimOpsTest::SetUp();
    // The stamp function returns one fixed time, so every record's time is known in advance; its
    // offset of 180 minutes is what ExpectConnection sees as "+03:00".
    ops.SetJournal(std::make_shared<journal::Journal>(
        JournalPath(),
        [] {
          return journal::Stamp{{2026, 3, 1, 9, 5, 7, 0}, 180};
        },
        "petrov"));
  }

  std::filesystem::path JournalPath() const { return DataFolder() / "journal.csv"; }

  // Parses the whole journal file: a non-empty returned string is a read error, and any damaged
  // line fails the test, so every record checked here was written whole.
  std::vector<journal::Record> Records() const {
    journal::Parsed parsed;
    EXPECT_EQ(journal::ReadJournal(JournalPath(), parsed), "");
    EXPECT_EQ(parsed.damaged, 0);
    return parsed.records;
  }

  // The one record the last operation appended.
  journal::Record Only() const {
    const auto records = Records();
    EXPECT_EQ(records.size(), 1u);
    // On an empty journal the size check has already failed; returning a default Record lets the
    // caller's later checks fail instead of reading past the end.
    return records.empty() ? journal::Record{} : records.back();
  }

  std::string MeterSerial() const {
    // The serial as the meter holds it: register 315 read as an unsigned 32-bit value and printed
    // in decimal, to compare with a record's serial column.
    return std::to_string(config::GetRegisterU32(MeterImage(), 315));
  }

  // Every record carries the fixed stamp, the user given to the journal, and the connection from
  // the fixture's settings: the simulated port, 57600 baud and address 5.
  void ExpectConnection(const journal::Record& r) const {
    EXPECT_EQ(r.time, "2026-03-01 09:05:07 +03:00");
    EXPECT_EQ(r.user, "petrov");
    EXPECT_EQ(r.port, "sim");
    EXPECT_EQ(r.speed, "57600");
    EXPECT_EQ(r.address, "5");
  }
};

TEST_F(JournalOpsTest, WriteRecordsEveryChangedFieldWithOldAndNewValue) {
  ASSERT_EQ(ops.Read(settings), Outcome::kDone);
  ASSERT_TRUE(Records().empty()) << "a Read changes nothing";
  ASSERT_TRUE(editor.UserSetText("EP1max", "2.5"));
  ASSERT_TRUE(editor.UserSetText("EG2max", "75"));
  ASSERT_EQ(ops.Write(settings), Outcome::kDone);

  const journal::Record r = Only();
  ExpectConnection(r);
  EXPECT_EQ(r.operation, "Запись");
  EXPECT_TRUE(r.Succeeded()) << r.result;
  EXPECT_NE(r.identifier.find("VKP"), std::string::npos) << r.identifier;
  EXPECT_EQ(r.serial, MeterSerial());
  // Only the two edited fields appear, each as old value → new value with its unit; the order
  // compared here is not the order in which they were edited.
  EXPECT_EQ(r.changes, (std::vector<std::string>{"G2 / Gmax: 60.0 м³/ч → 75.0 м³/ч",
                                                 "ДИД1 - Р1 / Pmax, МПа: 1.60 → 2.50"}));
}

TEST_F(JournalOpsTest, EachOperationThatChangesTheMeterAppendsOneRecord) {
  ASSERT_EQ(ops.Read(settings), Outcome::kDone);
  const std::filesystem::path file = dir_.Path() / "saved.cx4";
  ASSERT_TRUE(config::SaveConfigFile(file, image));
  host.answer_yes = true;
  host.typed = {"7654321"};

  struct Step {
    const char* operation;
    std::function<Outcome()> run;
  };
  // The steps run in this order, so record i must belong to step i.
  const std::vector<Step> steps = {
      {"Запись", [&] { return ops.Write(settings); }},
      {"Запись из файла", [&] { return ops.WriteFromFile(settings, file); }},
      {"Синхронизация часов", [&] { return ops.SyncClock(settings); }},
      {"Сброс архива и интеграторов", [&] { return ops.ResetIntegrators(settings); }},
      {"Запись заводского номера", [&] { return ops.WriteSerialNumber(settings); }},
  };
  const std::string serial = MeterSerial();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.operation);
    EXPECT_EQ(step.run(), Outcome::kDone);
  }
  const auto records = Records();
  ASSERT_EQ(records.size(), steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(steps[i].operation);
    ExpectConnection(records[i]);
    EXPECT_EQ(records[i].operation, steps[i].operation);
    EXPECT_EQ(records[i].result, "Успешно");
  }
  // The first four steps identify the meter, so their records carry its serial and an identifier
  // holding VKP; the serial-number write at index 4 is left out of this check.
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(records[i].serial, serial) << records[i].operation;
    EXPECT_NE(records[i].identifier.find("VKP"), std::string::npos) << records[i].operation;
  }
  EXPECT_TRUE(records[0].changes.empty()) << "nothing edited";
  const journal::Record& number = records[4];
  ASSERT_EQ(number.changes.size(), 1u);
  // Everything from the first colon on must read old serial → typed number, whatever label comes
  // before it.
  EXPECT_EQ(number.changes[0].substr(number.changes[0].find(':')),
            ": " + number.serial + " → 7654321");
  // No step reported trouble appending to the journal.
  EXPECT_EQ(host.journal_failures, std::vector<std::string>{});
}

TEST_F(JournalOpsTest, FailedWriteRecordsTheMessageAndWhatItMeantToChange) {
  ASSERT_EQ(ops.Read(settings), Outcome::kDone);
  ASSERT_TRUE(editor.UserSetText("EDeltaT", "4"));
  // The failing block starts at register 280, so 279 is the last register before it; the result's
  // first line, up to the carriage return, is the error, and the rest holds the partial-write text
  // with the backup made for this Write.
  FailFrom(16, 280);
  EXPECT_EQ(ops.Write(settings), Outcome::kFailed);
  const journal::Record r = Only();
  EXPECT_EQ(r.operation, "Запись");
  EXPECT_FALSE(r.Succeeded());
  EXPECT_EQ(r.result.substr(0, r.result.find('\r')), "Ошибка записи данных, адрес 280.");
  EXPECT_NE(r.result.find(PartialWriteText(279, ops.LastBackup())), std::string::npos) << r.result;
  EXPECT_EQ(r.serial, MeterSerial());
  ASSERT_EQ(r.changes.size(), 1u);
  // The one intended change, the edited field with its new value 4, is recorded although the write
  // failed.
  EXPECT_NE(r.changes[0].find("→ 4"), std::string::npos) << r.changes[0];
}

TEST_F(JournalOpsTest, PortThatDoesNotOpenIsRecordedAndDeclinedQuestionIsNot) {
  ASSERT_EQ(ops.Read(settings), Outcome::kDone);
  settings.port_name = "/nonexistent/vkp-tty";
  EXPECT_EQ(ops.Write(settings), Outcome::kFailed);
  host.answer_yes = false;
  // The declined reset question cancels before the meter is reached and must add no record, so the
  // journal holds only the failed Write's record.
  EXPECT_EQ(ops.ResetIntegrators(settings), Outcome::kCancelled);
  const journal::Record r = Only();
  EXPECT_EQ(r.port, "/nonexistent/vkp-tty");
  EXPECT_EQ(r.result.substr(0, r.result.find('\r')), kMsgPortNotOpened);
  EXPECT_NE(r.result.find(kCausePortMissingOrBusy), std::string::npos) << r.result;
  // The port never opened, so the meter was neither identified nor its serial read, and both
  // columns stay empty.
  EXPECT_TRUE(r.identifier.empty());
  EXPECT_TRUE(r.serial.empty());
}

TEST_F(JournalOpsTest, UnwritableJournalIsReportedAndTheOperationStillRuns) {
  std::filesystem::create_directories(JournalPath());  // a folder in the file's place
  ASSERT_EQ(ops.Read(settings), Outcome::kDone);
  ASSERT_TRUE(editor.UserSetText("EDeltaT", "4"));
  // Appending to the journal fails, yet the Write completes with no message box; the one failure
  // goes to journal_failures and names the file.
  EXPECT_EQ(ops.Write(settings), Outcome::kDone);
  EXPECT_TRUE(host.messages.empty());
  ASSERT_EQ(host.journal_failures.size(), 1u);
  EXPECT_NE(host.journal_failures[0].find("journal.csv"), std::string::npos);
  editor::Editor meter_now;
  // Loading the meter's stored image into a fresh editor shows the edit reached the meter despite
  // the journal failure.
  meter_now.ImageToEditor(MeterImage());
  EXPECT_EQ(meter_now.EDeltaT.Text(), "4");
}

TEST_F(JournalOpsTest, CalibrationWriteAndCoefficientResetAreRecorded) {
  ASSERT_EQ(ops.Read(settings), Outcome::kDone);
  Calibration cal(ops, host, nullptr);
  cal.Show();
  // The temperature group is started, ticked three times, stopped and written; each Tick must
  // succeed.
  cal.Start(CalibrationGroup::kTemperature);
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(cal.Tick());
  cal.Stop(CalibrationGroup::kTemperature);
  cal.Write(CalibrationGroup::kTemperature);
  host.answer_yes = true;  // the coefficient reset asks first
  cal.ResetCoefficients();
  cal.Close();

  const auto records = Records();
  // Only the coefficient write and the coefficient reset are recorded; Show, Start, Tick, Stop and
  // Close leave no record.
  ASSERT_EQ(records.size(), 2u);
  const std::string serial = MeterSerial();
  EXPECT_EQ(records[0].operation, "Запись калибровочных коэффициентов");
  EXPECT_EQ(records[0].result, "Успешно");
  EXPECT_EQ(records[0].serial, serial);
  ASSERT_EQ(records[0].changes.size(), 3u);
  // rfind at position 0 tests that the first change starts with this group-and-channel prefix.
  EXPECT_EQ(records[0].changes[0].rfind("Коэффициенты каналов / T3: ", 0), 0u)
      << records[0].changes[0];
  EXPECT_EQ(records[1].operation, "Сброс калибровочных коэффициентов");
  EXPECT_EQ(records[1].result, "Успешно");
  EXPECT_EQ(records[1].serial, serial);
  ASSERT_EQ(records[1].changes.size(), 5u);
  EXPECT_NE(records[1].changes[0].find("→ 0.000019780127"), std::string::npos)
      << records[1].changes[0];
  for (const auto& r : records)
    ExpectConnection(r);
}

}  // namespace
}  // namespace vkp::ops::test
