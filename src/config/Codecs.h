// Field codecs of the configuration image and the item lists of the editor's selectors.
// A selector index of kNoSelection (-1) means no item selected.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vkp::config {

inline constexpr int kNoSelection = -1;

// ---- Term codes and formula bytes ----------------------------------------------------------

// Term selector items per term h1, h2, h3: index 0 absent, 1 added, 2 subtracted.
extern const std::array<std::array<std::string_view, 3>, 3> kTermItems;

// Two-bit term code (upper bit subtracted, lower bit present) to selector index:
// 00 -> 0, 01 -> 1, 11 -> 2; 10 keeps `current`.
int DecodeTermCode(uint8_t code, int current);
// Selector index to term code: 2 -> 11, 1 -> 01, anything else -> 00. Never gives 10.
uint8_t EncodeTermCode(int index);

using FormulaTerms = std::array<int, 3>;  // selector indices of h1, h2, h3

// Decodes the three term codes of a formula byte over the current selections.
FormulaTerms DecodeFormulaTerms(uint8_t formula_byte, const FormulaTerms& current);
// Density code (bits 6-7) of a formula byte.
constexpr uint8_t FormulaDensityCode(uint8_t formula_byte) {
  return formula_byte >> 6;
}
// Formula byte from term selections and a density code (0..3; use 0 for register 255).
uint8_t EncodeFormulaByte(const FormulaTerms& terms, uint8_t density_code);

// ---- Density codes ---------------------------------------------------------------------------

// Items of CBRoG1 and CBRoG2.
extern const std::array<std::string_view, 3> kDensityItems;

enum class DensityChannel { kG1, kG2 };  // CBRoG1, CBRoG2

// CBRoG1: 0/1/2 -> ro1/ro2/ro3; CBRoG2: 0/1/2 -> ro2/ro1/ro3; 3 -> kNoSelection.
int DecodeDensityCode(DensityChannel channel, uint8_t code);
// Inverse; kNoSelection (or any invalid index) gives 0.
uint8_t EncodeDensityCode(DensityChannel channel, int index);

// ---- Error masks -----------------------------------------------------------------------------

struct MaskBit {
  int bit;
  uint16_t value;
  std::string_view caption;
  std::string_view registration_control;  // panel "Маска регистрации ошибок", register 382
  std::string_view stop_control;  // panel "Маска останова интеграторов Q, M", register 381
};

inline constexpr int kMaskBitCount = 12;
inline constexpr uint16_t kMaskUsedBits = 0x0FFF;

// Bits 0..11 in bit order; T3 is bit 7.
extern const std::array<MaskBit, kMaskBitCount> kMaskBits;

using MaskBoxes = std::array<bool, kMaskBitCount>;  // indexed by bit

MaskBoxes DecodeMask(uint16_t mask);          // bits 12..15 ignored
uint16_t EncodeMask(const MaskBoxes& boxes);  // bits 12..15 are 0

// ---- Mode codes (register 313) ---------------------------------------------------------------

// Items of CBFN1Mode and CBFN2Mode: "Выключен", "Частота", "Импульсы".
extern const std::array<std::string_view, 3> kModeItems;

// Output mode (high byte): 0 counts as 1, above 2 as 2.
int DecodeOutputMode(uint8_t code);
// Input mode (low byte): above 2 counts as 2.
int DecodeInputMode(uint8_t code);
// Input mode to store, or nullopt (no selection: leave the byte).
std::optional<uint8_t> EncodeInputMode(int index);

// ---- Current range (register 374) ------------------------------------------------------------

struct CurrentRange {
  uint8_t high;  // upper end, mA
  uint8_t low;   // lower end, mA
  std::string_view item;
};

// "0-5 mA" (5, 0), "0-20 mA" (20, 0), "4-20 mA" (20, 4).
extern const std::array<CurrentRange, 3> kCurrentRanges;

int DecodeCurrentRange(uint8_t high, uint8_t low);  // other pairs: kNoSelection
// The pair for an item index, or nullopt (no selection: leave the register).
std::optional<CurrentRange> EncodeCurrentRange(int index);

// ---- Thermometer type (register 383) ---------------------------------------------------------

// Items of CBTSPType; the unprimed ones have two blanks before the parenthesis.
extern const std::array<std::string_view, 8> kThermometerTypes;

int DecodeThermometerType(uint16_t code);  // 8 and above: kNoSelection
std::optional<uint16_t> EncodeThermometerType(int index);

// ---- Nominal diameters (registers 276, 277) and flow limits ----------------------------------

struct Diameter {
  uint16_t millimetres;
  std::string_view item;
  float gmax;  // m³/h
  float gmin;  // m³/h
};

// 15, 25, 32, 40, 50, 80, 100, 150 with their Gmax and Gmin (40 -> Gmin 0.02).
extern const std::array<Diameter, 8> kDiameters;

// Item index of a stored diameter, or nullopt (not one of the eight: leave the selector).
std::optional<int> DecodeDiameter(uint16_t millimetres);
// Diameter to store, or nullopt (no selection: leave the register).
std::optional<uint16_t> EncodeDiameter(int index);

// ---- System type (register 278) --------------------------------------------------------------

inline constexpr int kSystemTypeCount = 14;
inline constexpr uint16_t kSystemWordFlag = 0x8000;

// Items of CBSys, indexed by the system-type code.
extern const std::array<std::string_view, kSystemTypeCount> kSystemTypes;

// The whole word is the code: below 14 gives the index, anything else nullopt (leave CBSys).
std::optional<int> DecodeSystemWord(uint16_t word);
// Index 0..13 replaces the word by index | 0x8000; no selection keeps `current` | 0x8000.
uint16_t EncodeSystemWord(int index, uint16_t current);

}  // namespace vkp::config
