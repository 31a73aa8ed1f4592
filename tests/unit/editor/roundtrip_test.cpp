// EditorToImage(ImageToEditor(image)) changes the written fields only as the editor's rounding,
// limiting and truncation say, and no other bit of the image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "Codecs.h"
#include "ConfigImage.h"
#include "Editor.h"
#include "RegisterMap.h"
#include "support/Images.h"

namespace vkp::editor {
namespace {

using config::ConfigImage;

// One float field of the editor: the register holding it, the digits after the point its edit
// shows, and the largest value the edit accepts.
struct FloatField {
  int reg;
  int decimals;
  double maximum;
};

// Every float field of the editor with its edit's decimals and maximum.
const FloatField kFloats[] = {
    {256, 2, 1000}, {258, 2, 1000}, {260, 2, 1000}, {262, 2, 1000}, {264, 2, 1000}, {266, 2, 1000},
    {268, 2, 1000}, {270, 2, 1000}, {295, 1, 1e5},  {297, 1, 1e5},  {299, 1, 1e5},  {301, 1, 1e5},
    {303, 3, 1e4},  {305, 3, 1e4},  {309, 2, 100},  {311, 2, 100},  {415, 2, 100},  {417, 2, 100},
    {419, 2, 1000}, {421, 2, 1000}, {423, 2, 1000},
};

// What a float field holds after the round trip: limited, NaN as the maximum, rounded to the
// edit's decimals, then to single precision.
float ShownFloat(float stored, const FloatField& f) {
  // Work in double so the comparison with the maximum and the printing see the stored float
  // exactly; e.g. 1.256f with 2 decimals prints "1.26" and comes back as 1.26f.
  double v = stored;
  if (std::isnan(v) || v > f.maximum) v = f.maximum;
  // NaN and values above the maximum have already become the maximum, so the negated test only
  // sends negatives and -0 to 0, e.g. -3 gives 0.
  if (!(v > 0)) v = 0;
  char text[64];
  // Rounding goes through printf formatting, the same way the edit's text is made, and strtod
  // reads that text back before it is narrowed to float.
  std::snprintf(text, sizeof text, "%.*f", f.decimals, v);
  return static_cast<float>(std::strtod(text, nullptr));
}

// The byte holds three 2-bit term codes in bits 0-5 and a 2-bit density code in bits 6-7. A
// density of 3 is dropped, and so is any density when with_density is false. E.g. 0xE6: terms 10,
// 01, 10 keep only the middle one (0x04), and density 3 is dropped, giving 0x04.
uint8_t ShownFormulaByte(uint8_t byte, bool with_density) {
  uint8_t out = 0;
  for (int t = 0; t < 3; ++t) {
    const uint8_t code = (byte >> (2 * t)) & 3;
    if (code != 2) out |= static_cast<uint8_t>(code << (2 * t));  // 10 gives an empty term
  }
  const uint8_t density = byte >> 6;
  if (with_density && density != 3) out |= static_cast<uint8_t>(density << 6);
  return out;
}

// The image as a fresh editor writes it back after decoding `in`.
ConfigImage Expected(const ConfigImage& in) {
  // Start from a copy so that every byte not rewritten below is expected back unchanged.
  ConfigImage out = in;
  for (const FloatField& f : kFloats) {
    config::SetRegisterF32(out, f.reg, ShownFloat(config::GetRegisterF32(in, f.reg), f));
  }
  // These integer registers are only capped, at 10000, 10000 and 2000. Smaller values pass
  // through.
  for (auto [reg, maximum] : {std::pair{307, 10000}, {308, 10000}, {314, 2000}}) {
    config::SetRegister(out, reg, std::min<int>(config::GetRegister(in, reg), maximum));
  }
  // Truncated to a multiple of ten and capped at 100 tens: 37 gives 30, and 1234 gives 1000.
  config::SetRegister(out, 327, std::min(config::GetRegister(in, 327) / 10, 100) * 10);
  const uint16_t word = config::GetRegister(in, 278);
  // Writing back always sets bit 15 of the system word, e.g. 5 becomes 0x8005.
  config::SetRegister(out, 278, word | 0x8000);
  // Only for these words does the editor rewrite the formula bytes: the first two with their
  // density and the last two without. For a word from 1 to 13 they stay as read.
  if (word == 0 || word >= 14) {  // user-defined, or left without selection
    out[508] = ShownFormulaByte(in[508], true);
    out[509] = ShownFormulaByte(in[509], true);
    out[510] = ShownFormulaByte(in[510], false);
    out[511] = ShownFormulaByte(in[511], false);
  }
  // Only the low 12 bits of both mask registers survive, e.g. 0xF83F becomes 0x083F.
  config::SetRegister(out, 381, config::GetRegister(in, 381) & 0x0FFF);
  config::SetRegister(out, 382, config::GetRegister(in, 382) & 0x0FFF);
  out[627] = std::min<uint8_t>(in[627], 2);
  return out;
}

// Linear scan of the register map. A byte counts if any field marked written covers it in [byte,
// byte + byte_count).
bool InWrittenField(std::size_t byte) {
  for (const config::RegisterField& f : config::kRegisterMap) {
    if (f.written && byte >= f.byte && byte < f.byte + f.byte_count) return true;
  }
  return false;
}

// A configuration as a meter holds it, built with the codecs.
ConfigImage Realistic() {
  // Only the register area gets fixed-seed noise, and the rest stays zero. Bytes not set below
  // still vary, but the image is the same on every run.
  ConfigImage image{};
  std::mt19937 random(99);
  for (std::size_t i = 0; i < config::kRegisterAreaBytes; ++i)
    image[i] = random() & 0xFF;
  using config::DensityChannel;
  using config::FormulaTerms;
  // The formula bytes are built with the codecs rather than typed in. The last two carry density
  // 0.
  image[508] = config::EncodeFormulaByte(FormulaTerms{1, 0, 2},
                                         config::EncodeDensityCode(DensityChannel::kG1, 0));
  image[509] = config::EncodeFormulaByte(FormulaTerms{0, 2, 1},
                                         config::EncodeDensityCode(DensityChannel::kG2, 1));
  image[510] = config::EncodeFormulaByte(FormulaTerms{1, 2, 0}, 0);
  image[511] = config::EncodeFormulaByte(FormulaTerms{0, 0, 0}, 0);
  // 5 is non-zero and below 14, so Expected keeps these formula bytes as built.
  config::SetRegister(image, 278, 5);  // as the meter keeps it, without the flag of bit 15
  // Pairs of register and value. Each value lies within its field's maximum and is exact at the
  // edit's decimals, so ShownFloat returns it unchanged; the third test relies on this.
  const float floats[][2] = {
      {256, 0},    {258, 0},     {260, 0},    {262, 0},     {264, 0},   {266, 0},    {268, 0},
      {270, 0.6f}, {295, 4},     {297, 4},    {299, 60},    {301, 160}, {303, 0.3f}, {305, 0.8f},
      {309, 10},   {311, 1.25f}, {415, 0.6f}, {417, 0.25f}, {419, 70},  {421, 40},   {423, 5}};
  for (const auto& [reg, value] : floats)
    config::SetRegisterF32(image, int(reg), value);
  // The codec results are dereferenced unchecked, so the inputs here must be ones the codecs
  // accept.
  config::SetRegister(image, 276, *config::EncodeDiameter(4));
  config::SetRegister(image, 277, *config::EncodeDiameter(5));
  // These values sit under their caps, and 327 is already a multiple of ten, so Expected leaves
  // them as they are.
  config::SetRegister(image, 307, 1000);
  config::SetRegister(image, 308, 500);
  config::SetRegister(image, 313, 0x0102);
  config::SetRegister(image, 314, 0);
  config::SetRegisterI32(image, 315, 1234567);
  config::SetRegister(image, 318, 60);
  config::SetRegister(image, 327, 30);
  const config::CurrentRange range = *config::EncodeCurrentRange(2);
  config::SetRegister(image, 374, static_cast<uint16_t>(range.high << 8 | range.low));
  config::SetRegister(image, 375, 0x1019);
  // Passing the masks through DecodeMask and EncodeMask keeps only what the codec can represent.
  // Both fit in 12 bits, so the & 0x0FFF in Expected keeps them too.
  config::SetRegister(image, 381, config::EncodeMask(config::DecodeMask(0xF83)));
  config::SetRegister(image, 382, config::EncodeMask(config::DecodeMask(0xFFF)));
  config::SetRegister(image, 383, *config::EncodeThermometerType(1));
  return image;
}

using vkp::test::FilledImage;
using vkp::test::RandomImage;

struct RoundTripCase {
  const char* name;
  ConfigImage image;
};

// The edge images come first (all zero and all 0xFF), then the realistic one, then random seeds
// 1-6, whose system word is whatever the noise gives.
std::vector<RoundTripCase> Cases() {
  std::vector<RoundTripCase> cases = {
      {"all zero", FilledImage(0)}, {"erased", FilledImage(0xFF)}, {"realistic", Realistic()}};
  for (unsigned seed = 1; seed <= 6; ++seed) {
    cases.push_back({"random", RandomImage(seed)});
  }
  // Random images whose system word selects a type, so the formula bytes are kept.
  for (unsigned seed = 7; seed <= 9; ++seed) {
    ConfigImage image = RandomImage(seed);
    // Seeds 7-9 are non-zero and below 14, so the formula bytes must come back untouched.
    config::SetRegister(image, 278, static_cast<uint16_t>(seed));
    cases.push_back({"random with a type", image});
  }
  return cases;
}

// A fresh editor decodes each image and then writes into a copy of that same image. Bytes the
// editor does not write therefore come from the input.
TEST(RoundTrip, OnlyWrittenFieldsChangeAndOnlyAsTheEditorShowsThem) {
  for (const RoundTripCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    Editor editor;
    editor.ImageToEditor(c.image);
    ConfigImage out = c.image;
    editor.EditorToImage(out);
    const ConfigImage expected = Expected(c.image);
    for (std::size_t i = 0; i < out.size(); ++i) {
      // Each byte is checked twice. Outside the written fields it must equal the input, and
      // everywhere it must equal Expected. Registers are two bytes wide, hence i / 2 in the
      // message.
      if (!InWrittenField(i)) {
        ASSERT_EQ(out[i], c.image[i]) << "byte " << i << " outside the written fields";
      }
      ASSERT_EQ(out[i], expected[i]) << "byte " << i << " (register " << i / 2 << ")";
    }
  }
}

// After one pass the values are already limited, rounded and flagged. So a second pass through the
// same editor object must reproduce them bit for bit.
TEST(RoundTrip, ASecondRoundTripChangesNothing) {
  for (const RoundTripCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    Editor editor;
    ConfigImage once = c.image;
    editor.ImageToEditor(once);
    editor.EditorToImage(once);
    ConfigImage twice = once;
    editor.ImageToEditor(twice);
    editor.EditorToImage(twice);
    EXPECT_EQ(twice, once);
  }
}

TEST(RoundTrip, RealisticConfigurationComesBackUnchanged) {
  const ConfigImage image = Realistic();
  Editor editor;
  editor.ImageToEditor(image);
  // The shown texts come from the values Realistic sets, decoded by the editor.
  EXPECT_EQ(editor.CBSys.Text(), "Открытая");
  EXPECT_EQ(editor.CBDU1.Text(), "50");
  EXPECT_EQ(editor.CBP1range.Text(), "4-20 mA");
  EXPECT_EQ(editor.EP1max.Text(), "1.60");
  EXPECT_EQ(editor.EDevNum.Text(), "1234567");
  ConfigImage out = image;
  editor.EditorToImage(out);
  ConfigImage expected = image;
  // The only expected difference is the flag of bit 15 on the system word: 5 becomes 0x8005.
  config::SetRegister(expected, 278, 0x8005);
  for (std::size_t i = 0; i < out.size(); ++i)
    ASSERT_EQ(out[i], expected[i]) << "byte " << i;
}

}  // namespace
}  // namespace vkp::editor
