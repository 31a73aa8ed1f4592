// Controls of the configuration editor as plain objects: each holds its state and the rules of
// its kind; a view shows the state and forwards user actions.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vkp::editor {

enum class ControlKind { kNumeric, kText, kSelector, kCheck, kLabel };

// "numeric", "text", "selector", "check", "label".
std::string_view KindName(ControlKind kind);

// Where a control sits and what stands beside it on screen.
struct ControlInfo {
  std::string name;     // control name, the widget's object name
  std::string caption;  // label before the control, or the checkbox caption
  std::string unit;     // text after the control ("" when none)
  std::string panel;    // top-level panel caption
  std::string group;    // heading of the group inside the panel ("" when none)
};

class Control {
 public:
  using Notifier = std::function<void(const Control&)>;

  Control(ControlKind kind, ControlInfo info) : kind_(kind), info_(std::move(info)) {}
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  ControlKind Kind() const { return kind_; }
  const std::string& Name() const { return info_.name; }
  const std::string& Caption() const { return info_.caption; }
  const std::string& Unit() const { return info_.unit; }
  const std::string& Panel() const { return info_.panel; }
  const std::string& Group() const { return info_.group; }

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);

  // Marked as holding a value that cannot be written (a view frames it in red). A numeric
  // edit clears its own mark when its text becomes a valid value.
  bool Invalid() const { return invalid_; }
  void SetInvalid(bool invalid);

  // Called after every change of the control's state (value, selection, check, enabled).
  void SetNotifier(Notifier notifier) { notifier_ = std::move(notifier); }

 protected:
  void Changed() const;
  void SetCaptionText(std::string caption);

 private:
  ControlKind kind_;
  ControlInfo info_;
  bool enabled_ = true;
  bool invalid_ = false;
  Notifier notifier_;
};

// Number field with fixed decimals, range [Minimum(), Maximum()] and '.' as the decimal
// separator. Every edit of the editor has the minimum 0.
class NumericEdit : public Control {
 public:
  static constexpr ControlKind kKind = ControlKind::kNumeric;

  NumericEdit(ControlInfo info, int decimals, double maximum, int max_length = 0,
              double minimum = 0.0);

  int Decimals() const { return decimals_; }
  double Minimum() const { return minimum_; }
  double Maximum() const { return maximum_; }
  int MaxLength() const { return max_length_; }  // characters the user may type; 0 = no limit
  const std::string& Text() const { return text_; }

  // Limits to the range (NaN gives the maximum), rounds to the decimals, formats with '.'.
  void SetValue(double value);
  // The text as a number limited to the range; text that does not parse reads the minimum.
  double Value() const;
  // The text as a finite number, not limited; nothing when it is not one.
  std::optional<double> Number() const;
  // The text is a number within [Minimum(), Maximum()].
  bool Valid() const;
  // Sets the text as it is (from code or a file); no entry rules apply.
  void SetText(std::string text);
  // Applies the entry rules to text the user typed or pasted and stores the result.
  void SetTypedText(std::string_view text);
  // The user typed: SetTypedText while enabled (false and nothing changes otherwise); when the
  // rules refused part of the text the observers are told, as the view shows something else.
  bool UserSetText(std::string_view text);
  // Entry rules: digits only, and ',' or '.' (stored as '.') once where the field has
  // decimals, no more decimals than shown, at most MaxLength() characters; '-' is taken only
  // first and only when the minimum is negative. Anything else is refused.
  std::string FilterTyped(std::string_view text) const;

 private:
  int decimals_;
  double maximum_;
  double minimum_;
  int max_length_;
  std::string text_;
};

// Plain text field.
class TextEdit : public Control {
 public:
  static constexpr ControlKind kKind = ControlKind::kText;

  TextEdit(ControlInfo info, int max_length)
      : Control(ControlKind::kText, std::move(info)), max_length_(max_length) {}

  int MaxLength() const { return max_length_; }
  const std::string& Text() const { return text_; }
  void SetText(std::string text);
  // The user's text cut to MaxLength() characters.
  void SetTypedText(std::string_view text);
  // As NumericEdit::UserSetText.
  bool UserSetText(std::string_view text);

 private:
  int max_length_;
  std::string text_;
};

// Drop-down list with fixed items; index -1 means no selection.
class Selector : public Control {
 public:
  static constexpr ControlKind kKind = ControlKind::kSelector;

  Selector(ControlInfo info, std::vector<std::string> items, int index = -1);

  const std::vector<std::string>& Items() const { return items_; }
  int ItemIndex() const { return index_; }
  // Item text of the selection, "" without one.
  std::string Text() const;
  // Selection from code: an index outside the items clears it; the change handler does not run.
  void SetItemIndex(int index);
  // The user picked an item: select it and run the change handler, also when it was already
  // selected. An index outside the items is refused (false).
  bool Select(int index);
  // Select while enabled; false and nothing changes when disabled.
  bool UserSelect(int index);
  void OnChange(std::function<void()> handler) { on_change_ = std::move(handler); }

 private:
  std::vector<std::string> items_;
  int index_ = -1;
  std::function<void()> on_change_;
};

// Checkbox; its click handler runs whenever the check state changes, from code or user.
class CheckBox : public Control {
 public:
  static constexpr ControlKind kKind = ControlKind::kCheck;

  CheckBox(ControlInfo info, bool checked = false)
      : Control(ControlKind::kCheck, std::move(info)), checked_(checked) {}

  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  // The user clicked: toggles while enabled; false and nothing changes when disabled.
  bool UserClick();
  void OnClick(std::function<void()> handler) { on_click_ = std::move(handler); }

 private:
  bool checked_;
  std::function<void()> on_click_;
};

// Static text; its caption is its state.
class Label : public Control {
 public:
  static constexpr ControlKind kKind = ControlKind::kLabel;

  explicit Label(ControlInfo info) : Control(ControlKind::kLabel, std::move(info)) {}
  void SetCaption(std::string caption);
};

// The control as its own kind (NumericEdit, TextEdit, Selector, CheckBox, Label), or nullptr
// when it is another kind or null.
template <typename T>
T* As(Control* control) {
  return control != nullptr && control->Kind() == T::kKind ? static_cast<T*>(control) : nullptr;
}
template <typename T>
const T* As(const Control* control) {
  return control != nullptr && control->Kind() == T::kKind ? static_cast<const T*>(control)
                                                           : nullptr;
}

// The user's text for an edit of either kind; false for a null control, another kind or a
// disabled edit.
bool UserSetText(Control* control, std::string_view text);

// Key filter of the numeric edits: ',' and '.' become the decimal separator '.'.
char mxFFE_Gmin_UstKeyPress(char key);

// Number of characters (UTF-8 code points) of a text.
int CharCount(std::string_view text);

}  // namespace vkp::editor
