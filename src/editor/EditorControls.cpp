// The editor's controls: names, captions, items, decimals, maxima and their state at start.
#include <string>
#include <vector>

#include "Codecs.h"
#include "Editor.h"

namespace vkp::editor {
namespace {

// Constructs every editor control from a name, caption, unit, panel and group, and fills the
// selectors from the config tables so that item index i matches table entry i. It then disables
// the controls the form shows disabled, registers the controls and connects the handlers. The
// blanks around each panel name are part of the string: EditorTable compares panels untrimmed and
// trims only when it prints a heading, and MarkInvalidFields trims the panel it reports.
constexpr const char* kMainPanel = " Основные настройки ";
constexpr const char* kFlowPanel = " Каналы расхода ";
constexpr const char* kPressurePanel = " Каналы и датчики давления ";
constexpr const char* kTemperaturePanel = " Температуры ";
// The two formula headings serve as the group of their six term selectors, so the table prints
// each formula under its own heading.
constexpr const char* kFormula1 = "Формула расчета Q при G1>=G2";
constexpr const char* kFormula2 = "Формула расчета Q при G1<G2";
// All twelve registration boxes share this group and all twelve stop boxes the next one, so each
// mask appears as one group.
constexpr const char* kRegistrationGroup = "Маска регистрации ошибок";
constexpr const char* kStopGroup = "Маска останова интеграторов Q, M";
// CBFN1Mode, EKv1, EF1max, BF1prog and EF1prog form this group inside the flow panel.
constexpr const char* kOutputGroup = "Выход F/N (G1)";
// Used as the unit of the flow edits; ControlText appends it after one blank, e.g. a Gmax text
// followed by " м³/ч".
constexpr const char* kFlowUnit = "м³/ч";

// The group defaults to empty. EditorTable then indents the row one level under its panel, and
// MarkInvalidFields reports the panel instead.
ControlInfo Info(std::string name, std::string caption, std::string unit, std::string panel,
                 std::string group = "") {
  return ControlInfo{std::move(name), std::move(caption), std::move(unit), std::move(panel),
                     std::move(group)};
}

template <typename Texts>
std::vector<std::string> Items(const Texts& texts) {
  // Copies every text in order, so the selector's item i is entry i of the table it was built
  // from.
  return std::vector<std::string>(texts.begin(), texts.end());
}

// SetFlowLimits reads kDiameters at the selected index, which works only because this list keeps
// the table's order and length.
std::vector<std::string> DiameterItems() {
  std::vector<std::string> items;
  items.reserve(std::size(config::kDiameters));
  for (const config::Diameter& d : config::kDiameters)
    items.emplace_back(d.item);
  return items;
}

// EditorToImage passes CBP1range's item index to EncodeCurrentRange, so this list keeps the order
// of kCurrentRanges.
std::vector<std::string> RangeItems() {
  std::vector<std::string> items;
  items.reserve(std::size(config::kCurrentRanges));
  for (const config::CurrentRange& r : config::kCurrentRanges)
    items.emplace_back(r.item);
  return items;
}

// Term selector of formula `formula`, bracket M1 or M2, term h = 0..2; starts at the empty item.
Selector Term(const char* name, const char* formula, int bracket, int h) {
  std::string caption;
  // Only the first term of a bracket gets the opening caption, and only the third gets the closing
  // ")" as its unit. BracketText, which joins the caption, text and unit of all three, therefore
  // gives "Q = M1(" + h1 + h2 + h3 + ")".
  if (h == 0) caption = bracket == 0 ? "Q = M1(" : "+ M2(";
  return Selector(Info(name, caption, h == 2 ? ")" : "", kMainPanel, formula),
                  Items(config::kTermItems[h]), 0);
}

ControlInfo MaskInfo(int bit, bool registration) {
  // The bit indexes kMaskBits without a range check, so it must lie in 0..11. One entry supplies
  // both boxes of a bit, which differ only in control name and group.
  const config::MaskBit& b = config::kMaskBits[bit];
  return Info(std::string(registration ? b.registration_control : b.stop_control),
              std::string(b.caption), "", kMainPanel,
              registration ? kRegistrationGroup : kStopGroup);
}

}  // namespace

// Members are built in declaration order, which is the display order. Register and ConnectHandlers
// run only after the last member exists, so they can take any control's address.
Editor::Editor()
    : L_POver(Info("L_POver", std::string(kVersionCaption), "", "")),
      EDevNum(Info("EDevNum", "Заводской номер", "", kMainPanel), 7),
      CBSys(Info("CBSys", "Система", "", kMainPanel), Items(config::kSystemTypes)),
      CBF1M1H1(Term("CBF1M1H1", kFormula1, 0, 0)),
      CBF1M1H2(Term("CBF1M1H2", kFormula1, 0, 1)),
      CBF1M1H3(Term("CBF1M1H3", kFormula1, 0, 2)),
      CBF1M2H1(Term("CBF1M2H1", kFormula1, 1, 0)),
      CBF1M2H2(Term("CBF1M2H2", kFormula1, 1, 1)),
      CBF1M2H3(Term("CBF1M2H3", kFormula1, 1, 2)),
      CBF2M1H1(Term("CBF2M1H1", kFormula2, 0, 0)),
      CBF2M1H2(Term("CBF2M1H2", kFormula2, 0, 1)),
      CBF2M1H3(Term("CBF2M1H3", kFormula2, 0, 2)),
      CBF2M2H1(Term("CBF2M2H1", kFormula2, 1, 0)),
      CBF2M2H2(Term("CBF2M2H2", kFormula2, 1, 1)),
      CBF2M2H3(Term("CBF2M2H3", kFormula2, 1, 2)),
      CBRoG1(Info("CBRoG1", "G1 -> ", "", kMainPanel), Items(config::kDensityItems)),
      CBRoG2(Info("CBRoG2", "G2 -> ", "", kMainPanel), Items(config::kDensityItems)),
      CBStop(Info("CBStop", "Останов счета при ошибках", "", kMainPanel), true),
      BMVozb(MaskInfo(0, true)),
      BMPipe(MaskInfo(1, true)),
      BMG1min(MaskInfo(2, true)),
      BMG1Max(MaskInfo(3, true)),
      BMG2Min(MaskInfo(4, true)),
      BMG2Max(MaskInfo(5, true)),
      BMdT(MaskInfo(6, true)),
      BMT3(MaskInfo(7, true)),
      BMT1(MaskInfo(8, true)),
      BMT2(MaskInfo(9, true)),
      BMP1(MaskInfo(10, true)),
      BMP2(MaskInfo(11, true)),
      BQVozb(MaskInfo(0, false)),
      BQPipe(MaskInfo(1, false)),
      BQG1Min(MaskInfo(2, false)),
      BQG1Max(MaskInfo(3, false)),
      BQG2Min(MaskInfo(4, false)),
      BQG2Max(MaskInfo(5, false)),
      BQdT(MaskInfo(6, false)),
      BQT3(MaskInfo(7, false)),
      BQT1(MaskInfo(8, false)),
      BQT2(MaskInfo(9, false)),
      BQP1(MaskInfo(10, false)),
      BQP2(MaskInfo(11, false)),
      CBDU1(Info("CBDU1", "Ду", "", kFlowPanel, "G1"), DiameterItems()),
      EG1max(Info("EG1max", "Gmax = ", kFlowUnit, kFlowPanel, "G1"), 1, 100000),
      EG1min(Info("EG1min", "Gmin =", kFlowUnit, kFlowPanel, "G1"), 3, 10000),
      BG1prog(Info("BG1prog", "Программ. G1 =", "", kFlowPanel, "G1")),
      EG1prog(Info("EG1prog", "", kFlowUnit, kFlowPanel, "G1"), 2, 1000, 6),
      EG1Set(Info("EG1Set", "Gуст = ", "% Gmax", kFlowPanel, "G1"), 1, 100000),
      CBDU2(Info("CBDU2", "Ду", "", kFlowPanel, "G2"), DiameterItems()),
      EG2max(Info("EG2max", "Gmax = ", kFlowUnit, kFlowPanel, "G2"), 1, 100000),
      EG2min(Info("EG2min", "Gmin =", kFlowUnit, kFlowPanel, "G2"), 3, 10000),
      BG2Prog(Info("BG2Prog", "Программ. G2 =", "", kFlowPanel, "G2")),
      EG2prog(Info("EG2prog", "", kFlowUnit, kFlowPanel, "G2"), 2, 1000, 6),
      EG2Set(Info("EG2Set", "Gуст = ", "% Gmax", kFlowPanel, "G2"), 1, 100000),
      CBFN2Mode(Info("CBFN2Mode", "Вход", "", kFlowPanel, "G2"), Items(config::kModeItems)),
      EKv2(Info("EKv2", "Kv, л/имп.", "", kFlowPanel, "G2"), 2, 100),
      EF2max(Info("EF2max", "Fmax, Гц", "", kFlowPanel, "G2"), 0, 10000),
      CBFN1Mode(Info("CBFN1Mode", "Режим", "", kFlowPanel, kOutputGroup),
                Items(config::kModeItems)),
      EKv1(Info("EKv1", "Kv, л/имп.", "", kFlowPanel, kOutputGroup), 2, 100),
      EF1max(Info("EF1max", "Fmax, Гц", "", kFlowPanel, kOutputGroup), 0, 10000),
      BF1prog(Info("BF1prog", "Прогр. знач. F", "", kFlowPanel, kOutputGroup)),
      EF1prog(Info("EF1prog", "", "", kFlowPanel, kOutputGroup), 0, 2000),
      EP1max(Info("EP1max", "Pmax, МПа", "", kPressurePanel, "ДИД1 - Р1"), 2, 100, 4),
      EP1dog(Info("EP1dog", "Pдог, МПа", "", kPressurePanel, "ДИД1 - Р1"), 2, 100, 4),
      BP1prog(Info("BP1prog", "Прогр. знач. Р", "", kPressurePanel, "ДИД1 - Р1")),
      EP1prog(Info("EP1prog", "", "", kPressurePanel, "ДИД1 - Р1"), 2, 1000, 6),
      EP2max(Info("EP2max", "Pmax, МПа", "", kPressurePanel, "ДИД2 - Р2"), 2, 100, 4),
      EP2dog(Info("EP2dog", "Pдог, МПа", "", kPressurePanel, "ДИД2 - Р2"), 2, 100, 4),
      BP2prog(Info("BP2prog", "Прогр. знач. Р", "", kPressurePanel, "ДИД2 - Р2")),
      EP2prog(Info("EP2prog", "", "", kPressurePanel, "ДИД2 - Р2"), 2, 1000, 6),
      BP3prog(Info("BP3prog", "Прогр. знач. Р", "", kPressurePanel, "ДИД3 - Р3"), true),
      EP3prog(Info("EP3prog", "", "", kPressurePanel, "ДИД3 - Р3"), 2, 1000, 6),
      CBP1range(Info("CBP1range", "Диапазон тока", "", kPressurePanel), RangeItems()),
      ET1Dog(Info("ET1Dog", "Значение Тдог", "", kTemperaturePanel, "Т1"), 2, 1000, 6),
      BT1Prog(Info("BT1Prog", "Прогр. знач. Т", "", kTemperaturePanel, "Т1")),
      ET1Prog(Info("ET1Prog", "", "", kTemperaturePanel, "Т1"), 2, 1000, 6),
      ET2Dog(Info("ET2Dog", "Значение Тдог", "", kTemperaturePanel, "Т2"), 2, 1000, 6),
      BT2Prog(Info("BT2Prog", "Прогр. знач. Т", "", kTemperaturePanel, "Т2")),
      ET2Prog(Info("ET2Prog", "", "", kTemperaturePanel, "Т2"), 2, 1000, 6),
      ET3Dog(Info("ET3Dog", "Значение Тдог", "", kTemperaturePanel, "Т3"), 2, 1000, 6),
      BT3Prog(Info("BT3Prog", "Прогр. знач. Т", "", kTemperaturePanel, "Т3")),
      ET3Prog(Info("ET3Prog", "", "", kTemperaturePanel, "Т3"), 2, 1000, 6),
      EDeltaT(Info("EDeltaT", "dТ, градус", "", kTemperaturePanel), 0, 100, 4),
      CBTSPType(Info("CBTSPType", "Тип ТСП:", "", kTemperaturePanel),
                Items(config::kThermometerTypes)) {
  // Display-only controls, and those the form itself shows disabled.
  for (Control* c : std::vector<Control*>{&EDevNum, &CBDU1, &EG1min, &EG1max, &EG1prog, &EG1Set,
                                          &BG1prog, &CBRoG1, &CBRoG2, &CBFN1Mode, &BP3prog}) {
    // No observer can have been added yet, so these changes notify nobody. While these controls
    // stay disabled, the user actions in the header return false for them.
    c->SetEnabled(false);
  }
  Register();
  ConnectHandlers();
}

}  // namespace vkp::editor
