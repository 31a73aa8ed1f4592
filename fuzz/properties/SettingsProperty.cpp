// settings.ini: input = section NUL key NUL value NUL file text.
#include <optional>
#include <utility>
#include <vector>

#include "IniFile.h"
#include "Input.h"
#include "Properties.h"

namespace vkp::fuzz {
namespace {

struct Line {
  std::string content;
  std::string eol;  // "\r\n", "\n", "\r" or empty for a last line without an end
  bool operator==(const Line&) const = default;
};

std::vector<Line> Lines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = pos;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n')
      ++end;
    std::size_t next = end;
    if (next < text.size()) next += text.substr(next, 2) == "\r\n" ? 2 : 1;
    lines.push_back(
        {std::string(text.substr(pos, end - pos)), std::string(text.substr(end, next - end))});
    pos = next;
  }
  return lines;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b) {
  a = Trim(a);
  b = Trim(b);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// What a stored value reads back as: trimmed, one pair of enclosing quotes removed.
std::string ReadBack(std::string_view value) {
  value = Trim(value);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

// A write that would change the file's structure.
bool Refusable(std::string_view section, std::string_view key, std::string_view value) {
  const std::string_view breaks("\r\n\0", 3);
  auto has = [](std::string_view s, std::string_view chars) {
    return s.find_first_of(chars) != std::string_view::npos;
  };
  return Trim(section).empty() || Trim(key).empty() || has(section, breaks) || has(key, breaks) ||
         has(value, breaks) || has(section, "]") || has(key, "=") || Trim(key).front() == '[' ||
         Trim(key).front() == ';';
}

std::string NewFileEol() {
#ifdef _WIN32
  return "\r\n";
#else
  return "\n";
#endif
}

std::string EolOf(const std::vector<Line>& lines) {
  for (const Line& line : lines) {
    if (!line.eol.empty()) return line.eol;
  }
  return NewFileEol();
}

// The (section, key) pairs named in the file, at most 64.
std::vector<std::pair<std::string, std::string>> Names(const std::vector<Line>& lines) {
  std::vector<std::pair<std::string, std::string>> names;
  std::string section;
  for (const Line& line : lines) {
    const std::string_view c = Trim(line.content);
    if (c.starts_with('[')) {
      section = std::string(c.substr(1, c.find(']', 1) - 1));
    } else if (const auto eq = c.find('='); eq != std::string_view::npos && names.size() < 64) {
      names.emplace_back(section, std::string(c.substr(0, eq)));
    }
  }
  return names;
}

// The change from `before` to `after` is one of: the key's line rewritten with its line end
// kept; one line "key=value" inserted; the section and its line added at the end. Empty when
// so, otherwise what differs.
std::string CheckShape(const std::vector<Line>& before, const std::vector<Line>& after,
                       std::string_view section, std::string_view key, std::string_view value) {
  const std::string eol = EolOf(before);
  std::size_t head = 0;
  while (head < before.size() && head < after.size() && before[head] == after[head])
    ++head;
  std::size_t tail = 0;
  while (tail < before.size() - head && tail < after.size() - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) {
    ++tail;
  }
  const std::size_t removed = before.size() - head - tail;
  const std::size_t added = after.size() - head - tail;
  auto is_entry = [&](const Line& line) {
    const auto eq = line.content.find('=');
    return eq != std::string::npos && SameName(line.content.substr(0, eq), key) &&
           line.content.substr(eq + 1) == value;
  };
  if (removed == 0 && added == 0) return "";  // the key held the value already
  if (removed == 1 && added == 1) {
    if (after[head].eol != before[head].eol) return "the written line lost its line end";
    if (!is_entry(after[head])) return "a line other than the key's changed";
    return "";
  }
  if (removed == 0 && added == 1) {
    if (!is_entry(after[head])) return "the inserted line is not the entry";
    // CR before a line that starts with LF would join the two; CR LF keeps them apart.
    const bool lf_next = head + 1 < after.size() && after[head + 1].content.empty() &&
                         after[head + 1].eol.starts_with('\n');
    const std::string want_eol = eol == "\r" && lf_next ? "\r\n" : eol;
    if (after[head].eol != want_eol) return "the inserted line does not end as the file's first";
    return "";
  }
  // A last line without an end gains one, and the new line goes after it without an end.
  if (removed == 1 && added == 2 && tail == 0 && before[head].eol.empty()) {
    if (after[head].content != before[head].content || after[head].eol != eol)
      return "the last line changed";
    if (!is_entry(after[head + 1]) || !after[head + 1].eol.empty())
      return "the entry after an unended last line is wrong";
    return "";
  }
  // A new section at the end: the old last line ended, a blank line, the header, the entry.
  std::vector<Line> want(before.begin(), before.end());
  if (!want.empty() && want.back().eol.empty()) want.back().eol = eol;
  if (!want.empty()) want.push_back({"", want.back().eol == "\r" && eol == "\n" ? "\r" : eol});
  want.push_back({"[" + std::string(Trim(section)) + "]", eol});
  want.push_back({std::string(Trim(key)) + "=" + std::string(value), eol});
  if (after == want) return "";
  return "the write changed more than its line";
}

}  // namespace

std::string CheckSettings(const uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::string section = in.Text();
  const std::string key = in.Text();
  const std::string value = in.Text();
  const std::string text = in.Rest();

  const auto written = config::IniTextWithValue(text, section, key, value);
  if (!written) {
    return Refusable(section, key, value) ? "" : "a harmless write was refused";
  }
  if (Refusable(section, key, value)) return "a write that breaks the file was taken";
  const auto before = Lines(text);
  const auto after = Lines(*written);
  if (std::string shape = CheckShape(before, after, section, key, value); !shape.empty())
    return shape;

  if (config::IniTextValue(*written, section, key) != ReadBack(value))
    return "the written value does not read back";
  for (const auto& [s, k] : Names(before)) {
    if (SameName(s, section) && SameName(k, key)) continue;
    if (config::IniTextValue(text, s, k) != config::IniTextValue(*written, s, k))
      return "the value of [" + s + "] " + k + " changed";
  }
  // Writing the same again finds the key and changes nothing.
  if (config::IniTextWithValue(*written, section, key, value) != written)
    return "a second write of the same value changed the file";
  return "";
}

}  // namespace vkp::fuzz
