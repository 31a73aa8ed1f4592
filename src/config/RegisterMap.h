// The meter's register map: every field the editor shows or writes and the other areas the
// program gives a meaning, in register order. Codecs, tests and listings all read this table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vkp::config {

enum class FieldType {
  kByte,          // one half of a register
  kUint16,        // one register
  kInt32,         // two registers, most significant first
  kFloat32,       // two registers, IEEE-754 single, most significant byte first
  kFormulaByte,   // three term codes and a density code
  kMask,          // twelve error bits
  kClockRecord,   // 8 bytes, see ClockRecord.h
  kFloat32Array,  // consecutive float32 values
  kInt32Array,    // consecutive int32 values
};

// One entry per field; the enum order is the table order (register order).
enum class FieldId {
  kFormulaF1M1,
  kFormulaF1M2,
  kFormulaF2M1,
  kFormulaF2M2,
  kG1Prog,
  kP1Prog,
  kT1Prog,
  kG2Prog,
  kP2Prog,
  kT2Prog,
  kT3Prog,
  kP3Prog,
  kDiameter1,
  kDiameter2,
  kSystemWord,
  kClock,
  kG1Set,
  kG2Set,
  kG1Max,
  kG2Max,
  kG1Min,
  kG2Min,
  kF1Max,
  kF2Max,
  kKv1,
  kKv2,
  kOutputMode,
  kInputMode,
  kF1Prog,
  kSerialNumber,
  kVersion,
  kDeltaT,
  kCurrentRangeHigh,
  kCurrentRangeLow,
  kP1Max,
  kP2Max,
  kStopMask,
  kRegistrationMask,
  kThermometerType,
  kCoefficientValues,
  kCoefficientIntegers,
  kP1Dog,
  kP2Dog,
  kT1Dog,
  kT2Dog,
  kT3Dog,
};

inline constexpr std::size_t kFieldCount = static_cast<std::size_t>(FieldId::kT3Dog) + 1;

struct RegisterField {
  FieldId id;
  std::string_view key;  // short ASCII name for listings, e.g. "G1max"
  int first_register;
  int register_count;  // registers the field touches (a byte field touches one)
  std::size_t byte;    // first image byte
  std::size_t byte_count;
  FieldType type;
  double scale;                              // shown value = stored value * scale
  std::string_view meaning;                  // one line, English
  std::array<std::string_view, 4> controls;  // editor controls; masks: see kMaskBits
  std::string_view check;                    // programmable-value checkbox, if any
  bool shown;                                // decoded into the editor
  bool written;                              // encoded from the editor
  std::string_view condition;                // restriction on writing, empty when none
};

// The whole map, in register order, indexed by FieldId.
extern const std::array<RegisterField, kFieldCount> kRegisterMap;

inline const RegisterField& Field(FieldId id) {
  return kRegisterMap[static_cast<std::size_t>(id)];
}

// Stored units per shown unit (1 / scale): 10 for tenths. Exact for the map's scales, so that a
// shown value times this factor equals the stored number the meter expects.
inline double StoredPerShown(const RegisterField& f) {
  return 1.0 / f.scale;
}

// Inclusive register range.
struct RegisterRange {
  int first;
  int last;
};

// Registers of the configuration area that belong to no field of the map; carried unchanged.
extern const std::array<RegisterRange, 10> kUnmappedRegisters;

// The field that holds register reg, or nullptr (outside the map or outside 0..479).
// Registers shared by two byte fields (254, 255, 313, 374, 375) give the high-byte field.
const RegisterField* FindFieldByRegister(int reg);

// The field with this key (case-sensitive), or nullptr.
const RegisterField* FindFieldByKey(std::string_view key);

// Text of a field type ("byte", "uint16", "int32", "float32", "formula byte", "mask",
// "clock record", "float32[]", "int32[]").
std::string_view FieldTypeName(FieldType type);

}  // namespace vkp::config
