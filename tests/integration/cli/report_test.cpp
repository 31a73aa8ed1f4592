// vkpcfg report: the commissioning protocol as HTML, from a file or from the meter.
#include <gtest/gtest.h>

#include "Checksum.h"
#include "EditorTable.h"
#include "MeterFixture.h"
#include "Protocol.h"
#include "Request.h"

namespace vkp::cli::test {
namespace {

using ReportTest = MeterFixture;

TEST_P(ReportTest, ProtocolOfTheMeterListsEveryFieldTheClockAndTheChecksum) {
  const std::string html_file = folder.File("protocol.html");
  // The protocol is read from the meter because no file argument is given, so it must include the
  // clock read from the device.
  const CliRun run = Run({"report", "-o", html_file});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  const std::string html = ReadAll(html_file);
  const config::ConfigImage image = MeterImage(*meter);
  editor::Editor editor;
  editor.ImageToEditor(image);
  // The serial and the checksum must each fill a whole table cell, matched with the tags on both
  // sides.
  EXPECT_NE(html.find("<td>" + editor.EDevNum.Text() + "</td>"), std::string::npos);
  EXPECT_NE(html.find("<td>" + config::ChecksumText(image) + "</td>"), std::string::npos);
  EXPECT_NE(html.find("Часы прибора при чтении"), std::string::npos);
  EXPECT_NE(html.find("<td>VKP"), std::string::npos) << "the identifier";
  // Every labelled row except headings must appear as a label cell followed directly by its value
  // cell. The label is trimmed, and both texts go through HtmlEscaped, so any markup in them
  // cannot break the table.
  for (const editor::TableRow& row : editor::EditorRows(editor)) {
    if (row.heading || row.label.empty()) continue;
    EXPECT_NE(html.find(records::HtmlEscaped(editor::Trimmed(row.label)) + "</td><td>" +
                        records::HtmlEscaped(row.value) + "</td>"),
              std::string::npos)
        << row.label;
  }
}

TEST_P(ReportTest, ProtocolOfAFileHasNoClockAndPdfIsLeftToTheWindowProgram) {
  const std::string cx4 = folder.File("saved.cx4");
  SaveImage(cx4, MeterImage(*meter));
  // For a file, the protocol names the file by its bare name, not its full path. Having no meter,
  // it has no clock line at all.
  const CliRun run = RunVkpcfg({"report", cx4, "-o", folder.File("p.html")}, folder.Path());
  ASSERT_EQ(run.status, kExitOk) << run.err;
  const std::string html = ReadAll(folder.File("p.html"));
  EXPECT_NE(html.find("Файл: saved.cx4"), std::string::npos);
  EXPECT_EQ(html.find("Часы прибора"), std::string::npos);

  // A .pdf output is refused with kExitUsage. The message points to vkp_zrn_cfg --report, and no
  // file is created.
  const CliRun pdf = RunVkpcfg({"report", cx4, "-o", folder.File("p.pdf")}, folder.Path());
  EXPECT_EQ(pdf.status, kExitUsage);
  EXPECT_NE(pdf.err.find("vkp_zrn_cfg --report"), std::string::npos) << pdf.err;
  EXPECT_FALSE(std::filesystem::exists(folder.File("p.pdf")));
}

TEST(ProtocolHtmlTest, MeterTextsAreEscapedAndTheClockOffsetIsShown) {
  // A zero image with only the clock record copied in is enough for ProtocolHtml, which takes
  // everything else from the source fields.
  config::ConfigImage image{};
  // Clock record 2026-03-01 09:05:00, the PC read at 09:05:07: the meter is 7 s behind.
  const uint8_t clock[8] = {0, 0x26, 0x03, 0x01, 0x00, 0x09, 0x05, 0x00};
  std::copy(clock, clock + 8, image.begin() + config::kClockByte);
  editor::Editor editor;
  editor.ImageToEditor(image);
  // The identifier holds every character HtmlEscaped must replace, so its raw form must not
  // survive anywhere. The pair of the time and 180 is printed with the offset as +03:00. The PC
  // read time, 7 seconds after the meter's clock record, gives the 7 s lag text.
  const records::ProtocolSource source{editor,
                                       image,
                                       "<b>VKP</b> & \"x\"",
                                       "Прибор: COM3, 9600 бит/с, адрес 1",
                                       {{2026, 3, 1, 9, 6, 0, 0}, 180},
                                       zmk::LocalDateTime{2026, 3, 1, 9, 5, 7, 0}};
  const std::string html = records::ProtocolHtml(source);
  EXPECT_NE(html.find("&lt;b&gt;VKP&lt;/b&gt; &amp; &quot;x&quot;"), std::string::npos);
  EXPECT_EQ(html.find("<b>VKP"), std::string::npos);
  EXPECT_NE(html.find("01.03.2026 09:05:00"), std::string::npos);
  EXPECT_NE(html.find("часы прибора отстают на 7 с"), std::string::npos);
  EXPECT_NE(html.find("2026-03-01 09:06:00 +03:00"), std::string::npos);
}

// The report suite runs only in process.
INSTANTIATE_TEST_SUITE_P(Links, ReportTest, ::testing::Values(LinkKind::kInProcess), LinkName);

}  // namespace
}  // namespace vkp::cli::test
