// vkpcfg keeps the change journal of its own operations and prints it.
#include <gtest/gtest.h>

#include "Journal.h"
#include "MeterFixture.h"
#include "Request.h"

namespace vkp::cli::test {
namespace {

using JournalCliTest = MeterFixture;

// The four runs that follow are journalled in the order they ran. The failed clock run is
// included, so the JSON list holds exactly four records, read back by index in that order.
TEST_P(JournalCliTest, WritesClockAndResetAreJournalledAndListedPerMeter) {
  config::ConfigImage image = MeterImage(*meter);
  editor::Editor editor;
  editor.ImageToEditor(image);
  // The edit is checked so that the write has exactly one changed field. That field is the one the
  // first record's single change line describes, as the old and new dТ texts.
  ASSERT_TRUE(editor.UserSetText("EDeltaT", "5"));
  editor.EditorToImage(image);
  const std::string file = folder.File("edited.cx4");
  SaveImage(file, image);
  // The serial as the editor shows it is the value the journal must carry in the meter's records
  // and accept after --serial.
  const std::string serial = editor.EDevNum.Text();

  ASSERT_EQ(Run({"write", file, "-y"}).status, kExitOk);
  ASSERT_EQ(Run({"clock"}).status, kExitOk);
  ASSERT_EQ(Run({"reset-integrators", "-y"}).status, kExitOk);
  // A port that cannot be opened still leaves a record. It has success false and the port exactly
  // as given on the command line.
  const CliRun failed = RunVkpcfg({"clock", "--port", "/nonexistent/vkp-tty"}, folder.DataFolder());
  EXPECT_EQ(failed.status, kExitDevice);

  const CliRun all = RunVkpcfg({"journal", "--json"}, folder.DataFolder());
  ASSERT_EQ(all.status, kExitOk) << all.err;
  const Json records = Json::parse(all.out)["records"];
  ASSERT_EQ(records.size(), 4u) << all.out;
  EXPECT_EQ(records[0]["operation"], "Запись из файла");
  EXPECT_EQ(records[0]["serial"], serial);
  EXPECT_EQ(records[0]["port"], port);
  EXPECT_EQ(records[0]["speed"], "115200");
  EXPECT_EQ(records[0]["success"], true);
  ASSERT_EQ(records[0]["changes"].size(), 1u);
  EXPECT_NE(records[0]["changes"][0].get<std::string>().find("dТ, градус: 3 → 5"),
            std::string::npos)
      << records[0]["changes"];
  EXPECT_EQ(records[1]["operation"], "Синхронизация часов");
  EXPECT_EQ(records[1]["serial"], serial);
  EXPECT_EQ(records[2]["operation"], "Сброс архива и интеграторов");
  EXPECT_EQ(records[3]["success"], false);
  EXPECT_EQ(records[3]["port"], "/nonexistent/vkp-tty");

  // The plain-text listing for this serial shows the write with its result. It must not include
  // the failed run, whose record carries the unopened port.
  const CliRun mine = RunVkpcfg({"journal", "--serial", serial}, folder.DataFolder());
  ASSERT_EQ(mine.status, kExitOk);
  EXPECT_NE(mine.out.find("Запись из файла  зав. № " + serial), std::string::npos) << mine.out;
  EXPECT_NE(mine.out.find("Результат: Успешно"), std::string::npos);
  EXPECT_EQ(mine.out.find("/nonexistent"), std::string::npos) << "another meter's record";

  // A serial without records prints only this one notice line, with nothing else on standard
  // output.
  const CliRun none = RunVkpcfg({"journal", "--serial", "999"}, folder.DataFolder());
  EXPECT_EQ(none.out, "Записей об этом приборе нет.\n");
}

TEST_P(JournalCliTest, UnwritableJournalEndsTheCommandNonZeroAfterItsWork) {
  // A directory created at the journal file's own path makes the journal impossible to write,
  // while the meter stays reachable.
  std::filesystem::create_directories(journal::JournalFile(folder.DataFolder()));
  const CliRun run = Run({"clock"});
  // The clock is still set and reported on stderr. Only after that does the journal failure turn
  // the exit status into kExitJournal.
  EXPECT_EQ(run.status, kExitJournal);
  EXPECT_NE(run.err.find("Часы прибора установлены"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Журнал изменений: Не удалось записать журнал"), std::string::npos)
      << run.err;
}

// Every test of the suite runs once in process and once over a pseudo-terminal.
INSTANTIATE_TEST_SUITE_P(Links, JournalCliTest,
                         ::testing::Values(LinkKind::kInProcess, LinkKind::kPty), LinkName);

}  // namespace
}  // namespace vkp::cli::test
