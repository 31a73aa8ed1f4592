// Heating-system presets, error masks, flow limits by diameter, programmable values.
#include "Codecs.h"
#include "Editor.h"
#include "Presets.h"

namespace vkp::editor {
namespace {

// Derives control states from other controls. A system type loads its preset's four formula bytes
// into the term and density selectors and then sets both error masks. CBStop chooses which preset
// mask fills the stop boxes, a diameter choice loads Gmax and Gmin from kDiameters, and clearing a
// programmable-value box zeroes its edit.
void SetBoxes(const std::array<CheckBox*, 12>& boxes, uint16_t mask) {
  const config::MaskBoxes bits = config::DecodeMask(mask);
  for (int bit = 0; bit < config::kMaskBitCount; ++bit)
    boxes[bit]->SetChecked(bits[bit]);
}

// Checking the box keeps the edit's value; only unchecking sets it to 0.
void ZeroWhenCleared(const CheckBox& box, NumericEdit& edit) {
  if (!box.Checked()) edit.SetValue(0.0);
}

}  // namespace

void Editor::DecodeBracket(int formula, int bracket, uint8_t formula_byte) {
  const auto& selectors = terms_[formula][bracket];
  config::FormulaTerms current{};
  for (int h = 0; h < 3; ++h)
    current[h] = selectors[h]->ItemIndex();
  // The current indices go in together with the byte, so the result may depend on what the
  // selectors already show.
  const config::FormulaTerms terms = config::DecodeFormulaTerms(formula_byte, current);
  for (int h = 0; h < 3; ++h)
    selectors[h]->SetItemIndex(terms[h]);
  if (formula != 0) return;  // the bytes of the G1<G2 formula carry no density
  const uint8_t density = config::FormulaDensityCode(formula_byte);
  if (bracket == 0) {
    CBRoG1.SetItemIndex(config::DecodeDensityCode(config::DensityChannel::kG1, density));
  } else {
    CBRoG2.SetItemIndex(config::DecodeDensityCode(config::DensityChannel::kG2, density));
  }
}

void Editor::SetFormulaPreset(int type) {
  const config::SystemPreset* preset = config::FindPreset(type);
  // A type without a preset, or whose preset has no formula, leaves all term and density selectors
  // as they were.
  if (preset == nullptr || !preset->has_formula) return;
  DecodeBracket(0, 0, preset->formula[config::kF1M1]);
  DecodeBracket(0, 1, preset->formula[config::kF1M2]);
  DecodeBracket(1, 0, preset->formula[config::kF2M1]);
  DecodeBracket(1, 1, preset->formula[config::kF2M2]);
}

void Editor::CBSysChange() {
  SetFormulaPreset(CBSys.ItemIndex());
  ApplyErrorMasks();
}

void Editor::CBStopClick() {
  ApplyErrorMasks();
}

void Editor::ApplyErrorMasks() {
  const int type = CBSys.ItemIndex();
  const config::SystemPreset* preset = config::FindPreset(type);
  if (preset == nullptr) return;
  SetBoxes(registration_boxes_, preset->registration);
  // With CBStop checked, the stop boxes copy the registration mask, so both sets show
  // preset->registration. Unchecked, they take the preset's own stop mask.
  SetBoxes(stop_boxes_, CBStop.Checked() ? preset->registration : preset->stop);
  // Only type 0 keeps the boxes editable. An unknown type has already returned above, so its boxes
  // keep their enabled state.
  EnableMaskBoxes(type == 0);
}

void Editor::EnableMaskBoxes(bool enabled) {
  for (CheckBox* box : registration_boxes_)
    box->SetEnabled(enabled);
  for (CheckBox* box : stop_boxes_)
    box->SetEnabled(enabled);
}

void Editor::SetFlowLimits(const Selector& diameter, NumericEdit& gmax, NumericEdit& gmin) {
  const int index = diameter.ItemIndex();
  // An index outside kDiameters, such as -1 with no selection, leaves both edits unchanged.
  if (index < 0 || index >= static_cast<int>(config::kDiameters.size())) return;
  gmax.SetValue(config::kDiameters[index].gmax);
  gmin.SetValue(config::kDiameters[index].gmin);
}

void Editor::mxFCB_DU_Change() {
  SetFlowLimits(CBDU1, EG1max, EG1min);
}
void Editor::CBDU2Change() {
  SetFlowLimits(CBDU2, EG2max, EG2min);
}

void Editor::BG1progClick() {
  ZeroWhenCleared(BG1prog, EG1prog);
}
void Editor::BG2ProgClick() {
  ZeroWhenCleared(BG2Prog, EG2prog);
}
void Editor::BF1progClick() {
  ZeroWhenCleared(BF1prog, EF1prog);
}
void Editor::BP1progClick() {
  ZeroWhenCleared(BP1prog, EP1prog);
}
void Editor::BP2progClick() {
  ZeroWhenCleared(BP2prog, EP2prog);
}
void Editor::BP3progClick() {
  ZeroWhenCleared(BP3prog, EP3prog);
}
void Editor::BT1ProgClick() {
  ZeroWhenCleared(BT1Prog, ET1Prog);
}
void Editor::BT2ProgClick() {
  ZeroWhenCleared(BT2Prog, ET2Prog);
}
void Editor::BT3ProgClick() {
  ZeroWhenCleared(BT3Prog, ET3Prog);
}

}  // namespace vkp::editor
