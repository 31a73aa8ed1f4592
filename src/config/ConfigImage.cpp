/*
 * Bounds-checked reads and writes of bytes, 16-bit and 32-bit values at byte offsets of the
 * fixed-size configuration image, with every multibyte value stored most significant byte first.
 * The signed and float accessors reinterpret the bits of the uint32 ones, so all 32-bit kinds
 * share one byte order.
 */
#include "ConfigImage.h"

#include <bit>
#include <cstring>
#include <stdexcept>

#include "ZmkUtils.h"

namespace vkp::config {
namespace {

void CheckRange(std::size_t offset, std::size_t width) {
  // The offset is checked first and the width is compared with the room left, so offset + width is
  // never computed and cannot wrap around. E.g. offset 4094 with width 4 throws, because 4 > 4096
  // - 4094 = 2.
  if (offset > kImageSize || width > kImageSize - offset) {
    throw std::out_of_range("configuration image offset out of range");
  }
}

}  // namespace

uint8_t GetByte(const ConfigImage& image, std::size_t offset) {
  CheckRange(offset, 1);
  return image[offset];
}

void SetByte(ConfigImage& image, std::size_t offset, uint8_t value) {
  CheckRange(offset, 1);
  image[offset] = value;
}

uint16_t GetU16(const ConfigImage& image, std::size_t offset) {
  CheckRange(offset, 2);
  return static_cast<uint16_t>((image[offset] << 8) | image[offset + 1]);
}

void SetU16(ConfigImage& image, std::size_t offset, uint16_t value) {
  CheckRange(offset, 2);
  image[offset] = static_cast<uint8_t>(value >> 8);
  image[offset + 1] = static_cast<uint8_t>(value & 0xFF);
}

uint32_t GetU32(const ConfigImage& image, std::size_t offset) {
  CheckRange(offset, 4);
  uint8_t bytes[4];
  std::memcpy(bytes, &image[offset], 4);
  // On little-endian hosts the four bytes pass through zmk::SwapBytes4 first. On big-endian hosts
  // the image order already matches memory.
  if constexpr (std::endian::native == std::endian::little) zmk::SwapBytes4(bytes);
  uint32_t value;
  std::memcpy(&value, bytes, 4);
  return value;
}

void SetU32(ConfigImage& image, std::size_t offset, uint32_t value) {
  CheckRange(offset, 4);
  uint8_t bytes[4];
  std::memcpy(bytes, &value, 4);
  if constexpr (std::endian::native == std::endian::little) zmk::SwapBytes4(bytes);
  std::memcpy(&image[offset], bytes, 4);
}

int32_t GetI32(const ConfigImage& image, std::size_t offset) {
  return std::bit_cast<int32_t>(GetU32(image, offset));
}

void SetI32(ConfigImage& image, std::size_t offset, int32_t value) {
  SetU32(image, offset, std::bit_cast<uint32_t>(value));
}

float GetF32(const ConfigImage& image, std::size_t offset) {
  return std::bit_cast<float>(GetU32(image, offset));
}

void SetF32(ConfigImage& image, std::size_t offset, float value) {
  SetU32(image, offset, std::bit_cast<uint32_t>(value));
}

}  // namespace vkp::config
