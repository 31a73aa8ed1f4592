// Heating-system presets: formula bytes per system type 1..13, and the default error masks
// per system type 0..13.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vkp::config {

// Order of the four formula bytes (also the image order: bytes 508..511).
enum FormulaSlot { kF1M1 = 0, kF1M2 = 1, kF2M1 = 2, kF2M2 = 3 };

struct SystemPreset {
  int type;          // system-type code, the item index of CBSys (name: kSystemTypes[type])
  bool has_formula;  // false for type 0 ("Определяется пользователем")
  std::array<uint8_t, 4> formula;  // by FormulaSlot; all 0 when !has_formula
  uint16_t registration;           // error-registration mask default
  uint16_t stop;                   // integrator-stop mask default
};

// Types 0..13, indexed by type.
extern const std::array<SystemPreset, 14> kSystemPresets;

// The preset of a type, or nullptr outside 0..13.
const SystemPreset* FindPreset(int type);

}  // namespace vkp::config
