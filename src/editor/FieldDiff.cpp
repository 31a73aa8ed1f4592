/*
 * Compares two configuration images field by field over config::kRegisterMap and collects the
 * differences in an ImageDifference. CompareFields decodes each image into its own Editor and
 * merges runs of adjacent map fields shown by the same controls into one entry. For each compared
 * field whose bytes differ, it records the key, the registers, the editor's names (FieldNames) and
 * both shown values (ShownText), adding the stored values (StoredText) when the shown ones cannot
 * tell the images apart. CompareUnmapped then lists the differing registers of kUnmappedRegisters
 * that are not live, merged into runs. CompareImages runs both passes; CompareWrittenFields runs
 * only the field pass, restricted to written fields.
 */
#include "FieldDiff.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "Checksum.h"
#include "Codecs.h"
#include "Coefficients.h"
#include "EditorTable.h"

namespace vkp::editor {
namespace {

using config::FieldId;
using config::FieldType;
using config::RegisterField;

// Shown for a mask with no box ticked; CompareFields also treats it as a value the editor cannot
// show.
constexpr std::string_view kNoValue = "—";

std::string FloatText(float value) {
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

// Zero-padded uppercase hex with a 0x prefix: 26 with 4 digits gives "0x001A".
std::string HexText(uint32_t value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%0*X", digits, static_cast<unsigned>(value));
  return buf;
}

// The stored value of a field, for fields whose shown values agree although the bytes differ.
std::string StoredText(const RegisterField& f, const config::ConfigImage& image) {
  switch (f.type) {
    case FieldType::kFloat32:
      return FloatText(config::GetF32(image, f.byte));
    case FieldType::kInt32:
      return std::to_string(config::GetI32(image, f.byte));
    case FieldType::kUint16:
      return std::to_string(config::GetU16(image, f.byte));
    case FieldType::kMask:
      return HexText(config::GetU16(image, f.byte), 4);
    // Every other type is read as a single byte and shown as two hex digits.
    default:
      return HexText(config::GetByte(image, f.byte), 2);
  }
}

// The registration mask reads the registration boxes; every other mask field reads the stop boxes.
const std::array<editor::CheckBox*, 12>& MaskBoxes(const RegisterField& f, const Editor& e) {
  return f.id == FieldId::kRegistrationMask ? e.RegistrationBoxes() : e.StopBoxes();
}

// Formula field F<formula>M<bracket>: its three term selectors.
const std::array<editor::Selector*, 3>& Bracket(const RegisterField& f, const Editor& e) {
  // Relies on the four formula ids following kFormulaF1M1 in the order F1M1, F1M2, F2M1, F2M2: the
  // offset 3 gives Terms()[1][1], the same indices ImageToEditor passes to DecodeBracket.
  const int index = static_cast<int>(f.id) - static_cast<int>(FieldId::kFormulaF1M1);
  return e.Terms()[index / 2][index % 2];
}

// Gives "name=value" per coefficient row, joined by ", "; the integer column is used for any id
// other than kCoefficientValues, and no rows give an empty string.
std::string CoefficientText(const RegisterField& f, const config::ConfigImage& image) {
  std::string text;
  for (const config::CoefficientRow& row : config::CoefficientRows(image)) {
    if (!text.empty()) text += ", ";
    text += row.name + "=" + (f.id == FieldId::kCoefficientValues ? row.value : row.integer);
  }
  return text;
}

// The value of a field as the editor shows it.
std::string ShownText(const RegisterField& f, const Editor& e, const config::ConfigImage& image) {
  // Captions of the ticked boxes in array order, joined by ", ".
  if (f.type == FieldType::kMask) {
    std::string text;
    for (const editor::CheckBox* box : MaskBoxes(f, e)) {
      if (box->Checked()) text += (text.empty() ? "" : ", ") + box->Caption();
    }
    return text.empty() ? std::string(kNoValue) : text;
  }
  if (f.type == FieldType::kFormulaByte) {
    std::string text = BracketText(Bracket(f, e));
    // The fourth control is optional; when Find returns null, only the bracket text is shown.
    if (const auto* density = e.Find(f.controls[3])) {
      text += "; " + Trimmed(density->Caption()) + " " + ControlText(*density);
    }
    return text;
  }
  // A field with no first control is taken from the image's coefficient rows, not from the editor.
  if (f.controls[0].empty()) return CoefficientText(f, image);
  if (f.id == FieldId::kVersion) {
    const std::string& caption = e.L_POver.Caption();
    // The caption is kVersionCaption plus the number (ImageToEditor's VersionCaption); the text
    // after the first ": " is the value, and without one the whole caption is returned.
    const std::size_t colon = caption.find(": ");
    return colon == std::string::npos ? caption : caption.substr(colon + 2);
  }
  std::string text;
  // Texts of the named controls joined by single spaces; every non-empty name must be found by
  // Find, since its result is dereferenced.
  for (std::string_view name : f.controls) {
    if (name.empty()) continue;
    if (!text.empty()) text += " ";
    text += ControlText(*e.Find(name));
  }
  return text;
}

struct Names {
  std::string label;  // "group: caption", as listings show it
  std::string group;  // empty for a field that is a group of its own
  std::string caption;
};

// A mask takes its names from the first box's group (label untrimmed, caption trimmed, no group).
// A formula byte is named by its bracket, M1 for an even offset from kFormulaF1M1. Other fields
// use the first control's caption, or the check box's caption when the stripped label is empty,
// prefixed by the group when there is one.
Names FieldNames(const RegisterField& f, const Editor& e) {
  if (f.type == FieldType::kMask) {
    const std::string group = Trimmed(MaskBoxes(f, e)[0]->Group());
    return {MaskBoxes(f, e)[0]->Group(), "", group};
  }
  if (f.type == FieldType::kFormulaByte) {
    const editor::Selector* first = Bracket(f, e)[0];
    const bool m1 = (static_cast<int>(f.id) - static_cast<int>(FieldId::kFormulaF1M1)) % 2 == 0;
    const std::string bracket = m1 ? "M1" : "M2";
    return {first->Group() + ", " + bracket, Trimmed(first->Group()), bracket};
  }
  if (f.id == FieldId::kCoefficientValues) {
    return {"Коэффициенты каналов, значения", "Коэффициенты каналов", "значения"};
  }
  if (f.id == FieldId::kCoefficientIntegers) {
    return {"Коэффициенты каналов, целые", "Коэффициенты каналов", "целые"};
  }
  if (f.id == FieldId::kVersion) {
    const std::string label = StripLabel(std::string(editor::kVersionCaption));
    return {label, "", label};
  }
  const editor::Control* control = e.Find(f.controls[0]);
  std::string caption = control->Caption();
  if (StripLabel(caption).empty() && !f.check.empty()) caption = e.Find(f.check)->Caption();
  const std::string group = Trimmed(control->Group());
  caption = StripLabel(caption);
  return {group.empty() ? caption : group + ": " + caption, group, caption};
}

// Compares `count` bytes from `first`; both images must hold first + count bytes.
bool BytesDiffer(const config::ConfigImage& a, const config::ConfigImage& b, std::size_t first,
                 std::size_t count) {
  return !std::equal(a.begin() + first, a.begin() + first + count, b.begin() + first);
}

// Bit 15 of the system word flags a configuration sent by the PC (every write sets it, the
// meter may clear it): it is no part of the system type.
bool FieldDiffers(const RegisterField& f, const config::ConfigImage& a,
                  const config::ConfigImage& b, std::size_t bytes) {
  if (f.id != FieldId::kSystemWord) return BytesDiffer(a, b, f.byte, bytes);
  const auto type_bits = static_cast<uint16_t>(~config::kSystemWordFlag);
  // Only the 16-bit word is compared here, whatever `bytes` says: with the flag in bit 15, 0x8003
  // and 0x0003 count as equal.
  return (config::GetU16(a, f.byte) & type_bits) != (config::GetU16(b, f.byte) & type_bits);
}

// Fields shown by the same controls (the two halves of the current range) form one entry.
bool SameControls(const RegisterField& x, const RegisterField& y) {
  // Only x's type and first control are checked; y must list exactly the same controls.
  return x.type != FieldType::kMask && x.type != FieldType::kFormulaByte &&
         !x.controls[0].empty() && x.controls == y.controls;
}

void CompareFields(const config::ConfigImage& a, const config::ConfigImage& b, bool written_only,
                   ImageDifference& out) {
  // Each image gets a fresh editor: ImageToEditor leaves some controls as they are (an undecodable
  // diameter or system word, BP3prog), so a shared editor would show the other image's values
  // there.
  Editor ea;
  Editor eb;
  ea.ImageToEditor(a);
  eb.ImageToEditor(b);
  const auto& map = config::kRegisterMap;
  for (std::size_t i = 0; i < map.size(); ++i) {
    const RegisterField& f = map[i];
    std::size_t last = i;
    // Grouped fields are taken to lie in consecutive bytes: two one-byte fields at bytes 40 and 41
    // give bytes = 41 + 1 - 40 = 2.
    while (last + 1 < map.size() && SameControls(f, map[last + 1]))
      ++last;
    const RegisterField& end = map[last];
    const std::size_t bytes = end.byte + end.byte_count - f.byte;
    // The clock is never compared; with written_only, fields the editor does not write are skipped
    // too.
    const bool compared = f.id != FieldId::kClock && (f.written || !written_only);
    if (compared && FieldDiffers(f, a, b, bytes)) {
      FieldDifference d;
      d.key = std::string(f.key);
      for (std::size_t k = i + 1; k <= last; ++k)
        d.key += "+" + std::string(map[k].key);
      d.first_register = f.first_register;
      // A field at register 100 spanning 2 registers ends at 101.
      d.last_register = end.first_register + end.register_count - 1;
      // Names are taken from the first image's editor only.
      Names names = FieldNames(f, ea);
      d.label = std::move(names.label);
      d.group = std::move(names.group);
      d.caption = std::move(names.caption);
      for (std::string_view name : f.controls) {
        if (!name.empty()) d.controls.emplace_back(name);
      }
      d.a = ShownText(f, ea, a);
      d.b = ShownText(f, eb, b);
      // Equal texts, or a value the editor cannot show: the stored values tell them apart.
      if (last == i && (d.a == d.b || d.a == kNoValue || d.b == kNoValue)) {
        // StoredText reads only f, so grouped entries, whose bytes span several fields, get no
        // stored values.
        d.a += " (" + StoredText(f, a) + ")";
        d.b += " (" + StoredText(f, b) + ")";
      }
      out.fields.push_back(std::move(d));
    }
    // The loop's ++i then moves to the first field after the group.
    i = last;
  }
}

// Readings, check values and the reset command change in the meter by themselves.
bool IsLive(int reg) {
  // Register ranges are inclusive at both ends.
  return std::any_of(
      config::kLiveRegisters.begin(), config::kLiveRegisters.end(),
      [reg](const config::RegisterRange& r) { return reg >= r.first && reg <= r.last; });
}

// Each non-live register of the unmapped ranges whose two bytes differ is recorded. A register
// right after the last recorded one extends it, so differing registers 10, 11 and 13 give {10, 11}
// and {13, 13}. Merging assumes the ranges come in ascending order.
void CompareUnmapped(const config::ConfigImage& a, const config::ConfigImage& b,
                     ImageDifference& out) {
  for (const config::RegisterRange& range : config::kUnmappedRegisters) {
    for (int r = range.first; r <= range.last; ++r) {
      if (IsLive(r) || !BytesDiffer(a, b, config::RegisterByte(r), 2)) continue;
      if (!out.unmapped.empty() && out.unmapped.back().last == r - 1) {
        out.unmapped.back().last = r;
      } else {
        out.unmapped.push_back({r, r});
      }
    }
  }
}

}  // namespace

// Mapped fields first, then unmapped registers.
ImageDifference CompareImages(const config::ConfigImage& a, const config::ConfigImage& b) {
  ImageDifference diff;
  CompareFields(a, b, false, diff);
  CompareUnmapped(a, b, diff);
  return diff;
}

// No unmapped registers: only written fields.
ImageDifference CompareWrittenFields(const config::ConfigImage& a, const config::ConfigImage& b) {
  ImageDifference diff;
  CompareFields(a, b, true, diff);
  return diff;
}

}  // namespace vkp::editor
