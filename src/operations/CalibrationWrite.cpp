/*
 * Writes coefficients into the meter. Write keeps the group's selected channels and refuses the
 * whole write when any of them has no sample. For each channel in turn it then reads the meter's
 * current coefficient, multiplies it by reference/mean, puts the result into the shared image on
 * the host thread, sends it to the meter and records the change in one journal record.
 * ResetCoefficients asks first, reads the coefficient area for the journal, writes the default
 * coefficients and zero integers, and journals each row's old and new values.
 */
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <vector>

#include "Calibration.h"
#include "Messages.h"

namespace vkp::ops {
namespace {

using Channel = CalibrationChannel;
using Group = CalibrationGroup;

constexpr std::array<Channel, 3> kTemperatureWrite = {Channel::kT3, Channel::kT2, Channel::kT1};
constexpr std::array<Channel, 2> kPressureWrite = {Channel::kP2, Channel::kP1};
// The coefficient area read before a reset for the journal.
constexpr auto kCoefficientFirst = static_cast<uint16_t>(config::kCoefficientValuesRegister);
constexpr auto kCoefficientRegisters = static_cast<uint16_t>(2 * config::kCoefficientAreaRegisters);
constexpr std::string_view kCoefficientGroup = "Коэффициенты каналов";

std::string FloatText(float value) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  // "?" stands in the journal when the number cannot be formatted.
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("?");
}

}  // namespace

void Calibration::Write(Group group) {
  // CanClose is false while either group runs, so coefficients are written only with both groups
  // stopped.
  if (!CanClose() || !Enter()) return;
  std::vector<Channel> channels;
  if (group == Group::kTemperature) {
    channels.assign(kTemperatureWrite.begin(), kTemperatureWrite.end());
  } else {
    channels.assign(kPressureWrite.begin(), kPressureWrite.end());
  }
  std::erase_if(channels, [&](Channel c) { return !Selected(c); });
  const bool missing =
      std::any_of(channels.begin(), channels.end(), [&](Channel c) { return Count(c) == 0; });
  if (missing) {
    const Run& run = RunOf(group);
    // A run that started but never reached the meter gets the no-link message. A run never
    // started, or one whose samples were all rejected, gets the no-data message.
    const bool no_link = run.started && run.good_ticks == 0;
    host_.ShowMessage(kTitleError, no_link ? kMsgNoSamples : kMsgNoDataToWrite, MessageIcon::Error);
  } else {
    journal::Record record;
    record.operation = journal::OperationName(journal::Operation::kCalibrationWrite);
    if (ops_.Journal()) record.serial = ops_.ReadSerialNumberField();
    for (Channel c : channels) {
      // False comes back only when the old coefficient could not be read, which ends the loop.
      // Other failures are recorded and the next channel is still written.
      if (!WriteChannel(c, record)) break;
    }
    // The result is empty only if Fail was never called.
    if (record.result.empty()) record.result = journal::kResultSuccess;
    ops_.AppendJournal(std::move(record));
  }
  Leave();
  Changed();
}

void Calibration::Fail(std::string_view text, journal::Record& record) {
  // Several failures are joined with newlines in the journal result, and each one is also shown on
  // its own.
  if (!record.result.empty()) record.result += '\n';
  record.result += text;
  host_.ShowMessage(kTitleError, text, MessageIcon::Error);
}

bool Calibration::WriteChannel(Channel channel, journal::Record& record) {
  const std::string_view name = ChannelName(channel);
  // Count is non-zero here because Write refuses channels without samples.
  const float mean = Sum(channel) / static_cast<float>(Count(channel));
  // A zero mean would divide by zero, so the channel is reported and skipped and the loop
  // continues.
  if (mean == 0) {
    Fail(ZeroMeanMessage(name), record);
    return true;
  }
  const int reg = RegistersOf(channel).coefficient;
  auto& meter = ops_.Dlx1204();
  uint8_t old_bytes[4] = {};
  if (!meter.ReadRegisters(static_cast<uint16_t>(reg), 2, old_bytes, sizeof old_bytes)) {
    Fail(ops_.WithExchangeCause(CoefficientReadFailedMessage(name)), record);
    return false;
  }
  const auto old = std::bit_cast<float>(zmk::LoadBE32(old_bytes));
  // Example: reference 100, mean 98 and old 2.0E-05 give about 2.0408E-05.
  const long double ratio = static_cast<long double>(Reference(GroupOf(channel))) /
                            static_cast<long double>(mean) * static_cast<long double>(old);
  const auto coefficient = static_cast<float>(ratio);
  // The check comes after narrowing to float, so a ratio beyond the float range is caught as
  // infinity.
  if (!std::isfinite(coefficient)) {
    Fail(NonFiniteCoefficientMessage(name), record);
    return true;
  }
  // A scratch image produces the register's byte layout. Only those 4 bytes are then copied into
  // the shared image, on the host's thread.
  config::ConfigImage work{};
  config::SetRegisterF32(work, reg, coefficient);
  const uint8_t* bytes = work.data() + config::RegisterByte(reg);
  host_.Synchronize(
      [&] { std::copy_n(bytes, 4, ops_.Image().begin() + config::RegisterByte(reg)); });
  // The change is recorded before the meter write, so a failed write leaves the new value in the
  // image and both the change and the failure in the journal.
  record.changes.push_back(
      journal::ChangeText(kCoefficientGroup, name, FloatText(old), FloatText(coefficient)));
  if (!meter.WriteRegisters(static_cast<uint16_t>(reg), 2, bytes)) {
    Fail(ops_.WithExchangeCause(CoefficientWriteFailedMessage(name)), record);
  }
  return true;
}

bool Calibration::WriteCoefficientBits(int reg, uint32_t bits) {
  uint8_t bytes[4];
  zmk::StoreBE32(bits, bytes);
  return ops_.Dlx1204().WriteRegisters(static_cast<uint16_t>(reg), 2, bytes);
}

void Calibration::ResetCoefficients() {
  // Checked before asking, so no question appears while busy. Enter checks again because the state
  // may change while the question is open.
  if (busy_ || ops_.Busy()) return;
  if (!host_.AskYesNo(kCoefficientResetTitle, kMsgCoefficientResetQuestion, DefaultButton::kNo)) {
    return;
  }
  if (!Enter()) return;
  const bool journaling = ops_.Journal() != nullptr;
  journal::Record record;
  record.operation = journal::OperationName(journal::Operation::kCoefficientReset);
  // The coefficients before the reset, for the journal.
  config::ConfigImage before{};
  // When the area could not be read, the journal shows "?" as each old value.
  bool before_read = false;
  if (journaling) {
    record.serial = ops_.ReadSerialNumberField();
    uint8_t area[2 * kCoefficientRegisters] = {};
    before_read =
        ops_.Dlx1204().ReadRegisters(kCoefficientFirst, kCoefficientRegisters, area, sizeof area);
    std::copy(area, area + sizeof area, before.begin() + config::RegisterByte(kCoefficientFirst));
  }
  // Starts as a copy of the old values, so rows that are not written keep their old values in the
  // comparison.
  config::ConfigImage after = before;
  std::vector<int> failed;
  const auto write = [&](int reg, uint32_t bits) {
    config::SetRegisterU32(after, reg, bits);
    // Each write is attempted even after an earlier one fails; the failed registers are listed in
    // the result.
    if (!WriteCoefficientBits(reg, bits)) failed.push_back(reg);
  };
  for (Channel c : {Channel::kT3, Channel::kT2, Channel::kT1})
    write(RegistersOf(c).coefficient, kDefaultTemperatureCoefficientBits);
  for (Channel c : {Channel::kP1, Channel::kP2})
    write(RegistersOf(c).coefficient, kDefaultPressureCoefficientBits);
  for (int row = config::kCoefficientRowCount - 1; row >= 0; --row)
    write(config::CoefficientIntegerRegister(row), 0);
  // The busy flag is released before journaling, and no change notification follows.
  Leave();
  if (!journaling) return;
  const auto old_rows = config::CoefficientRows(before);
  const auto new_rows = config::CoefficientRows(after);
  for (std::size_t i = 0; i < new_rows.size(); ++i) {
    if (new_rows[i].name == "G") continue;  // not reset
    const std::string old_text =
        before_read ? old_rows[i].value + " / " + old_rows[i].integer : std::string("?");
    record.changes.push_back(journal::ChangeText(kCoefficientGroup, new_rows[i].name, old_text,
                                                 new_rows[i].value + " / " + new_rows[i].integer));
  }
  for (int reg : failed) {
    if (!record.result.empty()) record.result += '\n';
    record.result += WriteBlockFailedMessage(reg);
  }
  if (record.result.empty()) record.result = journal::kResultSuccess;
  ops_.AppendJournal(std::move(record));
}

}  // namespace vkp::ops
