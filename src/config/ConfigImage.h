// The configuration image: 4096 bytes, the meter's holding registers 0..479 at bytes 0..959
// (register r at 2r high, 2r + 1 low, as on the wire), the rest carried only by files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vkp::config {

inline constexpr std::size_t kImageSize = 4096;
inline constexpr std::size_t kRegisterCount = 480;
inline constexpr std::size_t kRegisterAreaBytes = 2 * kRegisterCount;  // 960

using ConfigImage = std::array<uint8_t, kImageSize>;

// Read plan: 5 blocks of 96 registers, block k from register 96k into bytes 192k..192k+191.
inline constexpr int kReadBlockCount = 5;
inline constexpr int kReadBlockRegisters = 96;
// Write plan: 60 blocks of 8 registers, block k from bytes 16k..16k+15 to register 8k.
inline constexpr int kWriteBlockCount = 60;
inline constexpr int kWriteBlockRegisters = 8;

// Clock record: registers 283..286, bytes 566..573.
inline constexpr int kClockRegister = 283;
inline constexpr int kClockRegisterCount = 4;
inline constexpr std::size_t kClockByte = 566;
inline constexpr std::size_t kClockBytes = 8;

// Byte offset of register r.
constexpr std::size_t RegisterByte(int reg) {
  return 2 * static_cast<std::size_t>(reg);
}

// First register and image byte of read block k (0..4) and write block k (0..59).
constexpr int ReadBlockRegister(int k) {
  return kReadBlockRegisters * k;
}
constexpr std::size_t ReadBlockByte(int k) {
  return RegisterByte(ReadBlockRegister(k));
}
constexpr int WriteBlockRegister(int k) {
  return kWriteBlockRegisters * k;
}
constexpr std::size_t WriteBlockByte(int k) {
  return RegisterByte(WriteBlockRegister(k));
}

// Primitives on a byte offset. An access that does not fit inside the image throws
// std::out_of_range; offsets are constants of the register map, so this marks a bug.
uint8_t GetByte(const ConfigImage& image, std::size_t offset);
void SetByte(ConfigImage& image, std::size_t offset, uint8_t value);

// uint16, high byte first.
uint16_t GetU16(const ConfigImage& image, std::size_t offset);
void SetU16(ConfigImage& image, std::size_t offset, uint16_t value);

// 32-bit values, most significant byte first (four bytes reversed into host order).
uint32_t GetU32(const ConfigImage& image, std::size_t offset);
void SetU32(ConfigImage& image, std::size_t offset, uint32_t value);
int32_t GetI32(const ConfigImage& image, std::size_t offset);
void SetI32(ConfigImage& image, std::size_t offset, int32_t value);
float GetF32(const ConfigImage& image, std::size_t offset);
void SetF32(ConfigImage& image, std::size_t offset, float value);

// The same on register numbers: a register, or the register pair starting at reg.
inline uint16_t GetRegister(const ConfigImage& image, int reg) {
  return GetU16(image, RegisterByte(reg));
}
inline void SetRegister(ConfigImage& image, int reg, uint16_t value) {
  SetU16(image, RegisterByte(reg), value);
}
inline uint32_t GetRegisterU32(const ConfigImage& image, int reg) {
  return GetU32(image, RegisterByte(reg));
}
inline void SetRegisterU32(ConfigImage& image, int reg, uint32_t value) {
  SetU32(image, RegisterByte(reg), value);
}
inline int32_t GetRegisterI32(const ConfigImage& image, int reg) {
  return GetI32(image, RegisterByte(reg));
}
inline void SetRegisterI32(ConfigImage& image, int reg, int32_t value) {
  SetI32(image, RegisterByte(reg), value);
}
inline float GetRegisterF32(const ConfigImage& image, int reg) {
  return GetF32(image, RegisterByte(reg));
}
inline void SetRegisterF32(ConfigImage& image, int reg, float value) {
  SetF32(image, RegisterByte(reg), value);
}

}  // namespace vkp::config
