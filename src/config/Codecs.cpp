/*
 * Translates between raw configuration fields and the item indices of the editor's selectors. Each
 * decoder maps a stored code to an index and falls back to kNoSelection, nullopt or the caller's
 * current value where a code has no item. Each encoder checks the index with ValidIndex, then
 * either refuses with nullopt, keeps the current value or writes a default. The item lists are
 * indexed the same way as the codes, so list positions and the switch and table values must change
 * together.
 */
#include "Codecs.h"

#include <algorithm>

namespace vkp::config {
namespace {

// Negative indices, kNoSelection among them, are rejected before the unsigned comparison.
bool ValidIndex(int index, std::size_t count) {
  return index >= 0 && static_cast<std::size_t>(index) < count;
}

}  // namespace

const std::array<std::array<std::string_view, 3>, 3> kTermItems = {{
    {"", " h1", "-h1"},
    {"", "+h2", "-h2"},
    {"", "+h3", "-h3"},
}};

int DecodeTermCode(uint8_t code, int current) {
  // Only the two lowest bits count, so callers can pass the byte shifted right by 2t without
  // masking it.
  switch (code & 0x3) {
    case 0x0:
      return 0;
    case 0x1:
      return 1;
    case 0x3:
      return 2;
    default:
      return current;  // 10: present bit clear, subtracted bit set
  }
}

uint8_t EncodeTermCode(int index) {
  if (index == 2) return 0x3;
  if (index == 1) return 0x1;
  return 0x0;
}

// Term t sits in bits 2t and 2t+1, so byte 0x4D gives h1 = 1 (01), h2 = 2 (11), h3 = 0 (00) and
// density code 1.
FormulaTerms DecodeFormulaTerms(uint8_t formula_byte, const FormulaTerms& current) {
  FormulaTerms terms{};
  for (int t = 0; t < 3; ++t) {
    terms[t] = DecodeTermCode(static_cast<uint8_t>(formula_byte >> (2 * t)), current[t]);
  }
  return terms;
}

// EncodeFormulaByte({1, 2, 0}, 1) gives 0x40 | 0x0C | 0x01 = 0x4D, which decodes back to the same
// terms.
uint8_t EncodeFormulaByte(const FormulaTerms& terms, uint8_t density_code) {
  unsigned byte = (density_code & 0x3u) << 6;
  for (int t = 0; t < 3; ++t)
    byte |= static_cast<unsigned>(EncodeTermCode(terms[t])) << (2 * t);
  return static_cast<uint8_t>(byte);
}

const std::array<std::string_view, 3> kDensityItems = {"ro1", "ro2", "ro3"};

// Code -> item index per channel; the channel's own density comes first.
constexpr std::array<int, 4> kDensityG1 = {0, 1, 2, kNoSelection};
constexpr std::array<int, 4> kDensityG2 = {1, 0, 2, kNoSelection};

int DecodeDensityCode(DensityChannel channel, uint8_t code) {
  const auto& table = channel == DensityChannel::kG1 ? kDensityG1 : kDensityG2;
  return table[code & 0x3];
}

uint8_t EncodeDensityCode(DensityChannel channel, int index) {
  if (!ValidIndex(index, kDensityItems.size())) return 0;
  const auto& table = channel == DensityChannel::kG1 ? kDensityG1 : kDensityG2;
  // The table position of the index is its code, so for kG2 ro1 (index 0) is found at position 1;
  // each valid index sits in the first three entries, so the search never reaches the end.
  auto it = std::find(table.begin(), table.end(), index);
  return static_cast<uint8_t>(it - table.begin());
}

const std::array<MaskBit, kMaskBitCount> kMaskBits = {{
    {0, 0x001, "Возб.", "BMVozb", "BQVozb"},
    {1, 0x002, "Пустая труба", "BMPipe", "BQPipe"},
    {2, 0x004, "G1<", "BMG1min", "BQG1Min"},
    {3, 0x008, "G1>", "BMG1Max", "BQG1Max"},
    {4, 0x010, "G2<", "BMG2Min", "BQG2Min"},
    {5, 0x020, "G2>", "BMG2Max", "BQG2Max"},
    {6, 0x040, "dT", "BMdT", "BQdT"},
    {7, 0x080, "T3", "BMT3", "BQT3"},
    {8, 0x100, "T1", "BMT1", "BQT1"},
    {9, 0x200, "T2", "BMT2", "BQT2"},
    {10, 0x400, "P1", "BMP1", "BQP1"},
    {11, 0x800, "P2", "BMP2", "BQP2"},
}};

// Each box reads its own bit value, so bits 12..15 never reach a box.
MaskBoxes DecodeMask(uint16_t mask) {
  MaskBoxes boxes{};
  for (const auto& b : kMaskBits)
    boxes[b.bit] = (mask & b.value) != 0;
  return boxes;
}

uint16_t EncodeMask(const MaskBoxes& boxes) {
  uint16_t mask = 0;
  for (const auto& b : kMaskBits) {
    if (boxes[b.bit]) mask = static_cast<uint16_t>(mask | b.value);
  }
  return mask;
}

const std::array<std::string_view, 3> kModeItems = {"Выключен", "Частота", "Импульсы"};

int DecodeOutputMode(uint8_t code) {
  // Codes 0 and 1 both show as item 1, and every code from 2 upward shows as item 2.
  if (code == 0) return 1;
  return std::min<int>(code, 2);
}

int DecodeInputMode(uint8_t code) {
  return std::min<int>(code, 2);
}

std::optional<uint8_t> EncodeInputMode(int index) {
  if (!ValidIndex(index, kModeItems.size())) return std::nullopt;
  return static_cast<uint8_t>(index);
}

const std::array<CurrentRange, 3> kCurrentRanges = {{
    {5, 0, "0-5 mA"},
    {20, 0, "0-20 mA"},
    {20, 4, "4-20 mA"},
}};

// Both ends must match, so an unlisted pair such as (20, 2) gives kNoSelection.
int DecodeCurrentRange(uint8_t high, uint8_t low) {
  for (std::size_t i = 0; i < kCurrentRanges.size(); ++i) {
    if (kCurrentRanges[i].high == high && kCurrentRanges[i].low == low) return static_cast<int>(i);
  }
  return kNoSelection;
}

std::optional<CurrentRange> EncodeCurrentRange(int index) {
  if (!ValidIndex(index, kCurrentRanges.size())) return std::nullopt;
  return kCurrentRanges[index];
}

const std::array<std::string_view, 8> kThermometerTypes = {
    "Pt 100' (1.3910)", "Pt 100  (1.3850)", "Pt 500' (1.3910)", "Pt 500  (1.3850)",
    "Cu 100' (1.4280)", "Cu 100  (1.4260)", "Cu 500' (1.4280)", "Cu 500  (1.4260)",
};

int DecodeThermometerType(uint16_t code) {
  return code < kThermometerTypes.size() ? static_cast<int>(code) : kNoSelection;
}

std::optional<uint16_t> EncodeThermometerType(int index) {
  if (!ValidIndex(index, kThermometerTypes.size())) return std::nullopt;
  return static_cast<uint16_t>(index);
}

const std::array<Diameter, 8> kDiameters = {{
    {15, "15", 6.0f, 0.03f},
    {25, "25", 16.0f, 0.08f},
    {32, "32", 30.0f, 0.15f},
    {40, "40", 40.0f, 0.02f},
    {50, "50", 60.0f, 0.3f},
    {80, "80", 160.0f, 0.8f},
    {100, "100", 300.0f, 1.5f},
    {150, "150", 600.0f, 3.0f},
}};

// The lookup is by value, because the stored millimetres are not contiguous indices.
std::optional<int> DecodeDiameter(uint16_t millimetres) {
  for (std::size_t i = 0; i < kDiameters.size(); ++i) {
    if (kDiameters[i].millimetres == millimetres) return static_cast<int>(i);
  }
  return std::nullopt;
}

std::optional<uint16_t> EncodeDiameter(int index) {
  if (!ValidIndex(index, kDiameters.size())) return std::nullopt;
  return kDiameters[index].millimetres;
}

const std::array<std::string_view, kSystemTypeCount> kSystemTypes = {
    "Определяется пользователем",
    "Подача",
    "Обратка",
    "Р-Подача",
    "Р-Обратка",
    "Открытая",
    "Расходомер",
    "Магистраль",
    "ГВС с циркуляцией",
    "Тупиковая ГВС",
    "Температура",
    "Расходомер V",
    "Поверка W",
    "Источник",
};

std::optional<int> DecodeSystemWord(uint16_t word) {
  // A word with bit 15 set is 32768 or more, so a flagged word decodes to nullopt.
  if (word < kSystemTypeCount) return static_cast<int>(word);
  return std::nullopt;
}

uint16_t EncodeSystemWord(int index, uint16_t current) {
  // The flag is set on every result, the kept value included; index 3 gives 0x8003.
  uint16_t word = ValidIndex(index, kSystemTypeCount) ? static_cast<uint16_t>(index) : current;
  return static_cast<uint16_t>(word | kSystemWordFlag);
}

}  // namespace vkp::config
