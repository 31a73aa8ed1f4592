// Modbus RTU master over TzmkComPort: functions 3, 16 and 17, retries, LastError codes.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "ZmKComPort.h"
#include "ZmkUtils.h"

namespace zmk {

class TzmkModBusProtocol {
 public:
  TzmkModBusProtocol() = default;
  virtual ~TzmkModBusProtocol() = default;

  TzmkComPort* ComPort() const { return com_port_; }
  void SetComPort(TzmkComPort* port);  // a null port is ignored
  bool AutoOpenPort() const { return auto_open_port_; }
  void SetAutoOpenPort(bool value) { auto_open_port_ = value; }
  bool EWrite() const { return e_write_; }
  void SetEWrite(bool value) { e_write_ = value; }
  uint8_t RepeatCount() const { return repeat_count_; }
  void SetRepeatCount(uint8_t value);  // 1..24, others ignored
  uint32_t PacketTimeout() const { return packet_timeout_; }
  void SetPacketTimeout(uint32_t value);  // lowered to a multiple of 10, kept if 10..9990
  uint32_t ByteTimeout() const { return byte_timeout_; }
  void SetByteTimeout(uint32_t value);  // lowered to a multiple of 10, kept if 10..2990
  uint8_t NetAddr() const { return net_addr_; }
  void SetNetAddr(uint8_t value);  // 0..127, others ignored
  // 0 ok; 1 no port or write failed; 2 reply incomplete in time; 3 request or reply of the wrong
  // size or not the request's (an exception reply, a reply to another function or from another
  // address, a byte count that is not twice the registers asked, a write reply that does not
  // echo the start register and count, a caller's buffer too small for the registers asked);
  // 5 CRC mismatch; 6 port unavailable or gone (an operation on a port that went away ends at
  // once instead of spending its attempts); 8 the port's cancel flag ended it (no more attempts).
  uint32_t LastError() const { return last_error_; }
  // Bytes of the last reply collected, also of one that failed (0: nothing arrived).
  std::size_t LastReplySize() const { return last_reply_size_; }
  uint32_t DeviceType() const { return device_type_; }
  void SetDeviceType(uint32_t value);  // above 11 becomes 0

  // Function 3, at most 127 registers. dest_size bytes are available at dest; when they cannot
  // hold 2 * count bytes nothing is sent (LastError 3). On success exactly 2 * count bytes are
  // copied; on failure dest is untouched.
  bool ReadRegisters(uint16_t first, uint16_t count, uint8_t* dest, std::size_t dest_size);
  // Function 16 with the first 2 * count bytes of source, in wire order; 1..123 registers.
  bool WriteRegisters(uint16_t first, uint16_t count, const uint8_t* source);
  // Function 17: the identifier text (Windows-1251 on the wire, UTF-8 here), control codes
  // 0..20 dropped. Opens a closed port first when AutoOpenPort is on. A port that is missing,
  // closed or gone gives LastError 6 and leaves the identifier as it was.
  void GetDevID(std::string& identifier);

  static constexpr uint16_t kMaxReadCount = 127;
  static constexpr uint16_t kMaxWriteCount = 123;

  // Sees every frame sent (sent = true) and every complete or partial reply received.
  using FrameObserver = std::function<void(bool sent, const uint8_t* data, std::size_t size)>;
  void SetFrameObserver(FrameObserver observer) { observer_ = std::move(observer); }

 protected:
  // Purges the port and writes the frame in one block.
  bool SendFrame(const uint8_t* frame, uint8_t length);
  // Collects one reply into the receive buffer and checks it against the request in the
  // transmit buffer: its length, or 0 with LastError set.
  int ReceiveFrame();
  // Up to RepeatCount attempts of the request in the transmit buffer; a request that follows a
  // failed attempt or a retried transaction first waits for the line to fall quiet.
  void Transaction(uint8_t length);
  const uint8_t* ReceiveBuffer() const { return rx_.data(); }

 private:
  using TimePoint = std::chrono::steady_clock::time_point;
  enum class ByteWait { kByte, kTimeout, kGone, kCancelled };
  ByteWait WaitByte(uint32_t timeout_ms, uint8_t& byte);
  bool ReplyMatchesRequest() const;
  void RequireQuiet(uint32_t lateness_ms);
  void AwaitQuiet();
  void FinishRequest(std::size_t length_without_crc);
  void NotifyReceived(std::size_t size) const;

  TzmkComPort* com_port_ = nullptr;
  bool auto_open_port_ = false;
  bool e_write_ = false;
  uint8_t repeat_count_ = 3;
  uint32_t packet_timeout_ = 300;
  uint32_t byte_timeout_ = 40;
  uint8_t net_addr_ = 0;
  uint32_t last_error_ = kErrOk;
  std::size_t last_reply_size_ = 0;
  uint32_t device_type_ = 0;
  std::array<uint8_t, 512> rx_{};
  std::array<uint8_t, 512> tx_{};
  FrameObserver observer_;
  // The quiet the line owes before the next request (see AwaitQuiet).
  bool settle_ = false;
  uint32_t quiet_after_sent_ms_ = 0;
  uint32_t quiet_after_byte_ms_ = 0;
  TimePoint last_sent_{};
  TimePoint first_byte_{};
  TimePoint last_byte_{};
};

}  // namespace zmk
