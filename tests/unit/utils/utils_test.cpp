/*
 * Checks the helpers of ZmkUtils against fixed values: the CRC-16 used in frames and its residue,
 * BCD conversion, byte order, error texts, device type names and conversion between Windows-1251
 * and UTF-8. Each test calls the helpers directly with literal inputs and compares exact results.
 * The CRC cases also show the byte order a frame carries its CRC in, which the simulated meter
 * tests rely on.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ZmkUtils.h"

namespace {

// One input block and the CRC that a start value of 0xFFFF must give for it.
struct CrcCase {
  std::vector<uint8_t> bytes;
  uint16_t crc;
};

// The function returns the CRC as a number, and a frame carries it low byte first, so 0x0A84
// appears on the line as 84 0A.
TEST(Crc16, KnownVectors) {
  const std::vector<CrcCase> cases = {
      {{'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0x4B37},  // CRC-16/MODBUS check value
      {{0x01, 0x03, 0x00, 0x00, 0x00, 0x01}, 0x0A84},           // sent as 84 0A
      {{0x01, 0x11}, 0x2CC0},                                   // sent as C0 2C
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zmk::Crc16(0xFFFF, c.bytes.data(), static_cast<int>(c.bytes.size())), c.crc);
  }
}

// Appending the CRC low byte then high byte makes the CRC over the whole frame zero.
TEST(Crc16, FrameWithItsCrcChecksToZero) {
  std::vector<uint8_t> frame = {0x01, 0x10, 0x00, 0x97, 0x00, 0x01, 0x02, 0x10, 0x55};
  const uint16_t crc = zmk::Crc16(0xFFFF, frame.data(), static_cast<int>(frame.size()));
  frame.push_back(static_cast<uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<uint8_t>(crc >> 8));
  EXPECT_EQ(zmk::Crc16(0xFFFF, frame.data(), static_cast<int>(frame.size())), 0);
}

// A null block, a zero length or a negative length leaves the start value unchanged.
TEST(Crc16, MissingBlockOrEmptyLengthReturnsStart) {
  const uint8_t b = 0x55;
  EXPECT_EQ(zmk::Crc16(0x1234, nullptr, 5), 0x1234);
  EXPECT_EQ(zmk::Crc16(0x1234, &b, 0), 0x1234);
  EXPECT_EQ(zmk::Crc16(0x1234, &b, -3), 0x1234);
}

TEST(ByteToBCD, Table) {
  // Values 0 to 99 give their two decimal digits as nibbles, and 100 and above give 0xFF.
  const std::vector<std::pair<int, int>> cases = {{0, 0x00},  {9, 0x09},  {10, 0x10},  {27, 0x27},
                                                  {59, 0x59}, {99, 0x99}, {100, 0xFF}, {255, 0xFF}};
  for (auto [in, out] : cases)
    EXPECT_EQ(zmk::ByteToBCD(static_cast<uint8_t>(in)), out) << in;
}

TEST(SwapBytes4, ReversesFourBytes) {
  uint8_t b[4] = {0x3A, 0x83, 0x12, 0x6F};
  zmk::SwapBytes4(b);
  EXPECT_EQ(b[0], 0x6F);
  EXPECT_EQ(b[1], 0x12);
  EXPECT_EQ(b[2], 0x83);
  EXPECT_EQ(b[3], 0x3A);
}

TEST(BigEndian32, LoadsAndStoresMostSignificantFirst) {
  struct Case {
    uint32_t value;
    uint8_t bytes[4];
  };
  const Case cases[] = {
      {0x00000000u, {0x00, 0x00, 0x00, 0x00}},
      {0x3A83126Fu, {0x3A, 0x83, 0x12, 0x6F}},
      {0xFFFFFFFEu, {0xFF, 0xFF, 0xFF, 0xFE}},  // -2 as int32
      {0x80000001u, {0x80, 0x00, 0x00, 0x01}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zmk::LoadBE32(c.bytes), c.value);
    // The fifth byte, 0xA5, shows that StoreBE32 writes exactly four bytes.
    uint8_t out[5] = {0, 0, 0, 0, 0xA5};
    zmk::StoreBE32(c.value, out);
    EXPECT_EQ(std::memcmp(out, c.bytes, 4), 0) << std::hex << c.value;
    EXPECT_EQ(out[4], 0xA5) << "wrote past four bytes";
  }
}

// Codes with an entry return its text, and 9, 10, 11 and 1000 return an empty string.
TEST(LastErrorText, CodesAndEmptyEntries) {
  EXPECT_EQ(zmk::LastErrorText(0), "Операция выполнена успешно");
  EXPECT_EQ(zmk::LastErrorText(2), "Ошибка чтения из последовательного порта");
  EXPECT_EQ(zmk::LastErrorText(5), "Неверная контрольная сумма пакета");
  EXPECT_EQ(zmk::LastErrorText(6), "Последовательный порт недоступен или не существует");
  EXPECT_EQ(zmk::LastErrorText(7), "Ошибка целостности пакета данных");
  EXPECT_EQ(zmk::LastErrorText(zmk::kErrCancelled), "Обмен прерван пользователем");
  for (uint32_t code : {9u, 10u, 11u, 1000u})
    EXPECT_TRUE(zmk::LastErrorText(code).empty());
}

TEST(DeviceTypeNames, EntryZeroIsNone) {
  EXPECT_EQ(zmk::kDeviceTypeNames[0], "Нет");
  EXPECT_EQ(zmk::kDeviceTypeNamesLat[0], "Нет");
}

// All 128 bytes of the upper half are decoded in one string, and 0x98 becomes U+FFFD.
TEST(Cp1251, WholeUpperHalfDecodes) {
  std::string all;
  for (int b = 0x80; b <= 0xFF; ++b)
    all += static_cast<char>(b);
  // Reference text: Python's cp1251 codec, with 0x98 as U+FFFD.
  const std::string expected =
      "ЂЃ‚ѓ„…†‡€‰Љ‹ЊЌЋЏђ‘’“”•–—\uFFFD™љ›њќћџ\u00A0ЎўЈ¤Ґ¦§Ё©Є«¬\u00AD®Ї°±Ііґµ¶·ё№є»јЅѕї"
      "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюя";
  EXPECT_EQ(zmk::Cp1251ToUtf8(all), expected);
}

TEST(Cp1251, RoundTripAndUnmappable) {
  std::string all;
  // 0x98 is left out because it comes back as U+FFFD, which cannot be encoded as the same byte.
  for (int b = 1; b <= 0xFF; ++b) {
    if (b != 0x98) all += static_cast<char>(b);
  }
  EXPECT_EQ(zmk::Utf8ToCp1251(zmk::Cp1251ToUtf8(all)), all);
  // Latin text passes through, and each Cyrillic letter and the numero sign become one byte.
  EXPECT_EQ(zmk::Utf8ToCp1251("VKP-ЗРН №5"),
            "VKP-\xC7\xD0\xCD \xB9"
            "5");
  // A character with no Windows-1251 byte becomes a single '?'.
  EXPECT_EQ(zmk::Utf8ToCp1251("a\u4E2Db"), "a?b");   // no Windows-1251 byte
  // 0xFF is never valid in UTF-8, and 0xC3 starts a sequence that never ends, so each becomes '?'.
  EXPECT_EQ(zmk::Utf8ToCp1251("a\xFF\xC3"), "a??");  // broken UTF-8
}

}  // namespace
