// Decoding the configuration image into the editor.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "ConfigImage.h"
#include "Editor.h"
#include "support/Images.h"

namespace vkp::editor {
namespace {

using config::ConfigImage;

using vkp::test::FilledImage;

// Collects the term selectors of Terms() in formula, bracket and term order, so one loop can check
// them all.
std::vector<const Selector*> AllTerms(const Editor& e) {
  std::vector<const Selector*> terms;
  for (const auto& formula : e.Terms())
    for (const auto& bracket : formula)
      for (const Selector* s : bracket)
        terms.push_back(s);
  return terms;
}

struct TextRow {
  const char* name;
  const char* text;
};

// Each name is looked up and must belong to a numeric edit before the static_cast. A misspelt or
// wrongly typed control then fails the test instead of being read through the wrong type.
void ExpectTexts(const Editor& e, std::initializer_list<TextRow> rows) {
  for (const TextRow& row : rows) {
    const Control* c = e.Find(row.name);
    ASSERT_NE(c, nullptr) << row.name;
    ASSERT_EQ(c->Kind(), ControlKind::kNumeric) << row.name;
    EXPECT_EQ(static_cast<const NumericEdit*>(c)->Text(), row.text) << row.name;
  }
}

// An all-zero image decodes every term code 00 to index 0, and density code 0 to "ro1" for CBRoG1
// and "ro2" for CBRoG2. Diameter 0 matches no item, so CBDU1 and CBDU2 keep the indices set
// before.
TEST(ImageToEditor, AllZeroArea) {
  Editor e;
  e.CBDU1.SetItemIndex(3);
  e.CBDU2.SetItemIndex(5);
  e.BG2Prog.SetChecked(true);
  e.ImageToEditor(FilledImage(0));

  EXPECT_EQ(e.L_POver.Caption(), "Версия ПО: 0.00");
  EXPECT_EQ(e.EDevNum.Text(), "0");
  EXPECT_EQ(e.CBSys.Text(), "Определяется пользователем");
  for (const Selector* s : AllTerms(e))
    EXPECT_EQ(s->ItemIndex(), 0) << s->Name();
  EXPECT_EQ(e.CBRoG1.Text(), "ro1");
  EXPECT_EQ(e.CBRoG2.Text(), "ro2");
  for (int bit = 0; bit < 12; ++bit) {
    EXPECT_FALSE(e.RegistrationBoxes()[bit]->Checked());
    EXPECT_FALSE(e.StopBoxes()[bit]->Checked());
  }
  EXPECT_EQ(e.CBDU1.ItemIndex(), 3);
  EXPECT_EQ(e.CBDU2.ItemIndex(), 5);
  ExpectTexts(e, {{"EG1min", "0.000"},
                  {"EG1max", "0.0"},
                  {"EG1Set", "0.0"},
                  {"EG1prog", "0.00"},
                  {"EG2min", "0.000"},
                  {"EG2max", "0.0"},
                  {"EG2prog", "0.00"},
                  {"EKv1", "0.00"},
                  {"EKv2", "0.00"},
                  {"EF1max", "0"},
                  {"EF2max", "0"},
                  {"EF1prog", "0"},
                  {"EDeltaT", "0"},
                  {"EP1max", "0.00"},
                  {"EP2max", "0.00"},
                  {"EP1dog", "0.00"},
                  {"EP3prog", "0.00"},
                  {"ET1Prog", "0.00"},
                  {"ET3Dog", "0.00"}});
  // Of the programmable boxes only BP3prog ends ticked, even though EP3prog shows 0.00 and BG2Prog
  // was ticked before.
  for (const auto& [box, edit] : e.ProgrammableValues()) {
    EXPECT_EQ(box->Checked(), box == &e.BP3prog) << box->Name();
  }
  EXPECT_EQ(e.CBFN1Mode.Text(), "Частота");
  EXPECT_EQ(e.CBFN2Mode.Text(), "Выключен");
  EXPECT_EQ(e.CBTSPType.Text(), "Pt 100' (1.3910)");
  EXPECT_EQ(e.CBP1range.ItemIndex(), -1);
}

// 0xFF bytes give version 65535, shown as 655.35, and a serial of 0xFFFFFFFF, shown unsigned.
// System word 0xFFFF has bit 15 set, so CBSys keeps index 4. Term code 11 selects index 2 of every
// term, density code 3 clears both density selectors, and every mask bit ticks its box. Values
// above a field's limit are cut to it, so EF1max shows 10000 and EDeltaT 100.
TEST(ImageToEditor, ErasedArea) {
  Editor e;
  e.CBSys.SetItemIndex(4);
  e.CBDU1.SetItemIndex(2);
  e.CBDU2.SetItemIndex(6);
  e.EG2prog.SetValue(12.0);
  e.BG2Prog.SetChecked(true);  // ticked before: cleared through its handler
  e.BT1Prog.SetChecked(true);
  e.ImageToEditor(FilledImage(0xFF));

  EXPECT_EQ(e.L_POver.Caption(), "Версия ПО: 655.35");
  EXPECT_EQ(e.EDevNum.Text(), "4294967295");
  EXPECT_EQ(e.CBSys.ItemIndex(), 4);
  EXPECT_EQ(e.CBDU1.ItemIndex(), 2);
  EXPECT_EQ(e.CBDU2.ItemIndex(), 6);
  for (const Selector* s : AllTerms(e))
    EXPECT_EQ(s->ItemIndex(), 2) << s->Name();
  EXPECT_EQ(e.CBF1M1H1.Text(), "-h1");
  EXPECT_EQ(e.CBRoG1.ItemIndex(), -1);
  EXPECT_EQ(e.CBRoG2.ItemIndex(), -1);
  for (int bit = 0; bit < 12; ++bit) {
    EXPECT_TRUE(e.RegistrationBoxes()[bit]->Checked());
    EXPECT_TRUE(e.StopBoxes()[bit]->Checked());
  }
  ExpectTexts(e, {{"EG1min", "10000.000"}, {"EG1max", "100000.0"},  {"EG1Set", "100000.0"},
                  {"EG1prog", "1000.00"},  {"EG2min", "10000.000"}, {"EG2prog", "0.00"},
                  {"EKv1", "100.00"},      {"EKv2", "100.00"},      {"EF1max", "10000"},
                  {"EF2max", "10000"},     {"EF1prog", "2000"},     {"EDeltaT", "100"},
                  {"EP1max", "25.50"},     {"EP2max", "25.50"},     {"EP1dog", "100.00"},
                  {"EP2prog", "1000.00"},  {"EP3prog", "1000.00"},  {"ET1Prog", "0.00"},
                  {"ET2Prog", "1000.00"},  {"ET1Dog", "1000.00"}});
  // BF1prog and BP3prog are the only boxes ticked after this image, and BG2Prog and BT1Prog,
  // ticked before, end cleared.
  for (const auto& [box, edit] : e.ProgrammableValues()) {
    const bool ticked = box == &e.BF1prog || box == &e.BP3prog;
    EXPECT_EQ(box->Checked(), ticked) << box->Name();
  }
  EXPECT_EQ(e.CBFN1Mode.Text(), "Импульсы");
  EXPECT_EQ(e.CBFN2Mode.Text(), "Импульсы");
  EXPECT_EQ(e.CBTSPType.ItemIndex(), -1);
  EXPECT_EQ(e.CBP1range.ItemIndex(), -1);
}

// One register value written into an empty image, the selector it drives, and that selector's
// index before and after decoding.
struct WordCase {
  int reg;
  uint16_t value;
  const char* control;
  int before;
  int after;
};

// The cases show three outcomes. CBSys takes the low value when bit 15 is clear and the value is 0
// to 13, as 0x0005 gives 5; otherwise it keeps its index, as with 0x000E and 0x8005. CBDU1 and
// CBDU2 select the item whose diameter equals the value (40 gives 3, 150 gives 7) and keep their
// index for values such as 65 or 0. CBTSPType and CBP1range are cleared to -1 when the value
// matches no item.
TEST(ImageToEditor, SelectorFieldsSelectClearOrLeave) {
  const WordCase cases[] = {
      {278, 0x8005, "CBSys", 2, 2},      {278, 0x0005, "CBSys", 2, 5},
      {278, 0x000D, "CBSys", 2, 13},     {278, 0x000E, "CBSys", 2, 2},
      {278, 0x8000, "CBSys", -1, -1},    {313, 0x0305, "CBFN1Mode", -1, 2},
      {313, 0x0305, "CBFN2Mode", -1, 2}, {313, 0x0001, "CBFN1Mode", 2, 1},
      {313, 0x0001, "CBFN2Mode", 2, 1},  {313, 0x0200, "CBFN1Mode", 1, 2},
      {313, 0x0200, "CBFN2Mode", 1, 0},  {276, 65, "CBDU1", 3, 3},
      {276, 40, "CBDU1", -1, 3},         {276, 150, "CBDU1", -1, 7},
      {277, 15, "CBDU2", 4, 0},          {277, 0, "CBDU2", 4, 4},
      {383, 7, "CBTSPType", 0, 7},       {383, 8, "CBTSPType", 0, -1},
      {383, 0x0100, "CBTSPType", 0, -1}, {374, 0x0500, "CBP1range", -1, 0},
      {374, 0x1400, "CBP1range", -1, 1}, {374, 0x1404, "CBP1range", -1, 2},
      {374, 0x1405, "CBP1range", 2, -1}, {374, 0x0005, "CBP1range", 2, -1},
  };
  for (const WordCase& c : cases) {
    SCOPED_TRACE(std::string(c.control) + " reg " + std::to_string(c.reg) + " = " +
                 std::to_string(c.value));
    Editor e;
    // The cast relies on every name in the table being a selector.
    auto* selector = static_cast<Selector*>(e.Find(c.control));
    selector->SetItemIndex(c.before);
    ConfigImage image{};
    config::SetRegister(image, c.reg, c.value);
    e.ImageToEditor(image);
    EXPECT_EQ(selector->ItemIndex(), c.after);
  }
}

// One register value and the text the named numeric edit must show after decoding it.
struct NumberCase {
  int reg;
  uint16_t value;
  const char* control;
  const char* text;
};

// Register 327 holds tenths of a degree, shown as whole degrees: 999 is 99.9 truncated to 99, 35
// gives 3, and 2000 is limited to 100. Register 375 packs EP1max in its high byte and EP2max in
// its low byte, so 0xFF10 gives 25.50 and 1.60. EF2max is limited to 10000 and EF1prog to 2000.
TEST(ImageToEditor, WholeNumberAndByteFields) {
  const NumberCase cases[] = {
      {327, 999, "EDeltaT", "99"},     {327, 2000, "EDeltaT", "100"},
      {327, 35, "EDeltaT", "3"},       {375, 0xFF10, "EP1max", "25.50"},
      {375, 0xFF10, "EP2max", "1.60"}, {375, 0x0103, "EP1max", "0.10"},
      {375, 0x0103, "EP2max", "0.30"}, {307, 9999, "EF1max", "9999"},
      {308, 10001, "EF2max", "10000"}, {314, 1500, "EF1prog", "1500"},
      {314, 2001, "EF1prog", "2000"},
  };
  for (const NumberCase& c : cases) {
    Editor e;
    ConfigImage image{};
    config::SetRegister(image, c.reg, c.value);
    e.ImageToEditor(image);
    EXPECT_EQ(static_cast<NumericEdit*>(e.Find(c.control))->Text(), c.text)
        << c.control << " from " << c.value;
  }
}

// The version register counts hundredths, so 123 shows 1.23 and 60 shows 0.60. The serial number
// is shown as an unsigned 32-bit value, so 0x80000000 reads 2147483648.
TEST(ImageToEditor, VersionAndSerialNumber) {
  const struct {
    uint16_t version;
    uint32_t serial;
    const char* caption;
    const char* text;
  } cases[] = {
      {123, 0xFFFFFFFF, "Версия ПО: 1.23", "4294967295"},
      {60, 0x0001E240, "Версия ПО: 0.60", "123456"},
      {1, 0x80000000, "Версия ПО: 0.01", "2147483648"},
      {10000, 7, "Версия ПО: 100.00", "7"},
  };
  for (const auto& c : cases) {
    Editor e;
    ConfigImage image{};
    config::SetRegister(image, 318, c.version);
    config::SetRegisterU32(image, 315, c.serial);
    e.ImageToEditor(image);
    EXPECT_EQ(e.L_POver.Caption(), c.caption);
    EXPECT_EQ(e.EDevNum.Text(), c.text);
  }
}

// Each formula byte holds three two-bit term codes, in bits 0-1, 2-3 and 4-5, for h1, h2 and h3.
// Code 00 selects index 0, 01 index 1 and 11 index 2, while 10 leaves the selector as it was. Bits
// 6-7 of bytes 508 and 509 are the density codes. In 0x84 the h2 bits are 01, giving "+h2".
TEST(ImageToEditor, FormulaBytesAndDensities) {
  Editor e;
  e.CBF2M1H1.SetItemIndex(1);
  e.CBF2M1H2.SetItemIndex(2);
  ConfigImage image{};
  config::SetByte(image, 508, 0x4D);  // " h1", "-h2", "", density code 1
  config::SetByte(image, 509, 0xC0);  // density code 3
  config::SetByte(image, 510, 0xE2);  // term code 10 for h1 and h3, 00 for h2; bits 6-7 ignored
  config::SetByte(image, 511, 0x84);  // "+h2"; bits 6-7 ignored
  e.ImageToEditor(image);
  EXPECT_EQ(e.CBF1M1H1.Text(), " h1");
  EXPECT_EQ(e.CBF1M1H2.Text(), "-h2");
  EXPECT_EQ(e.CBF1M1H3.ItemIndex(), 0);
  EXPECT_EQ(e.CBRoG1.Text(), "ro2");
  EXPECT_EQ(e.CBRoG2.ItemIndex(), -1);
  EXPECT_EQ(e.CBF2M1H1.ItemIndex(), 1);  // code 10: unchanged
  EXPECT_EQ(e.CBF2M1H2.ItemIndex(), 0);
  EXPECT_EQ(e.CBF2M1H3.ItemIndex(), 0);  // code 10: unchanged
  EXPECT_EQ(e.CBF2M2H2.Text(), "+h2");

  const int rog2[4] = {1, 0, 2, -1};  // CBRoG2: code 0 "ro2", 1 "ro1", 2 "ro3", 3 none
  // Only bits 6-7 are set, so all terms decode to index 0. Code 3 clears both density selectors,
  // and codes 0 to 2 map through the table above.
  for (uint8_t code = 0; code < 4; ++code) {
    config::SetByte(image, 508, static_cast<uint8_t>(code << 6));
    config::SetByte(image, 509, static_cast<uint8_t>(code << 6));
    e.ImageToEditor(image);
    EXPECT_EQ(e.CBRoG1.ItemIndex(), code == 3 ? -1 : code);
    EXPECT_EQ(e.CBRoG2.ItemIndex(), rog2[code]);
  }
}

// Register 382 feeds the registration boxes and 381 the stop boxes. The low twelve bits 0xF4F tick
// bits 0-3, 6 and 8-11, which are nine BM boxes, and 0x0080 ticks bit 7, which is BQT3.
TEST(ImageToEditor, MaskBitsTickTheirBoxes) {
  Editor e;
  ConfigImage image{};
  config::SetRegister(image, 382, 0xFF4F);  // bits 12-15 ignored
  config::SetRegister(image, 381, 0x0080);
  e.ImageToEditor(image);
  const std::set<std::string> ticked = {"BMVozb", "BMPipe", "BMG1min", "BMG1Max", "BMdT",
                                        "BMT1",   "BMT2",   "BMP1",    "BMP2",    "BQT3"};
  for (int bit = 0; bit < 12; ++bit) {
    for (const CheckBox* box : {e.RegistrationBoxes()[bit], e.StopBoxes()[bit]}) {
      EXPECT_EQ(box->Checked(), ticked.count(box->Name()) == 1) << box->Name();
    }
  }
}

// Register 276 holds 65, which matches no diameter, so CBDU1 keeps index 1. The programmable boxes
// end ticked even where the edit shows 0.00: -5 is limited to 0.00, and 0.001 rounds to 0.00. Both
// a NaN and 1e9 are shown as the maximum, 1000.00, and 3.126 rounds to two decimals as 3.13.
TEST(ImageToEditor, FloatsAreLimitedRoundedAndTickTheirBoxes) {
  Editor e;
  e.CBDU1.SetItemIndex(1);
  ConfigImage image{};
  config::SetRegister(image, 276, 65);
  config::SetRegisterF32(image, 299, 12.5f);    // EG1max
  config::SetRegisterF32(image, 303, 0.0304f);  // EG1min
  config::SetRegisterF32(image, 260, -5.0f);    // ET1Prog: box ticked, edit 0
  config::SetRegisterF32(image, 256, 3.126f);   // EG1prog
  config::SetRegisterF32(image, 258, 0.001f);   // EP1prog: shows 0.00 but is not 0.0
  config::SetRegister(image, 270, 0xFFFF);      // EP3prog NaN
  config::SetRegister(image, 271, 0xFFFF);
  config::SetRegisterF32(image, 421, 1e9f);  // ET2Dog above the maximum
  e.ImageToEditor(image);
  EXPECT_EQ(e.CBDU1.ItemIndex(), 1);
  EXPECT_EQ(e.EG1max.Text(), "12.5");
  EXPECT_EQ(e.EG1min.Text(), "0.030");
  EXPECT_EQ(e.ET1Prog.Text(), "0.00");
  EXPECT_TRUE(e.BT1Prog.Checked());
  EXPECT_EQ(e.EG1prog.Text(), "3.13");
  EXPECT_TRUE(e.BG1prog.Checked());
  EXPECT_EQ(e.EP1prog.Text(), "0.00");
  EXPECT_TRUE(e.BP1prog.Checked());
  EXPECT_EQ(e.EP3prog.Text(), "1000.00");
  EXPECT_TRUE(e.BP3prog.Checked());
  EXPECT_EQ(e.ET2Dog.Text(), "1000.00");
}

// UserSelect runs the preset for type 5, which ticks the masks and disables the boxes. Decoding
// then selects type 0 from code, which runs no preset, so the boxes stay disabled while their
// ticks come from the zero masks. Diameter 40, set from code, likewise leaves in place the flow
// limits read from registers 301 and 305.
TEST(ImageToEditor, RunsNoPresetAndKeepsEnabledStates) {
  Editor e;
  e.UserSelect("CBSys", 5);  // masks from the preset, boxes disabled
  ConfigImage image{};
  config::SetRegister(image, 278, 0);
  config::SetRegister(image, 277, 40);
  config::SetRegisterF32(image, 301, 7.5f);
  config::SetRegisterF32(image, 305, 0.5f);
  e.ImageToEditor(image);
  EXPECT_EQ(e.CBSys.ItemIndex(), 0);
  for (int bit = 0; bit < 12; ++bit) {
    EXPECT_FALSE(e.RegistrationBoxes()[bit]->Enabled());
    EXPECT_FALSE(e.RegistrationBoxes()[bit]->Checked());
  }
  EXPECT_EQ(e.CBDU2.Text(), "40");
  EXPECT_EQ(e.EG2max.Text(), "7.5");
  EXPECT_EQ(e.EG2min.Text(), "0.500");
}

}  // namespace
}  // namespace vkp::editor
