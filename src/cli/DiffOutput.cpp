// The difference of two images as a table and as JSON.
#include <algorithm>

#include "DiffOutput.h"

namespace vkp::cli {
namespace {

std::string RegistersText(int first, int last) {
  // "5" for a single register, "5-8" for a range.
  return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
}

std::string PadRight(const std::string& text, int width) {
  // Width is measured with editor::CharCount rather than the byte size. Text longer than the width
  // gets no padding, because pad is clamped at 0.
  const int pad = std::max(0, width - editor::CharCount(text));
  return text + std::string(static_cast<std::size_t>(pad), ' ');
}

std::string RenderColumns(const std::vector<std::vector<std::string>>& lines) {
  // Each column is as wide as its widest cell over all lines, header included. widths grows to the
  // length of the longest line.
  std::vector<int> widths;
  for (const auto& line : lines) {
    widths.resize(std::max(widths.size(), line.size()), 0);
    for (std::size_t c = 0; c < line.size(); ++c)
      widths[c] = std::max(widths[c], editor::CharCount(line[c]));
  }
  std::string out;
  for (const auto& line : lines) {
    std::string text;
    for (std::size_t c = 0; c < line.size(); ++c)
      text += c + 1 == line.size() ? line[c] : PadRight(line[c], widths[c]) + "  ";
    out += text + '\n';
  }
  return out;
}

}  // namespace

std::string RenderDifference(const ImageDifference& diff, const std::string& a_heading,
                             const std::string& b_heading, const std::string& none) {
  // When nothing differs, only the `none` line is printed, with no header.
  if (diff.Empty()) return none + "\n";
  std::vector<std::vector<std::string>> lines;
  lines.push_back({"Поле", "Регистры", a_heading, b_heading});
  for (const FieldDifference& d : diff.fields)
    lines.push_back({d.label, RegistersText(d.first_register, d.last_register), d.a, d.b});
  std::string out = RenderColumns(lines);
  // Registers that differ outside the field map are listed after the table, comma-separated, e.g.
  // "10, 20-23".
  if (!diff.unmapped.empty()) {
    std::string ranges;
    for (const config::RegisterRange& r : diff.unmapped)
      ranges += (ranges.empty() ? "" : ", ") + RegistersText(r.first, r.last);
    out += "Регистры вне карты различаются: " + ranges + "\n";
  }
  return out;
}

Json DifferenceJson(const ImageDifference& diff) {
  Json fields = Json::array();
  for (const FieldDifference& d : diff.fields) {
    Json entry = Json::object();
    entry["field"] = d.key;
    // Always a two-element array, even when first equals last.
    entry["registers"] = {d.first_register, d.last_register};
    entry["label"] = d.label;
    entry["controls"] = d.controls;
    entry["a"] = d.a;
    entry["b"] = d.b;
    fields.push_back(std::move(entry));
  }
  Json unmapped = Json::array();
  for (const config::RegisterRange& r : diff.unmapped)
    unmapped.push_back({r.first, r.last});
  Json root = Json::object();
  root["fields"] = std::move(fields);
  root["unmapped_registers"] = std::move(unmapped);
  return root;
}

}  // namespace vkp::cli
