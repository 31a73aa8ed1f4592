// The editor's aids driven through its widgets: presets and masks, diameters, programmed values.
#include <QCheckBox>

#include "GuiTest.h"

namespace vkp::app::test {
namespace {

// The registration boxes listed in bit order: box i is bit i of the mask that Mask returns. For
// example, BMT3 is bit 7, so ticking only BMT3 gives 0x080.
const char* const kRegistrationBoxes[12] = {"BMVozb",  "BMPipe",  "BMG1min", "BMG1Max",
                                            "BMG2Min", "BMG2Max", "BMdT",    "BMT3",
                                            "BMT1",    "BMT2",    "BMP1",    "BMP2"};
// The stop boxes in the same bit order. BQP2 is bit 11, so ticking only BQP2 gives 0x800.
const char* const kStopBoxes[12] = {"BQVozb", "BQPipe", "BQG1Min", "BQG1Max", "BQG2Min", "BQG2Max",
                                    "BQdT",   "BQT3",   "BQT1",    "BQT2",    "BQP1",    "BQP2"};

class EditorWidgetsTest : public WindowTest {
 protected:
  QCheckBox* Box(const char* name) { return Child<QCheckBox>(&Window(), name); }
  QComboBox* Combo(const char* name) { return Child<QComboBox>(&Window(), name); }
  QLineEdit* Edit(const char* name) { return Child<QLineEdit>(&Window(), name); }

  // The ticked boxes as a mask, and whether every box is enabled (1), none (0) or mixed (-1).
  std::pair<unsigned, int> Mask(const char* const (&names)[12]) {
    // Each box is looked up again on every call, so the result reflects the widgets' current
    // state.
    unsigned mask = 0;
    int enabled = 0;
    for (int bit = 0; bit < 12; ++bit) {
      if (Box(names[bit])->isChecked()) mask |= 1u << bit;
      enabled += Box(names[bit])->isEnabled() ? 1 : 0;
    }
    // For example, 12 enabled boxes give 1, none give 0 and any other count gives -1.
    return {mask, enabled == 12 ? 1 : enabled == 0 ? 0 : -1};
  }
  // The current texts of six formula combos, in the order given.
  QStringList Terms(const char* const (&names)[6]) {
    QStringList texts;
    for (const char* name : names)
      texts << Combo(name)->currentText();
    return texts;
  }
};

TEST_F(EditorWidgetsTest, SystemTypeFillsFormulasDensitiesAndMasks) {
  struct Case {
    const char* type;
    unsigned registration;
    unsigned stop;  // with "Останов счета при ошибках" cleared
    QStringList formula1;
    QString ro1;
  };
  // For each preset, the expected registration mask, the stop mask with auto stop cleared, the six
  // terms of the first formula and the first density. Each preset disables every mask box.
  const Case cases[] = {
      {"Открытая", 0xFFF, 0xF83, {" h1", "", "-h3", "", "-h2", "+h3"}, "ro1"},
      {"Обратка", 0xF4F, 0xF03, {" h1", "-h2", "", "", "", ""}, "ro2"},
      {"Расходомер V", 0x00F, 0x003, {"", "", "", "", "", ""}, "ro1"},
      {"Источник", 0x50F, 0x503, {" h1", "-h2", "", "", "+h2", "-h3"}, "ro1"},
  };
  const char* const formula1[6] = {"CBF1M1H1", "CBF1M1H2", "CBF1M1H3",
                                   "CBF1M2H1", "CBF1M2H2", "CBF1M2H3"};
  for (const Case& c : cases) {
    // Auto stop is ticked first, so the stop mask copies the registration mask. Clicking it
    // afterwards unticks it and shows the preset's own stop mask.
    if (!Box("CBStop")->isChecked()) Click(Box("CBStop"));
    Pick(Combo("CBSys"), c.type);
    EXPECT_EQ(Terms(formula1), c.formula1) << c.type;
    EXPECT_EQ(Combo("CBRoG1")->currentText(), c.ro1) << c.type;
    EXPECT_EQ(Combo("CBRoG2")->currentText(), "ro2") << c.type;
    // The 0 means that every box is disabled for these preset types.
    EXPECT_EQ(Mask(kRegistrationBoxes), std::make_pair(c.registration, 0)) << c.type;
    EXPECT_EQ(Mask(kStopBoxes), std::make_pair(c.registration, 0)) << c.type;  // follows
    Click(Box("CBStop"));
    EXPECT_EQ(Mask(kStopBoxes), std::make_pair(c.stop, 0)) << c.type;
  }
}

TEST_F(EditorWidgetsTest, UserDefinedTypeClearsAndEnablesTheMaskBoxes) {
  Pick(Combo("CBSys"), "Подача");
  EXPECT_EQ(Mask(kRegistrationBoxes).second, 0);
  // Switching to the user-defined type clears both masks and enables all 24 boxes.
  Pick(Combo("CBSys"), "Определяется пользователем");
  EXPECT_EQ(Mask(kRegistrationBoxes), std::make_pair(0u, 1));
  EXPECT_EQ(Mask(kStopBoxes), std::make_pair(0u, 1));
  Click(Box("BMT3"));
  Click(Box("BQP2"));
  EXPECT_EQ(Mask(kRegistrationBoxes).first, 0x080u);
  EXPECT_EQ(Mask(kStopBoxes).first, 0x800u);
  Click(Box("CBStop"));  // applies the masks of the type again: all clear
  EXPECT_EQ(Mask(kRegistrationBoxes), std::make_pair(0u, 1));
  EXPECT_EQ(Mask(kStopBoxes), std::make_pair(0u, 1));
}

TEST_F(EditorWidgetsTest, DiameterFillsTheFlowLimits) {
  // Diameter 40 gives a maximum of 40.0 and a minimum of 0.020, and diameter 150 gives 600.0 and
  // 3.000.
  Pick(Combo("CBDU2"), "40");
  EXPECT_EQ(Edit("EG2max")->text(), "40.0");
  EXPECT_EQ(Edit("EG2min")->text(), "0.020");
  Pick(Combo("CBDU2"), "150");
  EXPECT_EQ(Edit("EG2max")->text(), "600.0");
  EXPECT_EQ(Edit("EG2min")->text(), "3.000");
}

TEST_F(EditorWidgetsTest, ClearingAProgrammedValueBoxZeroesItsEdit) {
  struct Case {
    const char* box;
    const char* edit;
    QString typed;
    QString shown;
    QString zero;
  };
  // A typed comma is shown as a point, "-40" is shown without its sign, and "5,555" keeps two
  // decimals. The box that shows "150" zeroes its edit to "0", and all the others to "0.00".
  const Case cases[] = {
      {"BG2Prog", "EG2prog", "12,5", "12.5", "0.00"},
      {"BF1prog", "EF1prog", "150", "150", "0"},
      {"BP1prog", "EP1prog", "1.6", "1.6", "0.00"},
      {"BP2prog", "EP2prog", "2,05", "2.05", "0.00"},
      {"BT1Prog", "ET1Prog", "25,5", "25.5", "0.00"},
      {"BT2Prog", "ET2Prog", "-40", "40", "0.00"},
      {"BT3Prog", "ET3Prog", "5,555", "5.55", "0.00"},
  };
  for (const Case& c : cases) {
    Click(Box(c.box));
    // The later steps rely on the box being ticked, so this check stops the test if it is not.
    ASSERT_TRUE(Box(c.box)->isChecked()) << c.box;
    Retype(Edit(c.edit), c.typed);
    EXPECT_EQ(Edit(c.edit)->text(), c.shown) << c.edit;
    Click(Box(c.box));
    EXPECT_EQ(Edit(c.edit)->text(), c.zero) << c.edit;
    Click(Box(c.box));  // ticking again leaves the zero
    EXPECT_EQ(Edit(c.edit)->text(), c.zero) << c.edit;
  }
  // The third pressure sensor's box is ticked for good.
  EXPECT_TRUE(Box("BP3prog")->isChecked());
  // The box is disabled, so it cannot be unticked by a click.
  EXPECT_FALSE(Box("BP3prog")->isEnabled());
}

}  // namespace
}  // namespace vkp::app::test
