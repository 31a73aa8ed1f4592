// The journal file: preamble, records, reading back, filtering, and a file that cannot be
// written.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Journal.h"
#include "support/TempDir.h"

namespace vkp::journal {
namespace {

// Reads the file in binary, byte for byte, so CRLF and the BOM are kept. A missing file gives an
// empty string.
std::string Contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every field is filled and only the serial varies. The changes include a caption with ';' and '"'
// and one with an empty group, to exercise quoting and the form without a group.
Record Sample(std::string serial) {
  Record r;
  r.time = "2026-03-01 09:05:07 +03:00";
  r.user = "инженер";
  r.port = "COM3";
  r.speed = "57600";
  r.address = "5";
  r.identifier = "VKP-ZRN v1.23";
  r.serial = std::move(serial);
  r.operation = std::string(OperationName(Operation::kWrite));
  r.result = std::string(kResultSuccess);
  r.changes = {ChangeText("G1", "Gmax", "60.0", "70.0"),
               ChangeText("Датчик; \"ДИД1\"", "Pmax, МПа", "1.60", "2.50"),
               ChangeText("", "Маска регистрации ошибок", "Возб.", "—")};
  r.backup = "231117-2026-03-01@09-05-01.cx4";
  return r;
}

// An empty group drops the "group / " prefix.
TEST(JournalTest, ChangeTextNamesGroupCaptionOldAndNew) {
  EXPECT_EQ(ChangeText("G1", "Gmax", "60.0", "70.0"), "G1 / Gmax: 60.0 → 70.0");
  EXPECT_EQ(ChangeText("", "Заводской номер", "1", "2"), "Заводской номер: 1 → 2");
}

TEST(JournalTest, NewFileGetsBomAndHeaderOnceThenOneLinePerRecord) {
  vkp::test::TempDir dir;
  const auto file = dir.Path() / "Data" / "journal.csv";  // the folder is created
  // An empty string means the append succeeded; otherwise it is the failure message.
  ASSERT_EQ(AppendRecord(file, Sample("231117")), "");
  ASSERT_EQ(AppendRecord(file, Sample("7")), "");
  const std::string text = Contents(file);
  const std::string header =
      "Время;Пользователь;Порт;Скорость;Адрес;Идентификатор;Заводской номер;Операция;"
      "Результат;Изменения;Резервная копия\r\n";
  // The BOM takes three bytes, so the header starts at offset 3. Searching from 4 proves the
  // second append did not add another header.
  ASSERT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(text.substr(3, header.size()), header);
  EXPECT_EQ(text.find(header, 4), std::string::npos) << "one header only";
  // Everything after the header is exactly the two encoded records back to back, one line each
  // with nothing between.
  EXPECT_EQ(text.substr(3 + header.size()),
            EncodeRecord(Sample("231117")) + EncodeRecord(Sample("7")));
  // The changes share one quoted field, one per line; the caption with ';' and '"' survives.
  EXPECT_NE(EncodeRecord(Sample("1"))
                .find("\"G1 / Gmax: 60.0 → 70.0\nДатчик; \"\"ДИД1\"\" / Pmax, МПа: 1.60 → 2.50\n"),
            std::string::npos);

  Parsed parsed;
  ASSERT_EQ(ReadJournal(file, parsed), "");
  EXPECT_EQ(parsed.damaged, 0);
  ASSERT_EQ(parsed.records.size(), 2u);
  EXPECT_EQ(parsed.records[0], Sample("231117"));
  EXPECT_EQ(parsed.records[1], Sample("7"));
}

// The exact number and the same number with spaces around it match. The prefix "23111" and the
// empty serial do not, and an unknown number gives an empty result.
TEST(JournalTest, FilterBySerialMatchesWholeNumbersOnly) {
  const std::vector<Record> all = {Sample("231117"), Sample("23111"), Sample(" 231117 "),
                                   Sample("")};
  const auto mine = FilterBySerial(all, "231117");
  ASSERT_EQ(mine.size(), 2u);
  EXPECT_EQ(mine[0].serial, "231117");
  EXPECT_EQ(mine[1].serial, " 231117 ");
  EXPECT_TRUE(FilterBySerial(all, "999").empty());
}

// Between the two good records sit a three-field foreign line, a blank line and a line with an
// unclosed quote. Only the good records are returned, and two damaged entries are expected.
TEST(JournalTest, ForeignAndCutOffLinesAreCountedNotTakenAsRecords) {
  const std::string text = JournalPreamble() + EncodeRecord(Sample("1")) + "a;b;c\r\n" +
                           EncodeRecord(Sample("2")) + "\r\n" + "x;\"never closed";
  const Parsed parsed = ParseJournal(text);
  ASSERT_EQ(parsed.records.size(), 2u);
  EXPECT_EQ(parsed.records[1].serial, "2");
  EXPECT_EQ(parsed.damaged, 2);
}

// damaged is preset to 5 to show that reading resets the output rather than adding to it. A
// missing file is not an error.
TEST(JournalTest, MissingJournalReadsEmpty) {
  vkp::test::TempDir dir;
  Parsed parsed;
  parsed.damaged = 5;
  EXPECT_EQ(ReadJournal(dir.Path() / "none.csv", parsed), "");
  EXPECT_TRUE(parsed.records.empty());
  EXPECT_EQ(parsed.damaged, 0);
}

TEST(JournalTest, AFolderInPlaceOfTheJournalIsReported) {
  vkp::test::TempDir dir;
  // A folder where the file should be: no user can append to it.
  const auto folder = dir.Path() / "journal.csv";
  std::filesystem::create_directory(folder);
  // The message must name both the problem and the file it concerns.
  const std::string failure = AppendRecord(folder, Sample("1"));
  EXPECT_NE(failure.find("Не удалось записать журнал"), std::string::npos) << failure;
  EXPECT_NE(failure.find("journal.csv"), std::string::npos) << failure;
}

TEST(JournalTest, ReadOnlyJournalIsReportedAndLeftAsItWas) {
  vkp::test::TempDir dir;
  const auto file = dir.Path() / "journal.csv";
  ASSERT_EQ(AppendRecord(file, Sample("1")), "");
  // The contents are captured so the test can prove the failed append leaves the file
  // byte-for-byte as it was.
  const std::string before = Contents(file);
  std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  // If the file still opens for appending despite the read-only bits, the failure cannot be
  // provoked, so the test is skipped.
  if (std::ofstream(file, std::ios::app)) {
    GTEST_SKIP() << "this user writes read-only files (root); the folder case covers it";
  }
  const std::string failure = AppendRecord(file, Sample("2"));
  EXPECT_NE(failure.find("нет доступа"), std::string::npos) << failure;
  EXPECT_EQ(Contents(file), before);
}

TEST(JournalTest, StampTextCarriesTheUtcOffset) {
  // The last member is the offset in minutes, printed as sign, hours and minutes: 180 gives
  // +03:00, and -330 gives -05:30.
  EXPECT_EQ(StampText({{2026, 3, 1, 9, 5, 7, 0}, 180}), "2026-03-01 09:05:07 +03:00");
  EXPECT_EQ(StampText({{2026, 12, 31, 23, 59, 0, 4}, -330}), "2026-12-31 23:59:00 -05:30");
  // The current stamp can only be checked for plausibility: a recent year and an offset within
  // -12h to +14h.
  const Stamp now = NowStamp();
  EXPECT_GE(now.local.year, 2020);
  EXPECT_LE(now.utc_offset_minutes, 14 * 60);
  EXPECT_GE(now.utc_offset_minutes, -12 * 60);
}

TEST(JournalTest, JournalFillsTimeAndUser) {
  vkp::test::TempDir dir;
  // The journal takes its file, a clock callback and a user name. Append fills a record's empty
  // time and user from them, so an offset of 60 appears as +01:00.
  const Journal journal(
      dir.Path() / "j.csv",
      [] {
        return Stamp{{2026, 3, 1, 9, 5, 7, 0}, 60};
      },
      "petrov");
  Record r = Sample("5");
  r.time.clear();
  r.user.clear();
  ASSERT_EQ(journal.Append(r), "");
  Parsed parsed;
  ASSERT_EQ(ReadJournal(journal.File(), parsed), "");
  ASSERT_EQ(parsed.records.size(), 1u);
  EXPECT_EQ(parsed.records[0].time, "2026-03-01 09:05:07 +01:00");
  EXPECT_EQ(parsed.records[0].user, "petrov");
}

}  // namespace
}  // namespace vkp::journal
