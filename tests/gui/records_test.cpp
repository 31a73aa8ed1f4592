// The window's records against the simulated meter: the change journal (read back by vkpcfg),
// the comparison, the protocol as a PDF.
#include <QProcess>
#include <QStandardPaths>
#include <QToolButton>
#include <sstream>

#include "Checksum.h"
#include "Cli.h"
#include "EditorJson.h"
#include "EditorTable.h"
#include "GuiTest.h"
#include "Request.h"

namespace vkp::app::test {
namespace {

using cli::Json;

class RecordsTest : public WindowTest {
 protected:
  QToolButton* Button(const char* name) { return Child<QToolButton>(&Window(), name); }

  // vkpcfg run in this process on the window's Data folder.
  std::string Vkpcfg(const std::vector<std::string>& args, int expected_status = 0) {
    // Runs the command line with empty input and captured output; the status is checked and, on a
    // mismatch, stderr is shown in the failure message.
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    cli::Environment env{in, out, err, false, DataFolder()};
    EXPECT_EQ(cli::RunCli(args, env), expected_status) << err.str();
    return out.str();
  }

  // Opens the comparison, compares a with b, and returns its table as rows of three texts.
  std::vector<std::vector<QString>> Compare(CompareSource a, CompareSource b, QString* status) {
    std::vector<std::vector<QString>> rows;
    ModalAnswerer answer([&](QWidget* dialog, int) {
      auto* compare = qobject_cast<CompareDialog*>(dialog);
      ASSERT_NE(compare, nullptr);
      compare->SetSources(a, b);
      compare->Compare();
      for (int r = 0; r < compare->Table()->rowCount(); ++r) {
        std::vector<QString> row;
        for (int c = 0; c < 3; ++c)
          row.push_back(compare->Table()->item(r, c)->text());
        rows.push_back(row);
      }
      *status = compare->Status()->text();
      compare->reject();
    });
    Click(Button("BCompare"));
    EXPECT_EQ(answer.LeftOpen(), 0);
    return rows;
  }
};

TEST_F(RecordsTest, TheWindowsWriteIsInTheJournalThatVkpcfgPrints) {
  TMainForm& form = Window();
  Click(Button("mxFSB_Read"));
  ASSERT_TRUE(form.Operations().ReadDone());
  const std::string serial = form.Editor().EDevNum.Text();
  // The field held 3 after the Read, so the Write produces the single change "3 → 6".
  ASSERT_TRUE(form.Editor().UserSetText("EDeltaT", "6"));
  {
    ModalAnswerer confirm(WriteAndAcknowledge);
    Click(Button("mxFSB_Write"));
    EXPECT_TRUE(confirm.Seen().empty()) << "no message after the preview";
  }

  // Parses the --json output and keeps its "records" array; one Write gives exactly one record.
  const Json records = Json::parse(Vkpcfg({"journal", "--serial", serial, "--json"}))["records"];
  ASSERT_EQ(records.size(), 1u) << records;
  EXPECT_EQ(records[0]["operation"], "Запись");
  EXPECT_EQ(records[0]["port"], "sim");
  EXPECT_EQ(records[0]["success"], true);
  ASSERT_EQ(records[0]["changes"].size(), 1u);
  EXPECT_NE(records[0]["changes"][0].get<std::string>().find("dТ, градус: 3 → 6"),
            std::string::npos)
      << records[0]["changes"];

  // The window's journal table shows the same record, filtered by serial number.
  ModalAnswerer answer([&](QWidget* dialog, int) {
    auto* journal = qobject_cast<JournalDialog*>(dialog);
    ASSERT_NE(journal, nullptr);
    journal->SetSerialFilter(QString::fromStdString(serial));
    ASSERT_EQ(journal->Table()->rowCount(), 1);
    EXPECT_EQ(journal->Table()->item(0, 7)->text(), "Запись");
    EXPECT_TRUE(journal->Table()->item(0, 9)->text().contains("3 → 6"));
    journal->SetSerialFilter("999");
    EXPECT_EQ(journal->Table()->rowCount(), 0);
    journal->reject();
  });
  Click(Button("BJournal"));
  EXPECT_EQ(answer.LeftOpen(), 0);
}

TEST_F(RecordsTest, CompareShowsTheEditedFieldsAgainstTheMeterAndThenNone) {
  TMainForm& form = Window();
  Click(Button("mxFSB_Read"));
  ASSERT_TRUE(form.Editor().UserSetText("EG2max", "75"));
  ASSERT_TRUE(form.Editor().UserSetText("EP1max", "2.5"));
  QString status;
  const auto rows = Compare(CompareSource::kEditor, CompareSource::kMeter, &status);
  ASSERT_EQ(rows.size(), 2u);
  // Columns are the field, the editor's value and the meter's value, each formatted as the editor
  // shows it (with a unit where it has one).
  EXPECT_EQ(rows[0], (std::vector<QString>{"G2: Gmax", "75.0 м³/ч", "60.0 м³/ч"}));
  EXPECT_EQ(rows[1], (std::vector<QString>{"ДИД1 - Р1: Pmax, МПа", "2.50", "1.60"}));
  EXPECT_EQ(status, "Отличающихся полей: 2");

  {
    ModalAnswerer confirm(WriteAndAcknowledge);
    Click(Button("mxFSB_Write"));
  }
  // After the Write the editor and the meter agree, so the table is empty and the status says so.
  EXPECT_TRUE(Compare(CompareSource::kEditor, CompareSource::kMeter, &status).empty());
  EXPECT_EQ(status, "Отличий нет: конфигурации совпадают.");
}

// Text without any blanks or line breaks: a PDF's text wraps cells wherever it likes.
std::string Squeezed(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\n' && c != '\r' && c != '\f' && c != '\t') out += c;
  return out;
}

TEST_F(RecordsTest, ProtocolPdfListsEveryFieldSerialAndChecksum) {
  const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
  // The test is skipped rather than failed when the external tool is not installed.
  if (pdftotext.isEmpty()) GTEST_SKIP() << "pdftotext (poppler-utils, scripts/setup) is missing";
  TMainForm& form = Window();
  Click(Button("mxFSB_Read"));
  const QString pdf = PathText(Folder() / "protocol.pdf");
  // Replaces the save dialog, returning a fixed path inside the test folder; the suggested name
  // must end in .pdf.
  form.SetProtocolPathChooser([&](const QString& suggested) {
    EXPECT_TRUE(suggested.endsWith(".pdf"));
    return std::optional<QString>(pdf);
  });
  Click(Button("BProtocol"));

  QProcess process;
  // The output file "-" makes pdftotext write the text to standard output, and the wait is capped
  // at 30 seconds.
  process.start(pdftotext, {pdf, "-"});
  ASSERT_TRUE(process.waitForFinished(30000));
  const std::string text = Squeezed(process.readAllStandardOutput().toStdString());
  ASSERT_FALSE(text.empty());
  const editor::Editor& editor = form.Editor();
  for (const std::string& needle : std::vector<std::string>{
           std::string("ПротоколконфигурациивычислителяВКП-ЗРН"),
           "Заводскойномер" + editor.EDevNum.Text(),
           "Контрольная сумма (CRC-32)" + config::ChecksumText(form.EditorImage()),
           std::string("Часыприборапричтении"), std::string("Инженер"),
           std::string("Представительзаказчика"), std::string("Прибор:sim,57600бит/с,адрес0")}) {
    EXPECT_NE(text.find(Squeezed(needle)), std::string::npos) << needle;
  }
  int rows = 0;
  // Each row that is not a heading and has a label must appear as its trimmed label immediately
  // followed by its value; more than 60 such rows must be found.
  for (const editor::TableRow& row : editor::EditorRows(editor)) {
    if (row.heading || row.label.empty()) continue;
    ++rows;
    EXPECT_NE(text.find(Squeezed(editor::Trimmed(row.label) + row.value)), std::string::npos)
        << row.label << " = " << row.value;
  }
  EXPECT_GT(rows, 60);
}

}  // namespace
}  // namespace vkp::app::test
