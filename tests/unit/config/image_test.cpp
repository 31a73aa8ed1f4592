// Image primitives, the register map, and the block plans.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "ConfigImage.h"
#include "RegisterMap.h"

namespace vkp::config {
namespace {

// Register r occupies bytes 2r (high byte) and 2r+1, so register 300 is bytes 600 and 601.
TEST(ImageTest, RegisterIsHighByteFirst) {
  ConfigImage image{};
  SetRegister(image, 300, 0x1234);
  EXPECT_EQ(image[600], 0x12);
  EXPECT_EQ(image[601], 0x34);
  EXPECT_EQ(GetU16(image, 600), 0x1234);
  image[0] = 0xAB;
  image[1] = 0xCD;
  EXPECT_EQ(GetRegister(image, 0), 0xABCD);
}

TEST(ImageTest, FloatAtRegisters299To300IsMostSignificantFirst) {
  ConfigImage image{};
  // Register 299 covers bytes 598-601, most significant byte first. Bytes 597 and 602 must stay
  // zero.
  SetRegisterF32(image, 299, -2.5f);  // 0xC0200000
  EXPECT_EQ(image[598], 0xC0);
  EXPECT_EQ(image[599], 0x20);
  EXPECT_EQ(image[600], 0x00);
  EXPECT_EQ(image[601], 0x00);
  EXPECT_EQ(image[597], 0x00);
  EXPECT_EQ(image[602], 0x00);
  EXPECT_EQ(GetF32(image, 598), -2.5f);
}

struct Bytes4Case {
  std::array<uint8_t, 4> bytes;
  uint32_t u32;
  int32_t i32;
};

TEST(ImageTest, ThirtyTwoBitValuesBothWays) {
  // The same four bytes are read both unsigned and signed; register 315 starts at byte 630. For
  // example, 00 12 D6 87 is 1234567, and FF FF FF FF is 4294967295 or -1.
  const Bytes4Case cases[] = {
      {{0x00, 0x12, 0xD6, 0x87}, 1234567u, 1234567},
      {{0xFF, 0xFF, 0xFF, 0xFF}, 4294967295u, -1},
      {{0x80, 0x00, 0x00, 0x00}, 0x80000000u, INT32_MIN},
      {{0x00, 0x00, 0x01, 0x00}, 256u, 256},
  };
  for (const auto& c : cases) {
    ConfigImage image{};
    std::copy(c.bytes.begin(), c.bytes.end(), image.begin() + 630);
    EXPECT_EQ(GetU32(image, 630), c.u32);
    EXPECT_EQ(GetRegisterI32(image, 315), c.i32);
    ConfigImage written{};
    SetI32(written, 630, c.i32);
    EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), written.begin() + 630)) << c.u32;
  }
}

TEST(ImageTest, AccessOutsideTheImageThrows) {
  ConfigImage image{};
  // Each access needs offset + width <= kImageSize. A 4-byte read at kImageSize-3 would end one
  // byte past the image, and the offset size_t(-1) must throw.
  EXPECT_NO_THROW(GetByte(image, kImageSize - 1));
  EXPECT_NO_THROW(GetU32(image, kImageSize - 4));
  EXPECT_THROW(GetU32(image, kImageSize - 3), std::out_of_range);
  EXPECT_THROW(SetU16(image, kImageSize - 1, 0), std::out_of_range);
  EXPECT_THROW(SetByte(image, kImageSize, 0), std::out_of_range);
  EXPECT_THROW(GetF32(image, static_cast<std::size_t>(-1)), std::out_of_range);
}

TEST(ImageTest, BlockPlansCoverTheRegisterAreaExactly) {
  // Every byte of the register area must be counted exactly once by the read blocks and exactly
  // once by the write blocks, so the blocks neither overlap nor leave gaps.
  std::vector<int> read_hits(kRegisterAreaBytes), write_hits(kRegisterAreaBytes);
  for (int k = 0; k < kReadBlockCount; ++k) {
    EXPECT_EQ(ReadBlockByte(k), RegisterByte(ReadBlockRegister(k)));
    for (int b = 0; b < 2 * kReadBlockRegisters; ++b)
      ++read_hits.at(ReadBlockByte(k) + b);
  }
  for (int k = 0; k < kWriteBlockCount; ++k) {
    for (int b = 0; b < 2 * kWriteBlockRegisters; ++b)
      ++write_hits.at(WriteBlockByte(k) + b);
  }
  EXPECT_EQ(std::count(read_hits.begin(), read_hits.end(), 1), long(kRegisterAreaBytes));
  EXPECT_EQ(std::count(write_hits.begin(), write_hits.end(), 1), long(kRegisterAreaBytes));
  EXPECT_EQ(ReadBlockRegister(3), 288);
  EXPECT_EQ(WriteBlockRegister(35), 280);
  EXPECT_EQ(RegisterByte(kClockRegister), kClockByte);
  EXPECT_EQ(kClockBytes, 2u * kClockRegisterCount);
}

// The byte width each field type must have: arrays take 24 bytes and the clock record takes 8. The
// return after the switch gives 0 for any value outside the listed cases, so the width check
// fails.
std::size_t TypeWidth(FieldType t) {
  switch (t) {
    case FieldType::kByte:
    case FieldType::kFormulaByte:
      return 1;
    case FieldType::kUint16:
    case FieldType::kMask:
      return 2;
    case FieldType::kInt32:
    case FieldType::kFloat32:
      return 4;
    case FieldType::kClockRecord:
      return 8;
    case FieldType::kFloat32Array:
    case FieldType::kInt32Array:
      return 24;
  }
  return 0;
}

TEST(RegisterMapTest, EntriesAreConsistentAndInRegisterOrder) {
  std::set<std::string_view> keys;
  std::size_t previous_end = 0;
  // Checks that each id equals its position and each key is unique. The width must match the type,
  // the first register must be byte / 2, and the register count rounds up, so a 1-byte field uses
  // one register. Wider fields start on an even byte. Fields run in ascending order without
  // overlapping and end within the register area. A written field must also be shown.
  for (std::size_t i = 0; i < kRegisterMap.size(); ++i) {
    const RegisterField& f = kRegisterMap[i];
    SCOPED_TRACE(std::string(f.key));
    EXPECT_EQ(static_cast<std::size_t>(f.id), i);
    EXPECT_TRUE(keys.insert(f.key).second);
    EXPECT_EQ(f.byte_count, TypeWidth(f.type));
    EXPECT_EQ(f.byte / 2, static_cast<std::size_t>(f.first_register));
    EXPECT_EQ(static_cast<std::size_t>(f.register_count), (f.byte_count + 1) / 2);
    if (f.byte_count > 1) {
      EXPECT_EQ(f.byte % 2, 0u);
    }
    EXPECT_GE(f.byte, previous_end);
    previous_end = f.byte + f.byte_count;
    EXPECT_LE(previous_end, kRegisterAreaBytes);
    if (f.written) {
      EXPECT_TRUE(f.shown);
    }
    EXPECT_EQ(FindFieldByKey(f.key), &f);
  }
}

TEST(RegisterMapTest, MapAndUnmappedRangesCoverEveryRegisterOnce) {
  std::vector<int> hits(kRegisterCount);
  std::set<int> mapped;
  // The set removes duplicates, so a register shared by two 1-byte fields counts once from the
  // map.
  for (const auto& f : kRegisterMap) {
    for (int r = f.first_register; r < f.first_register + f.register_count; ++r)
      mapped.insert(r);
  }
  for (int r : mapped)
    ++hits.at(r);
  // Unmapped ranges are inclusive and must not overlap the map. Together with it they must hit
  // each register exactly once.
  for (const auto& range : kUnmappedRegisters) {
    for (int r = range.first; r <= range.last; ++r)
      ++hits.at(r);
    EXPECT_EQ(FindFieldByRegister(range.first), nullptr) << range.first;
  }
  for (int r = 0; r < int(kRegisterCount); ++r)
    EXPECT_EQ(hits[r], 1) << "register " << r;
}

TEST(RegisterMapTest, FieldsThatAreShownButNeverWritten) {
  // Output mode and version are shown but never written. The clock and coefficient arrays are
  // neither shown nor written.
  const FieldId only_shown[] = {FieldId::kOutputMode, FieldId::kVersion};
  for (FieldId id : only_shown) {
    EXPECT_TRUE(Field(id).shown);
    EXPECT_FALSE(Field(id).written) << Field(id).key;
  }
  for (FieldId id : {FieldId::kClock, FieldId::kCoefficientValues, FieldId::kCoefficientIntegers}) {
    EXPECT_FALSE(Field(id).shown || Field(id).written) << Field(id).key;
  }
  EXPECT_FALSE(Field(FieldId::kFormulaF1M1).condition.empty());
  EXPECT_FALSE(Field(FieldId::kSystemWord).condition.empty());
}

TEST(RegisterMapTest, LookupsByRegister) {
  struct Case {
    int reg;
    const char* key;
  };
  // A lookup finds the field containing the register, not only one starting there: 407 gives
  // CoefIntegers, which starts at 406. Registers 317, 480 (past register 479) and -1 find nothing.
  const Case cases[] = {{254, "F1M1"},         {300, "G1max"},    {313, "F1mode"},  {316, "DevNum"},
                        {374, "RangeHigh"},    {381, "StopMask"}, {382, "RegMask"}, {286, "Clock"},
                        {407, "CoefIntegers"}, {424, "T3dog"},    {317, nullptr},   {480, nullptr},
                        {-1, nullptr}};
  for (const auto& c : cases) {
    const RegisterField* f = FindFieldByRegister(c.reg);
    if (!c.key) {
      EXPECT_EQ(f, nullptr) << c.reg;
    } else {
      ASSERT_NE(f, nullptr) << c.reg;
      EXPECT_EQ(f->key, c.key);
    }
  }
  // Fields wider than one byte must start on an even byte, so P2Max at the odd byte 751 is a
  // 1-byte field.
  EXPECT_EQ(Field(FieldId::kP2Max).byte, 751u);
  EXPECT_EQ(Field(FieldId::kG1Prog).check, "BG1prog");
  EXPECT_EQ(Field(FieldId::kFormulaF1M2).controls[3], "CBRoG2");
}

}  // namespace
}  // namespace vkp::config
