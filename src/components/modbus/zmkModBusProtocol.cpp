#include "zmkModBusProtocol.h"

#include <algorithm>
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

uint32_t MsBetween(Clock::time_point from, Clock::time_point to) {
  return to > from ? MsUntil(from, to) : 0;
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
  const std::size_t size = 2u * count;
  if (count > kMaxReadCount || size > dest_size || (size > 0 && dest == nullptr)) {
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
  // The reply's byte count was checked against count: the whole destination range is written.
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
  int sent = 0;
  TimePoint first_sent{};
  for (int attempts = repeat_count_; attempts > 0; --attempts) {
    AwaitQuiet();
    if (!SendFrame(tx_.data(), length)) {
      if (last_error_ == kErrPortUnavailable || last_error_ == kErrCancelled) return;
      continue;  // the request never left: there is no reply to collect
    }
    if (sent++ == 0) first_sent = last_sent_;
    ReceiveFrame();
    if (last_error_ == kErrPortUnavailable || last_error_ == kErrCancelled) return;
    if (last_error_ == kErrOk) {
      // The reply may answer any of the requests sent; the peer may still answer the others.
      if (sent > 1) RequireQuiet(MsBetween(first_sent, first_byte_));
      return;
    }
    RequireQuiet(0);
  }
}

// RTU frames carry no transaction id, and the block requests of a Read all have the same
// length, so only timing tells a late reply to an earlier request from the reply to the
// current one. The master never sends while an earlier request may still be answered:
// - After a failed attempt the line must be quiet for PacketTimeout + ByteTimeout since the
//   request left and for ByteTimeout since the last byte (each plus the poll slack). A reply
//   that just missed its window is seen and discarded here; one later still can only meet a
//   retry of the same request.
// - After a transaction that succeeded at attempt k > 1 the reply may answer any of the k
//   requests and the peer may still answer the others, one after another (a busy meter, a
//   gateway queue). The reply came L = (its first byte - the first request) or less after its
//   request, so the line must be quiet for L + ByteTimeout (at least the quiet above) since
//   the last request and since the last byte: every pending answer lands in the wait.
// Bytes that arrive meanwhile are discarded and restart the wait. A transaction that succeeds
// at its first attempt leaves nothing pending and owes no wait.
void TzmkModBusProtocol::RequireQuiet(uint32_t lateness_ms) {
  const uint32_t byte_quiet = byte_timeout_ + kPollSlackMs;
  settle_ = true;
  quiet_after_sent_ms_ =
      std::max(packet_timeout_ + kPollSlackMs + byte_quiet, lateness_ms + byte_quiet);
  quiet_after_byte_ms_ = std::max(byte_quiet, lateness_ms + byte_quiet);
}

void TzmkModBusProtocol::AwaitQuiet() {
  if (!settle_ || com_port_ == nullptr) return;
  settle_ = false;
  std::size_t discarded = 0;
  for (;;) {
    const TimePoint quiet = std::max(last_sent_ + std::chrono::milliseconds(quiet_after_sent_ms_),
                                     last_byte_ + std::chrono::milliseconds(quiet_after_byte_ms_));
    const TimePoint now = Clock::now();
    if (now >= quiet) break;
    uint8_t byte = 0;
    if (WaitByte(MsUntil(now, quiet), byte) != ByteWait::kByte) break;
    last_byte_ = Clock::now();
    if (discarded < rx_.size()) rx_[discarded++] = byte;
  }
  NotifyReceived(discarded);
}

bool TzmkModBusProtocol::SendFrame(const uint8_t* frame, uint8_t length) {
  if (com_port_ == nullptr) {
    last_error_ = kErrPortWrite;
    return false;
  }
  if (com_port_->CancelRequested()) {
    last_error_ = kErrCancelled;
    return false;
  }
  com_port_->Purge();
  if (observer_) observer_(true, frame, length);
  if (com_port_->WriteBlock(frame, length)) {
    last_sent_ = Clock::now();
    return true;
  }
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
      last_error_ = got == ByteWait::kGone        ? kErrPortUnavailable
                    : got == ByteWait::kCancelled ? kErrCancelled
                                                  : kErrPortRead;
      last_reply_size_ = static_cast<std::size_t>(received);
      NotifyReceived(received);
      return 0;
    }
    last_byte_ = Clock::now();
    if (received == 0) first_byte_ = last_byte_;
    const uint8_t function = rx_[1];
    if (received == 2) {
      if (function == kFnRead) expected = rx_[2] + 5;
      if (function == kFnWrite) expected = 8;
      if (function == kFnDevId) expected = 6;
    }
    if (received == 3 && function == kFnDevId) expected = rx_[3] + 6;
    ++received;
  }
  last_reply_size_ = static_cast<std::size_t>(received);
  NotifyReceived(received);
  const uint16_t crc = Crc16(0xFFFF, rx_.data(), expected - 2);
  if (crc != (rx_[expected - 2] | (rx_[expected - 1] << 8))) {
    last_error_ = kErrCrc;
    return 0;
  }
  if (!ReplyMatchesRequest()) {
    last_error_ = kErrPacketSize;
    return 0;
  }
  last_error_ = kErrOk;
  return expected;
}

// A complete reply with a good CRC answers the request only when it comes from the address
// asked (a request to address 0 is answered with the meter's own), carries the function asked
// (an exception reply carries none of the data), and, for function 3, exactly the registers
// asked or, for function 16, the echo of the request's start register and count.
bool TzmkModBusProtocol::ReplyMatchesRequest() const {
  if (rx_[1] != tx_[1]) return false;
  if (tx_[0] != 0 && rx_[0] != tx_[0]) return false;
  if (tx_[1] == kFnRead) return rx_[2] == 2 * (tx_[4] << 8 | tx_[5]);
  if (tx_[1] == kFnWrite) return std::equal(&rx_[2], &rx_[6], &tx_[2]);
  return true;
}

// Waits for one byte until timeout_ms have passed; returns as soon as one arrives.
TzmkModBusProtocol::ByteWait TzmkModBusProtocol::WaitByte(uint32_t timeout_ms, uint8_t& byte) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  bool woke_empty = false;
  for (;;) {
    if (com_port_->ReadByte(byte)) return ByteWait::kByte;
    if (com_port_->IsGone()) return ByteWait::kGone;
    if (com_port_->CancelRequested()) return ByteWait::kCancelled;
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
