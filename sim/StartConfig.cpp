#include "StartConfig.h"

#include <array>
#include <bit>

#include "Meter.h"
#include "Readings.h"

namespace vkp::sim {
namespace {

// The configuration area, register by register, before it goes into the bank. The register
// numbers are the meter's own: nothing here comes from the program's register map.
class Area {
 public:
  void Word(uint16_t reg, uint16_t value) { regs_.at(reg) = value; }
  void Bytes(uint16_t reg, uint8_t high, uint8_t low) {
    Word(reg, static_cast<uint16_t>(high << 8 | low));
  }
  void Int32(uint16_t reg, uint32_t bits) {
    Word(reg, static_cast<uint16_t>(bits >> 16));
    Word(reg + 1, static_cast<uint16_t>(bits));
  }
  void Float(uint16_t reg, float value) { Int32(reg, std::bit_cast<uint32_t>(value)); }
  uint16_t Get(uint16_t reg) const { return regs_.at(reg); }

 private:
  std::array<uint16_t, kConfigCount> regs_{};
};

// Calibration values K and Obr (indices 2..9 at registers 352..338 and 368..354, index 0 at
// 370, index 1 at 371): the meter's defaults.
void FillCalibrationTables(Area& area) {
  static constexpr float kDefaults[] = {0.001f, 0.0025f, 0.005f, 0.01f, 0.02f, 0.04f, 0.1f, 0.5f};
  for (uint16_t i = 0; i < 8; ++i) {
    area.Float(static_cast<uint16_t>(352 - 2 * i), kDefaults[i]);
    area.Float(static_cast<uint16_t>(368 - 2 * i), kDefaults[i]);
  }
  area.Word(370, 0);
  area.Int32(371, 0x34200000);  // 1.4901161E-7
}

// A "Подача" system (type 1) with DN 50 flow channels.
void FillChannels(Area& area) {
  area.Bytes(254, 0x0D, 0x00);  // heat formulas and densities of the type
  area.Bytes(255, 0x0D, 0x00);
  area.Word(278, 1);       // system type
  area.Word(382, 0xF4F);   // error-registration mask of the type
  area.Word(381, 0xF03);   // integrator-stop mask of the type
  area.Word(276, 50);      // DN of G1, mm
  area.Word(277, 50);      // DN of G2, mm
  area.Float(299, 60.0f);  // Gmax of G1, m³/h
  area.Float(301, 60.0f);  // Gmax of G2
  area.Float(303, 0.3f);   // Gmin of G1
  area.Float(305, 0.3f);   // Gmin of G2
  area.Float(295, 4.0f);   // flow setpoints, % Gmax
  area.Float(297, 4.0f);
  area.Word(307, 1000);    // Fmax of the output, Hz
  area.Word(308, 1000);    // Fmax of the G2 input, Hz
  area.Float(309, 10.0f);  // Kv of the output, l/pulse
  area.Float(311, 10.0f);  // Kv of the G2 input
  area.Bytes(313, 1, 2);   // output "Частота", input "Импульсы"
  area.Float(270, 0.6f);   // programmed P3, MPa
}

void FillSensors(Area& area) {
  area.Word(327, 30);       // dT threshold, tenths of a degree
  area.Bytes(374, 20, 4);   // current range "4-20 mA"
  area.Bytes(375, 16, 16);  // Pmax of P1 and P2, tenths of a MPa
  area.Word(383, 1);        // thermometers "Pt 100  (1.3850)"
  area.Float(415, 0.6f);    // contract P1, P2, T1, T2, T3
  area.Float(417, 0.3f);
  area.Float(419, 90.0f);
  area.Float(421, 70.0f);
  area.Float(423, 5.0f);
  const float nominal[5] = {kNominalTemperatureCoefficient, kNominalPressureCoefficient,
                            kNominalPressureCoefficient, kNominalTemperatureCoefficient,
                            kNominalTemperatureCoefficient};
  for (uint16_t i = 0; i < 5; ++i) {
    area.Float(static_cast<uint16_t>(384 + 2 * i),
               static_cast<float>(nominal[i] * (1 + kStartCoefficientError[i])));
  }
  area.Float(394, 1.0f);  // G
  area.Float(0, 12.0f);   // calibration value G
}

}  // namespace

void FillStartingConfiguration(RegisterBank& bank) {
  Area area;
  FillChannels(area);
  FillSensors(area);
  FillCalibrationTables(area);
  area.Int32(315, static_cast<uint32_t>(kStartSerialNumber));
  area.Word(318, kStartVersion);
  for (uint16_t r = 0; r < kConfigCount; ++r)
    bank.Set(r, area.Get(r));
  const auto serial = static_cast<uint32_t>(kStartSerialNumber);
  bank.Set(kSerialFirst, static_cast<uint16_t>(serial >> 16));
  bank.Set(kSerialFirst + 1, static_cast<uint16_t>(serial));
}

}  // namespace vkp::sim
