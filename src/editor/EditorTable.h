// The editor's state as a readable table: panels and groups as headings, one row per value
// with the editor's Russian label and the value with its unit.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "Editor.h"

namespace vkp::editor {

// The value of one control as the window shows it: an edit's text and unit, a selector's item
// ("—" without a selection), "[x]" or "[ ]" for a checkbox, a label's caption.
std::string ControlText(const editor::Control& control);

// One bracket of a heat formula as the window shows it, e.g. "Q = M1( h1-h2)" or "+ M2(+h3)".
std::string BracketText(const std::array<editor::Selector*, 3>& bracket);

struct TableRow {
  int level = 0;         // 0 panel heading, 1 group heading or row of a panel, 2 row of a group
  bool heading = false;  // a heading has no value
  std::string label;
  std::string value;
};

// Rows of the editor in display order. The six term selectors of a formula form one row, a
// programmable-value checkbox shares its row with its edit.
std::vector<TableRow> EditorRows(const editor::Editor& editor);

// Rows laid out with labels padded to one column (widths counted in characters).
std::string RenderRows(const std::vector<TableRow>& rows);

// RenderRows(EditorRows(editor)).
std::string EditorTable(const editor::Editor& editor);

// Text with leading and trailing blanks removed.
std::string Trimmed(std::string_view text);

// A caption as a field's name: trimmed, without a trailing "=" or ":" ("Gmax = " gives "Gmax").
std::string StripLabel(std::string_view caption);

}  // namespace vkp::editor
