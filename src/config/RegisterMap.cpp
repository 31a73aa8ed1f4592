/*
 * Builds the constant table that ties each configuration field to its registers, image bytes,
 * value type, meaning, control names and optional check control, and looks fields up by register
 * or key. Entries come from small constexpr builders. Make fills every column, Float, Word and
 * Half derive the byte span from the register number, and Scaled and Use override one group of
 * columns on a copy. kUnmappedRegisters lists the register ranges no entry covers.
 */
#include "RegisterMap.h"

#include <algorithm>

#include "Coefficients.h"
#include "MeterRegisters.h"

namespace vkp::config {
namespace {

using Controls = std::array<std::string_view, 4>;
using enum FieldId;

// Attached to the four formula bytes as their condition text.
constexpr std::string_view kFormulaCondition =
    "only while the system type is user-defined (0) or unset";

// Defaults to scale 1.0, shown and written, with an empty condition; check stays empty unless
// given.
constexpr RegisterField Make(FieldId id, std::string_view key, int reg, int regs, std::size_t byte,
                             std::size_t bytes, FieldType type, std::string_view meaning,
                             Controls controls, std::string_view check = {}) {
  return RegisterField{id,  key,     reg,      regs,  byte, bytes, type,
                       1.0, meaning, controls, check, true, true,  {}};
}

// A float32 at registers reg, reg + 1.
constexpr RegisterField Float(FieldId id, std::string_view key, int reg, std::string_view meaning,
                              std::string_view control, std::string_view check = {}) {
  // Two registers and four bytes at twice the register number: register 256 covers bytes 512..515.
  return Make(id, key, reg, 2, 2 * std::size_t(reg), 4, FieldType::kFloat32, meaning, {control},
              check);
}

// A uint16 at register reg.
constexpr RegisterField Word(FieldId id, std::string_view key, int reg, std::string_view meaning,
                             std::string_view control, std::string_view check = {}) {
  // One register and two bytes: register 276 covers bytes 552..553.
  return Make(id, key, reg, 1, 2 * std::size_t(reg), 2, FieldType::kUint16, meaning, {control},
              check);
}

// One byte of register reg: the high half when high, else the low half.
constexpr RegisterField Half(FieldId id, std::string_view key, int reg, bool high, FieldType type,
                             std::string_view meaning, Controls controls) {
  // The high half comes first, as on the wire. Register 254 gives byte 508 for the high half and
  // 509 for the low one, and register 255 gives 510 and 511, the four formula bytes.
  return Make(id, key, reg, 1, 2 * std::size_t(reg) + (high ? 0 : 1), 1, type, meaning, controls);
}

// Takes the field by value and returns the altered copy, so the calls nest inside the table's
// initializer at compile time.
constexpr RegisterField Scaled(RegisterField f, double scale) {
  f.scale = scale;
  return f;
}

// Sets shown, written and condition together. A call without a condition leaves the condition
// empty.
constexpr RegisterField Use(RegisterField f, bool shown, bool written,
                            std::string_view condition = {}) {
  f.shown = shown;
  f.written = written;
  f.condition = condition;
  return f;
}

}  // namespace

// Registers 254, 255, 313, 374 and 375 each hold two byte fields, listed high half first. The
// clock and both coefficient areas are neither shown nor written, while the version and the output
// mode are shown but not written. The system word carries the condition that bit 15 is always set.
// Scaled entries are the version (0.01) and dT and both Pmax (0.1).
const std::array<RegisterField, kFieldCount> kRegisterMap = {{
    Use(Half(kFormulaF1M1, "F1M1", 254, true, FieldType::kFormulaByte,
             "heat formula G1>=G2, bracket M1; density of G1",
             {"CBF1M1H1", "CBF1M1H2", "CBF1M1H3", "CBRoG1"}),
        true, true, kFormulaCondition),
    Use(Half(kFormulaF1M2, "F1M2", 254, false, FieldType::kFormulaByte,
             "heat formula G1>=G2, bracket M2; density of G2",
             {"CBF1M2H1", "CBF1M2H2", "CBF1M2H3", "CBRoG2"}),
        true, true, kFormulaCondition),
    Use(Half(kFormulaF2M1, "F2M1", 255, true, FieldType::kFormulaByte,
             "heat formula G1<G2, bracket M1", {"CBF2M1H1", "CBF2M1H2", "CBF2M1H3"}),
        true, true, kFormulaCondition),
    Use(Half(kFormulaF2M2, "F2M2", 255, false, FieldType::kFormulaByte,
             "heat formula G1<G2, bracket M2", {"CBF2M2H1", "CBF2M2H2", "CBF2M2H3"}),
        true, true, kFormulaCondition),
    Float(kG1Prog, "G1prog", 256, "programmed flow G1, 0 = none", "EG1prog", "BG1prog"),
    Float(kP1Prog, "P1prog", 258, "programmed pressure P1, 0 = none", "EP1prog", "BP1prog"),
    Float(kT1Prog, "T1prog", 260, "programmed temperature T1, 0 = none", "ET1Prog", "BT1Prog"),
    Float(kG2Prog, "G2prog", 262, "programmed flow G2, 0 = none", "EG2prog", "BG2Prog"),
    Float(kP2Prog, "P2prog", 264, "programmed pressure P2, 0 = none", "EP2prog", "BP2prog"),
    Float(kT2Prog, "T2prog", 266, "programmed temperature T2, 0 = none", "ET2Prog", "BT2Prog"),
    Float(kT3Prog, "T3prog", 268, "programmed temperature T3, 0 = none", "ET3Prog", "BT3Prog"),
    Float(kP3Prog, "P3prog", 270, "programmed pressure P3", "EP3prog"),
    Word(kDiameter1, "DU1", 276, "nominal diameter of flow channel G1", "CBDU1"),
    Word(kDiameter2, "DU2", 277, "nominal diameter of flow channel G2", "CBDU2"),
    Use(Word(kSystemWord, "Sys", 278, "heating-system type code; bit 15 a flag", "CBSys"), true,
        true, "bit 15 always set"),
    Use(Make(kClock, "Clock", kClockRegister, kClockRegisterCount, kClockByte, kClockBytes,
             FieldType::kClockRecord,
             "meter clock, filled from the PC clock on Write and clock sync", {}),
        false, false),
    Float(kG1Set, "G1set", 295, "flow setpoint of G1", "EG1Set"),
    Float(kG2Set, "G2set", 297, "flow setpoint of G2", "EG2Set"),
    Float(kG1Max, "G1max", zmk::kRegGmax, "Gmax of flow channel G1", "EG1max"),
    Float(kG2Max, "G2max", 301, "Gmax of flow channel G2", "EG2max"),
    Float(kG1Min, "G1min", 303, "Gmin of flow channel G1", "EG1min"),
    Float(kG2Min, "G2min", 305, "Gmin of flow channel G2", "EG2min"),
    Word(kF1Max, "F1max", 307, "Fmax of the frequency/pulse output", "EF1max"),
    Word(kF2Max, "F2max", 308, "Fmax of the G2 input", "EF2max"),
    Float(kKv1, "Kv1", 309, "Kv of the frequency/pulse output", "EKv1"),
    Float(kKv2, "Kv2", 311, "Kv of the G2 input", "EKv2"),
    Use(Half(kOutputMode, "F1mode", 313, true, FieldType::kByte,
             "mode of the frequency/pulse output", {"CBFN1Mode"}),
        true, false),
    Half(kInputMode, "F2mode", 313, false, FieldType::kByte, "mode of the G2 input", {"CBFN2Mode"}),
    Word(kF1Prog, "F1prog", 314, "programmed output frequency, 0 = none", "EF1prog", "BF1prog"),
    Make(kSerialNumber, "DevNum", zmk::kRegDeviceNumber, 2, RegisterByte(zmk::kRegDeviceNumber), 4,
         FieldType::kInt32, "serial number of the meter", {"EDevNum"}),
    Use(Scaled(Word(kVersion, "Version", zmk::kRegSoftVer, "software version", "L_POver"), 0.01),
        true, false),
    Scaled(Word(kDeltaT, "dT", 327, "temperature-difference threshold, tenths", "EDeltaT"), 0.1),
    Half(kCurrentRangeHigh, "RangeHigh", 374, true, FieldType::kByte,
         "current range of the pressure sensors, upper end", {"CBP1range"}),
    Half(kCurrentRangeLow, "RangeLow", 374, false, FieldType::kByte,
         "current range of the pressure sensors, lower end", {"CBP1range"}),
    Scaled(Half(kP1Max, "P1max", 375, true, FieldType::kByte, "Pmax of pressure sensor P1, tenths",
                {"EP1max"}),
           0.1),
    Scaled(Half(kP2Max, "P2max", 375, false, FieldType::kByte, "Pmax of pressure sensor P2, tenths",
                {"EP2max"}),
           0.1),
    Make(kStopMask, "StopMask", 381, 1, 762, 2, FieldType::kMask,
         "integrator-stop mask (BQ... checkboxes)", {}),
    Make(kRegistrationMask, "RegMask", 382, 1, 764, 2, FieldType::kMask,
         "error-registration mask (BM... checkboxes)", {}),
    Word(kThermometerType, "TSPType", 383, "type of the resistance thermometers", "CBTSPType"),
    Use(Make(kCoefficientValues, "CoefValues", kCoefficientValuesRegister,
             kCoefficientAreaRegisters, RegisterByte(kCoefficientValuesRegister),
             2 * kCoefficientAreaRegisters, FieldType::kFloat32Array,
             "coefficient values T3, P2, P1, T2, T1, G", {}),
        false, false),
    Use(Make(kCoefficientIntegers, "CoefIntegers", kCoefficientIntegersRegister,
             kCoefficientAreaRegisters, RegisterByte(kCoefficientIntegersRegister),
             2 * kCoefficientAreaRegisters, FieldType::kInt32Array,
             "coefficient integers T3, P2, P1, T2, T1, G", {}),
        false, false),
    Float(kP1Dog, "P1dog", 415, "contract pressure P1", "EP1dog"),
    Float(kP2Dog, "P2dog", 417, "contract pressure P2", "EP2dog"),
    Float(kT1Dog, "T1dog", 419, "contract temperature T1", "ET1Dog"),
    Float(kT2Dog, "T2dog", 421, "contract temperature T2", "ET2Dog"),
    Float(kT3Dog, "T3dog", 423, "contract temperature T3", "ET3Dog"),
}};

// Each pair reads as first and last register, both included. The list starts at 0..253, just
// before the formula bytes at register 254, and ends at 425..479, right after the two registers of
// the last contract temperature at 423.
const std::array<RegisterRange, 10> kUnmappedRegisters = {{
    {0, 253},
    {272, 275},
    {279, 282},
    {287, 294},
    {317, 317},
    {319, 326},
    {328, 373},
    {376, 380},
    {408, 414},
    {425, 479},
}};

const RegisterField* FindFieldByRegister(int reg) {
  auto it = std::find_if(kRegisterMap.begin(), kRegisterMap.end(), [reg](const auto& f) {
    // A half-open test on the field's span, where the first match wins. A register split into two
    // byte fields, such as 254, yields its high-half entry, the one listed first.
    return reg >= f.first_register && reg < f.first_register + f.register_count;
  });
  // The result points into the static table, so it stays valid for the whole run.
  return it == kRegisterMap.end() ? nullptr : &*it;
}

const RegisterField* FindFieldByKey(std::string_view key) {
  auto it = std::find_if(kRegisterMap.begin(), kRegisterMap.end(),
                         [key](const auto& f) { return f.key == key; });
  return it == kRegisterMap.end() ? nullptr : &*it;
}

// The names of the two array types carry [] after the element type.
std::string_view FieldTypeName(FieldType type) {
  switch (type) {
    case FieldType::kByte:
      return "byte";
    case FieldType::kUint16:
      return "uint16";
    case FieldType::kInt32:
      return "int32";
    case FieldType::kFloat32:
      return "float32";
    case FieldType::kFormulaByte:
      return "formula byte";
    case FieldType::kMask:
      return "mask";
    case FieldType::kClockRecord:
      return "clock record";
    case FieldType::kFloat32Array:
      return "float32[]";
    case FieldType::kInt32Array:
      return "int32[]";
  }
  // Reached only for a value outside the listed enumerators, since every case returns.
  return "?";
}

}  // namespace vkp::config
