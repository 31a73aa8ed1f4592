#include "StartConfig.h"

#include "Codecs.h"
#include "ConfigImage.h"
#include "Meter.h"
#include "Presets.h"
#include "Readings.h"
#include "RegisterMap.h"

namespace vkp::sim {
namespace {

using config::FieldId;

std::size_t At(FieldId id) {
  return config::Field(id).byte;
}

void SetFloat(config::ConfigImage& image, FieldId id, float value) {
  config::SetF32(image, At(id), value);
}

// Calibration values K and Obr (indices 2..9 at registers 352..338 and 368..354, index 0 at
// 370, index 1 at 371): the meter's defaults.
void FillCalibrationTables(config::ConfigImage& image) {
  static constexpr float kDefaults[] = {0.001f, 0.0025f, 0.005f, 0.01f, 0.02f, 0.04f, 0.1f, 0.5f};
  for (int i = 0; i < 8; ++i) {
    config::SetRegisterF32(image, 352 - 2 * i, kDefaults[i]);
    config::SetRegisterF32(image, 368 - 2 * i, kDefaults[i]);
  }
  config::SetRegister(image, 370, 0);
  config::SetRegisterU32(image, 371, 0x34200000);  // 1.4901161E-7
}

void FillChannels(config::ConfigImage& image) {
  const config::SystemPreset& supply = *config::FindPreset(1);  // "Подача"
  for (int slot = 0; slot < 4; ++slot) {
    config::SetByte(image, At(FieldId::kFormulaF1M1) + static_cast<std::size_t>(slot),
                    supply.formula[static_cast<std::size_t>(slot)]);
  }
  config::SetU16(image, At(FieldId::kSystemWord), static_cast<uint16_t>(supply.type));
  config::SetU16(image, At(FieldId::kRegistrationMask), supply.registration);
  config::SetU16(image, At(FieldId::kStopMask), supply.stop);

  const config::Diameter& du50 = config::kDiameters[4];
  config::SetU16(image, At(FieldId::kDiameter1), du50.millimetres);
  config::SetU16(image, At(FieldId::kDiameter2), du50.millimetres);
  SetFloat(image, FieldId::kG1Max, du50.gmax);
  SetFloat(image, FieldId::kG2Max, du50.gmax);
  SetFloat(image, FieldId::kG1Min, du50.gmin);
  SetFloat(image, FieldId::kG2Min, du50.gmin);
  SetFloat(image, FieldId::kG1Set, 4.0f);
  SetFloat(image, FieldId::kG2Set, 4.0f);
  config::SetU16(image, At(FieldId::kF1Max), 1000);
  config::SetU16(image, At(FieldId::kF2Max), 1000);
  SetFloat(image, FieldId::kKv1, 10.0f);
  SetFloat(image, FieldId::kKv2, 10.0f);
  config::SetByte(image, At(FieldId::kOutputMode), 1);  // "Частота"
  config::SetByte(image, At(FieldId::kInputMode), 2);   // "Импульсы"
  SetFloat(image, FieldId::kP3Prog, 0.6f);
}

void FillSensors(config::ConfigImage& image) {
  config::SetU16(image, At(FieldId::kDeltaT), 30);             // 3 degrees
  config::SetByte(image, At(FieldId::kCurrentRangeHigh), 20);  // "4-20 mA"
  config::SetByte(image, At(FieldId::kCurrentRangeLow), 4);
  config::SetByte(image, At(FieldId::kP1Max), 16);  // 1.6 MPa
  config::SetByte(image, At(FieldId::kP2Max), 16);
  config::SetU16(image, At(FieldId::kThermometerType), 1);  // "Pt 100  (1.3850)"
  SetFloat(image, FieldId::kP1Dog, 0.6f);
  SetFloat(image, FieldId::kP2Dog, 0.3f);
  SetFloat(image, FieldId::kT1Dog, 90.0f);
  SetFloat(image, FieldId::kT2Dog, 70.0f);
  SetFloat(image, FieldId::kT3Dog, 5.0f);
  const float nominal[5] = {kNominalTemperatureCoefficient, kNominalPressureCoefficient,
                            kNominalPressureCoefficient, kNominalTemperatureCoefficient,
                            kNominalTemperatureCoefficient};
  for (int i = 0; i < 5; ++i) {
    config::SetRegisterF32(image, 384 + 2 * i,
                           static_cast<float>(nominal[i] * (1 + kStartCoefficientError[i])));
  }
  config::SetRegisterF32(image, 394, 1.0f);  // G
  config::SetRegisterF32(image, 0, 12.0f);   // calibration value G
}

}  // namespace

void FillStartingConfiguration(RegisterBank& bank) {
  config::ConfigImage image{};
  FillChannels(image);
  FillSensors(image);
  FillCalibrationTables(image);
  config::SetI32(image, At(FieldId::kSerialNumber), kStartSerialNumber);
  config::SetU16(image, At(FieldId::kVersion), kStartVersion);
  for (uint16_t r = 0; r < kConfigCount; ++r)
    bank.Set(r, config::GetRegister(image, r));
  const auto serial = static_cast<uint32_t>(kStartSerialNumber);
  bank.Set(kSerialFirst, static_cast<uint16_t>(serial >> 16));
  bank.Set(kSerialFirst + 1, static_cast<uint16_t>(serial));
}

}  // namespace vkp::sim
