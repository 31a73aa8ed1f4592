// The meter's side of Modbus RTU framing: request lengths, CRC checks, reply building.
// Only the CRC routine is shared with the master.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vkp::sim::rtu {

inline constexpr uint8_t kReadHolding = 3;
inline constexpr uint8_t kWriteMultiple = 16;
inline constexpr uint8_t kReportId = 17;

inline constexpr uint8_t kIllegalFunction = 1;
inline constexpr uint8_t kIllegalAddress = 2;
inline constexpr uint8_t kIllegalValue = 3;

inline constexpr uint16_t kMaxReadCount = 127;   // the byte count of the reply is one byte
inline constexpr uint16_t kMaxWriteCount = 123;  // the request length is one byte

// Length of the request that starts at data: 0 while too few bytes are in to tell, -1 when
// byte 1 is no function the meter knows.
int RequestLength(const uint8_t* data, std::size_t size);

// True when the last two bytes are the CRC of the ones before (low byte first).
bool CrcOk(const uint8_t* frame, std::size_t size);
void AppendCrc(std::vector<uint8_t>& frame);

uint16_t Get16(const uint8_t* p);
void Put16(std::vector<uint8_t>& out, uint16_t value);

std::vector<uint8_t> ExceptionReply(uint8_t address, uint8_t function, uint8_t code);

}  // namespace vkp::sim::rtu
