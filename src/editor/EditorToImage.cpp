// Writes the editor's fields into the configuration image.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>

#include "Codecs.h"
#include "Editor.h"
#include "RegisterMap.h"

namespace vkp::editor {
namespace {

using config::ConfigImage;
using config::FieldId;

// Writes each editor field at its byte offset in the configuration image, Field(id).byte,
// converting as it goes. Most values become floats, frequencies and dT become truncated 16-bit
// integers, and the pressure maxima become a clamped byte. The serial, system word, formulas,
// masks and selector fields go through codec results. When an encoder or the serial parse yields
// nothing, that field keeps the bytes the image already had. UnstorableFields repeats the pressure
// conversion so a caller can find the values the byte would clamp.
constexpr int kPressureByteMax = 255;  // the largest stored pressure in one byte

// Only the byte offset comes from the field description; the width is set by whichever Set call is
// used.
std::size_t At(FieldId id) {
  return config::Field(id).byte;
}

void PutFloat(ConfigImage& image, FieldId id, const NumericEdit& edit) {
  config::SetF32(image, At(id), static_cast<float>(edit.Value()));
}

// Whole-number fields: the value truncated toward zero; the edits' maxima keep it in 16 bits.
void PutUint16(ConfigImage& image, FieldId id, const NumericEdit& edit) {
  config::SetU16(image, At(id), static_cast<uint16_t>(std::trunc(edit.Value())));
}

// The shown value in the field's stored units, truncated toward zero.
double Stored(FieldId id, double shown) {
  return std::trunc(shown * config::StoredPerShown(config::Field(id)));
}

int PressureTenths(FieldId id, const NumericEdit& edit) {
  return static_cast<int>(Stored(id, edit.Value()));
}

// Tenths of a MPa, truncated; a value above the byte's range is stored as its top, never
// wrapped (UnstorableFields lets the caller refuse it first).
void PutPressureMax(ConfigImage& image, FieldId id, const NumericEdit& edit) {
  // E.g. 25.59 MPa gives 255.9 tenths, truncated to 255; 25.6 gives 256, which is stored as 255.
  const int tenths = std::min(PressureTenths(id, edit), kPressureByteMax);
  config::SetByte(image, At(id), static_cast<uint8_t>(tenths));
}

void PutSerial(ConfigImage& image, const TextEdit& edit) {
  const std::string& text = edit.Text();
  const char* end = text.data() + text.size();
  int32_t serial = 0;
  const auto result = std::from_chars(text.data(), end, serial);
  // Empty text, characters after the number, or a value outside int32 leave the stored serial as
  // it was; a leading '-' is parsed.
  if (result.ec == std::errc() && result.ptr == end && !text.empty()) {
    config::SetI32(image, At(FieldId::kSerialNumber), serial);
  }
}

void PutFormulas(ConfigImage& image, const Editor& editor) {
  static constexpr FieldId kBytes[2][2] = {{FieldId::kFormulaF1M1, FieldId::kFormulaF1M2},
                                           {FieldId::kFormulaF2M1, FieldId::kFormulaF2M2}};
  // Bracket M1 of the G1>=G2 formula carries the G1 density code, and bracket M2 carries the G2
  // code.
  const uint8_t density[2] = {
      config::EncodeDensityCode(config::DensityChannel::kG1, editor.CBRoG1.ItemIndex()),
      config::EncodeDensityCode(config::DensityChannel::kG2, editor.CBRoG2.ItemIndex())};
  for (int formula = 0; formula < 2; ++formula) {
    for (int bracket = 0; bracket < 2; ++bracket) {
      config::FormulaTerms terms{};
      for (int h = 0; h < 3; ++h)
        terms[h] = editor.Terms()[formula][bracket][h]->ItemIndex();
      const uint8_t code = formula == 0 ? density[bracket] : 0;
      // EncodeFormulaByte packs the three term indices and the density code into one byte per
      // bracket, four bytes in all.
      config::SetByte(image, At(kBytes[formula][bracket]), config::EncodeFormulaByte(terms, code));
    }
  }
}

void PutMask(ConfigImage& image, FieldId id, const std::array<CheckBox*, 12>& boxes) {
  config::MaskBoxes bits{};
  for (int bit = 0; bit < config::kMaskBitCount; ++bit)
    bits[bit] = boxes[bit]->Checked();
  config::SetU16(image, At(id), config::EncodeMask(bits));
}

struct FlowFields {
  FieldId diameter, max, set, min, prog;
};

struct FlowControls {
  const Selector& diameter;
  const NumericEdit &max, &set, &min, &prog;
};

void PutFlowChannel(ConfigImage& image, const FlowFields& f, const FlowControls& c) {
  // When EncodeDiameter cannot encode the selection, the diameter word keeps its old value while
  // the four flow values are still written.
  if (const auto mm = config::EncodeDiameter(c.diameter.ItemIndex())) {
    config::SetU16(image, At(f.diameter), *mm);
  }
  PutFloat(image, f.max, c.max);
  PutFloat(image, f.set, c.set);
  PutFloat(image, f.min, c.min);
  PutFloat(image, f.prog, c.prog);
}

// Input mode, Kv, frequencies, dT and thermometer type.
void PutChannelSettings(ConfigImage& image, const Editor& e) {
  if (const auto mode = config::EncodeInputMode(e.CBFN2Mode.ItemIndex())) {
    config::SetByte(image, At(FieldId::kInputMode), *mode);
  }
  PutFloat(image, FieldId::kKv1, e.EKv1);
  PutFloat(image, FieldId::kKv2, e.EKv2);
  // F1max, F1prog and F2max go through PutUint16, so any fraction in their text is dropped.
  PutUint16(image, FieldId::kF1Max, e.EF1max);
  PutUint16(image, FieldId::kF1Prog, e.EF1prog);
  PutUint16(image, FieldId::kF2Max, e.EF2max);
  // dT is cut to whole degrees before scaling, so e.g. 3.7 and 3.2 store the same value.
  const auto degrees = static_cast<uint16_t>(std::trunc(e.EDeltaT.Value()));
  config::SetU16(image, At(FieldId::kDeltaT),
                 static_cast<uint16_t>(Stored(FieldId::kDeltaT, degrees)));
  if (const auto code = config::EncodeThermometerType(e.CBTSPType.ItemIndex())) {
    config::SetU16(image, At(FieldId::kThermometerType), *code);
  }
}

void PutTemperatures(ConfigImage& image, const Editor& e) {
  PutFloat(image, FieldId::kT1Prog, e.ET1Prog);
  PutFloat(image, FieldId::kT1Dog, e.ET1Dog);
  PutFloat(image, FieldId::kT2Prog, e.ET2Prog);
  PutFloat(image, FieldId::kT2Dog, e.ET2Dog);
  PutFloat(image, FieldId::kT3Prog, e.ET3Prog);
  PutFloat(image, FieldId::kT3Dog, e.ET3Dog);
}

// Current range, sensor ranges and pressures.
void PutPressures(ConfigImage& image, const Editor& e) {
  if (const auto range = config::EncodeCurrentRange(e.CBP1range.ItemIndex())) {
    config::SetByte(image, At(FieldId::kCurrentRangeHigh), range->high);
    config::SetByte(image, At(FieldId::kCurrentRangeLow), range->low);
  }
  PutPressureMax(image, FieldId::kP1Max, e.EP1max);
  PutPressureMax(image, FieldId::kP2Max, e.EP2max);
  PutFloat(image, FieldId::kP1Prog, e.EP1prog);
  PutFloat(image, FieldId::kP1Dog, e.EP1dog);
  PutFloat(image, FieldId::kP2Prog, e.EP2prog);
  PutFloat(image, FieldId::kP2Dog, e.EP2dog);
  PutFloat(image, FieldId::kP3Prog, e.EP3prog);
}

}  // namespace

void Editor::EditorToImage(ConfigImage& image) const {
  PutSerial(image, EDevNum);
  const std::size_t word = At(FieldId::kSystemWord);
  const int type = CBSys.ItemIndex();
  // The current word goes into EncodeSystemWord, so the bits beside the type are carried over.
  config::SetU16(image, word, config::EncodeSystemWord(type, config::GetU16(image, word)));
  // For any other type, the four formula bytes stay as the image had them.
  if (type <= 0) PutFormulas(image, *this);  // user-defined type or no selection
  PutMask(image, FieldId::kRegistrationMask, registration_boxes_);
  PutMask(image, FieldId::kStopMask, stop_boxes_);
  PutFlowChannel(
      image,
      {FieldId::kDiameter1, FieldId::kG1Max, FieldId::kG1Set, FieldId::kG1Min, FieldId::kG1Prog},
      {CBDU1, EG1max, EG1Set, EG1min, EG1prog});
  PutFlowChannel(
      image,
      {FieldId::kDiameter2, FieldId::kG2Max, FieldId::kG2Set, FieldId::kG2Min, FieldId::kG2Prog},
      {CBDU2, EG2max, EG2Set, EG2min, EG2prog});
  PutChannelSettings(image, *this);
  PutTemperatures(image, *this);
  PutPressures(image, *this);
}

std::vector<UnstorableField> Editor::UnstorableFields() const {
  std::vector<UnstorableField> fields;
  const std::pair<FieldId, const NumericEdit*> pressures[] = {{FieldId::kP1Max, &EP1max},
                                                              {FieldId::kP2Max, &EP2max}};
  for (const auto& [id, edit] : pressures) {
    // Uses the same truncated tenths as PutPressureMax, so exactly the values that would be
    // clamped are reported.
    if (PressureTenths(id, *edit) > kPressureByteMax) {
      // The limit in shown units, e.g. 255 tenths gives 25.5 MPa.
      const double largest = kPressureByteMax / config::StoredPerShown(config::Field(id));
      // Caption and group are passed unstripped, e.g. "Pmax, МПа" and "ДИД1 - Р1", unlike those in
      // InvalidField.
      fields.push_back(
          UnstorableField{edit->Name(), edit->Caption(), edit->Group(), edit->Text(), largest});
    }
  }
  return fields;
}

}  // namespace vkp::editor
