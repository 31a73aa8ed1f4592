#include <algorithm>
#include <bit>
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
constexpr std::array<int, 6> kIntegerRegisters = {396, 398, 400, 402, 404, 406};

}  // namespace

void Calibration::Write(Group group) {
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
    host_.ShowMessage(kTitleError, kMsgNoDataToWrite, MessageIcon::Error);
  } else {
    for (Channel c : channels) {
      if (!WriteChannel(c)) break;
    }
  }
  Leave();
  Changed();
}

std::string Calibration::LinkFailure(std::string_view text) const {
  const auto& meter = ops_.Dlx1204();
  return WithCause(text, ExchangeCause(meter.LastError(), meter.LastReplySize()),
                   ops_.ConnectionDescription());
}

bool Calibration::WriteChannel(Channel channel) {
  const std::string_view name = ChannelName(channel);
  const float mean = Sum(channel) / static_cast<float>(Count(channel));
  if (mean == 0) {
    host_.ShowMessage(kTitleError, ZeroMeanMessage(name), MessageIcon::Error);
    return true;
  }
  const int reg = RegistersOf(channel).coefficient;
  auto& meter = ops_.Dlx1204();
  uint8_t old_bytes[4] = {};
  if (!meter.ReadRegisters(static_cast<uint16_t>(reg), 2, old_bytes, sizeof old_bytes)) {
    host_.ShowMessage(kTitleError, LinkFailure(CoefficientReadFailedMessage(name)),
                      MessageIcon::Error);
    return false;
  }
  const float old =
      std::bit_cast<float>(uint32_t(old_bytes[0]) << 24 | uint32_t(old_bytes[1]) << 16 |
                           uint32_t(old_bytes[2]) << 8 | uint32_t(old_bytes[3]));
  const long double ratio = static_cast<long double>(Reference(GroupOf(channel))) /
                            static_cast<long double>(mean) * static_cast<long double>(old);
  const auto coefficient = static_cast<float>(ratio);
  if (!std::isfinite(coefficient)) {
    host_.ShowMessage(kTitleError, NonFiniteCoefficientMessage(name), MessageIcon::Error);
    return true;
  }
  config::ConfigImage work{};
  config::SetRegisterF32(work, reg, coefficient);
  const uint8_t* bytes = work.data() + config::RegisterByte(reg);
  host_.Synchronize(
      [&] { std::copy_n(bytes, 4, ops_.Image().begin() + config::RegisterByte(reg)); });
  if (!meter.WriteRegisters(static_cast<uint16_t>(reg), 2, bytes)) {
    host_.ShowMessage(kTitleError, LinkFailure(CoefficientWriteFailedMessage(name)),
                      MessageIcon::Error);
  }
  return true;
}

void Calibration::WriteCoefficientBits(int reg, uint32_t bits) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(bits >> 24), static_cast<uint8_t>(bits >> 16),
                            static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)};
  ops_.Dlx1204().WriteRegisters(static_cast<uint16_t>(reg), 2, bytes);
}

void Calibration::ResetCoefficients() {
  if (!Enter()) return;
  for (int reg : {384, 390, 392})
    WriteCoefficientBits(reg, kDefaultTemperatureCoefficientBits);
  for (int reg : {388, 386})
    WriteCoefficientBits(reg, kDefaultPressureCoefficientBits);
  for (int reg : kIntegerRegisters)
    WriteCoefficientBits(reg, 0);
  Leave();
}

}  // namespace vkp::ops
