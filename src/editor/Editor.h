// The configuration editor: every control of the main window's editor as a model object, the
// mapping between the editor and the configuration image, the heating-system presets and the
// editor aids. A view enumerates Controls(), binds each to a widget by name, observes changes
// and forwards user actions through UserSelect, UserSetText and UserClick.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ConfigImage.h"
#include "Controls.h"

namespace vkp::editor {

// Caption of L_POver before the version number.
inline constexpr std::string_view kVersionCaption = "Версия ПО: ";

// A field whose value cannot be stored in the image.
struct UnstorableField {
  std::string name;     // control name, e.g. "EP1max"
  std::string caption;  // its label, e.g. "Pmax, МПа"
  std::string group;    // its group heading, e.g. "ДИД1 - Р1"
  std::string text;     // the text the control shows
  double limit;         // the largest value the field can hold
};

// A numeric field whose text is not a number or lies outside its range.
struct InvalidField {
  std::string name;     // control name, e.g. "EG2max"
  std::string caption;  // its label without a trailing "=" or ":", e.g. "Gmax"
  std::string group;    // its group heading, or its panel's when it has none, e.g. "G2"
  std::string text;     // the text the control shows
  double minimum;       // the range the field takes
  double maximum;
};

class Editor {
 public:
  Editor();
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  // ---- Generic access ---------------------------------------------------------------------

  // All controls in display order.
  const std::vector<Control*>& Controls() const { return controls_; }
  // The control with this name, or nullptr.
  Control* Find(std::string_view name) const;

  // Observers are told of every change of a control's state, from code or from a user action.
  using ObserverId = int;
  ObserverId AddObserver(Control::Notifier observer);
  void RemoveObserver(ObserverId id);

  // User actions, as the window's events deliver them. Each returns false and changes nothing
  // when the control is unknown, of another kind, disabled, or the index is not an item.
  bool UserSelect(std::string_view name, int index);               // selector: select, run OnChange
  bool UserSetText(std::string_view name, std::string_view text);  // edits: entry rules apply
  bool UserClick(std::string_view name);                           // checkbox: toggle

  // ---- Image mapping ----------------------------------------------------------------------

  // Shows the image in the editor.
  void ImageToEditor(const config::ConfigImage& image);
  // Writes the editor's fields into the image; every other bit keeps its value.
  void EditorToImage(config::ConfigImage& image) const;
  // Fields whose value does not fit their place in the image (EP1max, EP2max above 25.5).
  std::vector<UnstorableField> UnstorableFields() const;
  // Numeric fields whose text is not a number or lies outside the field's range, in display
  // order. Each is marked invalid; the mark stays until its text becomes a valid value.
  std::vector<InvalidField> MarkInvalidFields();
  // The label that names a control in messages: its caption without a trailing "=" or ":",
  // or, for the edit of a programmable value, the caption of its checkbox.
  std::string FieldCaption(const Control& control) const;

  // ---- Presets and editor aids --------------------------------------------------------------

  void CBSysChange();
  void CBStopClick();
  void ApplyErrorMasks();
  void EnableMaskBoxes(bool enabled);
  void mxFCB_DU_Change();
  void CBDU2Change();
  void BG1progClick();
  void BG2ProgClick();
  void BF1progClick();
  void BP1progClick();
  void BP2progClick();
  void BP3progClick();
  void BT1ProgClick();
  void BT2ProgClick();
  void BT3ProgClick();

  // The mask boxes indexed by bit (0..11).
  const std::array<CheckBox*, 12>& RegistrationBoxes() const { return registration_boxes_; }
  const std::array<CheckBox*, 12>& StopBoxes() const { return stop_boxes_; }
  // The twelve term selectors: [formula 0 (G1>=G2) or 1 (G1<G2)][bracket M1, M2][h1, h2, h3].
  using TermSelectors = std::array<std::array<std::array<Selector*, 3>, 2>, 2>;
  const TermSelectors& Terms() const { return terms_; }
  // The programmable-value checkboxes with the edits they govern.
  const std::array<std::pair<CheckBox*, NumericEdit*>, 9>& ProgrammableValues() const {
    return programmable_;
  }

  // ---- Controls, in display order ---------------------------------------------------------

  Label L_POver;

  // Panel " Основные настройки "
  TextEdit EDevNum;
  Selector CBSys;
  Selector CBF1M1H1, CBF1M1H2, CBF1M1H3, CBF1M2H1, CBF1M2H2, CBF1M2H3;
  Selector CBF2M1H1, CBF2M1H2, CBF2M1H3, CBF2M2H1, CBF2M2H2, CBF2M2H3;
  Selector CBRoG1, CBRoG2;
  CheckBox CBStop;
  CheckBox BMVozb, BMPipe, BMG1min, BMG1Max, BMG2Min, BMG2Max, BMdT, BMT3, BMT1, BMT2, BMP1, BMP2;
  CheckBox BQVozb, BQPipe, BQG1Min, BQG1Max, BQG2Min, BQG2Max, BQdT, BQT3, BQT1, BQT2, BQP1, BQP2;

  // Panel " Каналы расхода "
  Selector CBDU1;
  NumericEdit EG1max, EG1min;
  CheckBox BG1prog;
  NumericEdit EG1prog, EG1Set;
  Selector CBDU2;
  NumericEdit EG2max, EG2min;
  CheckBox BG2Prog;
  NumericEdit EG2prog, EG2Set;
  Selector CBFN2Mode;
  NumericEdit EKv2, EF2max;
  Selector CBFN1Mode;
  NumericEdit EKv1, EF1max;
  CheckBox BF1prog;
  NumericEdit EF1prog;

  // Panel " Каналы и датчики давления "
  NumericEdit EP1max, EP1dog;
  CheckBox BP1prog;
  NumericEdit EP1prog, EP2max, EP2dog;
  CheckBox BP2prog;
  NumericEdit EP2prog;
  CheckBox BP3prog;
  NumericEdit EP3prog;
  Selector CBP1range;

  // Panel " Температуры "
  NumericEdit ET1Dog;
  CheckBox BT1Prog;
  NumericEdit ET1Prog, ET2Dog;
  CheckBox BT2Prog;
  NumericEdit ET2Prog, ET3Dog;
  CheckBox BT3Prog;
  NumericEdit ET3Prog, EDeltaT;
  Selector CBTSPType;

 private:
  void Register();
  void ConnectHandlers();
  void Notify(const Control& control);
  // Decodes a formula byte into the term selectors of one bracket; for the G1>=G2 formula
  // also its density code into CBRoG1 (bracket M1) or CBRoG2 (bracket M2).
  void DecodeBracket(int formula, int bracket, uint8_t formula_byte);
  void SetFormulaPreset(int type);
  void SetFlowLimits(const Selector& diameter, NumericEdit& gmax, NumericEdit& gmin);

  std::vector<Control*> controls_;
  std::array<CheckBox*, 12> registration_boxes_{};
  std::array<CheckBox*, 12> stop_boxes_{};
  TermSelectors terms_{};
  std::array<std::pair<CheckBox*, NumericEdit*>, 9> programmable_{};
  std::vector<std::pair<ObserverId, Control::Notifier>> observers_;
  ObserverId next_observer_ = 1;
};

}  // namespace vkp::editor
