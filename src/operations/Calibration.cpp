/*
 * Holds the calibration dialog's state between events. Each tick Poll reads two register blocks
 * from the meter. Apply decodes the current readings from the first block, and for each running
 * group Sample adds the accepted measured values to that group's Run, which keeps the sums and
 * counts, and refreshes the shown means. Start clears a run, while Stop or auto-stop ends it and
 * keeps its sums for Write. Enter and Leave keep ticks and writes from overlapping each other or
 * other device operations. Changed tells the dialog after each visible change.
 */
#include "Calibration.h"

#include <bit>
#include <charconv>
#include <cmath>

#include "Messages.h"
#include "Settings.h"

namespace vkp::ops {
namespace {

using Channel = CalibrationChannel;
using Group = CalibrationGroup;

using config::CoefficientValueRegister;

// Rows follow the channel enum order T1, T2, T3, P1, P2, and each row is reading, measured, check,
// coefficient. A check of −1 means the channel's samples are not filtered.
constexpr std::array<ChannelRegisters, kCalibrationChannelCount> kRegisters = {{
    {44, 56, 127, CoefficientValueRegister(config::kCoefT1)},
    {42, 54, 125, CoefficientValueRegister(config::kCoefT2)},
    {36, 48, 119, CoefficientValueRegister(config::kCoefT3)},
    {40, 52, -1, CoefficientValueRegister(config::kCoefP1)},
    {38, 50, -1, CoefficientValueRegister(config::kCoefP2)},
}};

// Sampling order of each group, and each channel's slot in its group's sums and counts.
constexpr std::array<Channel, 3> kTemperatureOrder = {Channel::kT3, Channel::kT2, Channel::kT1};
constexpr std::array<Channel, 2> kPressureOrder = {Channel::kP2, Channel::kP1};
// Position in each group's Run arrays: T1..T3 use slots 1..3 of the temperature run, and P1 and P2
// use slots 1 and 2 of the pressure run. Slot 0 stays unused.
constexpr std::array<int, kCalibrationChannelCount> kSlots = {1, 2, 3, 1, 2};

int Index(Channel channel) {
  return static_cast<int>(channel);
}

// Each register takes two bytes, and a 32-bit value spans two registers, big-endian. Example:
// register 44 in the block that starts at 36 is at byte 2·(44−36) = 16.
uint32_t U32At(const uint8_t* block, int first, int reg) {
  return zmk::LoadBE32(block + 2 * (reg - first));
}

float FloatAt(const uint8_t* block, int first, int reg) {
  return std::bit_cast<float>(U32At(block, first, reg));
}

}  // namespace

std::string_view ChannelName(Channel channel) {
  static constexpr std::array<std::string_view, kCalibrationChannelCount> kNames = {
      "T1", "T2", "T3", "P1", "P2"};
  return kNames[Index(channel)];
}

Group GroupOf(Channel channel) {
  return channel == Channel::kP1 || channel == Channel::kP2 ? Group::kPressure
                                                            : Group::kTemperature;
}

const ChannelRegisters& RegistersOf(Channel channel) {
  return kRegisters[Index(channel)];
}

CalibrationLaunch CalibrationLaunchValues(const editor::Editor& editor) {
  CalibrationLaunch launch;
  launch.sensor_type = editor.CBTSPType.Text();
  launch.current_range = editor.CBP1range.Text();
  const int type = editor.CBTSPType.ItemIndex();
  // Any other index, including −1 when nothing is selected, takes 500.
  const bool hundred = type == 0 || type == 1 || type == 4 || type == 5;
  launch.temperature_reference = hundred ? 100 : 500;
  launch.pressure_reference = 10;
  return launch;
}

std::array<config::CoefficientRow, config::kCoefficientRowCount> CoefficientViewRows(
    const config::ConfigImage& image) {
  return config::CoefficientRows(image);
}

Calibration::Calibration(DeviceOperations& ops, Host& host, config::IniFile* settings,
                         TimeSource now)
    : ops_(ops),
      host_(host),
      settings_(settings),
      now_(now ? std::move(now) : TimeSource([] { return std::chrono::steady_clock::now(); })) {}

void Calibration::SetLaunchValues(const CalibrationLaunch& launch) {
  sensor_type_ = launch.sensor_type;
  current_range_ = launch.current_range;
  temperature_reference_ = launch.temperature_reference;
  pressure_reference_ = launch.pressure_reference;
  Changed();
}

void Calibration::Show() {
  if (settings_) {
    auto_stop_ = settings_->ReadBool(config::kSettingsSection, config::kKeyAutoStop,
                                     config::kDefaultAutoStop);
    SetAutoStopInterval(settings_->ReadInteger(
        config::kSettingsSection, config::kKeyAutoStopInterval, config::kDefaultAutoStopInterval));
  }
  // The result of OpenLink is not checked here; a failed link shows up as failing ticks.
  if (!ops_.zmkComPort().IsOpen()) ops_.OpenLink();
  Changed();
}

bool Calibration::CanClose() const {
  return !Running(Group::kTemperature) && !Running(Group::kPressure);
}

void Calibration::Close() {
  if (ops_.zmkComPort().IsOpen()) ops_.zmkComPort().Close();
  if (!settings_) return;
  const bool stored =
      settings_->WriteBool(config::kSettingsSection, config::kKeyAutoStop, auto_stop_) &&
      settings_->WriteInteger(config::kSettingsSection, config::kKeyAutoStopInterval,
                              auto_stop_interval_);
  if (!stored) {
    host_.ShowMessage(kTitleError, config::UnableToWriteMessage(*settings_), MessageIcon::Error);
  }
}

bool Calibration::Tick() {
  // A refused tick returns false without touching stale_ or calling the listener.
  if (!Enter()) return false;
  const TickReading reading = Poll();
  // Busy covers only the meter exchange; Apply works on the copied blocks.
  Leave();
  return Apply(reading);
}

Calibration::TickReading Calibration::Poll() {
  TickReading r;
  auto& meter = ops_.Dlx1204();
  r.read =
      meter.ReadRegisters(kTickBlock1, kTickBlockRegisters, r.block1.data(), r.block1.size()) &&
      meter.ReadRegisters(kTickBlock2, kTickBlockRegisters, r.block2.data(), r.block2.size());
  return r;
}

bool Calibration::Apply(const TickReading& reading) {
  // A failed read leaves readings_ and means_ as they were; only stale_ changes.
  stale_ = !reading.read;
  if (reading.read) {
    for (int i = 0; i < kCalibrationChannelCount; ++i) {
      readings_[i] = FloatAt(reading.block1.data(), kTickBlock1, kRegisters[i].reading);
    }
    for (Group group : {Group::kTemperature, Group::kPressure}) {
      if (Running(group)) Sample(group, reading.block1.data(), reading.block2.data());
    }
  }
  Changed();
  return reading.read;
}

void Calibration::Sample(Group group, const uint8_t* block1, const uint8_t* block2) {
  Run& run = RunOf(group);
  // Counted on every tick that reaches the meter, even when every channel's sample is rejected.
  // Write uses it to tell a lost link from rejected samples.
  ++run.good_ticks;
  // Alternates on each good tick, so the panel blinks while the run goes on.
  run.colour = run.colour == kMoneyGreen ? kLime : kMoneyGreen;
  auto take = [&](Channel channel) {
    const ChannelRegisters& regs = RegistersOf(channel);
    if (!Selected(channel)) return;
    if (regs.check >= 0) {
      const auto check = static_cast<int32_t>(U32At(block2, kTickBlock2, regs.check));
      // The check value is signed and sits in the second block. Outside [−2000, 2000) the sample
      // is dropped and the count stays as it was.
      if (check < kCheckMin || check >= kCheckLimit) return;
    }
    const int slot = kSlots[Index(channel)];
    run.sums[slot] += FloatAt(block1, kTickBlock1, regs.measured);
    run.counts[slot] += 1;
    // The mean is updated only on an accepted sample, so after Start clears the counts the
    // previous run's mean stays shown (see MeanStale).
    means_[Index(channel)] = run.sums[slot] / static_cast<float>(run.counts[slot]);
  };
  if (group == Group::kTemperature) {
    for (Channel c : kTemperatureOrder)
      take(c);
  } else {
    for (Channel c : kPressureOrder)
      take(c);
  }
  run.last_tick = now_();
  const std::chrono::duration<double> elapsed = run.last_tick - run.start;
  // The comparison is strict and uses whole seconds. With an interval of 20, the first sampling
  // tick after more than 20 s stops the run, and that tick's samples are still counted.
  if (auto_stop_ && elapsed.count() > auto_stop_interval_) {
    run.running = false;
    run.colour = kMoneyGreen;
  }
}

void Calibration::Start(Group group) {
  Run& run = RunOf(group);
  // Ignored while running, so a second Start cannot wipe the sums in the middle of a run.
  if (run.running) return;
  run.sums.fill(0);
  run.counts.fill(0);
  // started stays true after Stop. Together with good_ticks it lets Write name a lost link.
  run.started = true;
  run.good_ticks = 0;
  run.start = now_();
  run.last_tick = run.start;
  run.running = true;
  Changed();
}

void Calibration::Stop(Group group) {
  Run& run = RunOf(group);
  // The sums and counts are kept, so Write can use them after the run stops.
  run.running = false;
  run.colour = kMoneyGreen;
  Changed();
}

double Calibration::Reference(Group group) const {
  return group == Group::kTemperature ? temperature_reference_ : pressure_reference_;
}

void Calibration::SetReference(Group group, double value) {
  (group == Group::kTemperature ? temperature_reference_ : pressure_reference_) = value;
}

bool Calibration::Selected(Channel channel) const {
  return selected_[Index(channel)];
}

void Calibration::SetSelected(Channel channel, bool selected) {
  if (GroupOf(channel) == Group::kTemperature) {
    selected_[Index(channel)] = selected;
  } else if (selected) {
    selected_[Index(Channel::kP1)] = channel == Channel::kP1;
    selected_[Index(Channel::kP2)] = channel == Channel::kP2;
  }
}

void Calibration::SetAutoStopInterval(double seconds) {
  // The negated comparison also turns NaN into 0. The cast then truncates, so 12.9 becomes 12.
  if (!(seconds >= 0)) seconds = 0;
  if (seconds > kAutoStopIntervalMax) seconds = kAutoStopIntervalMax;
  auto_stop_interval_ = static_cast<int>(seconds);
}

bool Calibration::Running(Group group) const {
  return RunOf(group).running;
}

Rgb Calibration::PanelColour(Group group) const {
  return RunOf(group).colour;
}

std::optional<float> Calibration::Reading(Channel channel) const {
  return readings_[Index(channel)];
}

std::optional<float> Calibration::ShownMean(Channel channel) const {
  return means_[Index(channel)];
}

bool Calibration::MeanStale(Channel channel) const {
  // True when a mean from an earlier run is still shown but the current run has no accepted sample
  // yet.
  return means_[Index(channel)].has_value() && Count(channel) == 0;
}

float Calibration::Sum(Channel channel) const {
  return RunOf(GroupOf(channel)).sums[kSlots[Index(channel)]];
}

uint32_t Calibration::Count(Channel channel) const {
  return RunOf(GroupOf(channel)).counts[kSlots[Index(channel)]];
}

std::string Calibration::FormatValue(double value, int decimals) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  // Fixed notation with the given decimals, so 1.5 becomes "1.50000". If to_chars reports an error
  // the result is an empty string.
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

Calibration::Run& Calibration::RunOf(Group group) {
  // Index 0 is the temperature run and index 1 is the pressure run.
  return runs_[group == Group::kTemperature ? 0 : 1];
}

const Calibration::Run& Calibration::RunOf(Group group) const {
  return runs_[group == Group::kTemperature ? 0 : 1];
}

bool Calibration::Enter() {
  // Refuses while another tick or write holds busy_, or while a device operation runs.
  if (busy_ || ops_.Busy()) return false;
  busy_ = true;
  return true;
}

void Calibration::Leave() {
  busy_ = false;
}

void Calibration::Changed() const {
  if (listener_) listener_();
}

}  // namespace vkp::ops
