// The configuration checksum: CRC-32 of registers 0-479 without what the meter changes itself.
#include <gtest/gtest.h>

#include <string_view>

#include "Checksum.h"

namespace vkp::config {
namespace {

// Byte i holds (i*7+3) mod 256, so neighbouring bytes differ: byte 0 is 3, byte 1 is 10, and byte
// 37 is 262, stored as 6.
ConfigImage Pattern() {
  ConfigImage image{};
  for (std::size_t i = 0; i < image.size(); ++i)
    image[i] = static_cast<uint8_t>(i * 7 + 3);
  return image;
}

TEST(ChecksumTest, Crc32IsTheIeeeCrc) {
  constexpr std::string_view kCheck = "123456789";
  // 0xCBF43926 is the standard CRC-32 check value for "123456789". Empty input must give 0.
  EXPECT_EQ(Crc32({reinterpret_cast<const uint8_t*>(kCheck.data()), kCheck.size()}), 0xCBF43926u);
  EXPECT_EQ(Crc32({}), 0u);
}

TEST(ChecksumTest, EightHexDigitsOverTheConfigurationArea) {
  const ConfigImage image = Pattern();
  const std::string text = ChecksumText(image);
  ASSERT_EQ(text.size(), 8u);
  EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos) << text;

  ConfigImage beyond = image;
  // kRegisterAreaBytes is the first byte past register 479, so changing it must leave the text as
  // it was.
  beyond[kRegisterAreaBytes] ^= 0xFF;  // bytes 960.. travel only in files
  EXPECT_EQ(ChecksumText(beyond), text);
  for (int reg : {0, 35, 60, 106, 131, 150, 152, 282, 287, 315, 479}) {
    ConfigImage changed = image;
    // XOR with 0x0101 changes both bytes of the register, so a checksum that skipped either byte
    // would be caught.
    SetRegister(changed, reg, GetRegister(changed, reg) ^ 0x0101);
    EXPECT_NE(ChecksumText(changed), text) << "register " << reg;
  }
}

TEST(ChecksumTest, WhatTheMeterChangesByItselfDoesNotCount) {
  const ConfigImage image = Pattern();
  ConfigImage live = image;
  // Every register in each inclusive range is set to r*13, and bit 15 of register 278 is flipped.
  // The checksum must still equal that of the untouched image.
  for (const RegisterRange& range : kLiveRegisters) {
    for (int r = range.first; r <= range.last; ++r)
      SetRegister(live, r, static_cast<uint16_t>(r * 13));
  }
  SetRegister(live, 278, GetRegister(live, 278) ^ 0x8000);  // the PC flag
  EXPECT_EQ(ConfigurationChecksum(live), ConfigurationChecksum(image));
}

}  // namespace
}  // namespace vkp::config
