// Every subcommand against the simulated meter, in process and over a pseudo-terminal.
#include <gtest/gtest.h>

#include <regex>

#include "Checksum.h"
#include "Coefficients.h"
#include "Commands.h"
#include "EditorTable.h"
#include "Messages.h"
#include "MeterFixture.h"
#include "Request.h"

namespace vkp::cli::test {

using editor::EditorTable;
namespace {

// Parameterised by link kind, so each test runs against both the in-process meter and the
// pseudo-terminal.
class Commands : public MeterFixture {
 protected:
  // A file whose configuration differs from the meter's in Gmax of G1 and in dT.
  std::string ChangedFile() {
    // Starts from the meter's own image, so the file differs from the meter only in the registers
    // set below.
    config::ConfigImage image = MeterImage(*meter);
    // A float spanning registers 299 and 300, as the diff output shows, followed by the single
    // register 327.
    config::SetRegisterF32(image, 299, 80.0f);
    config::SetRegister(image, 327, 70);
    std::string path = folder.File("changed.cx4");
    SaveImage(path, image);
    return path;
  }
};

TEST_P(Commands, ReadShowsTheMetersConfigurationAsTheWindowWould) {
  // The expected JSON comes from the same Editor the window uses, plus the checksum text, so the
  // CLI must match it field for field.
  Json expected = EditorJsonOf(MeterImage(*meter));
  expected["checksum"] = config::ChecksumText(MeterImage(*meter));
  const CliRun json = Run({"read", "--json"});
  ASSERT_EQ(json.status, kExitOk) << json.err;
  EXPECT_EQ(Json::parse(json.out), expected);

  editor::Editor editor;
  editor.ImageToEditor(MeterImage(*meter));
  const CliRun table = Run({"read"});
  ASSERT_EQ(table.status, kExitOk) << table.err;
  // The table output is exactly the editor table followed by the checksum line.
  EXPECT_EQ(table.out, EditorTable(editor) + ChecksumLine(MeterImage(*meter)));
  EXPECT_NE(table.out.find("Заводской номер"), std::string::npos);
  EXPECT_NE(table.out.find("(CRC-32): " + config::ChecksumText(MeterImage(*meter))),
            std::string::npos);
}

TEST_P(Commands, ReadSavesTheFileNamedOrInTheDataFolder) {
  const config::ConfigImage image = MeterImage(*meter);
  const std::string expected(image.begin(), image.end());

  const std::string named = folder.File("named.cx4");
  const CliRun run = Run({"read", "-o", named});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(ReadAll(named), expected);
  EXPECT_NE(run.err.find(named), std::string::npos);

  // With -o and no name, the file goes into the data folder, named from the serial number and the
  // fixed clock's time.
  const CliRun data = Run({"read", "-o"});
  ASSERT_EQ(data.status, kExitOk) << data.err;
  // The serial number is the 32-bit value at register 315.
  const std::string serial = std::to_string(*meter->Int32(315));
  EXPECT_EQ(ReadAll(folder.DataFolder() / (serial + "-2026-03-01@09-05-07.cx4")), expected);

  // This path's parent is a file, so it cannot be created; the run must end with the file exit
  // status and some error text.
  const CliRun bad = Run({"read", "-o", folder.File("named.cx4/inside.cx4")});
  EXPECT_EQ(bad.status, kExitFile);
  EXPECT_FALSE(bad.err.empty());
}

TEST_P(Commands, ShowAndDiffTakeTheMeterInPlaceOfAFile) {
  const CliRun read = Run({"read", "--json", "-o", folder.File("saved.cx4")});
  ASSERT_EQ(read.status, kExitOk) << read.err;
  const CliRun show_file = Run({"show", folder.File("saved.cx4"), "--json"});
  const CliRun show_meter = Run({"show", "meter", "--json"});
  ASSERT_EQ(show_meter.status, kExitOk) << show_meter.err;
  EXPECT_EQ(show_file.out, read.out);
  EXPECT_EQ(show_meter.out, read.out);

  // The word meter in place of a file name makes show and diff read the device.
  EXPECT_EQ(Run({"diff", folder.File("saved.cx4"), "meter"}).out, "Отличий нет.\n");
  ASSERT_TRUE(meter->SetFloat(299, 75.5f));
  const CliRun diff = Run({"diff", folder.File("saved.cx4"), "meter"});
  ASSERT_EQ(diff.status, kExitOk) << diff.err;
  const auto lines = Lines(diff.out);
  // A header line plus one changed field.
  ASSERT_EQ(lines.size(), 2u) << diff.out;
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(G1: Gmax +299-300 +\S+ м³/ч +75\.5 м³/ч)")))
      << lines[1];
}

TEST_P(Commands, WritePreviewsAndStopsOnDryRun) {
  // Puts a known value in the meter so the preview's in-meter column can be matched exactly.
  ASSERT_TRUE(meter->SetFloat(299, 60.0f));
  const std::string file = ChangedFile();
  meter->ResetCounters();
  const CliRun run = Run({"write", file, "--dry-run"});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  // A dry run sends no function-16 request and leaves register 299 untouched.
  EXPECT_EQ(meter->GetCounters().fn16, 0u);
  EXPECT_EQ(*meter->Float(299), 60.0f);
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_TRUE(
      std::regex_match(lines[0], std::regex(R"(Поле +Регистры +В приборе +Будет записано)")));
  EXPECT_TRUE(
      std::regex_match(lines[1], std::regex(R"(G1: Gmax +299-300 +60\.0 м³/ч +80\.0 м³/ч)")))
      << lines[1];
  EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(dТ, градус +327 +\d+ +7)"))) << lines[2];

  const CliRun json = Run({"write", file, "--dry-run", "--json"});
  ASSERT_EQ(json.status, kExitOk) << json.err;
  std::vector<std::string> keys;
  const Json preview = Json::parse(json.out);
  for (const Json& field : preview["fields"])
    keys.push_back(field["field"]);
  // The JSON lists the changed fields in register order, G1max before dT.
  EXPECT_EQ(keys, (std::vector<std::string>{"G1max", "dT"}));
  EXPECT_EQ(meter->GetCounters().fn16, 0u);
}

TEST_P(Commands, WriteAsksBeforeWriting) {
  const std::string file = ChangedFile();
  struct Case {
    const char* input;
    int status;
    bool written;
  };
  // Answering no exits normally without writing, empty input is a usage error, and yes writes all
  // 61 blocks.
  for (const Case& c :
       {Case{"нет\n", kExitOk, false}, Case{"", kExitUsage, false}, Case{"да\n", kExitOk, true}}) {
    SCOPED_TRACE(c.input);
    // Restores register 299 and the counters before each case, so no case depends on the one
    // before it.
    ASSERT_TRUE(meter->SetFloat(299, 60.0f));
    meter->ResetCounters();
    const CliRun run = Run({"write", file}, c.input);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(meter->GetCounters().fn16, c.written ? 61u : 0u);
    EXPECT_EQ(*meter->Float(299), c.written ? 80.0f : 60.0f);
  }
}

TEST_P(Commands, WriteWithYesWritesAndChecksTheMeter) {
  const std::string file = ChangedFile();
  const config::ConfigImage before = MeterImage(*meter);
  const CliRun run = Run({"write", file, "--yes"});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  EXPECT_NE(run.err.find("прибор хранит все записанные поля"), std::string::npos);
  // The meter's configuration as it was, saved before the first block went out.
  const auto backup =
      folder.Path() / "Backup" / (std::to_string(*meter->Int32(315)) + "-2026-03-01@09-05-07.cx4");
  EXPECT_NE(run.err.find(backup.string()), std::string::npos) << run.err;
  const std::string saved = ReadAll(backup);
  ASSERT_EQ(saved.size(), 4096u);
  // Registers are two bytes each, so register r sits at byte offset 2·r; the backup must hold the
  // values from before the write.
  for (int reg : {299, 300, 327})  // Gmax of G1 and dT, which the write changed
    EXPECT_EQ(saved.substr(2 * reg, 2),
              std::string(before.begin() + 2 * reg, before.begin() + 2 * reg + 2));
  EXPECT_EQ(*meter->Float(299), 80.0f);
  EXPECT_EQ(*meter->Register(327), 70);
  // The meter now holds the file: nothing more to write.
  const CliRun again = Run({"write", file, "--dry-run"});
  EXPECT_EQ(again.status, kExitOk);
  EXPECT_EQ(Lines(again.out).size(), 1u) << again.out;
}

TEST_P(Commands, ClockSetsTheMetersClockToThePcTime) {
  const CliRun run = Run({"clock"});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  // The message carries the fixed clock's time in day.month.year form.
  EXPECT_NE(run.err.find("01.03.2026 09:05:07"), std::string::npos);
  const config::ConfigImage image = MeterImage(*meter);
  // The seven image bytes starting at byte 567 must equal the expected clock record.
  const std::vector<uint8_t> record(image.begin() + 567, image.begin() + 574);
  EXPECT_EQ(record, (std::vector<uint8_t>{0x26, 0x03, 0x01, 0x00, 0x09, 0x05, 0x07}));
}

TEST_P(Commands, ResetIntegratorsAsksThenWritesTheCommand) {
  meter->ResetCounters();
  // Neither refusal nor missing input may send any request.
  const CliRun no = Run({"reset-integrators"}, "нет\n");
  EXPECT_EQ(no.status, kExitOk);
  const CliRun unanswered = Run({"reset-integrators"});
  EXPECT_EQ(unanswered.status, kExitUsage);
  EXPECT_EQ(meter->GetCounters().Requests(), 0u);

  const CliRun yes = Run({"reset-integrators", "--yes", "--trace"});
  ASSERT_EQ(yes.status, kExitOk) << yes.err;
  EXPECT_EQ(meter->GetCounters().fn16, 1u);
  // Exactly one function-16 request goes out; the regex fixes every byte of its traced frame
  // except the two CRC bytes.
  EXPECT_TRUE(std::regex_search(
      yes.err, std::regex(R"(TX 00 10 00 97 00 01 02 10 55 [0-9A-F]{2} [0-9A-F]{2}\n)")))
      << yes.err;
}

TEST_P(Commands, CoefficientsAsTheCoefficientViewShowsThem) {
  const auto rows = config::CoefficientRows(MeterImage(*meter));
  const CliRun run = Run({"coefficients", "--json"});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  const Json json = Json::parse(run.out)["coefficients"];
  // The rows must match the coefficient view in count, name, integer and value.
  ASSERT_EQ(json.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(json[i]["name"], rows[i].name);
    EXPECT_EQ(json[i]["integer"], rows[i].integer);
    EXPECT_EQ(json[i]["value"], rows[i].value);
  }
  const CliRun table = Run({"coefficients"});
  ASSERT_EQ(Lines(table.out).size(), rows.size());
  EXPECT_NE(table.out.find(rows[1].value), std::string::npos);
}

TEST_P(Commands, TraceShowsEveryFrameWithATimestamp) {
  const CliRun run = Run({"read", "--trace"});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  int sent = 0;
  int received = 0;
  const std::regex frame(R"(\d\d:\d\d:\d\d\.\d{3} (TX|RX)( [0-9A-F]{2})+)");
  for (const std::string& line : Lines(run.err)) {
    ASSERT_TRUE(std::regex_match(line, frame)) << line;
    (line.find(" TX ") != std::string::npos ? sent : received)++;
  }
  // The identifier request plus five block reads, each answered by one frame.
  EXPECT_EQ(sent, 6);  // identifier and five blocks
  EXPECT_EQ(received, 6);
  EXPECT_NE(run.err.find("TX 00 11 C1 BC\n"), std::string::npos);
  EXPECT_NE(run.err.find("TX 00 03 01 80 00 60"), std::string::npos);  // block 4 at 384
}

TEST_P(Commands, ASilentMeterFailsEveryDeviceCommandWithTheWindowsMessage) {
  meter->ArmFault(sim::Fault::kSilence);
  SaveImage(folder.File("f.cx4"), MeterImage(*meter));
  // The message for an empty identifier answer is followed by the no-answer line; code holds the
  // speed, address 0 and the LastError text.
  const std::string expected = ops::BadIdentifierMessage("") + "\nНет ответа от прибора: ";
  const std::string code =
      ", 115200 бит/с, адрес 0\nLastError 2: " + std::string(zmk::LastErrorText(zmk::kErrPortRead));
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"read"},
                                             {"write", folder.File("f.cx4"), "--yes"},
                                             {"clock"},
                                             {"reset-integrators", "--yes"},
                                             {"coefficients"},
                                             {"show", "meter"},
                                             {"diff", folder.File("f.cx4"), "meter"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    std::vector<std::string> with_retries = args;
    with_retries.insert(with_retries.end(), {"--retries", "1"});
    const CliRun run = Run(with_retries);
    EXPECT_EQ(run.status, kExitDevice);
    EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(code), std::string::npos) << run.err;
    // On failure nothing reaches stdout, so a script sees only the error stream.
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
}

TEST_P(Commands, ARefusedIdentifierOrAMissingPortFails) {
  meter->SetIdentifier("OTHER-1");
  const CliRun refused = Run({"read"});
  EXPECT_EQ(refused.status, kExitDevice);
  EXPECT_NE(refused.err.find(ops::BadIdentifierMessage("OTHER-1")), std::string::npos);

  // Bypasses Run so that no working port is appended; the only port is a path that does not exist.
  const CliRun missing = RunVkpcfg({"read", "--port", folder.File("no-such-tty")}, folder.Path());
  EXPECT_EQ(missing.status, kExitDevice);
  EXPECT_NE(missing.err.find(std::string(ops::kMsgPortNotOpened) + "\n"), std::string::npos);
}

// Each test is instantiated twice, with the suffixes InProcess and Pty.
INSTANTIATE_TEST_SUITE_P(Links, Commands, ::testing::Values(LinkKind::kInProcess, LinkKind::kPty),
                         LinkName);

}  // namespace
}  // namespace vkp::cli::test
