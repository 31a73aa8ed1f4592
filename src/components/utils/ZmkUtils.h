// Utility unit of the component set: CRC, delays, byte order, BCD, error and device tables,
// Windows-1251 text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace zmk {

// Outcome codes of the Modbus master (TzmkModBusProtocol::LastError).
enum LastErrorCode : uint32_t {
  kErrOk = 0,
  kErrPortWrite = 1,
  kErrPortRead = 2,
  kErrPacketSize = 3,
  kErrNetAddr = 4,
  kErrCrc = 5,
  kErrPortUnavailable = 6,
  kErrIntegrity = 7,
  kErrCancelled = 8,  // the port's cancel flag ended the transaction
};

inline constexpr std::size_t kLastErrorCount = 11;

// Text of a LastError code; codes without a text give "".
std::string_view LastErrorText(uint32_t code);

// Device-type names indexed by DeviceType (0..11): Cyrillic and Latin spelling.
extern const std::array<std::string_view, 12> kDeviceTypeNames;
extern const std::array<std::string_view, 12> kDeviceTypeNamesLat;

// Table-driven CRC-16/MODBUS (reflected 0xA001). A null block or length <= 0 returns start.
uint16_t Crc16(uint16_t start, const uint8_t* block, int length);

// Sleeps the calling thread for ms milliseconds.
void DelayMs(uint32_t ms);

// Reverses four bytes in place: big-endian register pair <-> host value on little-endian hosts.
void SwapBytes4(uint8_t* bytes);

// A 32-bit value in four bytes, most significant first (a register pair as on the wire).
uint32_t LoadBE32(const uint8_t* bytes);
void StoreBE32(uint32_t value, uint8_t* bytes);

// Packed BCD of 0..99; 100 and above give 0xFF.
uint8_t ByteToBCD(uint8_t value);

// A moment of the PC's local clock. day_of_week: 0 = Sunday .. 6 = Saturday.
struct LocalDateTime {
  int year = 2000;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int day_of_week = 6;
};

// The PC's local date and time at `when`, and now.
LocalDateTime LocalAt(std::time_t when);
LocalDateTime NowLocal();

// Source of the local time; tests replace it with a fixed or stepping clock.
using LocalClock = std::function<LocalDateTime()>;

// Windows-1251 bytes to UTF-8. The one unassigned byte (0x98) becomes U+FFFD.
std::string Cp1251ToUtf8(std::string_view bytes);

// UTF-8 to Windows-1251; characters without a Windows-1251 byte become '?'.
std::string Utf8ToCp1251(std::string_view text);

}  // namespace zmk
