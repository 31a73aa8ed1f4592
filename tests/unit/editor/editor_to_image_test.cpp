// Encoding the editor into the configuration image.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ConfigImage.h"
#include "Editor.h"

namespace vkp::editor {
namespace {

using config::ConfigImage;

// Gives the raw bit pattern of a float, so the checks below demand the exact single-precision
// value and tell 0.0f from -0.0f, which a plain float comparison treats as equal.
uint32_t Bits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// An image with a recognisable pattern in every byte.
ConfigImage Patterned() {
  ConfigImage image;
  // The byte at i holds i*7+3 truncated to 8 bits, so a byte the encoder leaves alone differs from
  // 0x00, from 0xFF and from its neighbours.
  for (std::size_t i = 0; i < image.size(); ++i)
    image[i] = static_cast<uint8_t>(i * 7 + 3);
  return image;
}

TEST(EditorToImage, FormulasOnlyForUserDefinedTypeOrNoSelection) {
  // Types 1, 5 and 13 are presets, and bytes 508-511 must keep their pattern for them. Type 0 and
  // no selection (-1) must encode the selectors.
  const struct {
    int type;
    bool written;
  } cases[] = {{1, false}, {5, false}, {13, false}, {0, true}, {-1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    Editor e;
    e.CBSys.SetItemIndex(c.type);
    e.CBF1M1H1.SetItemIndex(1);
    e.CBF1M1H2.SetItemIndex(2);
    e.CBRoG1.SetItemIndex(1);
    e.CBF2M2H3.SetItemIndex(2);
    ConfigImage image = Patterned();
    const ConfigImage before = image;
    e.EditorToImage(image);
    // Worked bytes: h1 index 1 gives term code 01, h2 index 2 gives 11 and h3 index 0 gives 00.
    // Packed into bits 0-1, 2-3 and 4-5 these make 0x0D, and CBRoG1 index 1 puts code 1 into bits
    // 6-7, adding 0x40 for 0x4D. CBF2M2H3 index 2 puts 11 into bits 4-5 of byte 511, which is
    // 0x30.
    if (c.written) {
      EXPECT_EQ(image[508], 0x4D);
      EXPECT_EQ(image[509], 0x00);  // terms empty, CBRoG2 without selection
      EXPECT_EQ(image[510], 0x00);
      EXPECT_EQ(image[511], 0x30);
    } else {
      for (int i = 508; i < 512; ++i)
        EXPECT_EQ(image[i], before[i]) << i;
    }
  }
}

// CBRoG1 index i becomes code i in the top two bits of byte 508, while CBRoG2 swaps its first two
// items (index 0 gives 1, index 1 gives 0). No selection gives code 0 for both. Bytes 510 and 511
// carry no density, so their top bits end cleared even over a 0xFF image.
TEST(EditorToImage, DensityCodes) {
  const struct {
    int rog1, rog2;
    uint8_t code1, code2;
  } cases[] = {{0, 0, 0, 1}, {1, 1, 1, 0}, {2, 2, 2, 2}, {-1, -1, 0, 0}};
  for (const auto& c : cases) {
    Editor e;
    e.CBRoG1.SetItemIndex(c.rog1);
    e.CBRoG2.SetItemIndex(c.rog2);
    ConfigImage image;
    image.fill(0xFF);
    e.EditorToImage(image);
    EXPECT_EQ(image[508] >> 6, c.code1) << c.rog1;
    EXPECT_EQ(image[509] >> 6, c.code2) << c.rog2;
    EXPECT_EQ(image[510] >> 6, 0);
    EXPECT_EQ(image[511] >> 6, 0);
  }
}

// With a type selected, register 278 becomes 0x8000 plus the type index whatever it held, so
// 0x800D turns into 0x8000 for type 0. With no selection the old word is kept and only bit 15 is
// set, as 0x1234 turning into 0x9234 shows.
TEST(EditorToImage, SystemWordAlwaysHasBit15) {
  const struct {
    int type;
    uint16_t before, after;
  } cases[] = {{5, 0x0000, 0x8005},
               {-1, 0x1234, 0x9234},
               {-1, 0x8005, 0x8005},
               {0, 0x800D, 0x8000},
               {13, 0xFFFF, 0x800D}};
  for (const auto& c : cases) {
    Editor e;
    e.CBSys.SetItemIndex(c.type);
    ConfigImage image{};
    config::SetRegister(image, 278, c.before);
    e.EditorToImage(image);
    EXPECT_EQ(config::GetRegister(image, 278), c.after) << c.type << " over " << c.before;
  }
}

// Register 382 takes the registration boxes and 381 the stop boxes, one box per bit in bits 0-11.
// Starting from 0xFF bytes shows that unticked bits and bits 12-15 are cleared. BMT3 is bit 7,
// BQVozb bit 0 and BQP2 bit 11, giving 0x0080 and 0x0801.
TEST(EditorToImage, MasksTakeTheTickedBoxesOnly) {
  Editor e;
  e.BMT3.SetChecked(true);
  e.BQVozb.SetChecked(true);
  e.BQP2.SetChecked(true);
  ConfigImage image;
  image.fill(0xFF);
  e.EditorToImage(image);
  EXPECT_EQ(config::GetRegister(image, 382), 0x0080);
  EXPECT_EQ(config::GetRegister(image, 381), 0x0801);
}

// The text is read as a signed 32-bit number, and "-5" is stored in two's complement as
// 0xFFFFFFFB. Text above 2147483647, empty text and text with other characters leave the preset
// 0xA5A5A5A5 at register 315.
TEST(EditorToImage, SerialNumber) {
  const struct {
    const char* text;
    bool written;
    uint32_t value;
  } cases[] = {{"1234567", true, 1234567},
               {"0", true, 0},
               {"-5", true, 0xFFFFFFFB},
               {"2147483647", true, 0x7FFFFFFF},
               {"2147483648", false, 0},
               {"4294967295", false, 0},
               {"", false, 0},
               {"12a", false, 0}};
  for (const auto& c : cases) {
    Editor e;
    e.EDevNum.SetText(c.text);
    ConfigImage image{};
    config::SetRegisterU32(image, 315, 0xA5A5A5A5);
    e.EditorToImage(image);
    EXPECT_EQ(config::GetRegisterU32(image, 315), c.written ? c.value : 0xA5A5A5A5u)
        << '"' << c.text << '"';
  }
}

// When these selectors have no item chosen, registers 276, 277, 374 and 383 and byte 627 keep
// their patterned contents.
TEST(EditorToImage, SelectorsWithoutSelectionLeaveTheirFields) {
  Editor e;  // CBDU1, CBDU2, CBFN2Mode, CBTSPType, CBP1range without selection
  ConfigImage image = Patterned();
  const ConfigImage before = image;
  e.EditorToImage(image);
  for (int reg : {276, 277, 374, 383}) {
    EXPECT_EQ(config::GetRegister(image, reg), config::GetRegister(before, reg)) << reg;
  }
  EXPECT_EQ(image[627], before[627]);

  // Worked values: CBDU1 index 7 stores 150 and CBDU2 index 3 stores 40, the diameter numbers of
  // those items. CBFN2Mode writes only byte 627, so byte 626 keeps its pattern.
  e.CBDU1.SetItemIndex(7);
  e.CBDU2.SetItemIndex(3);
  e.CBFN2Mode.SetItemIndex(1);
  e.CBFN1Mode.SetItemIndex(0);  // never written
  e.CBTSPType.SetItemIndex(6);
  e.CBP1range.SetItemIndex(2);
  e.EditorToImage(image);
  EXPECT_EQ(config::GetRegister(image, 276), 150);
  EXPECT_EQ(config::GetRegister(image, 277), 40);
  EXPECT_EQ(image[626], before[626]);
  EXPECT_EQ(image[627], 1);
  EXPECT_EQ(config::GetRegister(image, 383), 6);
  EXPECT_EQ(config::GetRegister(image, 374), 0x1404);
}

// EDeltaT and the pressure maxima are stored in tenths: 7 gives 70, and 1.65 gives 16.5, truncated
// to 16. Text that does not parse, such as "abc" or "1,5" with a comma, stores 0.0. Out-of-range
// values are limited: "-40" for ET1Dog stores 0.0, "1e9" for EG1Set stores 100000 and "70000"
// stores 10000. EG1min 0.0304 must match 0.03f bit for bit.
TEST(EditorToImage, NumbersAreTruncatedScaledAndRoundedToSingle) {
  Editor e;
  e.EDeltaT.SetValue(7);
  e.EP1max.SetValue(1.65);
  e.EP2max.SetValue(25.5);
  e.BF1prog.SetChecked(true);
  e.EF1prog.SetValue(0);
  e.EF1max.SetText("70000");  // above the maximum: limited, never wrapped into 16 bits
  e.EF2max.SetText("1234.9");
  e.EG1min.SetValue(0.0304);
  e.EG2max.SetText("abc");
  e.EKv1.SetText("1,5");
  e.ET1Dog.SetText("-40");
  e.EG1Set.SetText("1e9");
  e.EP3prog.SetText("0.3");
  ConfigImage image = Patterned();
  e.EditorToImage(image);
  EXPECT_EQ(config::GetRegister(image, 327), 70);
  EXPECT_EQ(image[750], 16);
  EXPECT_EQ(image[751], 255);
  EXPECT_EQ(config::GetRegister(image, 314), 0);
  EXPECT_EQ(config::GetRegister(image, 307), 10000);
  EXPECT_EQ(config::GetRegister(image, 308), 1234);
  EXPECT_EQ(Bits(config::GetRegisterF32(image, 303)), Bits(0.03f));
  EXPECT_EQ(Bits(config::GetRegisterF32(image, 301)), Bits(0.0f));
  EXPECT_EQ(Bits(config::GetRegisterF32(image, 309)), Bits(0.0f));
  EXPECT_EQ(Bits(config::GetRegisterF32(image, 419)), Bits(0.0f));
  EXPECT_EQ(Bits(config::GetRegisterF32(image, 295)), Bits(100000.0f));
  EXPECT_EQ(Bits(config::GetRegisterF32(image, 270)), Bits(0.3f));
}

// The byte stores tenths of a megapascal, so 25.5 is the largest value. "25.59" truncates to 255
// and is accepted. "25.6" would need 256, so it is listed by UnstorableFields and stored as 255
// rather than wrapped to 0. Refused fields come EP1max first.
TEST(EditorToImage, PressureRangesAboveTheByteAreReportedAndNeverWrapped) {
  const struct {
    const char* p1;
    const char* p2;
    uint8_t byte1, byte2;
    std::vector<std::string> refused;
  } cases[] = {
      {"25.5", "25.59", 255, 255, {}},
      {"25.6", "0", 255, 0, {"EP1max"}},
      {"30", "100", 255, 255, {"EP1max", "EP2max"}},
      {"1.6", "26", 16, 255, {"EP2max"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.p1) + " / " + c.p2);
    Editor e;
    e.UserSetText("EP1max", c.p1);
    e.UserSetText("EP2max", c.p2);
    const std::vector<UnstorableField> fields = e.UnstorableFields();
    ASSERT_EQ(fields.size(), c.refused.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
      EXPECT_EQ(fields[i].name, c.refused[i]);
      EXPECT_EQ(fields[i].caption, "Pmax, МПа");
      EXPECT_EQ(fields[i].group, fields[i].name == "EP1max" ? "ДИД1 - Р1" : "ДИД2 - Р2");
      EXPECT_EQ(fields[i].limit, 25.5);
    }
    ConfigImage image{};
    e.EditorToImage(image);
    EXPECT_EQ(image[750], c.byte1);
    EXPECT_EQ(image[751], c.byte2);
  }
}

// Bytes 750 and 751 hold complementary values, so each pass checks two of the 256 values, one in
// each position. Every byte read into the editor must count as storable and must be written back
// unchanged.
TEST(EditorToImage, EveryPressureRangeByteSurvivesTheRoundTrip) {
  Editor e;
  for (int byte = 0; byte < 256; ++byte) {
    ConfigImage image{};
    config::SetByte(image, 750, static_cast<uint8_t>(byte));
    config::SetByte(image, 751, static_cast<uint8_t>(255 - byte));
    e.ImageToEditor(image);
    EXPECT_TRUE(e.UnstorableFields().empty());
    e.EditorToImage(image);
    ASSERT_EQ(image[750], byte) << e.EP1max.Text();
    ASSERT_EQ(image[751], 255 - byte) << e.EP2max.Text();
  }
}

}  // namespace
}  // namespace vkp::editor
