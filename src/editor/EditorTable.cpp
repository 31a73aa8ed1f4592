/*
 * Renders the editor as a text table. RowBuilder walks Controls() in display order and adds a
 * heading row whenever the panel or group changes. It folds the six selectors of a formula into
 * one row, and each programmable checkbox with its edit into one row. RenderRows then pads the
 * labels of value rows to one column.
 */
#include "EditorTable.h"

#include <algorithm>
#include <set>

namespace vkp::editor {
namespace {

// Shown for a selector whose ItemIndex is below 0.
constexpr const char* kNoSelectionText = "—";

}  // namespace

std::string BracketText(const std::array<editor::Selector*, 3>& bracket) {
  std::string text;
  for (const editor::Selector* term : bracket)
    text += term->Caption() + term->Text() + term->Unit();
  return text;
}

namespace {

// The formula of one term-selector group as "Q = M1(...) + M2(...)".
std::string FormulaText(const Editor::TermSelectors::value_type& formula) {
  std::string text;
  for (int bracket = 0; bracket < 2; ++bracket) {
    // One blank joins the brackets; the M2 caption starts with "+", giving "Q = M1(...) +
    // M2(...)".
    if (bracket == 1) text += ' ';
    text += BracketText(formula[bracket]);
  }
  return text;
}

class RowBuilder {
 public:
  explicit RowBuilder(const Editor& editor) : editor_(editor) {}

  std::vector<TableRow> Build() {
    for (const Control* control : editor_.Controls()) {
      // Controls already folded into an earlier row are skipped before Headings runs, so they add
      // neither a heading nor a row.
      if (done_.count(control) != 0) continue;
      Headings(*control);
      if (Formula(*control) || Programmable(*control)) continue;
      Add(control->Kind() == ControlKind::kLabel ? "" : control->Caption(), ControlText(*control));
    }
    return std::move(rows_);
  }

 private:
  void Headings(const Control& control) {
    // A panel change clears group_, so a group name repeated in the next panel still gets its
    // heading.
    if (control.Panel() != panel_) {
      panel_ = control.Panel();
      group_.clear();
      if (!panel_.empty()) rows_.push_back({0, true, Trimmed(panel_), ""});
    }
    if (control.Group() != group_) {
      group_ = control.Group();
      if (!group_.empty()) rows_.push_back({1, true, Trimmed(group_), ""});
    }
  }

  void Add(const std::string& label, std::string value) {
    // A row outside any panel, like L_POver's, is level 0; a row under a panel without a group is
    // level 1; a row inside a group is level 2.
    const int level = panel_.empty() ? 0 : (group_.empty() ? 1 : 2);
    rows_.push_back({level, false, Trimmed(label), std::move(value)});
  }

  bool Formula(const Control& control) {
    for (const auto& formula : editor_.Terms()) {
      // Only the formula's first selector (bracket M1, term h1) starts the row; all six, itself
      // included, are then marked done.
      if (formula[0][0] != &control) continue;
      for (const auto& bracket : formula)
        done_.insert(bracket.begin(), bracket.end());
      Add("", FormulaText(formula));
      return true;
    }
    return false;
  }

  bool Programmable(const Control& control) {
    for (const auto& [box, edit] : editor_.ProgrammableValues()) {
      if (box != &control) continue;
      done_.insert(edit);
      // The value is the box mark followed by the edit's text with its unit, e.g. "[x] " then
      // EG1prog's text and " м³/ч".
      Add(box->Caption(), ControlText(*box) + " " + ControlText(*edit));
      return true;
    }
    return false;
  }

  const Editor& editor_;
  std::set<const Control*> done_;
  std::vector<TableRow> rows_;
  std::string panel_;
  std::string group_;
};

}  // namespace

std::string Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ')
    text.remove_suffix(1);
  return std::string(text);
}

std::string StripLabel(std::string_view caption) {
  std::string text = Trimmed(caption);
  // Any run of "=", ":" and blanks is removed from the end, so "Тип ТСП:" gives "Тип ТСП".
  while (!text.empty() && (text.back() == '=' || text.back() == ':' || text.back() == ' '))
    text.pop_back();
  return text;
}

std::string ControlText(const Control& control) {
  switch (control.Kind()) {
    case ControlKind::kNumeric: {
      const auto& edit = static_cast<const editor::NumericEdit&>(control);
      return edit.Unit().empty() ? edit.Text() : edit.Text() + " " + edit.Unit();
    }
    case ControlKind::kText:
      return static_cast<const editor::TextEdit&>(control).Text();
    case ControlKind::kSelector: {
      const auto& selector = static_cast<const editor::Selector&>(control);
      return selector.ItemIndex() < 0 ? kNoSelectionText : selector.Text();
    }
    case ControlKind::kCheck:
      return static_cast<const CheckBox&>(control).Checked() ? "[x]" : "[ ]";
    case ControlKind::kLabel:
      return control.Caption();
  }
  return {};
}

std::vector<TableRow> EditorRows(const Editor& editor) {
  return RowBuilder(editor).Build();
}

std::string RenderRows(const std::vector<TableRow>& rows) {
  int width = 0;
  for (const TableRow& row : rows) {
    // Headings do not widen the column. The width is two blanks per level plus the label's
    // CharCount.
    if (!row.heading) width = std::max(width, 2 * row.level + editor::CharCount(row.label));
  }
  std::string out;
  for (const TableRow& row : rows) {
    if (row.heading && row.level == 0 && !out.empty()) out += '\n';
    std::string line(2 * static_cast<std::size_t>(row.level), ' ');
    line += row.label;
    if (!row.heading && !row.label.empty()) {
      // E.g. width 20, level 2 and a 6-character label give a pad of 10, plus 2, so the value
      // begins at offset 22. Rows with an empty label get no padding.
      const int pad = width - 2 * row.level - editor::CharCount(row.label);
      line.append(static_cast<std::size_t>(pad) + 2, ' ');
    }
    if (!row.heading) line += row.value;
    // Trailing blanks are dropped, so a heading or an empty value ends the line at its text.
    while (!line.empty() && line.back() == ' ')
      line.pop_back();
    out += line + '\n';
  }
  return out;
}

std::string EditorTable(const Editor& editor) {
  return RenderRows(EditorRows(editor));
}

}  // namespace vkp::editor
