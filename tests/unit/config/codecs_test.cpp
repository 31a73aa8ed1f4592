// Field codecs and the preset tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Codecs.h"
#include "Presets.h"

namespace vkp::config {
namespace {

// A formula byte, the three term selections it decodes to, and its density code.
struct FormulaCase {
  uint8_t byte;
  FormulaTerms terms;
  uint8_t density;
};

TEST(FormulaByteTest, DecodesAndEncodesBothWays) {
  // Bits 6-7 hold the density code, for example 0x95 >> 6 = 2. Bits 0-1, 2-3 and 4-5 hold the
  // codes for h1, h2 and h3: 00 gives 0, 01 gives 1 and 11 gives 2. For 0x0D the low bits are 00
  // 11 01, so h1 = 1, h2 = 2 and h3 = 0.
  const FormulaCase cases[] = {
      {0x4D, {1, 2, 0}, 1}, {0x0D, {1, 2, 0}, 0}, {0x31, {1, 0, 2}, 0},
      {0x1C, {0, 2, 1}, 0}, {0x34, {0, 1, 2}, 0}, {0x01, {1, 0, 0}, 0},
      {0x00, {0, 0, 0}, 0}, {0xFF, {2, 2, 2}, 3}, {0x95, {1, 1, 1}, 2},
  };
  for (const auto& c : cases) {
    // The start selections {2, 2, 2} matter only for code 10, which none of these bytes contain.
    EXPECT_EQ(DecodeFormulaTerms(c.byte, {2, 2, 2}), c.terms) << int(c.byte);
    EXPECT_EQ(FormulaDensityCode(c.byte), c.density) << int(c.byte);
    EXPECT_EQ(EncodeFormulaByte(c.terms, c.density), c.byte) << int(c.byte);
  }
  EXPECT_EQ(kTermItems[0][1], " h1");
  EXPECT_EQ(kTermItems[1][2], "-h2");
}

TEST(FormulaByteTest, TermCodeTenLeavesTheSelectorUnchanged) {
  // h1 = 10, h2 = 00, h3 = 10
  EXPECT_EQ(DecodeFormulaTerms(0x22, {2, 1, 1}), (FormulaTerms{2, 0, 1}));
  EXPECT_EQ(DecodeFormulaTerms(0x22, {kNoSelection, 1, 0}), (FormulaTerms{kNoSelection, 0, 0}));
  EXPECT_EQ(DecodeTermCode(0x2, 1), 1);
  // Encoding never produces code 10 for any index from -1 to 3, so an encoded byte never depends
  // on the previous selection. kNoSelection encodes as 00.
  for (int index = -1; index <= 3; ++index)
    EXPECT_NE(EncodeTermCode(index), 0x2) << index;
  EXPECT_EQ(EncodeFormulaByte({kNoSelection, 0, kNoSelection}, 0), 0x00);
}

TEST(FormulaByteTest, EveryValidSelectionSurvivesARoundTrip) {
  // All 81 combinations of three terms (0-2) and density code (0-3) must decode back to what was
  // encoded.
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) {
      for (int c = 0; c < 3; ++c) {
        for (uint8_t d = 0; d < 4; ++d) {
          const uint8_t byte = EncodeFormulaByte({a, b, c}, d);
          EXPECT_EQ(DecodeFormulaTerms(byte, {0, 0, 0}), (FormulaTerms{a, b, c}));
          EXPECT_EQ(FormulaDensityCode(byte), d);
        }
      }
    }
  }
}

TEST(DensityCodeTest, ColumnsDifferForCodesZeroAndOne) {
  struct Case {
    uint8_t code;
    int g1;
    int g2;
  };
  // Codes 0 and 1 map to opposite indices in the two columns (G1 gets 0 or 1, G2 gets 1 or 0),
  // code 2 gives 2 in both, and code 3 gives no selection.
  const Case cases[] = {{0, 0, 1}, {1, 1, 0}, {2, 2, 2}, {3, kNoSelection, kNoSelection}};
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeDensityCode(DensityChannel::kG1, c.code), c.g1) << int(c.code);
    EXPECT_EQ(DecodeDensityCode(DensityChannel::kG2, c.code), c.g2) << int(c.code);
    if (c.g1 != kNoSelection) {
      EXPECT_EQ(EncodeDensityCode(DensityChannel::kG1, c.g1), c.code);
      EXPECT_EQ(EncodeDensityCode(DensityChannel::kG2, c.g2), c.code);
    }
  }
  // No selection and the out-of-range index 3 both encode as code 0.
  for (auto ch : {DensityChannel::kG1, DensityChannel::kG2}) {
    EXPECT_EQ(EncodeDensityCode(ch, kNoSelection), 0);
    EXPECT_EQ(EncodeDensityCode(ch, 3), 0);
  }
  // G2 index 0 encodes to code 1, and item 1 of kDensityItems is "ro2".
  EXPECT_EQ(kDensityItems[EncodeDensityCode(DensityChannel::kG2, 0)], "ro2");  // ro1 -> code 1
}

// Returns the captions of the ticked boxes in kMaskBits order, so the expected lists follow bit
// order, not alphabetical order.
std::vector<std::string> Ticked(uint16_t mask) {
  std::vector<std::string> captions;
  const MaskBoxes boxes = DecodeMask(mask);
  for (const auto& b : kMaskBits) {
    if (boxes[b.bit]) captions.emplace_back(b.caption);
  }
  return captions;
}

using Captions = std::vector<std::string>;

TEST(MaskTest, BitsAndCaptions) {
  // 0x0F4F sets bits 0-3, 6 and 8-11. From the captions, bits 4-5 are G2< and G2>, and bit 7 is
  // T3.
  EXPECT_EQ(Ticked(0x0F4F),
            (Captions{"Возб.", "Пустая труба", "G1<", "G1>", "dT", "T1", "T2", "P1", "P2"}));
  MaskBoxes t3{};
  t3[7] = true;
  EXPECT_EQ(EncodeMask(t3), 0x0080);
  EXPECT_EQ(kMaskBits[7].registration_control, "BMT3");
  EXPECT_EQ(kMaskBits[7].stop_control, "BQT3");
  // Bits 12-15 tick nothing, and decoding then encoding 0xFFFF keeps only kMaskUsedBits.
  EXPECT_EQ(Ticked(0xF000), Captions{});
  EXPECT_EQ(EncodeMask(DecodeMask(0xFFFF)), kMaskUsedBits);
  for (int i = 0; i < kMaskBitCount; ++i) {
    EXPECT_EQ(kMaskBits[i].bit, i);
    EXPECT_EQ(kMaskBits[i].value, 1u << i);
  }
  // Every value up to kMaskUsedBits must survive a round trip, which holds only if the used bits
  // form one unbroken run from bit 0.
  for (unsigned m = 0; m <= kMaskUsedBits; ++m) {
    ASSERT_EQ(EncodeMask(DecodeMask(static_cast<uint16_t>(m))), m);
  }
}

TEST(SelectorCodecTest, ModeCodes) {
  struct Case {
    uint8_t code;
    int output;
    int input;
  };
  // Output mode: codes 0 and 1 both give 1. Input mode: code 0 gives 0 and code 1 gives 1. In
  // both, every code of 2 or more gives 2.
  const Case cases[] = {{0, 1, 0}, {1, 1, 1}, {2, 2, 2}, {3, 2, 2}, {255, 2, 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeOutputMode(c.code), c.output) << int(c.code);
    EXPECT_EQ(DecodeInputMode(c.code), c.input) << int(c.code);
  }
  EXPECT_EQ(EncodeInputMode(2), std::optional<uint8_t>(2));
  // No selection has no code, so the caller leaves the stored byte as it is.
  EXPECT_EQ(EncodeInputMode(kNoSelection), std::nullopt);
  EXPECT_EQ(kModeItems[0], "Выключен");
}

TEST(SelectorCodecTest, CurrentRange) {
  struct Case {
    uint8_t high;
    uint8_t low;
    int index;
  };
  // Only the three listed high/low pairs decode to an index. Swapped values (4/20), zeros and any
  // other pair give no selection.
  const Case cases[] = {
      {5, 0, 0},           {20, 0, 1}, {20, 4, 2}, {20, 5, kNoSelection}, {4, 20, kNoSelection},
      {0, 0, kNoSelection}};
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeCurrentRange(c.high, c.low), c.index) << int(c.high) << "/" << int(c.low);
    if (c.index == kNoSelection) continue;
    const auto pair = EncodeCurrentRange(c.index);
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->high, c.high);
    EXPECT_EQ(pair->low, c.low);
  }
  EXPECT_FALSE(EncodeCurrentRange(kNoSelection));
  EXPECT_FALSE(EncodeCurrentRange(3));
  EXPECT_EQ(kCurrentRanges[2].item, "4-20 mA");
}

TEST(SelectorCodecTest, ThermometerTypes) {
  EXPECT_EQ(DecodeThermometerType(0), 0);
  EXPECT_EQ(DecodeThermometerType(7), 7);
  // Codes 0-7 are type indices, and every larger value gives no selection.
  EXPECT_EQ(DecodeThermometerType(8), kNoSelection);
  EXPECT_EQ(DecodeThermometerType(0xFFFF), kNoSelection);
  EXPECT_EQ(EncodeThermometerType(kNoSelection), std::nullopt);
  EXPECT_EQ(kThermometerTypes[0], "Pt 100' (1.3910)");
  EXPECT_EQ(kThermometerTypes[5], "Cu 100  (1.4260)");
}

TEST(SelectorCodecTest, DiametersAndFlowLimits) {
  // Diameter codes are the millimetre values themselves, and the index is their position in the
  // table. Any diameter not in the table, such as 65 or 0, gives nothing.
  const uint16_t mm[] = {15, 25, 32, 40, 50, 80, 100, 150};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(DecodeDiameter(mm[i]), i);
    EXPECT_EQ(EncodeDiameter(i), mm[i]);
    EXPECT_EQ(kDiameters[i].item, std::to_string(mm[i]));
  }
  EXPECT_EQ(DecodeDiameter(65), std::nullopt);
  EXPECT_EQ(DecodeDiameter(0), std::nullopt);
  EXPECT_EQ(EncodeDiameter(kNoSelection), std::nullopt);
  EXPECT_EQ(kDiameters[3].gmax, 40.0f);
  EXPECT_EQ(kDiameters[3].gmin, 0.02f);
  EXPECT_EQ(kDiameters[0].gmin, 0.03f);
  EXPECT_EQ(kDiameters[7].gmax, 600.0f);
}

TEST(SelectorCodecTest, SystemWord) {
  // Decoding accepts only 0-13 with bit 15 clear, so 0x000E and 0x8005 both give nothing.
  EXPECT_EQ(DecodeSystemWord(0x0005), 5);
  EXPECT_EQ(DecodeSystemWord(0x000D), 13);
  EXPECT_EQ(DecodeSystemWord(0x000E), std::nullopt);
  EXPECT_EQ(DecodeSystemWord(0x8005), std::nullopt);
  // Encoding always sets bit 15. A valid index replaces the low bits (0 with 0x000C gives 0x8000).
  // No selection, or an out-of-range 14, keeps the old low bits.
  EXPECT_EQ(EncodeSystemWord(5, 0x0000), 0x8005);
  EXPECT_EQ(EncodeSystemWord(0, 0x000C), 0x8000);
  EXPECT_EQ(EncodeSystemWord(kNoSelection, 0x0007), 0x8007);
  EXPECT_EQ(EncodeSystemWord(kNoSelection, 0x8007), 0x8007);
  EXPECT_EQ(EncodeSystemWord(14, 0x0003), 0x8003);
  EXPECT_EQ(kSystemTypes[5], "Открытая");
}

// Selections the preset tables promise, written out as formulas.
struct FormulaRow {
  int type;
  FormulaTerms f1m1, f1m2, f2m1, f2m2;
  int ro_g1;
};

constexpr FormulaTerms kNone{0, 0, 0};
constexpr FormulaTerms kH1MinusH2{1, 2, 0};
constexpr FormulaTerms kH1MinusH3{1, 0, 2};
constexpr FormulaTerms kMinusH2PlusH3{0, 2, 1};
constexpr FormulaTerms kH2MinusH3{0, 1, 2};
constexpr FormulaTerms kH1{1, 0, 0};

// The presets for types 1-13 carry formula bytes. These must decode to the listed terms for the
// four formula fields, and the density of F1M1 must give ro_g1 for G1.
TEST(PresetTest, FormulaBytesDecodeToThePresetSelections) {
  const FormulaRow rows[] = {
      {1, kH1MinusH2, kNone, kH1MinusH2, kNone, 0},
      {2, kH1MinusH2, kNone, kH1MinusH2, kNone, 1},
      {3, kH1MinusH2, kNone, kH1MinusH2, kNone, 0},
      {4, kH1MinusH2, kNone, kH1MinusH2, kNone, 1},
      {5, kH1MinusH3, kMinusH2PlusH3, kH1MinusH2, kNone, 0},
      {6, kNone, kNone, kNone, kNone, 0},
      {7, kH1, kNone, kH1, kNone, 0},
      {8, kH1MinusH3, kMinusH2PlusH3, kH1MinusH3, kMinusH2PlusH3, 0},
      {9, kH1MinusH3, kNone, kH1MinusH3, kNone, 0},
      {10, kNone, kNone, kNone, kNone, 0},
      {11, kNone, kNone, kNone, kNone, 0},
      {12, kH1MinusH2, kNone, kH1MinusH2, kNone, 0},
      {13, kH1MinusH2, kH2MinusH3, kH1MinusH2, kH2MinusH3, 0},
  };
  // Starting from 2 means any code 10 in a preset would show up as selection 2.
  const FormulaTerms start{2, 2, 2};
  for (const auto& r : rows) {
    const SystemPreset* p = FindPreset(r.type);
    ASSERT_NE(p, nullptr);
    SCOPED_TRACE(std::string(kSystemTypes[p->type]));
    ASSERT_TRUE(p->has_formula);
    EXPECT_EQ(DecodeFormulaTerms(p->formula[kF1M1], start), r.f1m1);
    EXPECT_EQ(DecodeFormulaTerms(p->formula[kF1M2], start), r.f1m2);
    EXPECT_EQ(DecodeFormulaTerms(p->formula[kF2M1], start), r.f2m1);
    EXPECT_EQ(DecodeFormulaTerms(p->formula[kF2M2], start), r.f2m2);
    const auto d1 = FormulaDensityCode(p->formula[kF1M1]);
    const auto d2 = FormulaDensityCode(p->formula[kF1M2]);
    EXPECT_EQ(DecodeDensityCode(DensityChannel::kG1, d1), r.ro_g1);
    // Every preset's F1M2 density must decode for G2 to the "ro2" item.
    EXPECT_EQ(kDensityItems[DecodeDensityCode(DensityChannel::kG2, d2)], "ro2");
  }
  // Type 0 is the only type whose preset has no formula.
  EXPECT_FALSE(FindPreset(0)->has_formula);
}

struct MaskRow {
  int type;
  Captions registration;
  Captions stop;
};

TEST(PresetTest, MaskDefaultsTickThePresetBoxes) {
  // These lists are in bit order, which is why T3 (bit 7) comes before T1 (bit 8).
  const Captions all = {"Возб.", "Пустая труба", "G1<", "G1>", "G2<", "G2>",
                        "dT",    "T3",           "T1",  "T2",  "P1",  "P2"};
  const Captions all_but_t3 = {"Возб.", "Пустая труба", "G1<", "G1>", "G2<", "G2>",
                               "dT",    "T1",           "T2",  "P1",  "P2"};
  const Captions type1 = {"Возб.", "Пустая труба", "G1<", "G1>", "dT", "T1", "T2", "P1", "P2"};
  const Captions stop1 = {"Возб.", "Пустая труба", "T1", "T2", "P1", "P2"};
  const Captions stop5 = {"Возб.", "Пустая труба", "T3", "T1", "T2", "P1", "P2"};
  const Captions type6 = {"Возб.", "Пустая труба", "G1<", "G1>", "T1", "P1"};
  const Captions stop6 = {"Возб.", "Пустая труба", "T1", "P1"};
  const MaskRow rows[] = {
      {0, {}, {}},
      {1, type1, stop1},
      {2, type1, stop1},
      {3, all_but_t3, stop1},
      {4, all_but_t3, stop1},
      {5, all, stop5},
      {6, type6, stop6},
      {7, type6, stop6},
      {8, {"Возб.", "Пустая труба", "G1>", "G2>", "dT", "T3", "T1", "T2", "P1", "P2"}, stop5},
      {9, {"Возб.", "Пустая труба", "G1>", "dT", "T1", "T2", "P1", "P2"}, stop1},
      {10, {}, {}},
      {11, {"Возб.", "Пустая труба", "G1<", "G1>"}, {"Возб.", "Пустая труба"}},
      {12, all_but_t3, {"Возб.", "Пустая труба", "dT", "T1", "T2", "P1", "P2"}},
      {13, type6, stop6},
  };
  for (const auto& r : rows) {
    const SystemPreset* p = FindPreset(r.type);
    ASSERT_NE(p, nullptr);
    SCOPED_TRACE(std::string(kSystemTypes[p->type]));
    EXPECT_EQ(Ticked(p->registration), r.registration);
    EXPECT_EQ(Ticked(p->stop), r.stop);
    // Every stop box must also be a registration box, and no preset may set bits outside
    // kMaskUsedBits.
    EXPECT_EQ(p->stop & ~p->registration, 0) << "stop default not within registration";
    EXPECT_EQ((p->registration | p->stop) & ~kMaskUsedBits, 0);
  }
}

TEST(PresetTest, TableIsIndexedByType) {
  // FindPreset(t) must return the entry whose type is t, so the table is looked up by type.
  // Indices outside 0..kSystemTypeCount-1 give null.
  for (int t = 0; t < kSystemTypeCount; ++t) {
    ASSERT_NE(FindPreset(t), nullptr);
    EXPECT_EQ(FindPreset(t)->type, t);
  }
  EXPECT_EQ(FindPreset(-1), nullptr);
  EXPECT_EQ(FindPreset(kSystemTypeCount), nullptr);
}

}  // namespace
}  // namespace vkp::config
