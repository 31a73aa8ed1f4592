/*
 * Frames Modbus RTU for the simulated meter: it gets a request's length from its function code,
 * checks and appends a CRC from zmk::Crc16 seeded with 0xFFFF, reads and writes big-endian 16-bit
 * fields, and builds exception replies.
 */
#include "Rtu.h"

#include "ZmkUtils.h"

namespace vkp::sim::rtu {

int RequestLength(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  switch (data[1]) {
    case kReadHolding:
      return 8;
    case kReportId:
      return 4;
    case kWriteMultiple:
      // Byte 6 counts the data bytes: 7 header bytes + data + 2 CRC bytes, so writing 4 registers
      // (8 bytes) makes 17.
      return size < 7 ? 0 : 9 + data[6];
    default:
      return -1;
  }
}

bool CrcOk(const uint8_t* frame, std::size_t size) {
  // Fewer than 4 bytes cannot hold an address, a function and a CRC.
  if (size < 4) return false;
  const uint16_t crc = zmk::Crc16(0xFFFF, frame, static_cast<int>(size - 2));
  return frame[size - 2] == (crc & 0xFF) && frame[size - 1] == (crc >> 8);
}

void AppendCrc(std::vector<uint8_t>& frame) {
  const uint16_t crc = zmk::Crc16(0xFFFF, frame.data(), static_cast<int>(frame.size()));
  frame.push_back(static_cast<uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<uint8_t>(crc >> 8));
}

uint16_t Get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

void Put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value & 0xFF));
}

std::vector<uint8_t> ExceptionReply(uint8_t address, uint8_t function, uint8_t code) {
  // The high bit marks an exception: function 3 becomes 0x83.
  std::vector<uint8_t> reply{address, static_cast<uint8_t>(function | 0x80), code};
  AppendCrc(reply);
  return reply;
}

}  // namespace vkp::sim::rtu
