// Field-by-field difference of two configuration images over the register map, shown with the
// editor's labels: each image is decoded into a fresh editor and every field whose bytes differ
// is listed with the values the editor shows for it.
#pragma once

#include <string>
#include <vector>

#include "ConfigImage.h"
#include "Editor.h"
#include "RegisterMap.h"

namespace vkp::editor {

struct FieldDifference {
  std::string key;         // field key of the register map ("G1max"; "RangeHigh+RangeLow")
  int first_register = 0;  // registers the field occupies
  int last_register = 0;
  std::string label;                  // the editor's label, e.g. "G1: Gmax"
  std::string group;                  // its group ("G1"; empty when the field has none)
  std::string caption;                // its caption within the group ("Gmax")
  std::vector<std::string> controls;  // editor controls that show the field
  std::string a;                      // value in the first image, as the editor shows it
  std::string b;                      // value in the second image
};

struct ImageDifference {
  std::vector<FieldDifference> fields;
  // Registers of the configuration area outside the map whose contents differ.
  std::vector<config::RegisterRange> unmapped;
  bool Empty() const { return fields.empty() && unmapped.empty(); }
};

// The meter's clock (registers 283..286) is not compared: every write sets it. Nor is the flag
// bit 15 of the system word, which marks a configuration sent by the PC, nor the registers the
// meter changes by itself (config::kLiveRegisters: readings, check values, reset command).
ImageDifference CompareImages(const config::ConfigImage& a, const config::ConfigImage& b);

// Only the fields that the editor writes.
ImageDifference CompareWrittenFields(const config::ConfigImage& a, const config::ConfigImage& b);

}  // namespace vkp::editor
