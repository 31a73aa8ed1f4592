/*
 * Integrator reset, serial-number write and the calibration prologue, each refused with kBusy
 * while another operation runs, working over a link that LinkScope closes on every path unless
 * released. The two writes open a journal record and finish it with their outcome, so only a write
 * that ran to its end or failed is recorded. The transaction that changes the meter runs inside
 * ChangeScope, so a cancel request cannot cut it off halfway.
 */
#include <charconv>
#include <cstring>

#include "Messages.h"
#include "Operations.h"
#include "Scopes.h"

namespace vkp::ops {
namespace {

constexpr uint8_t kResetCommand[2] = {0x10, 0x55};

// A whole decimal number that fits 32 bits, optionally signed and surrounded by blanks.
std::optional<int32_t> ParseInt32(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  // from_chars takes a leading minus but not a plus, so one plus is dropped here; a second one, as
  // in "++5", is refused below.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  int32_t value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  // Anything left after the digits, such as "12 3" or a trailing tab, leaves r.ptr short of the
  // end and is refused, as is a value beyond 32 bits.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

Outcome DeviceOperations::ResetIntegrators(const ConnectionSettings& settings) {
  BusyScope busy(*this);
  if (!busy) return Outcome::kBusy;
  // Asked before the journal record is opened, so a declined reset leaves no record.
  if (!host_.AskYesNo(kTitleError, kMsgResetQuestion, DefaultButton::kNo)) {
    return Outcome::kCancelled;
  }
  JournalScope journal(*this, journal::Operation::kIntegratorReset);
  LinkScope link(*this);
  if (!Prologue(settings, link, true)) return journal.Finish(Ended());
  if (entry_) entry_->serial = ReadSerialNumberField();
  // A cancel here returns without Finish, so no record is appended.
  if (cancel_) return Outcome::kCancelled;
  ChangeScope change(*this);
  const bool written = meter_.WriteRegisters(zmk::kRegResetIntegrators, 1, kResetCommand);
  if (!written) Error(WithExchangeCause(WriteBlockFailedMessage(zmk::kRegResetIntegrators)));
  link.Close();
  return journal.Finish(written ? Outcome::kDone : Outcome::kFailed);
}

Outcome DeviceOperations::ConnectForCalibration(const ConnectionSettings& settings) {
  BusyScope busy(*this);
  if (!busy) return Outcome::kBusy;
  LinkScope link(*this);
  // Release leaves the port open for the dialog while BusyScope still ends, so Busy is false once
  // this returns.
  if (!Prologue(settings, link, true)) return Ended();
  link.Release();
  return Outcome::kDone;
}

Outcome DeviceOperations::WriteSerialNumber(const ConnectionSettings& settings) {
  BusyScope busy(*this);
  if (!busy) return Outcome::kBusy;
  JournalScope journal(*this, journal::Operation::kSerialNumberWrite);
  return journal.Finish(DoWriteSerialNumber(settings));
}

Outcome DeviceOperations::DoWriteSerialNumber(const ConnectionSettings& settings) {
  read_done_ = false;
  LinkScope link(*this);
  if (!Prologue(settings, link, false)) return Ended();
  ProgressScope progress(host_);
  progress.Show(kProgressRead, config::kReadBlockCount);

  uint8_t bytes[4] = {};
  if (!meter_.ReadRegisters(zmk::kRegSerialNumber, zmk::kRegSerialNumberCount, bytes,
                            sizeof bytes)) {
    LinkError(kMsgDeviceReadFailed);
    return Ended();
  }
  // The registers arrive big-endian and are taken as a signed 32-bit value.
  const auto current = static_cast<int32_t>(zmk::LoadBE32(bytes));
  if (entry_) entry_->serial = Number(current);
  // An entry that is not a number is reported and offered again for correction.
  std::string initial = Number(current);
  std::optional<int32_t> number;
  while (!number) {
    const std::optional<std::string> text = host_.InputBox(kSerialCaption, kSerialPrompt, initial);
    if (!text || cancel_) return Outcome::kCancelled;
    number = ParseInt32(*text);
    if (!number) Error(BadValueMessage(*text));
    // A refused entry is offered again as typed, so it can be corrected rather than retyped.
    initial = *text;
  }
  // Entering the number the meter already holds, e.g. 231117 over 231117, counts as declined and
  // is not journaled.
  if (*number == current) return Outcome::kCancelled;

  if (entry_) {
    entry_->changes = {journal::ChangeText("", kSerialCaption, Number(current), Number(*number))};
  }
  zmk::StoreBE32(static_cast<uint32_t>(*number), bytes);
  if (cancel_) return Outcome::kCancelled;
  ChangeScope change(*this);
  if (!meter_.WriteRegisters(zmk::kRegSerialNumber, zmk::kRegSerialNumberCount, bytes)) {
    Error(WithExchangeCause(kMsgDeviceWriteFailed));
    return Outcome::kFailed;
  }
  host_.ShowMessage(kTitleInformation, SerialWrittenMessage(*number), MessageIcon::Information);
  return Outcome::kDone;
}

}  // namespace vkp::ops
