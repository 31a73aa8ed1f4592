// Heating-system presets, error masks, flow limits by diameter and programmable values.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "Editor.h"

namespace vkp::editor {
namespace {

using Terms = std::array<int, 3>;  // h1, h2, h3 selector indices
// Each set is named after the six low bits it encodes. Term codes for indices 0, 1 and 2 are 00,
// 01 and 11, placed in bits 0-1, 2-3 and 4-5, so {1, 2, 0} packs 01, 11 and 00 into 0x0D.
constexpr Terms k0D{1, 2, 0};      // 0x0D and 0x4D
// {1, 0, 2} packs 01, 00 and 11 as binary 110001, which is 0x31.
constexpr Terms k31{1, 0, 2};
constexpr Terms k1C{0, 2, 1};
constexpr Terms k34{0, 1, 2};
constexpr Terms k01{1, 0, 0};
constexpr Terms k00{0, 0, 0};

// One heating-system type and what selecting it must produce in the formula terms, in CBRoG1 and
// in the two 12-bit masks.
struct PresetRow {
  int type;
  std::array<Terms, 4> brackets;  // G1>=G2 M1, M2; G1<G2 M1, M2
  int rog1;                       // CBRoG1 index ("ro2" = 1); CBRoG2 is "ro2" for every type
  // Bit n of registration stands for RegistrationBoxes()[n], and bit n of stop for StopBoxes()[n].
  // Stop is expected only while CBStop is off.
  uint16_t registration;
  uint16_t stop;
};

// Type 10 gives empty formulas and empty masks, yet its boxes must still end disabled.
const PresetRow kPresets[] = {
    {1, {k0D, k00, k0D, k00}, 0, 0xF4F, 0xF03},  {2, {k0D, k00, k0D, k00}, 1, 0xF4F, 0xF03},
    {3, {k0D, k00, k0D, k00}, 0, 0xF7F, 0xF03},  {4, {k0D, k00, k0D, k00}, 1, 0xF7F, 0xF03},
    {5, {k31, k1C, k0D, k00}, 0, 0xFFF, 0xF83},  {6, {k00, k00, k00, k00}, 0, 0x50F, 0x503},
    {7, {k01, k00, k01, k00}, 0, 0x50F, 0x503},  {8, {k31, k1C, k31, k1C}, 0, 0xFEB, 0xF83},
    {9, {k31, k00, k31, k00}, 0, 0xF4B, 0xF03},  {10, {k00, k00, k00, k00}, 0, 0x000, 0x000},
    {11, {k00, k00, k00, k00}, 0, 0x00F, 0x003}, {12, {k0D, k00, k0D, k00}, 0, 0xF7F, 0xF43},
    {13, {k0D, k34, k0D, k34}, 0, 0x50F, 0x503},
};

// Rebuilds a mask from the twelve boxes, bit n from box n, so the ticks compare directly with the
// preset masks.
uint16_t Ticked(const std::array<CheckBox*, 12>& boxes) {
  uint16_t mask = 0;
  for (int bit = 0; bit < 12; ++bit) {
    if (boxes[bit]->Checked()) mask = static_cast<uint16_t>(mask | 1u << bit);
  }
  return mask;
}

void ExpectMaskBoxesEnabled(const Editor& e, bool enabled) {
  for (int bit = 0; bit < 12; ++bit) {
    EXPECT_EQ(e.RegistrationBoxes()[bit]->Enabled(), enabled) << bit;
    EXPECT_EQ(e.StopBoxes()[bit]->Enabled(), enabled) << bit;
  }
}

// Every selector away from what any preset gives, so that each one must be set.
void Scramble(Editor& e) {
  for (const auto& formula : e.Terms())
    for (const auto& bracket : formula)
      for (Selector* s : bracket)
        s->SetItemIndex(-1);
  // Index 2 is neither of the CBRoG1 values in the table nor the "ro2" item of CBRoG2, and no row
  // gives -1 for a term.
  e.CBRoG1.SetItemIndex(2);
  e.CBRoG2.SetItemIndex(2);
}

// With CBStop in its starting state, the stop boxes copy the registration mask. One click on
// CBStop first turns that off, and then the row's own stop mask is expected. Every preset type
// leaves all 24 mask boxes disabled.
TEST(Presets, EveryTypeSetsFormulasDensitiesAndMasks) {
  for (const bool stop_follows : {true, false}) {
    for (const PresetRow& row : kPresets) {
      SCOPED_TRACE("type " + std::to_string(row.type) + (stop_follows ? ", CBStop on" : ""));
      Editor e;
      if (!stop_follows) {
        ASSERT_TRUE(e.UserClick("CBStop"));
      }
      Scramble(e);
      ASSERT_TRUE(e.UserSelect("CBSys", row.type));
      for (int f = 0; f < 2; ++f) {
        for (int b = 0; b < 2; ++b) {
          for (int h = 0; h < 3; ++h) {
            // Formula f and bracket b map to row entry 2*f+b.
            EXPECT_EQ(e.Terms()[f][b][h]->ItemIndex(), row.brackets[2 * f + b][h])
                << e.Terms()[f][b][h]->Name();
          }
        }
      }
      EXPECT_EQ(e.CBRoG1.ItemIndex(), row.rog1);
      EXPECT_EQ(e.CBRoG2.Text(), "ro2");
      EXPECT_EQ(Ticked(e.RegistrationBoxes()), row.registration);
      EXPECT_EQ(Ticked(e.StopBoxes()), stop_follows ? row.registration : row.stop);
      ExpectMaskBoxesEnabled(e, false);
    }
  }
}

// Type 0 clears both masks and enables the boxes, but keeps the terms and densities left by type 5
// and by the manual changes after it.
TEST(Presets, UserDefinedTypeClearsAndEnablesMasksAndKeepsFormulas) {
  Editor e;
  e.UserSelect("CBSys", 5);
  e.CBF2M2H1.SetItemIndex(2);
  e.CBRoG1.SetItemIndex(2);
  ASSERT_TRUE(e.UserSelect("CBSys", 0));
  EXPECT_EQ(Ticked(e.RegistrationBoxes()), 0);
  EXPECT_EQ(Ticked(e.StopBoxes()), 0);
  ExpectMaskBoxesEnabled(e, true);
  EXPECT_EQ(e.CBF1M1H3.Text(), "-h3");  // from "Открытая"
  EXPECT_EQ(e.CBF2M2H1.ItemIndex(), 2);
  EXPECT_EQ(e.CBRoG1.Text(), "ro3");
}

TEST(Presets, CBStopClickReappliesTheMasksOfTheSelectedType) {
  Editor e;
  // No selection: nothing changes.
  e.BMP1.SetChecked(true);
  e.BQdT.SetChecked(true);
  // 0x400 is BMP1 at bit 10 and 0x040 is BQdT at bit 6, left as they are because no type is
  // selected.
  ASSERT_TRUE(e.UserClick("CBStop"));
  EXPECT_EQ(Ticked(e.RegistrationBoxes()), 0x400);
  EXPECT_EQ(Ticked(e.StopBoxes()), 0x040);
  ExpectMaskBoxesEnabled(e, true);

  // User-defined: the user's ticks are cleared again.
  e.UserSelect("CBSys", 0);
  ASSERT_TRUE(e.UserClick("BMVozb"));
  ASSERT_TRUE(e.UserClick("BQT3"));
  ASSERT_TRUE(e.UserClick("CBStop"));
  EXPECT_EQ(Ticked(e.RegistrationBoxes()), 0);
  EXPECT_EQ(Ticked(e.StopBoxes()), 0);
  ExpectMaskBoxesEnabled(e, true);

  // "Открытая": the stop boxes follow the registration default only while CBStop is ticked.
  e.UserSelect("CBSys", 5);
  // CBStop has been clicked twice above, so it is ticked again, and the stop boxes copy type 5's
  // registration mask 0xFFF.
  EXPECT_EQ(e.CBStop.Checked(), true);
  EXPECT_EQ(Ticked(e.StopBoxes()), 0xFFF);
  ASSERT_TRUE(e.UserClick("CBStop"));
  // Unticked, the stop boxes take type 5's own 0xF83, while the registration boxes keep 0xFFF.
  EXPECT_EQ(Ticked(e.StopBoxes()), 0xF83);
  EXPECT_EQ(Ticked(e.RegistrationBoxes()), 0xFFF);
  e.CBStop.SetChecked(true);  // from code: the click handler runs too
  EXPECT_EQ(Ticked(e.StopBoxes()), 0xFFF);
  EXPECT_FALSE(e.UserClick("BMVozb"));  // disabled for every type but the user-defined one
}

// Setting CBSys from code does not run its handler, so the masks stay untouched and the boxes
// enabled until ApplyErrorMasks is called.
TEST(Presets, SelectingTypeFromCodeRunsNoPreset) {
  Editor e;
  e.CBSys.SetItemIndex(5);
  EXPECT_EQ(Ticked(e.RegistrationBoxes()), 0);
  EXPECT_EQ(e.CBF1M1H1.ItemIndex(), 0);
  ExpectMaskBoxesEnabled(e, true);
  e.ApplyErrorMasks();  // the type now selected
  EXPECT_EQ(Ticked(e.RegistrationBoxes()), 0xFFF);
  ExpectMaskBoxesEnabled(e, false);
}

// A user's choice of diameter fills Gmax and Gmin from the table. EditorToImage then writes the
// diameter number to register 277 and the limits as singles to 301 and 305. Index 3, for instance,
// is diameter 40 and gives 40.0 and 0.020.
TEST(FlowLimits, DiameterSelectsGmaxAndGmin) {
  const struct {
    int index;
    const char* gmax;
    const char* gmin;
    float gmin_value;
  } cases[] = {{0, "6.0", "0.030", 0.03f},  {1, "16.0", "0.080", 0.08f},
               {2, "30.0", "0.150", 0.15f}, {3, "40.0", "0.020", 0.02f},
               {4, "60.0", "0.300", 0.3f},  {5, "160.0", "0.800", 0.8f},
               {6, "300.0", "1.500", 1.5f}, {7, "600.0", "3.000", 3.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    Editor e;
    ASSERT_TRUE(e.UserSelect("CBDU2", c.index));
    EXPECT_EQ(e.EG2max.Text(), c.gmax);
    EXPECT_EQ(e.EG2min.Text(), c.gmin);
    e.CBDU1.SetItemIndex(c.index);  // disabled for the user; the handler runs from code
    e.mxFCB_DU_Change();
    EXPECT_EQ(e.EG1max.Text(), c.gmax);
    EXPECT_EQ(e.EG1min.Text(), c.gmin);
    config::ConfigImage image{};
    e.EditorToImage(image);
    EXPECT_EQ(config::GetRegister(image, 277), std::stoi(e.CBDU2.Text()));
    EXPECT_EQ(config::GetRegisterF32(image, 305), c.gmin_value);
    EXPECT_EQ(config::GetRegisterF32(image, 301), std::stof(c.gmax));
  }
}

// Only the change handler fills the limits, and it leaves them alone when nothing is selected.
TEST(FlowLimits, DiameterFromCodeLeavesTheLimits) {
  Editor e;
  e.EG2max.SetValue(12.5);
  e.CBDU2.SetItemIndex(3);
  EXPECT_EQ(e.EG2max.Text(), "12.5");
  e.CBDU2.SetItemIndex(-1);
  e.CBDU2Change();  // no selection: nothing to fill
  EXPECT_EQ(e.EG2max.Text(), "12.5");
}

// The handler runs only on a change of state. Clearing a box zeroes the value and shows "0" for an
// edit without decimals or "0.00" otherwise, while ticking keeps whatever value the edit holds.
TEST(ProgrammableValues, ClearingABoxZeroesItsEditAndTickingChangesNothing) {
  const char* const pairs[][2] = {
      {"BG1prog", "EG1prog"}, {"BG2Prog", "EG2prog"}, {"BF1prog", "EF1prog"},
      {"BP1prog", "EP1prog"}, {"BP2prog", "EP2prog"}, {"BP3prog", "EP3prog"},
      {"BT1Prog", "ET1Prog"}, {"BT2Prog", "ET2Prog"}, {"BT3Prog", "ET3Prog"}};
  for (const auto& [box_name, edit_name] : pairs) {
    SCOPED_TRACE(box_name);
    Editor e;
    auto* box = static_cast<CheckBox*>(e.Find(box_name));
    auto* edit = static_cast<NumericEdit*>(e.Find(edit_name));
    ASSERT_NE(box, nullptr);
    ASSERT_NE(edit, nullptr);
    box->SetChecked(true);
    edit->SetValue(5);
    box->SetChecked(true);  // no change of state: no handler
    EXPECT_EQ(edit->Value(), 5.0);
    box->SetChecked(false);
    EXPECT_EQ(edit->Value(), 0.0);
    EXPECT_EQ(edit->Text(), edit->Decimals() == 0 ? "0" : "0.00");
    edit->SetValue(7);
    box->SetChecked(true);
    EXPECT_EQ(edit->Value(), 7.0);
  }
}

// UserClick goes through the handlers. It returns false for a disabled box, whose edit then keeps
// its value; BP3prog and BG1prog are disabled in a fresh editor.
TEST(ProgrammableValues, UserClicksGoThroughTheHandlers) {
  Editor e;
  e.ET1Prog.SetValue(95.5);
  ASSERT_TRUE(e.UserClick("BT1Prog"));  // ticks
  EXPECT_EQ(e.ET1Prog.Text(), "95.50");
  ASSERT_TRUE(e.UserClick("BT1Prog"));  // clears
  EXPECT_EQ(e.ET1Prog.Text(), "0.00");
  ASSERT_TRUE(e.UserClick("BT1Prog"));
  EXPECT_EQ(e.ET1Prog.Text(), "0.00");
  e.EP3prog.SetValue(1.2);
  EXPECT_FALSE(e.UserClick("BP3prog"));
  EXPECT_EQ(e.EP3prog.Text(), "1.20");
  EXPECT_FALSE(e.UserClick("BG1prog"));  // disabled at start
}

}  // namespace
}  // namespace vkp::editor
