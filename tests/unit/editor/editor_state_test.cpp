// The editor's control set, its state at start, lookup, observers and user actions.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Editor.h"

namespace vkp::editor {
namespace {

// Expected properties of one numeric edit; max_length 0 means no length limit.
struct NumericRow {
  const char* name;
  const char* caption;
  int decimals;
  double maximum;
  int max_length;
};

// Every numeric edit with its label, decimals, maximum and length limit.
const NumericRow kNumerics[] = {
    {"EG1min", "Gmin =", 3, 10000, 0},    {"EG1max", "Gmax = ", 1, 100000, 0},
    {"EG1prog", "", 2, 1000, 6},          {"EG1Set", "Gуст = ", 1, 100000, 0},
    {"EG2min", "Gmin =", 3, 10000, 0},    {"EG2max", "Gmax = ", 1, 100000, 0},
    {"EG2prog", "", 2, 1000, 6},          {"EG2Set", "Gуст = ", 1, 100000, 0},
    {"EKv2", "Kv, л/имп.", 2, 100, 0},    {"EF2max", "Fmax, Гц", 0, 10000, 0},
    {"EKv1", "Kv, л/имп.", 2, 100, 0},    {"EF1max", "Fmax, Гц", 0, 10000, 0},
    {"EF1prog", "", 0, 2000, 0},          {"EP1max", "Pmax, МПа", 2, 100, 4},
    {"EP1dog", "Pдог, МПа", 2, 100, 4},   {"EP1prog", "", 2, 1000, 6},
    {"EP2max", "Pmax, МПа", 2, 100, 4},   {"EP2dog", "Pдог, МПа", 2, 100, 4},
    {"EP2prog", "", 2, 1000, 6},          {"EP3prog", "", 2, 1000, 6},
    {"ET1Prog", "", 2, 1000, 6},          {"ET1Dog", "Значение Тдог", 2, 1000, 6},
    {"ET2Prog", "", 2, 1000, 6},          {"ET2Dog", "Значение Тдог", 2, 1000, 6},
    {"ET3Prog", "", 2, 1000, 6},          {"ET3Dog", "Значение Тдог", 2, 1000, 6},
    {"EDeltaT", "dТ, градус", 0, 100, 4},
};

// Expected properties of one selector; an index of -1 means nothing is selected.
struct SelectorRow {
  const char* name;
  const char* caption;
  std::vector<std::string> items;
  int index;  // at start
};

// These item lists are shared by several selectors. For the three h-lists, index 0 is the empty
// item, and each formula selector starts on it.
const std::vector<std::string> kH1 = {"", " h1", "-h1"};
const std::vector<std::string> kH2 = {"", "+h2", "-h2"};
const std::vector<std::string> kH3 = {"", "+h3", "-h3"};
const std::vector<std::string> kDiameters = {"15", "25", "32", "40", "50", "80", "100", "150"};
const std::vector<std::string> kModes = {"Выключен", "Частота", "Импульсы"};
const std::vector<std::string> kDensities = {"ro1", "ro2", "ro3"};

// CBSys has 14 items, indices 0 to 13, so selecting index 14 is refused further on.
const SelectorRow kSelectors[] = {
    {"CBSys",
     "Система",
     {"Определяется пользователем", "Подача", "Обратка", "Р-Подача", "Р-Обратка", "Открытая",
      "Расходомер", "Магистраль", "ГВС с циркуляцией", "Тупиковая ГВС", "Температура",
      "Расходомер V", "Поверка W", "Источник"},
     -1},
    {"CBF1M1H1", "Q = M1(", kH1, 0},
    {"CBF1M1H2", "", kH2, 0},
    {"CBF1M1H3", "", kH3, 0},
    {"CBF1M2H1", "+ M2(", kH1, 0},
    {"CBF1M2H2", "", kH2, 0},
    {"CBF1M2H3", "", kH3, 0},
    {"CBF2M1H1", "Q = M1(", kH1, 0},
    {"CBF2M1H2", "", kH2, 0},
    {"CBF2M1H3", "", kH3, 0},
    {"CBF2M2H1", "+ M2(", kH1, 0},
    {"CBF2M2H2", "", kH2, 0},
    {"CBF2M2H3", "", kH3, 0},
    {"CBRoG1", "G1 -> ", kDensities, -1},
    {"CBRoG2", "G2 -> ", kDensities, -1},
    {"CBDU1", "Ду", kDiameters, -1},
    {"CBDU2", "Ду", kDiameters, -1},
    {"CBFN2Mode", "Вход", kModes, -1},
    {"CBFN1Mode", "Режим", kModes, -1},
    {"CBP1range", "Диапазон тока", {"0-5 mA", "0-20 mA", "4-20 mA"}, -1},
    {"CBTSPType",
     "Тип ТСП:",
     {"Pt 100' (1.3910)", "Pt 100  (1.3850)", "Pt 500' (1.3910)", "Pt 500  (1.3850)",
      "Cu 100' (1.4280)", "Cu 100  (1.4260)", "Cu 500' (1.4280)", "Cu 500  (1.4260)"},
     -1},
};

struct CheckRow {
  const char* name;
  const char* caption;
  bool checked;  // at start
};

// CBStop and BP3prog are the only boxes in this table that start checked.
const CheckRow kChecks[] = {
    {"CBStop", "Останов счета при ошибках", true}, {"BG1prog", "Программ. G1 =", false},
    {"BG2Prog", "Программ. G2 =", false},          {"BF1prog", "Прогр. знач. F", false},
    {"BP1prog", "Прогр. знач. Р", false},          {"BP2prog", "Прогр. знач. Р", false},
    {"BP3prog", "Прогр. знач. Р", true},           {"BT1Prog", "Прогр. знач. Т", false},
    {"BT2Prog", "Прогр. знач. Т", false},          {"BT3Prog", "Прогр. знач. Т", false},
};

// Mask boxes by bit: caption, registration box, stop box.
const char* const kMaskRows[12][3] = {
    {"Возб.", "BMVozb", "BQVozb"}, {"Пустая труба", "BMPipe", "BQPipe"},
    {"G1<", "BMG1min", "BQG1Min"}, {"G1>", "BMG1Max", "BQG1Max"},
    {"G2<", "BMG2Min", "BQG2Min"}, {"G2>", "BMG2Max", "BQG2Max"},
    {"dT", "BMdT", "BQdT"},        {"T3", "BMT3", "BQT3"},
    {"T1", "BMT1", "BQT1"},        {"T2", "BMT2", "BQT2"},
    {"P1", "BMP1", "BQP1"},        {"P2", "BMP2", "BQP2"},
};

// Every control not named here starts enabled.
const std::set<std::string> kDisabledAtStart = {"EDevNum", "CBDU1",   "EG1min",   "EG1max",
                                                "EG1prog", "EG1Set",  "BG1prog",  "CBRoG1",
                                                "CBRoG2",  "BP3prog", "CBFN1Mode"};

// The count is every table row, plus a registration box and a stop box for each of the 12 mask
// bits, plus EDevNum and L_POver. Names must be unique, Find must return the same object
// Controls() lists, unknown or empty names give nullptr, and the list runs from L_POver to
// CBTSPType.
TEST(EditorControls, EveryControlIsListedOnceAndFoundByName) {
  Editor editor;
  const std::size_t expected = std::size(kNumerics) + std::size(kSelectors) + std::size(kChecks) +
                               2 * std::size(kMaskRows) + 2;  // + EDevNum, L_POver
  EXPECT_EQ(editor.Controls().size(), expected);
  std::set<std::string> names;
  for (const Control* c : editor.Controls()) {
    EXPECT_TRUE(names.insert(c->Name()).second) << c->Name();
    EXPECT_EQ(editor.Find(c->Name()), c);
  }
  EXPECT_EQ(editor.Find("mxFSB_Read"), nullptr);
  EXPECT_EQ(editor.Find(""), nullptr);
  EXPECT_EQ(editor.Controls().front(), &editor.L_POver);
  EXPECT_EQ(editor.Controls().back(), &editor.CBTSPType);
}

// Every numeric edit starts with minimum 0 and value 0; only decimals, maximum, length limit and
// caption differ.
TEST(EditorControls, NumericEditsHaveTheirDecimalsMaximaAndLengthLimits) {
  Editor editor;
  for (const NumericRow& row : kNumerics) {
    SCOPED_TRACE(row.name);
    const Control* c = editor.Find(row.name);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->Kind(), ControlKind::kNumeric);
    const auto* edit = static_cast<const NumericEdit*>(c);
    EXPECT_EQ(edit->Caption(), row.caption);
    EXPECT_EQ(edit->Decimals(), row.decimals);
    EXPECT_EQ(edit->Minimum(), 0.0);
    EXPECT_EQ(edit->Maximum(), row.maximum);
    EXPECT_EQ(edit->MaxLength(), row.max_length);
    EXPECT_EQ(edit->Value(), 0.0);
  }
}

TEST(EditorControls, SelectorsHaveTheirItemsAndStartSelection) {
  Editor editor;
  for (const SelectorRow& row : kSelectors) {
    SCOPED_TRACE(row.name);
    const Control* c = editor.Find(row.name);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->Kind(), ControlKind::kSelector);
    const auto* selector = static_cast<const Selector*>(c);
    EXPECT_EQ(selector->Caption(), row.caption);
    EXPECT_EQ(selector->Items(), row.items);
    EXPECT_EQ(selector->ItemIndex(), row.index);
  }
}

TEST(EditorControls, CheckBoxesHaveTheirCaptionsAndStartState) {
  Editor editor;
  for (const CheckRow& row : kChecks) {
    SCOPED_TRACE(row.name);
    const Control* c = editor.Find(row.name);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->Kind(), ControlKind::kCheck);
    EXPECT_EQ(c->Caption(), row.caption);
    EXPECT_EQ(static_cast<const CheckBox*>(c)->Checked(), row.checked);
  }
  // Both box arrays are indexed by mask bit 0 to 11. A bit's two boxes share a caption and differ
  // in group, and each starts unchecked.
  for (int bit = 0; bit < 12; ++bit) {
    SCOPED_TRACE(bit);
    const CheckBox* registration = editor.RegistrationBoxes()[bit];
    const CheckBox* stop = editor.StopBoxes()[bit];
    EXPECT_EQ(registration->Name(), kMaskRows[bit][1]);
    EXPECT_EQ(stop->Name(), kMaskRows[bit][2]);
    EXPECT_EQ(registration->Caption(), kMaskRows[bit][0]);
    EXPECT_EQ(stop->Caption(), kMaskRows[bit][0]);
    EXPECT_EQ(registration->Group(), "Маска регистрации ошибок");
    EXPECT_EQ(stop->Group(), "Маска останова интеграторов Q, M");
    EXPECT_FALSE(registration->Checked());
    EXPECT_FALSE(stop->Checked());
    EXPECT_EQ(editor.Find(kMaskRows[bit][1]), registration);
  }
}

// Every control is enabled at start except those listed in kDisabledAtStart.
TEST(EditorControls, StartState) {
  Editor editor;
  for (const Control* c : editor.Controls()) {
    EXPECT_EQ(c->Enabled(), kDisabledAtStart.count(c->Name()) == 0) << c->Name();
  }
  EXPECT_EQ(editor.L_POver.Kind(), ControlKind::kLabel);
  EXPECT_EQ(editor.L_POver.Caption(), "Версия ПО: ");
  EXPECT_EQ(editor.EDevNum.Kind(), ControlKind::kText);
  EXPECT_EQ(editor.EDevNum.Caption(), "Заводской номер");
  EXPECT_EQ(editor.EDevNum.MaxLength(), 7);
  EXPECT_EQ(editor.EP1max.Group(), "ДИД1 - Р1");
  EXPECT_EQ(editor.EP1max.Panel(), " Каналы и датчики давления ");
  EXPECT_EQ(editor.EG1Set.Unit(), "% Gmax");
}

// Editor actions find the control by name and are refused for unknown names, the wrong kind,
// disabled controls and out-of-range items. An accepted selection runs its handler, which here
// checks BMVozb and disables it.
TEST(EditorActions, UserActionsRunHandlersAndHonourKindAndEnabledState) {
  Editor editor;
  EXPECT_FALSE(editor.UserSelect("CBSys", 14));
  EXPECT_FALSE(editor.UserSelect("nothing", 0));
  EXPECT_FALSE(editor.UserSelect("BMVozb", 0));
  EXPECT_FALSE(editor.UserSelect("CBDU1", 3));  // disabled
  EXPECT_EQ(editor.CBDU1.ItemIndex(), -1);
  EXPECT_FALSE(editor.UserClick("BP3prog"));  // disabled
  EXPECT_TRUE(editor.BP3prog.Checked());
  EXPECT_FALSE(editor.UserClick("CBSys"));
  EXPECT_FALSE(editor.UserSetText("EDevNum", "1"));  // disabled
  EXPECT_FALSE(editor.UserSetText("CBSys", "1"));

  ASSERT_TRUE(editor.UserSelect("CBSys", 1));  // runs CBSysChange
  EXPECT_TRUE(editor.BMVozb.Checked());
  EXPECT_FALSE(editor.BMVozb.Enabled());
  ASSERT_TRUE(editor.UserClick("BT1Prog"));
  EXPECT_TRUE(editor.BT1Prog.Checked());
  ASSERT_TRUE(editor.UserSetText("EP1max", "1,65"));
  EXPECT_EQ(editor.EP1max.Text(), "1.65");
}

// Observers see every change, whether it comes from code, the user or a handler. Selecting CBDU2
// as the user reports the selection, then the handler's changes to EG2max and then EG2min. "-1.50"
// loses its '-', which gives the same stored "1.50", yet it is reported again so the view drops
// what was typed.
TEST(EditorActions, ObserversSeeChangesFromCodeAndUser) {
  Editor editor;
  std::vector<std::string> seen;
  const auto id = editor.AddObserver([&](const Control& c) { seen.push_back(c.Name()); });
  editor.CBDU2.SetItemIndex(3);  // from code: no handler, one change
  EXPECT_EQ(seen, (std::vector<std::string>{"CBDU2"}));
  seen.clear();
  editor.UserSelect("CBDU2", 4);  // user: selection, then Gmax and Gmin
  EXPECT_EQ(seen, (std::vector<std::string>{"CBDU2", "EG2max", "EG2min"}));
  seen.clear();
  editor.EP1max.SetValue(1.5);
  // Typed text that the entry rules change back to what the edit holds: the view is told.
  editor.UserSetText("EP1max", "-1.50");
  EXPECT_EQ(seen, (std::vector<std::string>{"EP1max", "EP1max"}));
  EXPECT_EQ(editor.EP1max.Text(), "1.50");
  seen.clear();
  editor.UserSetText("EP1max", "1.5");  // accepted as typed, nothing new to show
  EXPECT_EQ(seen, (std::vector<std::string>{"EP1max"}));
  seen.clear();
  editor.RemoveObserver(id);
  editor.EP1max.SetValue(2.0);
  EXPECT_TRUE(seen.empty());
}

// MarkInvalidFields lists invalid edits in display order, not in the order they were spoiled, and
// marks each one. An edit without its own group takes its panel's name. A valid SetValue, or
// ImageToEditor with a default image, clears the marks.
TEST(EditorChecks, InvalidFieldsAreListedInDisplayOrderAndMarked) {
  Editor editor;
  EXPECT_TRUE(editor.MarkInvalidFields().empty()) << "every edit starts at a valid 0";
  editor.EP2dog.SetText("100.01");
  editor.EG2prog.SetText("");
  editor.EDeltaT.SetText("abc");
  const std::vector<InvalidField> fields = editor.MarkInvalidFields();
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0].name, "EG2prog");
  EXPECT_EQ(fields[0].caption, "Программ. G2") << "an unlabelled edit takes its checkbox's";
  EXPECT_EQ(fields[0].group, "G2");
  EXPECT_EQ(fields[0].text, "");
  EXPECT_EQ(fields[0].maximum, 1000);
  EXPECT_EQ(fields[1].name, "EP2dog");
  EXPECT_EQ(fields[1].caption, "Pдог, МПа");
  EXPECT_EQ(fields[1].group, "ДИД2 - Р2");
  EXPECT_EQ(fields[1].minimum, 0);
  EXPECT_EQ(fields[1].maximum, 100);
  EXPECT_EQ(fields[2].name, "EDeltaT");
  EXPECT_EQ(fields[2].group, "Температуры") << "no group: the panel";
  for (const char* name : {"EG2prog", "EP2dog", "EDeltaT"})
    EXPECT_TRUE(editor.Find(name)->Invalid()) << name;
  EXPECT_FALSE(editor.EG2max.Invalid());

  // A preset or a Read that sets valid values clears the marks.
  editor.EP2dog.SetValue(1);
  EXPECT_FALSE(editor.EP2dog.Invalid());
  editor.ImageToEditor(config::ConfigImage{});
  EXPECT_FALSE(editor.EG2prog.Invalid());
  EXPECT_FALSE(editor.EDeltaT.Invalid());
  EXPECT_TRUE(editor.MarkInvalidFields().empty());
}

// FieldCaption drops trailing '=', ':' and blanks, so "Gmax = " becomes "Gmax" and "Тип ТСП:"
// becomes "Тип ТСП". The period in "Kv, л/имп." stays. An unlabelled edit such as EF1prog takes
// the caption of its check box.
TEST(EditorChecks, FieldCaptionsNameTheFieldWithoutTheirPunctuation) {
  Editor editor;
  const std::pair<const char*, const char*> cases[] = {
      {"EG1max", "Gmax"},
      {"EG1min", "Gmin"},
      {"EG1Set", "Gуст"},
      {"EF1prog", "Прогр. знач. F"},
      {"ET3Prog", "Прогр. знач. Т"},
      {"CBTSPType", "Тип ТСП"},
      {"EKv2", "Kv, л/имп."},
  };
  for (auto [name, caption] : cases)
    EXPECT_EQ(editor.FieldCaption(*editor.Find(name)), caption) << name;
}

}  // namespace
}  // namespace vkp::editor
