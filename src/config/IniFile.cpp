/*
 * Reads and edits INI text by splitting it into classified lines that keep their byte ranges, so a
 * lookup walks the lines and an edit splices into the original string. IniTextValue and
 * IniTextWithValue apply these rules to text in memory. IniFile loads its file on every call, goes
 * through those two functions, and writes with WriteFileAtomic after creating the folder.
 * ValidNames screens names and values before any write, so a stored entry cannot change how its
 * own or other lines are classified.
 */
#include "IniFile.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <system_error>
#include <vector>

#include "FileIo.h"

namespace fs = std::filesystem;

namespace vkp::config {
namespace {

#ifdef _WIN32
constexpr std::string_view kNativeEol = "\r\n";
#else
constexpr std::string_view kNativeEol = "\n";
#endif

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back()))
    s.remove_suffix(1);
  return s;
}

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

enum class LineKind { kOther, kSection, kComment, kKey };

// One line of the file: content [begin, end), the line end up to `next`.
struct Line {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t next = 0;
  LineKind kind = LineKind::kOther;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // key value, trimmed
};

Line Classify(std::string_view text, Line line) {
  std::string_view content = Trim(text.substr(line.begin, line.end - line.begin));
  // A UTF-8 byte order mark is skipped on the first line only, so it never becomes part of a
  // section or key name.
  if (line.begin == 0 && content.starts_with("\xEF\xBB\xBF")) content = Trim(content.substr(3));
  if (content.starts_with('[')) {
    line.kind = LineKind::kSection;
    // Without a closing bracket, find gives npos and the length wraps, so the name runs to the end
    // of the line.
    line.name = Trim(content.substr(1, content.find(']', 1) - 1));
  } else if (content.starts_with(';')) {
    line.kind = LineKind::kComment;
  } else if (std::size_t eq = content.find('='); eq != std::string_view::npos) {
    line.kind = LineKind::kKey;
    line.name = Trim(content.substr(0, eq));
    line.value = Trim(content.substr(eq + 1));
  }
  return line;
}

// Lines end at CR LF, LF or a lone CR.
std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    Line line;
    line.begin = pos;
    line.end = std::min(text.find_first_of("\r\n", pos), text.size());
    line.next = line.end;
    // Text that ends in a line end makes no empty last line. "a\r\r\nb" gives line a (lone CR), an
    // empty line (CR LF) and b.
    if (line.next < text.size()) {
      const bool crlf =
          text[line.next] == '\r' && line.next + 1 < text.size() && text[line.next + 1] == '\n';
      line.next += crlf ? 2 : 1;
    }
    lines.push_back(Classify(text, line));
    pos = line.next;
  }
  return lines;
}

// Line indices of the first section named `section`: its header and the end of its lines.
struct SectionSpan {
  std::size_t header;
  std::size_t end;
};

std::optional<SectionSpan> FindSection(const std::vector<Line>& lines, std::string_view section) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind != LineKind::kSection || !SameName(lines[i].name, section)) continue;
    std::size_t end = i + 1;
    // The span stops at the next header of any name, so a later section with the same name is
    // never seen.
    while (end < lines.size() && lines[end].kind != LineKind::kSection)
      ++end;
    return SectionSpan{i, end};
  }
  return std::nullopt;
}

std::optional<std::size_t> FindKey(const std::vector<Line>& lines, SectionSpan span,
                                   std::string_view key) {
  for (std::size_t i = span.header + 1; i < span.end; ++i) {
    if (lines[i].kind == LineKind::kKey && SameName(lines[i].name, key)) return i;
  }
  return std::nullopt;
}

// The file's text; an empty text when it does not exist; nullopt when it cannot be read.
std::optional<std::string> LoadText(const fs::path& path) {
  std::error_code ec;
  // A missing file reads as empty text, so the first write creates it. A failed existence check
  // counts as unreadable.
  if (!fs::exists(path, ec)) return ec ? std::nullopt : std::optional<std::string>("");
  std::vector<uint8_t> bytes;
  const auto size = fs::file_size(path, ec);
  if (ec || !ReadFilePrefix(path, static_cast<std::size_t>(size), bytes)) return std::nullopt;
  return std::string(bytes.begin(), bytes.end());
}

// The line end of the file's first line; the platform's for a file without one.
std::string_view EolOf(std::string_view text, const std::vector<Line>& lines) {
  for (const Line& line : lines) {
    if (line.next > line.end) return text.substr(line.end, line.next - line.end);
  }
  return kNativeEol;
}

bool HasAny(std::string_view s, std::string_view chars) {
  return s.find_first_of(chars) != std::string_view::npos;
}

bool ValidNames(std::string_view section, std::string_view key, std::string_view value) {
  const std::string_view breaks("\r\n\0", 3);
  section = Trim(section);
  key = Trim(key);
  // Names are judged after trimming. A ']' in a section would close its header early. A key
  // holding '=', or starting with '[' or ';', would read back as another key, a section or a
  // comment.
  return !section.empty() && !key.empty() && !HasAny(section, breaks) &&
         section.find(']') == std::string_view::npos && !HasAny(key, breaks) &&
         key.find('=') == std::string_view::npos && key.front() != '[' && key.front() != ';' &&
         !HasAny(value, breaks);
}

// The text with `key=value` set in `section`, every other byte kept.
std::string Updated(std::string text, std::string_view section, std::string_view key,
                    std::string_view value) {
  const std::vector<Line> lines = SplitLines(text);
  const std::string eol(EolOf(text, lines));
  const std::string entry = std::string(key) + "=" + std::string(value);
  const auto span = FindSection(lines, section);
  if (!span) {
    std::string tail;
    // For a new section, an unterminated last line gets a line end first, then one blank line
    // separates the new header.
    if (!lines.empty()) {
      if (lines.back().next == lines.back().end) tail += eol;
      // A blank line before the section; after a lone CR an LF would join it into one CR LF.
      tail += text.back() == '\r' && eol.front() == '\n' ? std::string("\r") : eol;
    }
    return text + tail + "[" + std::string(section) + "]" + eol + entry + eol;
  }
  if (auto k = FindKey(lines, *span, key)) {
    const Line& line = lines[*k];
    // Everything from the line's start to its line end becomes name=value, with the name as
    // already spelled in the file. The line end itself is kept.
    return text.replace(line.begin, line.end - line.begin,
                        std::string(line.name) + "=" + std::string(value));
  }
  std::size_t last = span->header;
  // The new key goes after the last non-blank line of the section, comments included, so blank
  // lines before the next header stay below it. A section holding only blank lines gets the key
  // right after its header.
  for (std::size_t i = span->header + 1; i < span->end; ++i) {
    if (!Trim(std::string_view(text).substr(lines[i].begin, lines[i].end - lines[i].begin))
             .empty()) {
      last = i;
    }
  }
  const Line& after = lines[last];
  const bool has_eol = after.next > after.end;
  // When that line is the file's unterminated last line, the file's line end goes before the entry
  // and none after it.
  if (!has_eol) return text.insert(after.end, eol + entry);
  // A lone CR before an LF would join the next line's end: end the new line with CR LF then.
  const bool before_lf = after.next < text.size() && text[after.next] == '\n';
  return text.insert(after.next, entry + (eol == "\r" && before_lf ? "\r\n" : eol));
}

std::optional<int> ParseInteger(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  if (hex) s.remove_prefix(2);
  // "0x" alone is not taken as hex, so it reaches from_chars as decimal and fails at 'x'. More
  // than 8 hex digits would exceed 32 bits.
  if (s.empty() || (hex && s.size() > 8)) return std::nullopt;
  uint64_t magnitude = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), magnitude, hex ? 16 : 10);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  if (hex) {
    const auto bits = static_cast<uint32_t>(magnitude);
    // Hex is taken as 32 raw bits, and '-' negates modulo 2^32: "0xFFFFFFFF" and "-0x1" both give
    // -1.
    return static_cast<int>(negative ? 0u - bits : bits);
  }
  // Decimal keeps the int32 range: "-2147483648" is accepted, "2147483648" is not.
  const uint64_t limit = negative ? 2147483648ull : 2147483647ull;
  if (magnitude > limit) return std::nullopt;
  return static_cast<int>(negative ? -static_cast<int64_t>(magnitude)
                                   : static_cast<int64_t>(magnitude));
}

}  // namespace

std::optional<std::string> IniTextValue(std::string_view text, std::string_view section,
                                        std::string_view key) {
  const std::vector<Line> lines = SplitLines(text);
  const auto span = FindSection(lines, Trim(section));
  if (!span) return std::nullopt;
  const auto k = FindKey(lines, *span, Trim(key));
  if (!k) return std::nullopt;
  std::string_view value = lines[*k].value;
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

std::optional<std::string> IniTextWithValue(std::string text, std::string_view section,
                                            std::string_view key, std::string_view value) {
  if (!ValidNames(section, key, value)) return std::nullopt;
  return Updated(std::move(text), Trim(section), Trim(key), value);
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view def) const {
  const auto text = LoadText(path_);
  if (!text) return std::string(def);
  return IniTextValue(*text, section, key).value_or(std::string(def));
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
  static constexpr std::string_view kMissing = "\n";  // no stored value can hold a line break
  const std::string text = ReadString(section, key, kMissing);
  // This matches the sentinel only when ReadString fell back to it. An empty value such as "key="
  // fails ParseInteger and also gives def.
  if (text == kMissing) return def;
  return ParseInteger(text).value_or(def);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  if (!ValidNames(section, key, value)) return false;
  auto text = LoadText(path_);
  // An existing file that cannot be read is never overwritten with a fresh one.
  if (!text) return false;
  const auto updated = IniTextWithValue(std::move(*text), section, key, value);
  if (!updated) return false;
  const fs::path folder = path_.parent_path();
  if (!folder.empty() && !EnsureFolder(folder)) return false;
  return WriteFileAtomic(
      path_, std::span(reinterpret_cast<const uint8_t*>(updated->data()), updated->size()));
}

bool IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  // Stored in decimal, which ReadInteger parses back to the same value, INT_MIN included.
  return WriteString(section, key, std::to_string(value));
}

bool IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

}  // namespace vkp::config
