// The difference of two images as a table and as JSON.
#pragma once

#include <string>

#include "EditorJson.h"
#include "FieldDiff.h"

namespace vkp::cli {

using editor::CompareImages;
using editor::CompareWrittenFields;
using editor::FieldDifference;
using editor::ImageDifference;

// A table with the column headings a_heading and b_heading; `none` when nothing differs.
std::string RenderDifference(const ImageDifference& diff, const std::string& a_heading,
                             const std::string& b_heading, const std::string& none);

// [{"field", "registers": [first, last], "label", "controls", "a", "b"}, ...] and
// "unmapped_registers": [[first, last], ...].
Json DifferenceJson(const ImageDifference& diff);

}  // namespace vkp::cli
