#include "zmkModBusProtocol.h"

#include <chrono>
#include <cstring>

namespace zmk {
namespace {

using Clock = std::chrono::steady_clock;

// Extra wait per byte on top of PacketTimeout / ByteTimeout: the last 10 ms poll of the
// original sleep-and-read loop.
constexpr uint32_t kPollSlackMs = 10;

constexpr uint8_t kFnRead = 3;
constexpr uint8_t kFnWrite = 16;
constexpr uint8_t kFnDevId = 17;
constexpr int kMinReply = 5;

uint32_t MsUntil(Clock::time_point now, Clock::time_point deadline) {
  return static_cast<uint32_t>(
      std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
}

void PutU16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value >> 8);
  at[1] = static_cast<uint8_t>(value & 0xFF);
}

}  // namespace

void TzmkModBusProtocol::SetComPort(TzmkComPort* port) {
  if (port != nullptr) com_port_ = port;
}

void TzmkModBusProtocol::SetRepeatCount(uint8_t value) {
  if (value >= 1 && value <= 24) repeat_count_ = value;
}

void TzmkModBusProtocol::SetPacketTimeout(uint32_t value) {
  const uint32_t v = value - value % 10;
  if (v >= 10 && v <= 9990) packet_timeout_ = v;
}

void TzmkModBusProtocol::SetByteTimeout(uint32_t value) {
  const uint32_t v = value - value % 10;
  if (v >= 10 && v <= 2990) byte_timeout_ = v;
}

void TzmkModBusProtocol::SetNetAddr(uint8_t value) {
  if (value <= 127) net_addr_ = value;
}

void TzmkModBusProtocol::SetDeviceType(uint32_t value) {
  device_type_ = value > 11 ? 0 : value;
}

bool TzmkModBusProtocol::ReadRegisters(uint16_t first, uint16_t count, uint8_t* dest,
                                       std::size_t dest_size) {
  if (com_port_ == nullptr) {
    last_error_ = kErrPortWrite;
    return false;
  }
  if (count > kMaxReadCount) {
    last_error_ = kErrPacketSize;
    return false;
  }
  tx_[0] = net_addr_;
  tx_[1] = kFnRead;
  PutU16(&tx_[2], first);
  PutU16(&tx_[4], count);
  FinishRequest(6);
  Transaction(8);
  if (last_error_ != kErrOk) return false;
  const std::size_t size = rx_[2];
  if (size > dest_size || (size > 0 && dest == nullptr)) {
    last_error_ = kErrPacketSize;
    return false;
  }
  if (size > 0) std::memcpy(dest, &rx_[3], size);
  return true;
}

bool TzmkModBusProtocol::WriteRegisters(uint16_t first, uint16_t count, const uint8_t* source) {
  if (com_port_ == nullptr) {
    last_error_ = kErrPortWrite;
    return false;
  }
  if (!e_write_) {
    last_error_ = kErrOk;
    return true;
  }
  if (count == 0 || count > kMaxWriteCount || source == nullptr) {
    last_error_ = kErrPacketSize;
    return false;
  }
  const std::size_t bytes = 2u * count;
  tx_[0] = net_addr_;
  tx_[1] = kFnWrite;
  PutU16(&tx_[2], first);
  PutU16(&tx_[4], count);
  tx_[6] = static_cast<uint8_t>(bytes);
  std::memcpy(&tx_[7], source, bytes);
  FinishRequest(7 + bytes);
  Transaction(static_cast<uint8_t>(9 + bytes));
  return last_error_ == kErrOk;
}

void TzmkModBusProtocol::GetDevID(std::string& identifier) {
  if (com_port_ != nullptr && !com_port_->IsOpen() && auto_open_port_) com_port_->Open();
  if (com_port_ == nullptr || !com_port_->IsOpen()) {
    last_error_ = kErrPortUnavailable;
    return;
  }
  tx_[0] = net_addr_;
  tx_[1] = kFnDevId;
  FinishRequest(2);
  Transaction(4);
  if (last_error_ == kErrPortUnavailable) return;
  identifier.clear();
  if (last_error_ != kErrOk) return;
  std::string text;
  const uint8_t length = rx_[3];
  for (int k = 1; k <= length; ++k) {
    const uint8_t c = rx_[3 + k];
    if (c > 20) text += static_cast<char>(c);
  }
  identifier = Cp1251ToUtf8(text);
}

void TzmkModBusProtocol::FinishRequest(std::size_t length_without_crc) {
  const uint16_t crc = Crc16(0xFFFF, tx_.data(), static_cast<int>(length_without_crc));
  tx_[length_without_crc] = static_cast<uint8_t>(crc & 0xFF);
  tx_[length_without_crc + 1] = static_cast<uint8_t>(crc >> 8);
}

void TzmkModBusProtocol::Transaction(uint8_t length) {
  for (int attempts = repeat_count_; attempts > 0; --attempts) {
    if (!SendFrame(tx_.data(), length) && last_error_ == kErrPortUnavailable) return;
    ReceiveFrame();
    if (last_error_ == kErrOk || last_error_ == kErrPortUnavailable) return;
  }
}

bool TzmkModBusProtocol::SendFrame(const uint8_t* frame, uint8_t length) {
  if (com_port_ == nullptr) {
    last_error_ = kErrPortWrite;
    return false;
  }
  com_port_->Purge();
  if (observer_) observer_(true, frame, length);
  if (com_port_->WriteBlock(frame, length)) return true;
  last_error_ = com_port_->IsGone() ? kErrPortUnavailable : kErrPortWrite;
  return false;
}

int TzmkModBusProtocol::ReceiveFrame() {
  if (com_port_ == nullptr) {
    last_error_ = kErrPortRead;
    return 0;
  }
  int expected = kMinReply;
  int received = 0;
  while (received < expected) {
    const uint32_t timeout = (received == 0 ? packet_timeout_ : byte_timeout_) + kPollSlackMs;
    const ByteWait got = WaitByte(timeout, rx_[received]);
    if (got != ByteWait::kByte) {
      last_error_ = got == ByteWait::kGone ? kErrPortUnavailable : kErrPortRead;
      NotifyReceived(received);
      return 0;
    }
    const uint8_t function = rx_[1];
    if (received == 2) {
      if (function == kFnRead) expected = rx_[2] + 5;
      if (function == kFnWrite) expected = 8;
      if (function == kFnDevId) expected = 6;
    }
    if (received == 3 && function == kFnDevId) expected = rx_[3] + 6;
    ++received;
  }
  NotifyReceived(received);
  const uint16_t crc = Crc16(0xFFFF, rx_.data(), expected - 2);
  if (crc != (rx_[expected - 2] | (rx_[expected - 1] << 8))) {
    last_error_ = kErrCrc;
    return 0;
  }
  // An exception reply, or a reply to another function, carries none of the data asked for.
  if (rx_[1] != tx_[1]) {
    last_error_ = kErrPacketSize;
    return 0;
  }
  last_error_ = kErrOk;
  return expected;
}

// Waits for one byte until timeout_ms have passed; returns as soon as one arrives.
TzmkModBusProtocol::ByteWait TzmkModBusProtocol::WaitByte(uint32_t timeout_ms, uint8_t& byte) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  bool woke_empty = false;
  for (;;) {
    if (com_port_->ReadByte(byte)) return ByteWait::kByte;
    if (com_port_->IsGone()) return ByteWait::kGone;
    const auto now = Clock::now();
    if (now >= deadline) return ByteWait::kTimeout;
    if (woke_empty) DelayMs(1);  // the port woke without a byte: do not spin
    com_port_->WaitInput(MsUntil(now, deadline));
    woke_empty = true;
  }
}

void TzmkModBusProtocol::NotifyReceived(std::size_t size) const {
  if (observer_ && size > 0) observer_(false, rx_.data(), size);
}

}  // namespace zmk
