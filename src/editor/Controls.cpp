/*
 * Implements the editor's controls as state holders. Each setter stores a new value and then calls
 * Changed, which passes the control to its notifier if one is set. Setters return early on an
 * unchanged value, so observers hear only of real changes. User actions enter through the User*
 * methods, which do nothing on a disabled control. Numeric edits keep their value as text,
 * filtered when typed and clamped when read. Selectors and checkboxes run their change or click
 * handler after the notification.
 */
#include "Controls.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace vkp::editor {
namespace {

bool IsContinuationByte(char c) {
  // UTF-8 continuation bytes have the form 10xxxxxx, so counting every other byte counts code
  // points.
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Length in bytes of the UTF-8 character starting at text[pos].
std::size_t CharLength(std::string_view text, std::size_t pos) {
  // For "é" (C3 A9) at pos the length is 2. A stray continuation byte at pos still counts as one
  // character, together with any continuation bytes after it.
  std::size_t end = pos + 1;
  while (end < text.size() && IsContinuationByte(text[end]))
    ++end;
  return end - pos;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ')
    text.remove_suffix(1);
  return text;
}

// The whole text as a finite number; false when it is not one.
bool ParseNumber(std::string_view text, double& value) {
  text = Trim(text);
  // from_chars refuses a leading '+', so it is dropped here: " +12.5 " parses as 12.5.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  double parsed = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // "12.5x" fails because end stops before the 'x'. "inf" and "nan" parse but are rejected as not
  // finite, and an out-of-range exponent sets ec.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(parsed)) {
    return false;
  }
  value = parsed;
  return true;
}

}  // namespace

std::string_view KindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::kNumeric:
      return "numeric";
    case ControlKind::kText:
      return "text";
    case ControlKind::kSelector:
      return "selector";
    case ControlKind::kCheck:
      return "check";
    case ControlKind::kLabel:
      return "label";
  }
  // Reached only for a value outside the enum.
  return "";
}

int CharCount(std::string_view text) {
  int count = 0;
  for (char c : text) {
    if (!IsContinuationByte(c)) ++count;
  }
  return count;
}

char mxFFE_Gmin_UstKeyPress(char key) {
  return key == ',' || key == '.' ? '.' : key;
}

void Control::SetEnabled(bool enabled) {
  // SetInvalid and SetCaptionText follow the same rule: a repeated call with the same state sends
  // no notification.
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Changed();
}

void Control::SetInvalid(bool invalid) {
  if (invalid_ == invalid) return;
  invalid_ = invalid;
  Changed();
}

void Control::Changed() const {
  if (notifier_) notifier_(*this);
}

void Control::SetCaptionText(std::string caption) {
  if (info_.caption == caption) return;
  info_.caption = std::move(caption);
  Changed();
}

NumericEdit::NumericEdit(ControlInfo info, int decimals, double maximum, int max_length,
                         double minimum)
    : Control(ControlKind::kNumeric, std::move(info)),
      decimals_(decimals),
      maximum_(maximum),
      minimum_(minimum),
      max_length_(max_length) {
  // With decimals 2 and minimum 0 the text starts as "0.00". The notifier is not set yet, so
  // nothing is told.
  SetValue(0.0);
}

void NumericEdit::SetValue(double value) {
  // With minimum 0 and maximum 100, NaN and 150 both give 100. The negated test on the next line
  // catches values at or below the minimum, so -3 gives 0.
  if (std::isnan(value) || value > maximum_) value = maximum_;
  if (!(value > minimum_)) value = minimum_;
  char buffer[400];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals_);
  if (result.ec != std::errc()) return;  // no room: beyond any edit's range
  // With 2 decimals, -0.004 is formatted as "-0.00", which contains no digit from 1 to 9.
  std::string text(buffer, result.ptr);
  // A value that rounds to zero shows without a sign.
  if (text.front() == '-' && text.find_first_of("123456789") == std::string::npos) text.erase(0, 1);
  SetText(std::move(text));
}

double NumericEdit::Value() const {
  double value = 0.0;
  // Empty text reads as the minimum.
  if (!ParseNumber(text_, value)) return minimum_;
  if (value > maximum_) return maximum_;
  return value > minimum_ ? value : minimum_;
}

std::optional<double> NumericEdit::Number() const {
  double value = 0.0;
  if (!ParseNumber(text_, value)) return std::nullopt;
  return value;
}

// Uses the unclamped Number, so text such as "150" above a maximum of 100 is invalid even though
// Value would read 100.
bool NumericEdit::Valid() const {
  const std::optional<double> value = Number();
  return value && *value >= minimum_ && *value <= maximum_;
}

void NumericEdit::SetText(std::string text) {
  if (text_ == text) return;
  text_ = std::move(text);
  // A corrected value clears the mark; the mark's own notification then covers the text.
  if (Invalid() && Valid()) {
    SetInvalid(false);
    return;
  }
  Changed();
}

void NumericEdit::SetTypedText(std::string_view text) {
  SetText(FilterTyped(text));
}

bool NumericEdit::UserSetText(std::string_view text) {
  if (!Enabled()) return false;
  SetTypedText(text);
  // Stored "12" and typed "12a" filter to "12", so SetText returns early and sends nothing. This
  // Changed makes the view redraw "12". When the filtered text does differ from the old text,
  // observers are told twice.
  if (Text() != text) Changed();
  return true;
}

std::string NumericEdit::FilterTyped(std::string_view text) const {
  std::string out;
  int count = 0;
  bool separator = false;
  int decimals = 0;
  // Example with decimals 2, minimum 0 and no length limit: "-1,2345" gives "1.23", because the
  // '-' is refused, ',' becomes '.', and the digits after the second decimal are dropped.
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = CharLength(text, pos);
    const std::string_view ch = text.substr(pos, length);
    pos += length;
    // count counts accepted characters only, so refused characters do not use up MaxLength.
    if (max_length_ > 0 && count >= max_length_) break;
    // Any character of more than one byte is refused.
    if (ch.size() != 1) continue;
    const char key = mxFFE_Gmin_UstKeyPress(ch[0]);
    if (key == '-') {
      if (minimum_ >= 0.0 || !out.empty()) continue;
    } else if (key == '.') {
      if (separator || decimals_ == 0) continue;
      separator = true;
    } else if (key >= '0' && key <= '9') {
      // Uses continue rather than break, so a refused digit stops nothing that follows.
      if (separator && decimals >= decimals_) continue;
      if (separator) ++decimals;
    } else {
      continue;
    }
    out.push_back(key);
    ++count;
  }
  return out;
}

void TextEdit::SetText(std::string text) {
  if (text_ == text) return;
  text_ = std::move(text);
  Changed();
}

void TextEdit::SetTypedText(std::string_view text) {
  std::size_t pos = 0;
  // Cuts at a code-point boundary: with max_length 3, "añbc" keeps "añb" (4 bytes). A max_length
  // of 0 or less keeps nothing, unlike NumericEdit, where 0 means no limit.
  for (int count = 0; pos < text.size() && count < max_length_; ++count) {
    pos += CharLength(text, pos);
  }
  SetText(std::string(text.substr(0, pos)));
}

bool TextEdit::UserSetText(std::string_view text) {
  if (!Enabled()) return false;
  SetTypedText(text);
  if (Text() != text) Changed();
  return true;
}

bool UserSetText(Control* control, std::string_view text) {
  if (auto* numeric = As<NumericEdit>(control)) return numeric->UserSetText(text);
  if (auto* plain = As<TextEdit>(control)) return plain->UserSetText(text);
  return false;
}

Selector::Selector(ControlInfo info, std::vector<std::string> items, int index)
    : Control(ControlKind::kSelector, std::move(info)), items_(std::move(items)) {
  // An out-of-range index leaves index_ at -1, so index_ is always -1 or a valid position, which
  // Text relies on.
  if (index >= 0 && index < static_cast<int>(items_.size())) index_ = index;
}

std::string Selector::Text() const {
  return index_ < 0 ? std::string() : items_[index_];
}

void Selector::SetItemIndex(int index) {
  if (index < 0 || index >= static_cast<int>(items_.size())) index = -1;
  if (index_ == index) return;
  index_ = index;
  Changed();
}

bool Selector::Select(int index) {
  if (index < 0 || index >= static_cast<int>(items_.size())) return false;
  // The observers are told (only if the index changed) before the handler runs, and the handler
  // runs in either case.
  SetItemIndex(index);
  if (on_change_) on_change_();
  return true;
}

bool Selector::UserSelect(int index) {
  return Enabled() && Select(index);
}

bool CheckBox::UserClick() {
  if (!Enabled()) return false;
  // Goes through SetChecked, so the click handler runs just as for a change made from code.
  SetChecked(!checked_);
  return true;
}

void CheckBox::SetChecked(bool checked) {
  if (checked_ == checked) return;
  checked_ = checked;
  Changed();
  // The observers are told before the handler runs.
  if (on_click_) on_click_();
}

void Label::SetCaption(std::string caption) {
  SetCaptionText(std::move(caption));
}

}  // namespace vkp::editor
