// The clock record and the coefficient view rows.
#include <gtest/gtest.h>

#include "ClockRecord.h"
#include "Coefficients.h"

namespace vkp::config {
namespace {

// A local time and the seven bytes it must produce at image bytes 567..573.
struct ClockCase {
  zmk::LocalDateTime time;
  std::array<uint8_t, 7> bytes;  // image bytes 567..573
};

TEST(ClockRecordTest, FillsBytes567To573) {
  // Each field is stored as two BCD digits, and the year keeps only its last two. For example,
  // 2137 becomes 0x37 and 2100 becomes 0x00. The seventh field of the time goes to byte 570,
  // between day and hour.
  const ClockCase cases[] = {
      {{2026, 3, 1, 9, 5, 7, 0}, {0x26, 0x03, 0x01, 0x00, 0x09, 0x05, 0x07}},
      {{2026, 12, 31, 23, 59, 59, 4}, {0x26, 0x12, 0x31, 0x04, 0x23, 0x59, 0x59}},
      {{2000, 1, 1, 0, 0, 0, 6}, {0x00, 0x01, 0x01, 0x06, 0x00, 0x00, 0x00}},
      {{2099, 6, 15, 12, 30, 45, 1}, {0x99, 0x06, 0x15, 0x01, 0x12, 0x30, 0x45}},
      {{2100, 2, 28, 1, 2, 3, 0}, {0x00, 0x02, 0x28, 0x00, 0x01, 0x02, 0x03}},
      {{2137, 2, 28, 1, 2, 3, 0}, {0x37, 0x02, 0x28, 0x00, 0x01, 0x02, 0x03}},
      {{1999, 12, 31, 23, 59, 58, 5}, {0x99, 0x12, 0x31, 0x05, 0x23, 0x59, 0x58}},
  };
  for (const auto& c : cases) {
    ConfigImage image{};
    // The 0xAA fill shows any write outside 567..573, including byte 566, the record's first byte.
    image.fill(0xAA);
    FillClockRecord(image, c.time);
    SCOPED_TRACE(c.time.year);
    EXPECT_EQ(image[565], 0xAA);
    EXPECT_EQ(image[566], 0xAA) << "byte 0 of the record is not touched";
    EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), image.begin() + 567));
    EXPECT_EQ(image[574], 0xAA);
  }
}

TEST(ClockRecordTest, TakesTheTimeFromTheClockOnce) {
  int calls = 0;
  // The clock returns its own call count as the seconds, so one call gives second 1, stored as
  // 0x01 at byte 573.
  zmk::LocalClock clock = [&calls] {
    ++calls;
    return zmk::LocalDateTime{2026, 3, 1, 9, 5, calls, 0};
  };
  ConfigImage image{};
  FillClockRecord(image, clock);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(image[573], 0x01);
}

TEST(CoefficientRowsTest, ZeroImage) {
  // In an all-zero image each row still has its fixed name, integer text "0" and a value printed
  // with 15 decimals.
  const ConfigImage image{};
  const auto rows = CoefficientRows(image);
  const char* names[] = {"G", "T1", "T2", "P1", "P2", "T3"};
  for (int i = 0; i < kCoefficientRowCount; ++i) {
    EXPECT_EQ(rows[i].name, names[i]);
    EXPECT_EQ(rows[i].integer, "0");
    EXPECT_EQ(rows[i].value, "0.000000000000000");
  }
}

TEST(CoefficientRowsTest, RowsReadTheirOwnBytes) {
  ConfigImage image{};
  // Values are big-endian: 00 00 01 00 is 256, FF FF FF FE is -2 as a signed 32-bit value, and 3F
  // C0 00 00 is the float 1.5.
  const uint8_t g_integer[] = {0x00, 0x00, 0x01, 0x00};  // 256 at byte 812
  std::copy(std::begin(g_integer), std::end(g_integer), image.begin() + 812);
  const uint8_t t3_integer[] = {0xFF, 0xFF, 0xFF, 0xFE};  // -2 at byte 792
  std::copy(std::begin(t3_integer), std::end(t3_integer), image.begin() + 792);
  const uint8_t g_value[] = {0x3F, 0xC0, 0x00, 0x00};  // 1.5 at byte 788
  std::copy(std::begin(g_value), std::end(g_value), image.begin() + 788);
  // Byte 768 feeds row 5 (T3) and byte 776 feeds row 3 (P1). The text 0.100000001490116 shows that
  // the exact float value is printed with 15 decimals, not the rounded decimal 0.1.
  SetF32(image, 768, 0.1f);      // T3
  SetF32(image, 776, -1234.5f);  // P1
  const auto rows = CoefficientRows(image);
  EXPECT_EQ(rows[0].integer, "256");
  EXPECT_EQ(rows[0].value, "1.500000000000000");
  EXPECT_EQ(rows[5].integer, "-2");
  EXPECT_EQ(rows[5].value, "0.100000001490116");
  EXPECT_EQ(rows[3].value, "-1234.500000000000000");
  for (int i = 1; i < 5; ++i)
    EXPECT_EQ(rows[i].integer, "0") << i;
  // Row 0's integer sits at register 406 (byte 812) and row 5's value at register 384 (byte 768).
  EXPECT_EQ(CoefficientIntegerRegister(0), 406);
  EXPECT_EQ(CoefficientValueRegister(5), 384);
  EXPECT_EQ(CoefficientValueByte(5), RegisterByte(CoefficientValueRegister(5)));
}

TEST(CoefficientRowsTest, LargestFloatFitsTheText) {
  ConfigImage image{};
  // The most negative float, printed in fixed notation, has 39 integer digits, a sign and 15
  // decimals, and the whole text must come back uncut.
  SetF32(image, 788, -3.4028234663852886e38f);
  const auto rows = CoefficientRows(image);
  EXPECT_EQ(rows[0].value, "-340282346638528859811704183484516925440.000000000000000");
}

}  // namespace
}  // namespace vkp::config
