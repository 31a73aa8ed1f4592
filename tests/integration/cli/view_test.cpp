// The views of a configuration without a meter: editor as JSON and as a table, the field
// difference, the trace line, the terminal host's helpers, the command line and file errors.
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "Checksum.h"
#include "CliHarness.h"
#include "Commands.h"
#include "DiffOutput.h"
#include "Editor.h"
#include "EditorJson.h"
#include "EditorTable.h"
#include "Request.h"
#include "TerminalHost.h"
#include "Trace.h"

namespace vkp::cli::test {

using editor::EditorRows;
using editor::EditorTable;
using editor::RenderRows;
using editor::TableRow;
namespace {

using config::ConfigImage;

// The base values each field test below starts from. Gmax is 60.0 and Gmin is 0.3 (registers 299
// and 303). Byte 508 holds the formula, shown through register 254. The version 123 is shown as
// 1.23, the serial is 1234567, dT is 30 and shown as 3, and Sys is 1.
ConfigImage BaseImage() {
  ConfigImage image{};
  config::SetRegisterF32(image, 299, 60.0f);
  config::SetRegisterF32(image, 303, 0.3f);
  config::SetRegister(image, 382, 0x0001);
  config::SetRegister(image, 374, 0x1404);
  config::SetByte(image, 508, 0x01);
  config::SetRegister(image, 318, 123);
  config::SetRegisterI32(image, 315, 1234567);
  config::SetRegister(image, 327, 30);
  config::SetRegister(image, 278, 1);
  return image;
}

// ---- Editor as JSON ---------------------------------------------------------------------------

TEST(EditorJsonTest, EveryControlInDisplayOrderWithTheStateOfItsKind) {
  editor::Editor editor;
  editor.ImageToEditor(BaseImage());
  // The keys are walked in the JSON object's own order and must match editor.Controls() one by
  // one. So the object must keep display order rather than sort its keys.
  const Json json = EditorJson(editor)["controls"];
  ASSERT_EQ(json.size(), editor.Controls().size());
  auto it = json.begin();
  for (const editor::Control* control : editor.Controls()) {
    SCOPED_TRACE(control->Name());
    EXPECT_EQ(it.key(), control->Name());
    EXPECT_EQ(it.value()["enabled"], control->Enabled());
    ++it;
  }
}

TEST(EditorJsonTest, ZeroImageShowsTheStartStateOfTheWindow) {
  editor::Editor editor;
  // An all-zero image shows the window's start state. Each control's JSON is compared as its
  // dumped text, so the key order inside each object is fixed as well.
  editor.ImageToEditor(ConfigImage{});
  const Json json = EditorJson(editor)["controls"];
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"L_POver", R"({"caption":"Версия ПО: 0.00","enabled":true})"},
      {"EDevNum", R"({"text":"0","enabled":false})"},
      {"CBSys", R"({"index":0,"text":"Определяется пользователем","enabled":true})"},
      {"CBRoG1", R"({"index":0,"text":"ro1","enabled":false})"},
      {"CBRoG2", R"({"index":1,"text":"ro2","enabled":false})"},
      {"CBDU1", R"({"index":-1,"text":"","enabled":false})"},
      {"EG1min", R"({"text":"0.000","enabled":false})"},
      {"BP3prog", R"({"checked":true,"enabled":false})"},
      {"BG2Prog", R"({"checked":false,"enabled":true})"},
      {"CBFN1Mode", R"({"index":1,"text":"Частота","enabled":false})"},
      {"CBP1range", R"({"index":-1,"text":"","enabled":true})"},
  };
  // Only a sample of the controls is checked. It covers each kind of state: caption, text, index
  // with text, checked, and an index of -1 with an empty text.
  for (const auto& [name, state] : expected) {
    SCOPED_TRACE(name);
    EXPECT_EQ(json[name].dump(), state);
  }
}

// ---- Editor as a table ------------------------------------------------------------------------

const TableRow* FindRow(const std::vector<TableRow>& rows, const std::string& label,
                        std::size_t* index = nullptr) {
  // Heading rows are skipped, and the first matching row wins. An empty label therefore finds the
  // first non-heading row without a label, and index, when given, receives its position.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].heading && rows[i].label == label) {
      if (index) *index = i;
      return &rows[i];
    }
  }
  return nullptr;
}

TEST(EditorTableTest, RowsCarryLabelsValuesAndUnits) {
  ConfigImage image = BaseImage();
  // Byte 508 = 0x4D changes the first formula and the G1 density selector to ro2. Register 256 =
  // 12.5 fills the programmable G1 value.
  config::SetByte(image, 508, 0x4D);
  config::SetRegisterF32(image, 256, 12.5f);
  editor::Editor editor;
  editor.ImageToEditor(image);
  const std::vector<TableRow> rows = EditorRows(editor);

  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].value, "Версия ПО: 1.23");
  const TableRow* serial = FindRow(rows, "Заводской номер");
  ASSERT_NE(serial, nullptr);
  EXPECT_EQ(serial->value, "1234567");
  const TableRow* gmax = FindRow(rows, "Gmax =");
  ASSERT_NE(gmax, nullptr);
  EXPECT_EQ(gmax->value, "60.0 м³/ч");
  const TableRow* prog = FindRow(rows, "Программ. G1 =");
  ASSERT_NE(prog, nullptr);
  // A programmable value is shown after its checkbox state as "[x]", with two decimals and the
  // unit.
  EXPECT_EQ(prog->value, "[x] 12.50 м³/ч");
  EXPECT_EQ(FindRow(rows, "Диапазон тока")->value, "4-20 mA");
  EXPECT_EQ(FindRow(rows, "G1 ->")->value, "ro2");

  std::size_t formula = 0;
  ASSERT_NE(FindRow(rows, "", &formula), nullptr);  // the caption row comes first
  bool found = false;
  // The row right after the first formula's heading holds the whole formula, joined from its term
  // selectors.
  for (std::size_t i = 1; i < rows.size(); ++i) {
    if (rows[i - 1].heading && rows[i - 1].label == "Формула расчета Q при G1>=G2") {
      EXPECT_EQ(rows[i].value, "Q = M1( h1-h2) + M2()");
      found = true;
    }
  }
  EXPECT_TRUE(found);

  // Every control is in one row: the six term selectors of each formula share one, each
  // programmable-value edit shares its checkbox's.
  std::size_t values = 0;
  for (const TableRow& row : rows)
    values += row.heading ? 0 : 1;
  // For example, with N controls the table holds N − 2·5 − 9 value rows. Each formula's six
  // selectors take one row instead of six, and each of nine programmable edits shares a row with
  // its checkbox.
  EXPECT_EQ(values, editor.Controls().size() - 2 * 5 - 9);
}

TEST(EditorTableTest, ValuesStartInOneColumnCountedInCharacters) {
  // Each row is {depth, heading, label, value}, and each depth step indents by two spaces.
  const std::vector<TableRow> rows = {
      {0, true, "Панель", ""},           {1, false, "Ключ", "v1"}, {1, true, "Группа", ""},
      {2, false, "Длинная метка", "v2"}, {0, true, "Вторая", ""},  {1, false, "Без значения", ""},
  };
  // The value column follows the longest indented label, "    Длинная метка" (17 characters), plus
  // two spaces, so values start at column 19. "  Ключ" is therefore padded with 13 spaces. The
  // width is counted in characters, not UTF-8 bytes. A blank line comes before every top-level
  // heading but the first, and a row without a value gets no padding.
  EXPECT_EQ(RenderRows(rows),
            "Панель\n"
            "  Ключ             v1\n"
            "  Группа\n"
            "    Длинная метка  v2\n"
            "\n"
            "Вторая\n"
            "  Без значения\n");
}

// ---- Field difference -------------------------------------------------------------------------

struct DiffCase {
  // Test name suffix, used by the instantiation's name generator.
  const char* name;
  // Applied to a copy of BaseImage(), it must change exactly one mapped field.
  std::function<void(ConfigImage&)> change;
  const char* key;
  // The inclusive register span that the field difference reports.
  int first;
  int last;
  const char* label;
  // The two display texts expected for the base image (a) and the changed image (b).
  const char* a;
  const char* b;
};

class FieldDiffTest : public ::testing::TestWithParam<DiffCase> {};

TEST_P(FieldDiffTest, OneChangedFieldIsOneRowWithTheEditorsTexts) {
  const DiffCase& c = GetParam();
  const ConfigImage a = BaseImage();
  ConfigImage b = a;
  c.change(b);
  // Exactly one field row and no unmapped registers prove that the change reached only the field
  // under test.
  const ImageDifference diff = CompareImages(a, b);
  ASSERT_EQ(diff.fields.size(), 1u);
  EXPECT_TRUE(diff.unmapped.empty());
  const FieldDifference& d = diff.fields[0];
  EXPECT_EQ(d.key, c.key);
  EXPECT_EQ(d.first_register, c.first);
  EXPECT_EQ(d.last_register, c.last);
  EXPECT_EQ(d.label, c.label);
  EXPECT_EQ(d.a, c.a);
  EXPECT_EQ(d.b, c.b);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, FieldDiffTest,
    ::testing::Values(
        DiffCase{"Gmax", [](ConfigImage& i) { config::SetRegisterF32(i, 299, 80.0f); }, "G1max",
                 299, 300, "G1: Gmax", "60.0 м³/ч", "80.0 м³/ч"},
        DiffCase{"GminBeyondItsDecimals",
                 [](ConfigImage& i) { config::SetRegisterF32(i, 303, 0.3004f); }, "G1min", 303, 304,
                 "G1: Gmin", "0.300 м³/ч (0.3)", "0.300 м³/ч (0.3004)"},
        DiffCase{"RegistrationMask", [](ConfigImage& i) { config::SetRegister(i, 382, 0x81); },
                 "RegMask", 382, 382, "Маска регистрации ошибок", "Возб.", "Возб., T3"},
        DiffCase{"CurrentRangeIsOneRow",
                 [](ConfigImage& i) { config::SetRegister(i, 374, 0x1400); }, "RangeHigh+RangeLow",
                 374, 374, "Диапазон тока", "4-20 mA", "0-20 mA"},
        DiffCase{"Formula", [](ConfigImage& i) { config::SetByte(i, 508, 0x4D); }, "F1M1", 254, 254,
                 "Формула расчета Q при G1>=G2, M1", "Q = M1( h1); G1 -> ro1",
                 "Q = M1( h1-h2); G1 -> ro2"},
        DiffCase{"Version", [](ConfigImage& i) { config::SetRegister(i, 318, 124); }, "Version",
                 318, 318, "Версия ПО", "1.23", "1.24"},
        DiffCase{"Serial", [](ConfigImage& i) { config::SetRegisterI32(i, 315, 7654321); },
                 "DevNum", 315, 316, "Заводской номер", "1234567", "7654321"},
        DiffCase{"DeltaTTenths", [](ConfigImage& i) { config::SetRegister(i, 327, 35); }, "dT", 327,
                 327, "dТ, градус", "3 (30)", "3 (35)"},
        DiffCase{"SystemWordTheEditorCannotShow",
                 [](ConfigImage& i) { config::SetRegister(i, 278, 0x8002); }, "Sys", 278, 278,
                 "Система", "Подача (1)", "— (32770)"},
        DiffCase{"ProgrammedFlow", [](ConfigImage& i) { config::SetRegisterF32(i, 256, 12.5f); },
                 "G1prog", 256, 257, "G1: Программ. G1", "0.00 м³/ч", "12.50 м³/ч"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FieldDiffTest, CoefficientsAreComparedAsTheCoefficientViewShowsThem) {
  const ConfigImage a = BaseImage();
  ConfigImage b = a;
  // Changing the float at 394 is reported as the whole coefficient block 384-395. Each value is
  // printed with fifteen decimals, as the coefficient view shows it.
  config::SetRegisterF32(b, 394, 1.5f);
  const ImageDifference diff = CompareImages(a, b);
  ASSERT_EQ(diff.fields.size(), 1u);
  EXPECT_EQ(diff.fields[0].key, "CoefValues");
  EXPECT_EQ(diff.fields[0].first_register, 384);
  EXPECT_EQ(diff.fields[0].last_register, 395);
  EXPECT_NE(diff.fields[0].a.find("G=0.000000000000000"), std::string::npos);
  EXPECT_NE(diff.fields[0].b.find("G=1.500000000000000"), std::string::npos);
}

TEST(FieldDiffTest, ClockSystemWordFlagAndBytesBeyondTheRegisterAreaAreNotCompared) {
  const ConfigImage a = BaseImage();
  ConfigImage b = a;
  // Bytes 566-573 are registers 283-286, which the write test uses as the clock. Byte 960 and byte
  // 4095 lie past the 480 registers of bytes 0-959. None of them may count as a difference.
  for (std::size_t i = 566; i < 574; ++i)
    b[i] = 0x55;
  b[960] = 1;
  b[4095] = 1;
  // Only the 0x8000 bit of register 278 is ignored. The 0x8002 case above still differs, because
  // its low bits change from 1 to 2.
  config::SetRegister(b, 278, config::GetRegister(a, 278) | 0x8000);  // the PC's flag
  EXPECT_TRUE(CompareImages(a, b).Empty());
}

TEST(FieldDiffTest, RegistersOutsideTheMapAreListedAsRanges) {
  const ConfigImage a = BaseImage();
  ConfigImage b = a;
  // Adjacent changed registers outside the map merge into one range: 10, 11 and 12 become 10-12.
  // Register 20 and the last register, 479, stay single.
  for (int r : {10, 11, 12, 20, 479})
    config::SetRegister(b, r, 0xABCD);
  const ImageDifference diff = CompareImages(a, b);
  EXPECT_TRUE(diff.fields.empty());
  ASSERT_EQ(diff.unmapped.size(), 3u);
  EXPECT_EQ(diff.unmapped[0].first, 10);
  EXPECT_EQ(diff.unmapped[0].last, 12);
  EXPECT_EQ(diff.unmapped[1].first, 20);
  EXPECT_EQ(diff.unmapped[2].last, 479);
  EXPECT_NE(
      RenderDifference(diff, "A", "B", "-").find("Регистры вне карты различаются: 10-12, 20, 479"),
      std::string::npos);
}

TEST(FieldDiffTest, WrittenFieldsOnlyLeaveOutShownOnlyFieldsAndUnmappedRegisters) {
  const ConfigImage a = BaseImage();
  ConfigImage b = a;
  // Register 313 holds two fields in one word. Only the written half, F2mode, is kept, along with
  // G1max. The shown-only version and the output mode are dropped, and so is register 5, which
  // lies outside the map.
  config::SetRegister(b, 318, 999);       // version: shown only
  config::SetRegister(b, 313, 0x0201);    // output mode (shown only) and input mode (written)
  config::SetRegisterF32(b, 299, 80.0f);  // written
  config::SetRegister(b, 5, 1);           // outside the map
  const ImageDifference diff = CompareWrittenFields(a, b);
  ASSERT_EQ(diff.fields.size(), 2u);
  EXPECT_EQ(diff.fields[0].key, "G1max");
  EXPECT_EQ(diff.fields[1].key, "F2mode");
  EXPECT_TRUE(diff.unmapped.empty());
}

TEST(FieldDiffTest, TableAndJsonOfADifference) {
  const ConfigImage a = BaseImage();
  ConfigImage b = a;
  config::SetRegisterF32(b, 299, 80.0f);
  const ImageDifference diff = CompareImages(a, b);
  // The columns are as wide as their longest entry: the header names plus label, register span and
  // both texts.
  EXPECT_EQ(RenderDifference(diff, "Было", "Стало", "-"),
            "Поле      Регистры  Было       Стало\n"
            "G1: Gmax  299-300   60.0 м³/ч  80.0 м³/ч\n");
  // An empty difference prints only the given empty text, followed by a newline.
  EXPECT_EQ(RenderDifference(CompareImages(a, a), "Было", "Стало", "Отличий нет."),
            "Отличий нет.\n");
  // The JSON also lists the editor controls that show the field. Here that is EG1max alone, and
  // the unmapped register list is empty.
  EXPECT_EQ(DifferenceJson(diff).dump(),
            R"({"fields":[{"field":"G1max","registers":[299,300],"label":"G1: Gmax",)"
            R"("controls":["EG1max"],"a":"60.0 м³/ч","b":"80.0 м³/ч"}],"unmapped_registers":[]})");
}

// ---- Small pieces -----------------------------------------------------------------------------

TEST(TraceTest, FramesInHexWithAMillisecondTimestamp) {
  const uint8_t request[] = {0x00, 0x11, 0xC0, 0x2C};
  // The bool picks TX or RX, and the size limits how many bytes are printed. Each byte is two
  // uppercase hex digits, separated by single spaces.
  EXPECT_EQ(TraceLine("09:05:07.042", true, request, sizeof request),
            "09:05:07.042 TX 00 11 C0 2C");
  EXPECT_EQ(TraceLine("09:05:07.043", false, request, 2), "09:05:07.043 RX 00 11");
  EXPECT_TRUE(std::regex_match(TimestampNow(), std::regex(R"(\d\d:\d\d:\d\d\.\d\d\d)")));
}

TEST(TerminalHostTest, AnswersAndProgressLine) {
  // Answers are trimmed and compared case-insensitively against y, yes, да and д. Extra words
  // fail, and so does a Cyrillic д followed by a Latin a.
  for (const char* yes : {"y", "YES", " да ", "Да", "д"})
    EXPECT_TRUE(IsYes(yes)) << yes;
  for (const char* no : {"", "n", "нет", "yes please", "дa"})  // the last has a Latin a
    EXPECT_FALSE(IsYes(no)) << no;
  // The bar has width 8, and 15 of 60 fills 15·8/60 = 2 cells. A finished count fills the whole
  // bar.
  EXPECT_EQ(ProgressLine("Запись", 15, 60, 8), "Запись [##------] 15/60");
  EXPECT_EQ(ProgressLine("Чтение", 5, 5, 4), "Чтение [####] 5/5");
  // A carriage return in a message becomes a newline on the terminal.
  EXPECT_EQ(TerminalText("Сбросить ?\rОперация"), "Сбросить ?\nОперация");
}

TEST(TerminalHostTest, ErrorsCarryTheLastErrorAndQuestionsMeetTheInput) {
  std::istringstream in("нет\nда\n");
  std::ostringstream err;
  // The third argument is false here, so questions are answered from the input stream. The yes
  // host below passes true.
  TerminalHost host(in, err, false, false);
  host.SetLastErrorSource([] { return zmk::kErrCrc; });
  // An error message goes to err with a second line from the last-error source, here code 5 with
  // its text, and it raises ErrorCount.
  host.ShowMessage("Ошибка", "Ошибка чтения данных, адрес 96.", ops::MessageIcon::Error);
  EXPECT_EQ(host.ErrorCount(), 1);
  EXPECT_NE(err.str().find("Ошибка чтения данных, адрес 96.\nLastError 5: " +
                           std::string(zmk::LastErrorText(zmk::kErrCrc))),
            std::string::npos);
  // Each question reads one line: "нет" gives no, "да" gives yes. At end of input the answer is
  // no, and Unanswered turns true.
  EXPECT_FALSE(host.AskYesNo("t", "Записать?", ops::DefaultButton::kNo));
  EXPECT_TRUE(host.AskYesNo("t", "Записать?", ops::DefaultButton::kNo));
  EXPECT_FALSE(host.Unanswered());
  EXPECT_FALSE(host.AskYesNo("t", "Записать?", ops::DefaultButton::kNo));
  EXPECT_TRUE(host.Unanswered());

  std::istringstream none;
  TerminalHost yes(none, err, true, false);
  // With the third argument true, the question is answered yes without reading the empty input.
  EXPECT_TRUE(yes.AskYesNo("t", "Записать?", ops::DefaultButton::kNo));
  EXPECT_FALSE(yes.Unanswered());
}

TEST(AddressRangeTest, Forms) {
  struct Case {
    const char* text;
    bool ok;
    int first;
    int last;
  };
  // Addresses run from 0 to 127. A single number is a range of one, and a range needs first ≤ last
  // with exactly one dash between two numbers. Cases that fail are not checked for first and last.
  for (const Case& c :
       {Case{"0-127", true, 0, 127}, Case{"5", true, 5, 5}, Case{"3-7", true, 3, 7},
        Case{"7-3", false, 0, 0}, Case{"0-128", false, 0, 0}, Case{"-3", false, 0, 0},
        Case{"a-b", false, 0, 0}, Case{"", false, 0, 0}, Case{"1-2-3", false, 0, 0}}) {
    SCOPED_TRACE(c.text);
    int first = -1;
    int last = -1;
    EXPECT_EQ(ParseAddressRange(c.text, first, last), c.ok);
    if (c.ok) {
      EXPECT_EQ(first, c.first);
      EXPECT_EQ(last, c.last);
    }
  }
}

// ---- Command line and files, no meter needed --------------------------------------------------

TEST(CommandLineTest, UsageErrorsExitWithTwo) {
  ScratchFolder folder;
  // Each case is rejected before any meter or file is touched. The cases are: no or unknown
  // subcommand, no port, an address past 127, an unsupported speed, zero retries, an unknown
  // option, a reversed range, write without a file, diff with one file, and clock or show meter
  // without a port.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"bogus"},
      {"read"},
      {"read", "--port", "sim", "--addr", "128"},
      {"read", "--port", "sim", "--speed", "1200"},
      {"read", "--port", "sim", "--retries", "0"},
      {"read", "--port", "sim", "--unknown"},
      {"scan", "--port", "sim", "--range", "9-3"},
      {"scan", "--port", "sim", "--speed", "300"},
      {"write", "--port", "sim"},
      {"diff", "a.cx4"},
      {"clock"},
      {"show", "meter"},  // the meter needs a port
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    const CliRun run = RunVkpcfg(args, folder.Path());
    // Usage errors exit with kExitUsage, print their reason on stderr and keep stdout empty.
    EXPECT_EQ(run.status, kExitUsage);
    EXPECT_FALSE(run.err.empty());
    EXPECT_TRUE(run.out.empty());
  }
}

TEST(CommandLineTest, HelpOnEverySubcommand) {
  ScratchFolder folder;
  for (const char* sub :
       {"scan", "read", "write", "show", "diff", "clock", "reset-integrators", "coefficients"}) {
    SCOPED_TRACE(sub);
    // Each subcommand's help succeeds, names "vkpcfg <subcommand>" and documents --port.
    const CliRun run = RunVkpcfg({sub, "--help"}, folder.Path());
    EXPECT_EQ(run.status, kExitOk);
    EXPECT_NE(run.out.find(std::string("vkpcfg ") + sub), std::string::npos);
    EXPECT_NE(run.out.find("--port"), std::string::npos);
  }
  // The top-level help lists the subcommands, reset-integrators among them.
  const CliRun run = RunVkpcfg({"--help"}, folder.Path());
  EXPECT_EQ(run.status, kExitOk);
  EXPECT_NE(run.out.find("reset-integrators"), std::string::npos);
}

TEST(FileCommandsTest, UnreadableOrShortFilesExitWithThree) {
  ScratchFolder folder;
  const std::string shorter = folder.File("short.cx4");
  // 959 bytes is one byte less than the 960-byte register area, so the file is too short to load.
  std::ofstream(shorter, std::ios::binary) << std::string(959, '\0');
  const std::string good = folder.File("good.cx4");
  SaveImage(good, BaseImage());
  const std::string missing = folder.File("missing.cx4");
  // A missing file, a short file and a directory all fail with kExitFile. They fail for show, for
  // either side of diff, for coefficients, and for write, even with a port and --yes.
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"show", missing},
                                             {"show", shorter},
                                             {"show", folder.Path().string()},
                                             {"diff", good, missing},
                                             {"diff", shorter, good},
                                             {"coefficients", missing},
                                             {"write", shorter, "--port", "sim", "--yes"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    const CliRun run = RunVkpcfg(args, folder.Path());
    EXPECT_EQ(run.status, kExitFile);
    EXPECT_FALSE(run.err.empty());
  }
}

TEST(FileCommandsTest, ShowDiffAndCoefficientsOfFiles) {
  ScratchFolder folder;
  const ConfigImage a = BaseImage();
  ConfigImage b = a;
  config::SetRegisterF32(b, 299, 80.0f);
  // A 32-bit integer at 406 changes the integer coefficients. So the diff holds G1max and then
  // CoefIntegers.
  config::SetRegisterI32(b, 406, -256);
  SaveImage(folder.File("a.cx4"), a);
  SaveImage(folder.File("b.cx4"), b);

  const CliRun show = RunVkpcfg({"show", folder.File("a.cx4"), "--json"}, folder.Path());
  ASSERT_EQ(show.status, kExitOk) << show.err;
  editor::Editor editor;
  editor.ImageToEditor(a);
  Json expected = EditorJson(editor);
  // show --json is the editor's JSON plus a "checksum" key. Without --json, it prints the editor
  // table followed by the checksum line.
  expected["checksum"] = config::ChecksumText(a);
  EXPECT_EQ(Json::parse(show.out), expected);

  const CliRun table = RunVkpcfg({"show", folder.File("a.cx4")}, folder.Path());
  EXPECT_EQ(table.out, EditorTable(editor) + ChecksumLine(a));

  const CliRun diff =
      RunVkpcfg({"diff", folder.File("a.cx4"), folder.File("b.cx4"), "--json"}, folder.Path());
  ASSERT_EQ(diff.status, kExitOk) << diff.err;
  const Json json = Json::parse(diff.out);
  // diff --json carries both editors' states, under "a" and "b", beside the differences.
  EXPECT_EQ(json["a"], EditorJson(editor));
  EXPECT_EQ(json["b"]["controls"]["EG1max"]["text"], "80.0");
  ASSERT_EQ(json["differences"]["fields"].size(), 2u);
  EXPECT_EQ(json["differences"]["fields"][0]["field"], "G1max");
  EXPECT_EQ(json["differences"]["fields"][1]["field"], "CoefIntegers");

  const CliRun same =
      RunVkpcfg({"diff", folder.File("a.cx4"), folder.File("a.cx4")}, folder.Path());
  EXPECT_EQ(same.status, kExitOk);
  // Two equal files print "Отличий нет." and still exit kExitOk.
  EXPECT_EQ(same.out, "Отличий нет.\n");

  const CliRun coef = RunVkpcfg({"coefficients", folder.File("b.cx4")}, folder.Path());
  ASSERT_EQ(coef.status, kExitOk) << coef.err;
  const auto lines = Lines(coef.out);
  ASSERT_EQ(lines.size(), 6u);
  // The G line holds the integer -256 and the float 0 with fifteen decimals. The six lines end
  // with T3.
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(G +-256  0\.000000000000000)"))) << lines[0];
  EXPECT_EQ(lines[5].substr(0, 2), "T3");
}

}  // namespace
}  // namespace vkp::cli::test
