// Shows the configuration image in the editor.
#include <charconv>
#include <cmath>
#include <string>

#include "Codecs.h"
#include "Editor.h"
#include "RegisterMap.h"

namespace vkp::editor {
namespace {

using config::ConfigImage;
using config::FieldId;

// Byte offset of the field in the image, from the register map.
std::size_t At(FieldId id) {
  return config::Field(id).byte;
}
uint8_t Byte(const ConfigImage& image, FieldId id) {
  return config::GetByte(image, At(id));
}
uint16_t U16(const ConfigImage& image, FieldId id) {
  return config::GetU16(image, At(id));
}
float F32(const ConfigImage& image, FieldId id) {
  return config::GetF32(image, At(id));
}
// A whole number stored in units of the field's scale (tenths, hundredths), as shown.
double Scaled(FieldId id, unsigned stored) {
  // With a scale of 0.01, a stored 123 is shown as 1.23.
  return stored * config::Field(id).scale;
}

void SetFloat(const ConfigImage& image, FieldId id, NumericEdit& edit) {
  edit.SetValue(F32(image, id));
}

// The edit first, then its box: ticked exactly when the float is not 0.0 (NaN counts as 0.0).
void SetProgrammed(const ConfigImage& image, FieldId id, NumericEdit& edit, CheckBox& box) {
  const float value = F32(image, id);
  edit.SetValue(value);
  // The isnan test is needed because NaN != 0.0f is true.
  box.SetChecked(!std::isnan(value) && value != 0.0f);
}

// The scaled value is narrowed to float and printed with two fixed decimals after kVersionCaption;
// FieldDiff's ShownText reads back the text after ": ".
std::string VersionCaption(uint16_t reg) {
  const auto version = static_cast<float>(Scaled(FieldId::kVersion, reg));
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<double>(version),
                                 std::chars_format::fixed, 2);
  return std::string(kVersionCaption) + std::string(digits, end.ptr);
}

void SetMaskBoxes(const std::array<CheckBox*, 12>& boxes, uint16_t mask) {
  // Order of the boxes: Возб., Пустая труба, dT, G1<, G1>, G2<, G2>, T1, T2, T3, P1, P2.
  static constexpr int kOrder[12] = {0, 1, 6, 2, 3, 4, 5, 8, 9, 7, 10, 11};
  const config::MaskBoxes bits = config::DecodeMask(mask);
  for (int bit : kOrder)
    boxes[bit]->SetChecked(bits[bit]);
}

// FieldIds of one flow channel, paired member by member with FlowControls.
struct FlowFields {
  FieldId diameter, max, set, min, prog;
};

struct FlowControls {
  Selector& diameter;
  NumericEdit &max, &set, &min, &prog;
  CheckBox& box;
};

// A diameter outside the eight leaves the selector; a selection from here runs no handler,
// so Gmax and Gmin show the image's values.
void SetFlowChannel(const ConfigImage& image, const FlowFields& f, const FlowControls& c) {
  // When DecodeDiameter yields nothing, the selector keeps the index it already had.
  if (const auto index = config::DecodeDiameter(U16(image, f.diameter))) {
    c.diameter.SetItemIndex(*index);
  }
  SetFloat(image, f.max, c.max);
  SetFloat(image, f.set, c.set);
  SetFloat(image, f.min, c.min);
  SetProgrammed(image, f.prog, c.prog, c.box);
}

// Modes, Kv, frequencies, dT and thermometer type.
void SetChannelSettings(const ConfigImage& image, Editor& e) {
  // Output and input modes come from one byte each, decoded into selector indices.
  e.CBFN1Mode.SetItemIndex(config::DecodeOutputMode(Byte(image, FieldId::kOutputMode)));
  e.CBFN2Mode.SetItemIndex(config::DecodeInputMode(Byte(image, FieldId::kInputMode)));
  SetFloat(image, FieldId::kKv1, e.EKv1);
  SetFloat(image, FieldId::kKv2, e.EKv2);
  e.EF1max.SetValue(U16(image, FieldId::kF1Max));
  const uint16_t f1prog = U16(image, FieldId::kF1Prog);
  e.EF1prog.SetValue(f1prog);
  // F1prog is an integer, so its box is ticked for any nonzero value.
  e.BF1prog.SetChecked(f1prog != 0);
  e.EF2max.SetValue(U16(image, FieldId::kF2Max));
  // Truncated toward zero after scaling: with a scale of 0.1, a stored 57 shows as 5.
  e.EDeltaT.SetValue(std::trunc(Scaled(FieldId::kDeltaT, U16(image, FieldId::kDeltaT))));
  e.CBTSPType.SetItemIndex(config::DecodeThermometerType(U16(image, FieldId::kThermometerType)));
}

void SetTemperatures(const ConfigImage& image, Editor& e) {
  SetProgrammed(image, FieldId::kT1Prog, e.ET1Prog, e.BT1Prog);
  SetFloat(image, FieldId::kT1Dog, e.ET1Dog);
  SetProgrammed(image, FieldId::kT2Prog, e.ET2Prog, e.BT2Prog);
  SetFloat(image, FieldId::kT2Dog, e.ET2Dog);
  SetProgrammed(image, FieldId::kT3Prog, e.ET3Prog, e.BT3Prog);
  SetFloat(image, FieldId::kT3Dog, e.ET3Dog);
}

// Current range, sensor ranges and pressures; BP3prog is not touched.
void SetPressures(const ConfigImage& image, Editor& e) {
  // One selector index is decoded from two bytes, the high and low halves that FieldDiff merges
  // into one entry.
  e.CBP1range.SetItemIndex(config::DecodeCurrentRange(Byte(image, FieldId::kCurrentRangeHigh),
                                                      Byte(image, FieldId::kCurrentRangeLow)));
  // Sensor ranges are single bytes, scaled.
  e.EP1max.SetValue(Scaled(FieldId::kP1Max, Byte(image, FieldId::kP1Max)));
  e.EP2max.SetValue(Scaled(FieldId::kP2Max, Byte(image, FieldId::kP2Max)));
  SetProgrammed(image, FieldId::kP1Prog, e.EP1prog, e.BP1prog);
  SetFloat(image, FieldId::kP1Dog, e.EP1dog);
  SetProgrammed(image, FieldId::kP2Prog, e.EP2prog, e.BP2prog);
  SetFloat(image, FieldId::kP2Dog, e.EP2dog);
  // P3prog has no box; only its value is set.
  SetFloat(image, FieldId::kP3Prog, e.EP3prog);
}

}  // namespace

void Editor::ImageToEditor(const ConfigImage& image) {
  L_POver.SetCaption(VersionCaption(U16(image, FieldId::kVersion)));
  // The serial number is a 32-bit field shown as an unsigned decimal.
  EDevNum.SetText(std::to_string(config::GetU32(image, At(FieldId::kSerialNumber))));
  // An undecodable system word leaves CBSys's selection as it was.
  if (const auto type = config::DecodeSystemWord(U16(image, FieldId::kSystemWord))) {
    CBSys.SetItemIndex(*type);
  }
  // The first index is the formula and the second the bracket, matching the
  // Terms()[formula][bracket] layout that FieldDiff reads.
  DecodeBracket(0, 0, Byte(image, FieldId::kFormulaF1M1));
  DecodeBracket(0, 1, Byte(image, FieldId::kFormulaF1M2));
  DecodeBracket(1, 0, Byte(image, FieldId::kFormulaF2M1));
  DecodeBracket(1, 1, Byte(image, FieldId::kFormulaF2M2));
  // Registration and stop masks share SetMaskBoxes, each with its own box array.
  SetMaskBoxes(registration_boxes_, U16(image, FieldId::kRegistrationMask));
  SetMaskBoxes(stop_boxes_, U16(image, FieldId::kStopMask));
  SetFlowChannel(
      image,
      {FieldId::kDiameter1, FieldId::kG1Max, FieldId::kG1Set, FieldId::kG1Min, FieldId::kG1Prog},
      {CBDU1, EG1max, EG1Set, EG1min, EG1prog, BG1prog});
  SetFlowChannel(
      image,
      {FieldId::kDiameter2, FieldId::kG2Max, FieldId::kG2Set, FieldId::kG2Min, FieldId::kG2Prog},
      {CBDU2, EG2max, EG2Set, EG2min, EG2prog, BG2Prog});
  SetChannelSettings(image, *this);
  SetTemperatures(image, *this);
  SetPressures(image, *this);
}

}  // namespace vkp::editor
