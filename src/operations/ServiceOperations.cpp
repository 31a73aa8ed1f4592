#include <charconv>
#include <cstring>

#include "Messages.h"
#include "Operations.h"
#include "Scopes.h"

namespace vkp::ops {
namespace {

constexpr uint16_t kResetRegister = 151;
constexpr uint8_t kResetCommand[2] = {0x10, 0x55};
constexpr uint16_t kSerialRegister = 1131;
constexpr uint16_t kSerialRegisters = 2;

// A whole decimal number that fits 32 bits, optionally signed and surrounded by blanks.
std::optional<int32_t> ParseInt32(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  int32_t value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

int32_t FromWire(const uint8_t (&bytes)[4]) {
  return static_cast<int32_t>(uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 |
                              uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]));
}

void ToWire(int32_t value, uint8_t (&bytes)[4]) {
  const auto bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<uint8_t>(bits >> (24 - 8 * i));
}

std::string Decimal(int32_t value) {
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

}  // namespace

Outcome DeviceOperations::ResetIntegrators() {
  BusyScope busy(*this);
  if (!busy) return Outcome::kBusy;
  if (!host_.AskYesNo(kTitleError, kMsgResetQuestion)) return Outcome::kCancelled;
  LinkScope link(*this);
  if (!OpenReported(link) || !Identify(link)) return Ended();
  const bool written = meter_.WriteRegisters(kResetRegister, 1, kResetCommand);
  if (!written) LinkError(WriteBlockFailedMessage(kResetRegister));
  link.Close();
  return written ? Outcome::kDone : Ended();
}

Outcome DeviceOperations::WriteSerialNumber(const ConnectionSettings& settings) {
  BusyScope busy(*this);
  if (!busy) return Outcome::kBusy;
  read_done_ = false;
  LinkScope link(*this);
  if (!Prologue(settings, link, false)) return Ended();
  ProgressScope progress(host_);
  progress.Show(kProgressRead, config::kReadBlockCount);

  uint8_t bytes[4] = {};
  if (!meter_.ReadRegisters(kSerialRegister, kSerialRegisters, bytes, sizeof bytes)) {
    LinkError(kMsgDeviceReadFailed);
    return Ended();
  }
  const int32_t current = FromWire(bytes);
  const std::string text = host_.InputBox(kSerialCaption, kSerialPrompt, Decimal(current));
  const std::optional<int32_t> number = ParseInt32(text);
  if (!number) {
    Error(BadValueMessage(text));
    return Outcome::kFailed;
  }
  if (*number == current) return Outcome::kCancelled;

  ToWire(*number, bytes);
  if (!meter_.WriteRegisters(kSerialRegister, kSerialRegisters, bytes)) {
    LinkError(kMsgDeviceWriteFailed);
    return Ended();
  }
  host_.ShowMessage(kTitleInformation, SerialWrittenMessage(*number), MessageIcon::Information);
  return Outcome::kDone;
}

}  // namespace vkp::ops
