// The calibration of the temperature channels T1..T3 and the pressure channels P1, P2 (the
// logic of the dialog TCalibrateForm, without widgets). The dialog forwards its events here
// (FormShow -> Show, TimerTimer every 500 ms -> Tick, the buttons -> Start, Stop, Write,
// ResetCoefficients, FormCloseQuery -> CanClose, FormClose -> Close) and shows the state
// after each change.
//
// new coefficient = reference / mean × coefficient now in the meter.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Coefficients.h"
#include "IniFile.h"
#include "Operations.h"

namespace vkp::ops {

enum class CalibrationGroup { kTemperature, kPressure };
enum class CalibrationChannel { kT1, kT2, kT3, kP1, kP2 };
inline constexpr int kCalibrationChannelCount = 5;

// "T1", "T2", "T3", "P1", "P2".
std::string_view ChannelName(CalibrationChannel channel);
CalibrationGroup GroupOf(CalibrationChannel channel);

struct Rgb {
  uint8_t r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
inline constexpr Rgb kMoneyGreen{192, 220, 192};  // idle panel, and every other blink
inline constexpr Rgb kLime{0, 255, 0};

// Registers of a channel (each a register pair, most significant register first).
struct ChannelRegisters {
  int reading;      // current reading (float)
  int measured;     // measured value that is averaged (float)
  int check;        // check value (int32), -1 when the channel has none
  int coefficient;  // conversion coefficient (float)
};
const ChannelRegisters& RegistersOf(CalibrationChannel channel);

// Tick reads: 24 registers from 36 and 24 from 107.
inline constexpr int kTickBlock1 = 36;
inline constexpr int kTickBlock2 = zmk::kRegSfr;
inline constexpr int kTickBlockRegisters = 24;
// A temperature sample is taken when -2000 <= check value < 2000.
inline constexpr int32_t kCheckMin = -2000;
inline constexpr int32_t kCheckLimit = 2000;
// Defaults written by ResetCoefficients.
inline constexpr uint32_t kDefaultTemperatureCoefficientBits = 0x37A5ED80;  // 1.9780127E-05
inline constexpr uint32_t kDefaultPressureCoefficientBits = 0x36D36497;     // 6.3E-06
inline constexpr int kAutoStopIntervalMax = 1000;
inline constexpr int kTickIntervalMs = 500;

// What the main window fills in before showing the dialog (calibration launch).
struct CalibrationLaunch {
  std::string sensor_type;             // LTSP: text of CBTSPType, "" without a selection
  std::string current_range;           // LDID: text of CBP1range
  double pressure_reference = 10;      // EPEt
  double temperature_reference = 100;  // ETEt: 100 for sensor types 0, 1, 4, 5, else 500
};
CalibrationLaunch CalibrationLaunchValues(const editor::Editor& editor);

class Calibration {
 public:
  using TimeSource = std::function<std::chrono::steady_clock::time_point()>;

  // Runs on the components and the image of `ops`; messages go to `host` (the dialog's).
  // `settings` (may be null) holds AutoStop and AutoStopInterval. `now` defaults to the
  // steady clock.
  Calibration(DeviceOperations& ops, Host& host, config::IniFile* settings,
              TimeSource now = nullptr);

  // ---- Events --------------------------------------------------------------------------------

  void SetLaunchValues(const CalibrationLaunch& launch);
  // FormShow: loads AutoStop and AutoStopInterval, opens the link when it is not open (with
  // the last applied settings; a failure is not reported, the ticks then fail).
  void Show();
  // TimerTimer: two block reads, current readings, samples of the running groups, auto-stop.
  // A failed read skips the whole tick and marks the readings stale. Returns false when the
  // tick was skipped.
  bool Tick();
  // The two halves of Tick, for a dialog that reads on another thread: Poll only talks to the
  // meter (it touches no state of this object), Apply takes what it read.
  struct TickReading {
    bool read = false;
    std::array<uint8_t, 2 * kTickBlockRegisters> block1{};
    std::array<uint8_t, 2 * kTickBlockRegisters> block2{};
  };
  TickReading Poll();
  bool Apply(const TickReading& reading);
  void Start(CalibrationGroup group);  // nothing while the group runs
  void Stop(CalibrationGroup group);
  // Writes the corrected coefficients of the group's selected channels (T3, T2, T1 / P2, P1)
  // into the meter and the image. Nothing while either group runs; nothing, with a message,
  // while a selected channel has no sample (naming the lost link when no tick of the run
  // reached the meter).
  void Write(CalibrationGroup group);
  // Asks (No being the default), then writes the default coefficients and zero integers; no
  // check, no message, image untouched.
  void ResetCoefficients();
  // FormCloseQuery: false while either group runs.
  bool CanClose() const;
  // FormClose: closes the link when open, stores AutoStop and AutoStopInterval.
  void Close();

  // Told after every change of what the dialog shows.
  void SetChangeListener(std::function<void()> listener) { listener_ = std::move(listener); }

  // ---- Controls ------------------------------------------------------------------------------

  double Reference(CalibrationGroup group) const;  // ETEt / EPEt
  void SetReference(CalibrationGroup group, double value);
  // CBT1..CBT3 (all ticked at start); RBP1/RBP2, one at a time (RBP1 at start): selecting one
  // pressure channel deselects the other, deselecting a pressure channel is ignored.
  bool Selected(CalibrationChannel channel) const;
  void SetSelected(CalibrationChannel channel, bool selected);
  bool AutoStop() const { return auto_stop_; }  // BAutoStop
  void SetAutoStop(bool on) { auto_stop_ = on; }
  int AutoStopInterval() const { return auto_stop_interval_; }        // EAutoStop, whole seconds
  void SetAutoStopInterval(double seconds);                           // cut to 0..1000
  const std::string& SensorType() const { return sensor_type_; }      // LTSP
  const std::string& CurrentRange() const { return current_range_; }  // LDID

  // ---- Display -------------------------------------------------------------------------------

  bool Running(CalibrationGroup group) const;
  Rgb PanelColour(CalibrationGroup group) const;
  // ET1..ET3, EP1, EP2: the last reading, nothing before the first good tick.
  std::optional<float> Reading(CalibrationChannel channel) const;
  // The last tick did not reach the meter: the readings are old (shown greyed, "нет связи").
  bool Stale() const { return stale_; }
  // The mean shown is not of the group's current samples (an earlier run's, kept until the
  // next accepted sample).
  bool MeanStale(CalibrationChannel channel) const;
  // ET1acc.., EP1Acc..: the mean shown (kept until the next accepted sample).
  std::optional<float> ShownMean(CalibrationChannel channel) const;
  float Sum(CalibrationChannel channel) const;
  uint32_t Count(CalibrationChannel channel) const;
  // A value as the dialog's edits show it: five decimals, '.'.
  static std::string FormatValue(double value, int decimals = 5);

 private:
  struct Run {
    bool running = false;
    std::chrono::steady_clock::time_point start{};
    std::chrono::steady_clock::time_point last_tick{};
    std::array<float, 4> sums{};
    std::array<uint32_t, 4> counts{};
    bool started = false;
    uint32_t good_ticks = 0;  // ticks of the run that reached the meter
    Rgb colour = kMoneyGreen;
  };
  Run& RunOf(CalibrationGroup group);
  const Run& RunOf(CalibrationGroup group) const;
  bool Enter();
  void Leave();
  void Changed() const;
  void Sample(CalibrationGroup group, const uint8_t* block1, const uint8_t* block2);
  bool WriteChannel(CalibrationChannel channel, journal::Record& record);
  void Fail(std::string_view text, journal::Record& record);
  bool WriteCoefficientBits(int reg, uint32_t bits);

  DeviceOperations& ops_;
  Host& host_;
  config::IniFile* settings_;
  TimeSource now_;
  std::array<Run, 2> runs_{};
  std::array<bool, kCalibrationChannelCount> selected_{true, true, true, true, false};
  std::array<std::optional<float>, kCalibrationChannelCount> readings_{};
  std::array<std::optional<float>, kCalibrationChannelCount> means_{};
  double temperature_reference_ = 100;
  double pressure_reference_ = 10;
  bool auto_stop_ = false;
  int auto_stop_interval_ = 20;
  std::string sensor_type_;
  std::string current_range_;
  bool busy_ = false;
  bool stale_ = false;
  std::function<void()> listener_;
};

// The six rows of the coefficient view (L_POverClick) from the image.
std::array<config::CoefficientRow, config::kCoefficientRowCount> CoefficientViewRows(
    const config::ConfigImage& image);

}  // namespace vkp::ops
