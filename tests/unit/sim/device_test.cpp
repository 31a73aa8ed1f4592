// The simulated calculator behind the registers: starting configuration, clock, integrators,
// live readings that a calibration corrects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Codecs.h"
#include "ConfigImage.h"
#include "Device.h"
#include "Meter.h"
#include "MeterClock.h"
#include "RegisterMap.h"
#include "SimTestUtil.h"
#include "support/TempDir.h"

namespace vkp::sim {
namespace {

using config::Field;
using config::FieldId;
using std::chrono::hours;
using std::chrono::seconds;
using test::Hex;
using test::ToHex;

// A meter on a time source the test steps.
class SteppedMeter {
 public:
  SteppedMeter() {
    // The meter reads `now` through this pointer, so Advance moves the meter's clock with no real
    // time passing.
    meter.SetTimeSource([this] { return now; });
  }
  void Advance(SteadyClock::duration by) { now += by; }
  // Parses the hex frame, hands it to the meter, and returns the answer as hex text, so tests
  // compare whole frames including the CRC.
  std::string Send(const char* hex) {
    const auto frame = Hex(hex);
    return ToHex(meter.Handle(frame.data(), frame.size()).bytes);
  }
  // Reads kReadBlockCount blocks of 96 registers from register 0 upward into the image; a block
  // whose read fails is skipped and its registers stay zero.
  config::ConfigImage ReadImage() {
    config::ConfigImage image{};
    for (int k = 0; k < config::kReadBlockCount; ++k) {
      const auto values = meter.ReadRegisters(static_cast<uint16_t>(96 * k), 96);
      for (int i = 0; i < 96 && values; ++i)
        config::SetRegister(image, 96 * k + i, (*values)[i]);
    }
    return image;
  }

  // Starts from a fixed point 1000 hours after the steady clock's epoch, so every SteppedMeter
  // begins at the same time.
  SteadyClock::time_point now = SteadyClock::time_point() + hours(1000);
  Meter meter;
};

// Reads the field's 16-bit value and maps it through its decoder to a caption table; the decoded
// optional is used without a check, so the value must decode. Fields outside the four handled
// return an empty string.
std::string FieldItem(const config::ConfigImage& image, FieldId id) {
  const uint16_t v = config::GetU16(image, Field(id).byte);
  switch (id) {
    case FieldId::kSystemWord:
      return std::string(
          config::kSystemTypes[static_cast<std::size_t>(*config::DecodeSystemWord(v))]);
    case FieldId::kThermometerType:
      return std::string(
          config::kThermometerTypes[static_cast<std::size_t>(config::DecodeThermometerType(v))]);
    case FieldId::kDiameter1:
    case FieldId::kDiameter2:
      return std::string(
          config::kDiameters[static_cast<std::size_t>(*config::DecodeDiameter(v))].item);
    default:
      return {};
  }
}

// Captions of the set boxes in bit order, from bit 0 up to kMaskBitCount - 1.
std::vector<std::string> MaskCaptions(uint16_t mask) {
  std::vector<std::string> captions;
  const config::MaskBoxes boxes = config::DecodeMask(mask);
  for (int bit = 0; bit < config::kMaskBitCount; ++bit) {
    if (boxes[static_cast<std::size_t>(bit)]) {
      captions.emplace_back(config::kMaskBits[static_cast<std::size_t>(bit)].caption);
    }
  }
  return captions;
}

TEST(StartingConfiguration, DecodesAsASupplySystemWithItsFormulaMasksAndSensors) {
  SteppedMeter m;
  const config::ConfigImage image = m.ReadImage();
  EXPECT_EQ(FieldItem(image, FieldId::kSystemWord), "Подача");
  EXPECT_EQ(FieldItem(image, FieldId::kDiameter1), "50");
  EXPECT_EQ(FieldItem(image, FieldId::kDiameter2), "50");
  EXPECT_EQ(FieldItem(image, FieldId::kThermometerType), "Pt 100  (1.3850)");

  const uint8_t f1m1 = config::GetByte(image, Field(FieldId::kFormulaF1M1).byte);
  const uint8_t f1m2 = config::GetByte(image, Field(FieldId::kFormulaF1M2).byte);
  EXPECT_EQ(config::DecodeFormulaTerms(f1m1, {0, 0, 0}), (config::FormulaTerms{1, 2, 0}));
  EXPECT_EQ(config::DecodeFormulaTerms(f1m2, {0, 0, 0}), (config::FormulaTerms{0, 0, 0}));
  // The density code sits in the top two bits of each formula byte.
  EXPECT_EQ(config::DecodeDensityCode(config::DensityChannel::kG1, f1m1 >> 6), 0);  // ro1
  EXPECT_EQ(config::DecodeDensityCode(config::DensityChannel::kG2, f1m2 >> 6), 1);  // ro2

  EXPECT_EQ(MaskCaptions(config::GetU16(image, Field(FieldId::kRegistrationMask).byte)),
            (std::vector<std::string>{"Возб.", "Пустая труба", "G1<", "G1>", "dT", "T1", "T2", "P1",
                                      "P2"}));
  EXPECT_EQ(MaskCaptions(config::GetU16(image, Field(FieldId::kStopMask).byte)),
            (std::vector<std::string>{"Возб.", "Пустая труба", "T1", "T2", "P1", "P2"}));

  EXPECT_FLOAT_EQ(config::GetF32(image, Field(FieldId::kG1Max).byte), 60.0f);
  EXPECT_FLOAT_EQ(config::GetF32(image, Field(FieldId::kG1Min).byte), 0.3f);
  // The current range is decoded from two raw bytes of the image, 748 and 749.
  EXPECT_EQ(config::DecodeCurrentRange(config::GetByte(image, 748), config::GetByte(image, 749)),
            2);                                                        // "4-20 mA"
  EXPECT_EQ(config::GetByte(image, Field(FieldId::kP1Max).byte), 16);  // 1.6 MPa
  EXPECT_EQ(config::GetI32(image, Field(FieldId::kSerialNumber).byte), 231117);
  // The same serial number is also readable as a 32-bit value at register 1131.
  EXPECT_EQ(m.meter.Int32(1131), 231117);
  // The version is stored as an integer and scaled by the field's scale to give 1.23.
  EXPECT_DOUBLE_EQ(
      config::GetU16(image, Field(FieldId::kVersion).byte) * Field(FieldId::kVersion).scale, 1.23);
}

// Each coefficient is a float over two registers and must lie between 0.4% and 2% away from its
// nominal value, in either direction.
TEST(StartingConfiguration, CoefficientsAreVisiblyOffTheirNominalValues) {
  SteppedMeter m;
  const struct {
    uint16_t reg;
    float nominal;
  } channels[] = {{384, kNominalTemperatureCoefficient},
                  {386, kNominalPressureCoefficient},
                  {388, kNominalPressureCoefficient},
                  {390, kNominalTemperatureCoefficient},
                  {392, kNominalTemperatureCoefficient}};
  for (const auto& c : channels) {
    const double error = *m.meter.Float(c.reg) / c.nominal - 1;
    EXPECT_GT(std::fabs(error), 0.004) << c.reg;
    EXPECT_LT(std::fabs(error), 0.02) << c.reg;
  }
}

// Prints the high and low bytes of registers 283..286; the bytes are BCD, so %02X shows 0x26 as
// "26". The high byte of the first register is printed on its own, ahead of the date.
std::string ClockText(Meter& meter) {
  const auto r = meter.ReadRegisters(283, 4);
  if (!r) return "none";
  char text[64];
  std::snprintf(text, sizeof(text), "%02X %02X-%02X-%02X dow %u %02X:%02X:%02X", (*r)[0] >> 8,
                (*r)[0] & 0xFF, (*r)[1] >> 8, (*r)[1] & 0xFF, (*r)[2] >> 8, (*r)[2] & 0xFF,
                (*r)[3] >> 8, (*r)[3] & 0xFF);
  return text;
}

TEST(Clock, StartsAtThePcTime) {
  Meter meter;
  const auto r = meter.ReadRegisters(283, 4);
  ASSERT_TRUE(r.has_value());
  // BCD to integer, for example 0x26 gives 2 * 10 + 6 = 26.
  auto bcd = [](unsigned b) { return static_cast<int>((b >> 4) * 10 + (b & 15)); };
  zmk::LocalDateTime t;
  t.year = 2000 + bcd((*r)[0] & 0xFF);
  t.month = bcd((*r)[1] >> 8);
  t.day = bcd((*r)[1] & 0xFF);
  t.hour = bcd((*r)[2] & 0xFF);
  t.minute = bcd((*r)[3] >> 8);
  t.second = bcd((*r)[3] & 0xFF);
  // The meter's clock may differ from the PC's local time by at most five seconds.
  EXPECT_LE(std::llabs(CivilSeconds(t) - CivilSeconds(zmk::NowLocal())), 5);
  // The day of week the meter reports must match the one computed from the date it reports.
  EXPECT_EQ((*r)[2] >> 8, FromCivilSeconds(CivilSeconds(t)).day_of_week);
}

TEST(Clock, IsSetByAClockWriteAndRunsOn) {
  SteppedMeter m;
  EXPECT_EQ(m.Send("00 10 01 1B 00 04 08 00 26 03 01 00 09 05 07 B9 7E"),
            "00 10 01 1B 00 04 B1 E0");
  // 61 stepped seconds later, 09:05:07 becomes 09:06:08.
  EXPECT_EQ(ClockText(m.meter), "00 26-03-01 dow 0 09:05:07");
  m.Advance(seconds(61));
  EXPECT_EQ(ClockText(m.meter), "00 26-03-01 dow 0 09:06:08");

  // Leap day, end of year; the day of week is worked out by the meter, not taken as written.
  ASSERT_TRUE(m.meter.WriteRegisters(283, {0x5A24, 0x0228, 0x0623, 0x5959}));
  m.Advance(seconds(1));
  EXPECT_EQ(ClockText(m.meter), "5A 24-02-29 dow 4 00:00:00");
  // 25-12-31 23:59:58 plus three seconds rolls over to 26-01-01 00:00:01.
  ASSERT_TRUE(m.meter.WriteRegisters(283, {0x0025, 0x1231, 0x0323, 0x5958}));
  m.Advance(seconds(3));
  EXPECT_EQ(ClockText(m.meter), "00 26-01-01 dow 4 00:00:01");

  // Minutes and seconds alone keep the date; an impossible date leaves the clock alone.
  ASSERT_TRUE(m.meter.SetRegister(286, 0x3000));
  EXPECT_EQ(ClockText(m.meter), "00 26-01-01 dow 4 00:30:00");
  // Month 13, 30 February, hour 24 and minute 0x5A: each write is accepted, yet the clock keeps
  // its time.
  for (const std::vector<uint16_t>& bad :
       std::vector<std::vector<uint16_t>>{{0x0025, 0x1301, 0x0000, 0x0000},
                                          {0x0025, 0x0230, 0x0000, 0x0000},
                                          {0x0025, 0x0101, 0x0024, 0x0000},
                                          {0x0025, 0x0101, 0x0000, 0x5A00}}) {
    ASSERT_TRUE(m.meter.WriteRegisters(283, bad));
    EXPECT_EQ(ClockText(m.meter), "00 26-01-01 dow 4 00:30:00");
  }
}

TEST(Integrators, RunWithTimeAndResetOnTheCommand) {
  SteppedMeter m;
  m.Advance(hours(2));
  // After two hours the integrators read 2 hours, 0.84 of heat and 24 of volume V1, that is 12 per
  // hour.
  EXPECT_NEAR(*m.meter.Float(live::kHours), 2.0f, 1e-4);
  EXPECT_NEAR(*m.meter.Float(live::kHeatQ), 0.84f, 1e-4);
  EXPECT_NEAR(*m.meter.Float(live::kVolumeV1), 24.0f, 1e-3);

  // Another value in the command register resets nothing.
  ASSERT_TRUE(m.meter.SetRegister(live::kResetCommand, 0x1234));  // not the command
  EXPECT_NEAR(*m.meter.Float(live::kHours), 2.0f, 1e-4);

  EXPECT_EQ(m.Send("00 10 00 97 00 01 02 10 55 7A D8"), "00 10 00 97 00 01 B1 F4");
  EXPECT_EQ(*m.meter.Float(live::kHours), 0.0f);
  EXPECT_EQ(*m.meter.Float(live::kMassM1), 0.0f);
  // The command register reads back 0 after the reset, so writing the area again does not trigger
  // a second reset.
  EXPECT_EQ(m.meter.Register(live::kResetCommand), 0);  // a Write of the area does not repeat it
  m.Advance(hours(1));
  EXPECT_NEAR(*m.meter.Float(live::kHours), 1.0f, 1e-4);
  // One hour after the reset, mass M1 has grown by 11.64.
  EXPECT_NEAR(*m.meter.Float(live::kMassM1), 11.64f, 1e-3);
}

TEST(SystemWord, TheMeterTakesTheTypeAndClearsThePcFlag) {
  SteppedMeter m;
  // Registers 276..279 with the system word 0x8005 ("Открытая" sent by the PC).
  const std::vector<uint16_t> block = {50, 50, 0x8005, 0x1234};
  // The meter stores the system word as 0x0005, with its top bit cleared; the neighbouring
  // registers keep what was written.
  ASSERT_TRUE(m.meter.WriteRegisters(276, block));
  EXPECT_EQ(m.meter.Register(live::kSystemWord), 0x0005);
  EXPECT_EQ(m.meter.Register(279), 0x1234);
  // A write that does not cover register 278 leaves the system word alone.
  ASSERT_TRUE(m.meter.WriteRegisters(277, std::vector<uint16_t>{25}));  // the word not written
  EXPECT_EQ(m.meter.Register(live::kSystemWord), 0x0005);
}

TEST(Integrators, LiveRegistersIgnoreWritesAndTheConfigurationAreaStaysStill) {
  SteppedMeter m;
  const auto area = m.meter.ReadRegisters(0, 36);
  m.Advance(hours(3));
  // The write of twelve zeros is accepted, but the integrators keep counting.
  ASSERT_TRUE(m.meter.WriteRegisters(kIntegratorFirst, std::vector<uint16_t>(12, 0)));
  EXPECT_NEAR(*m.meter.Float(live::kHours), 3.0f, 1e-4);
  // A read one register past the twelve written here fails.
  EXPECT_FALSE(m.meter.ReadRegisters(kIntegratorFirst, 13).has_value());
  // Registers 0..35 are unchanged after three hours.
  EXPECT_EQ(m.meter.ReadRegisters(0, 36), area);
}

// A calibration channel: its coefficient register, its measured-value register, its check register
// or -1, and the value the reading should reach.
struct Channel {
  const char* name;
  uint16_t coefficient;
  uint16_t measured;
  int check;  // -1: none
  double reference;
};

constexpr Channel kChannels[] = {
    {"T3", 384, live::kMeasuredT3, live::kCheckT3, 100},
    {"P2", 386, live::kMeasuredP2, -1, 10},
    {"P1", 388, live::kMeasuredP1, -1, 10},
    {"T2", 390, live::kMeasuredT2, live::kCheckT2, 100},
    {"T1", 392, live::kMeasuredT1, live::kCheckT1, 100},
};

float AsFloat(const std::vector<uint16_t>& v, std::size_t at) {
  // The first register holds the high half of the float's bits.
  return std::bit_cast<float>(static_cast<uint32_t>(v[at]) << 16 | v[at + 1]);
}

// Averages a channel over ticks as the calibration dialog does: reads 36..59 and 107..130,
// takes a sample when the check value lies in -2000..1999, sums in single precision.
float Mean(Meter& meter, const Channel& c, int ticks) {
  float sum = 0;
  unsigned count = 0;
  for (int i = 0; i < ticks; ++i) {
    const auto readings = meter.ReadRegisters(36, 24);
    const auto checks = meter.ReadRegisters(107, 24);
    if (!readings || !checks) continue;
    if (c.check >= 0) {
      // The check is a signed 32-bit value, high word first, found by offsetting its register from
      // 107.
      const auto at = static_cast<std::size_t>(c.check - 107);
      const auto check =
          static_cast<int32_t>(static_cast<uint32_t>((*checks)[at]) << 16 | (*checks)[at + 1]);
      if (check < -2000 || check >= 2000) continue;
    }
    // A sample is skipped when either read fails or when its check is out of range; with no sample
    // at all the mean is 0.
    sum += AsFloat(*readings, c.measured - 36u);
    ++count;
  }
  return count ? sum / static_cast<float>(count) : 0.0f;
}

TEST(Calibration, OneStepBringsEveryChannelWithinNoiseOfTheReference) {
  Meter meter;
  meter.SetNoise(2e-4, 7);
  for (const Channel& c : kChannels) {
    const float before = Mean(meter, c, 40);
    EXPECT_GT(std::fabs(before / c.reference - 1), 0.004) << c.name;
    const float old = *meter.Float(c.coefficient);
    // The new coefficient is old * reference / mean, computed in long double; for example, a mean
    // of 100.8 against 100 scales the coefficient by 100 / 100.8.
    const auto corrected = static_cast<float>(static_cast<long double>(c.reference) / before * old);
    ASSERT_TRUE(meter.SetFloat(c.coefficient, corrected));
    const float after = Mean(meter, c, 40);
    EXPECT_NEAR(after / c.reference, 1.0, 5e-4) << c.name << " " << before << " -> " << after;
  }
}

TEST(Calibration, ReadingsFollowTheThermometerTypeAndFlagABrokenCoefficient) {
  Meter meter;
  meter.SetNoise(0, 1);
  // At the nominal coefficient T1 reads its reference of 100; P1 at 1.5 times nominal reads 1.5 *
  // 10 = 15, so readings scale with the coefficient.
  ASSERT_TRUE(meter.SetFloat(392, kNominalTemperatureCoefficient));
  ASSERT_TRUE(meter.SetFloat(388, kNominalPressureCoefficient * 1.5f));
  auto value = [&](uint16_t r) { return static_cast<double>(*meter.Float(r)); };
  for (uint16_t r : {live::kMeasuredT1, live::kReadingT1})
    EXPECT_NEAR(value(r), 100.0, 1e-3);
  for (uint16_t r : {live::kMeasuredP1, live::kReadingP1})
    EXPECT_NEAR(value(r), 15.0, 1e-4);
  EXPECT_EQ(meter.Int32(live::kCheckT1), 0);

  // Thermometer type 3 makes the measured T1 five times the Pt 100 reading, 500.
  ASSERT_TRUE(meter.SetRegister(383, 3));  // "Pt 500  (1.3850)"
  EXPECT_NEAR(value(live::kMeasuredT1), 500.0, 1e-2);
  // With references 138.5 and 20, T1 reads 138.5 and P1, still at 1.5 times nominal, reads 30.
  meter.SetReferences(138.5, 20);
  EXPECT_NEAR(value(live::kMeasuredT1), 138.5, 1e-3);
  EXPECT_NEAR(value(live::kMeasuredP1), 30.0, 1e-4);

  // A NaN, zero, negative or huge coefficient gives a measured value of 0 and a check outside
  // -2000..1999, the range Mean rejects.
  for (float broken : {std::nanf(""), 0.0f, -1e-5f, 3e38f}) {
    ASSERT_TRUE(meter.SetFloat(392, broken));
    EXPECT_EQ(value(live::kMeasuredT1), 0.0) << broken;
    const int32_t check = *meter.Int32(live::kCheckT1);
    EXPECT_TRUE(check < -2000 || check >= 2000) << check;
  }
}

TEST(Calibration, NoiseStaysSmallAndChecksStayInRange) {
  Meter meter;
  // The expected reading is 100 scaled by the starting coefficient over its nominal value.
  const double expected = 100.0 * *meter.Float(392) / kNominalTemperatureCoefficient;
  std::vector<float> samples;
  for (int i = 0; i < 50; ++i) {
    samples.push_back(*meter.Float(live::kMeasuredT1));
    const int32_t check = *meter.Int32(live::kCheckT1);
    EXPECT_GE(check, -2000);
    EXPECT_LT(check, 2000);
    EXPECT_NEAR(samples.back() / expected, 1.0, 2.1e-4);
  }
  // The samples must not all be equal, so noise is present by default.
  EXPECT_NE(*std::min_element(samples.begin(), samples.end()),
            *std::max_element(samples.begin(), samples.end()));
}

TEST(DeviceState, ClockOffsetAndIntegratorsSurviveARestart) {
  vkp::test::TempDir dir;
  ASSERT_TRUE(dir.Ok());
  const std::string path = dir.File("meter.state");
  {
    SteppedMeter m;
    ASSERT_TRUE(m.meter.UseStateFile(path));
    m.Advance(hours(5));
    // Sets the clock to 30-01-01 12:00:00 after five stepped hours.
    ASSERT_TRUE(m.meter.WriteRegisters(283, {0x0030, 0x0101, 0x0012, 0x0000}));
  }
  SteppedMeter restarted;
  ASSERT_TRUE(restarted.meter.UseStateFile(path));
  const std::string clock = ClockText(restarted.meter);
  // Compares only up to the minutes, so some seconds of difference after the restart pass.
  EXPECT_EQ(clock.substr(0, 23), "00 30-01-01 dow 2 12:00") << clock;
  EXPECT_NEAR(*restarted.meter.Float(live::kHours), 5.0f, 1e-3);
}

}  // namespace
}  // namespace vkp::sim
