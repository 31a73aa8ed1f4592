/*
 * Computes the configuration checksum as a CRC-32 over the register area of a copy of the image,
 * with the self-changing registers and the PC flag cleared. Crc32 is the reflected table-driven
 * form with initial and final inversion, and ChecksumText formats its result.
 */
#include "Checksum.h"

#include <cstdio>

#include "Codecs.h"

namespace vkp::config {
namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k)
      c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

uint32_t Crc32(std::span<const uint8_t> bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t b : bytes)
    crc = kTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

uint32_t ConfigurationChecksum(const ConfigImage& image) {
  // Working on a copy leaves the caller's image with its live values.
  ConfigImage area = image;
  for (const RegisterRange& range : kLiveRegisters) {
    for (int r = range.first; r <= range.last; ++r)
      SetRegister(area, r, 0);
  }
  const std::size_t system = Field(FieldId::kSystemWord).byte;
  // Only bit 15 is cleared, so the system-type code still counts toward the checksum.
  SetU16(area, system, GetU16(area, system) & static_cast<uint16_t>(~kSystemWordFlag));
  return Crc32(std::span<const uint8_t>(area.data(), kRegisterAreaBytes));
}

std::string ChecksumText(const ConfigImage& image) {
  char text[16];
  // %08X gives eight upper-case digits with leading zeros, so 0x00A1B2C3 prints as 00A1B2C3.
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(ConfigurationChecksum(image)));
  return text;
}

}  // namespace vkp::config
