// The register map's scale and written flag of every field, and the mapping between image and
// editor following them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ConfigImage.h"
#include "Editor.h"
#include "RegisterMap.h"

namespace vkp::editor {
namespace {

using config::Field;
using config::FieldId;
using enum FieldId;

// Expected scale and written flag of one register-map field.
struct FieldFacts {
  FieldId id;
  double scale;
  bool written;
};

// One row per field of the map, in map order.
constexpr FieldFacts kFacts[] = {
    {kFormulaF1M1, 1, true},
    {kFormulaF1M2, 1, true},
    {kFormulaF2M1, 1, true},
    {kFormulaF2M2, 1, true},
    {kG1Prog, 1, true},
    {kP1Prog, 1, true},
    {kT1Prog, 1, true},
    {kG2Prog, 1, true},
    {kP2Prog, 1, true},
    {kT2Prog, 1, true},
    {kT3Prog, 1, true},
    {kP3Prog, 1, true},
    {kDiameter1, 1, true},
    {kDiameter2, 1, true},
    {kSystemWord, 1, true},
    {kClock, 1, false},
    {kG1Set, 1, true},
    {kG2Set, 1, true},
    {kG1Max, 1, true},
    {kG2Max, 1, true},
    {kG1Min, 1, true},
    {kG2Min, 1, true},
    {kF1Max, 1, true},
    {kF2Max, 1, true},
    {kKv1, 1, true},
    {kKv2, 1, true},
    {kOutputMode, 1, false},
    {kInputMode, 1, true},
    {kF1Prog, 1, true},
    {kSerialNumber, 1, true},
    {kVersion, 0.01, false},
    {kDeltaT, 0.1, true},
    {kCurrentRangeHigh, 1, true},
    {kCurrentRangeLow, 1, true},
    {kP1Max, 0.1, true},
    {kP2Max, 0.1, true},
    {kStopMask, 1, true},
    {kRegistrationMask, 1, true},
    {kThermometerType, 1, true},
    {kCoefficientValues, 1, false},
    {kCoefficientIntegers, 1, false},
    {kP1Dog, 1, true},
    {kP2Dog, 1, true},
    {kT1Dog, 1, true},
    {kT2Dog, 1, true},
    {kT3Dog, 1, true},
};
// A field added to the map without a row here stops the build, and the index check in the test
// ties each row to the FieldId of its position.
static_assert(std::size(kFacts) == config::kFieldCount);

// Written is false only for kClock, kOutputMode, kVersion and the two coefficient fields. For
// scale 0.1 StoredPerShown must come out as exactly 10, and for 0.01 as exactly 100, or the round
// comparison fails.
TEST(MapFieldsTest, ScaleAndWrittenFlagOfEveryField) {
  for (std::size_t i = 0; i < std::size(kFacts); ++i) {
    const FieldFacts& f = kFacts[i];
    const config::RegisterField& field = Field(f.id);
    SCOPED_TRACE(std::string(field.key));
    EXPECT_EQ(static_cast<std::size_t>(f.id), i);
    EXPECT_EQ(field.scale, f.scale);
    EXPECT_EQ(field.written, f.written);
    // The editor multiplies by the inverse of the scale: it must be a whole number exactly.
    const double per_shown = config::StoredPerShown(field);
    EXPECT_EQ(per_shown, std::round(per_shown));
  }
}

// A stored whole number, what the editor shows of it and what it stores back.
struct ScaledCase {
  FieldId id;
  const char* edit;
  // Raw value placed at the field's byte offset, as one or two bytes according to byte_count.
  uint16_t stored;
  double shown;
  uint16_t stored_back;
};

// The shown value is the stored number times the scale, so 16 in EP1max shows 1.6 and is stored
// back as 16. For EDeltaT, 39 shows 3 and returns as 30.
TEST(MapFieldsTest, ScaledFieldsShowAndStoreByTheMapScale) {
  const ScaledCase cases[] = {
      {kDeltaT, "EDeltaT", 30, 3, 30},
      {kDeltaT, "EDeltaT", 39, 3, 30},  // whole degrees: tenths are dropped
      {kDeltaT, "EDeltaT", 1000, 100, 1000},
      {kP1Max, "EP1max", 16, 1.6, 16},
      {kP1Max, "EP1max", 7, 0.7, 7},
      {kP2Max, "EP2max", 255, 25.5, 255},
      {kP2Max, "EP2max", 1, 0.1, 1},
  };
  for (const ScaledCase& c : cases) {
    SCOPED_TRACE(std::string(c.edit) + " " + std::to_string(c.stored));
    const config::RegisterField& field = Field(c.id);
    config::ConfigImage image{};
    // One-byte fields such as the pressure maxima go through SetByte, and two-byte fields through
    // SetU16.
    if (field.byte_count == 1) {
      config::SetByte(image, field.byte, static_cast<uint8_t>(c.stored));
    } else {
      config::SetU16(image, field.byte, c.stored);
    }
    Editor editor;
    editor.ImageToEditor(image);
    const auto* edit = As<NumericEdit>(editor.Find(c.edit));
    ASSERT_NE(edit, nullptr);
    EXPECT_DOUBLE_EQ(edit->Value(), c.shown);

    // A fresh zeroed image makes sure the stored value comes from the editor alone.
    config::ConfigImage back{};
    editor.EditorToImage(back);
    const uint16_t stored = field.byte_count == 1 ? config::GetByte(back, field.byte)
                                                  : config::GetU16(back, field.byte);
    EXPECT_EQ(stored, c.stored_back);
  }
}

// Version is not written and has scale 0.01, so its stored count of hundredths appears with two
// decimals in the caption.
TEST(MapFieldsTest, VersionIsShownInHundredths) {
  const std::pair<uint16_t, const char*> cases[] = {
      {123, "Версия ПО: 1.23"}, {60, "Версия ПО: 0.60"}, {0, "Версия ПО: 0.00"}};
  for (const auto& [stored, caption] : cases) {
    config::ConfigImage image{};
    config::SetU16(image, Field(kVersion).byte, stored);
    Editor editor;
    editor.ImageToEditor(image);
    EXPECT_EQ(editor.L_POver.Caption(), caption);
  }
}

}  // namespace
}  // namespace vkp::editor
