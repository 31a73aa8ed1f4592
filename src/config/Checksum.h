// The configuration checksum: CRC-32 (IEEE 802.3, as zip and PNG use it) of registers 0-479,
// shown as eight hexadecimal digits. The registers the meter changes by itself count as zero:
// the live readings and check values (36-59, 107-130), the reset command (151) and the clock
// (283-286); so does the PC flag (bit 15 of the system word). Two reads of an unchanged meter,
// and a file saved from it, then give the same checksum.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "ConfigImage.h"
#include "RegisterMap.h"

namespace vkp::config {

// Registers of the configuration area whose contents the meter keeps changing.
inline constexpr std::array<RegisterRange, 4> kLiveRegisters = {{
    {36, 59},
    {107, 130},
    {151, 151},
    {283, 286},
}};

// Plain CRC-32 of bytes (check value of "123456789": 0xCBF43926).
uint32_t Crc32(std::span<const uint8_t> bytes);

uint32_t ConfigurationChecksum(const ConfigImage& image);

// "1A2B3C4D".
std::string ChecksumText(const ConfigImage& image);

}  // namespace vkp::config
