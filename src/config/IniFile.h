// settings.ini with Windows private-profile semantics: "[section]" lines, "key=value" lines,
// ';' comment lines; section and key names are case-insensitive (ASCII) and trimmed; the
// first matching section and key win. A line ends at CR LF, LF or a lone CR, in any mix.
// Every call reads the file anew; a write rewrites only the affected line (or inserts one,
// ended as the file's first line is) and keeps every other byte of the file, then replaces
// the file atomically.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vkp::config {

// The same rules on the file's text, for callers that hold it in memory.
// The value IniFile::ReadString gives, or nullopt when the section or key is missing.
std::optional<std::string> IniTextValue(std::string_view text, std::string_view section,
                                        std::string_view key);
// The text with the key set, as IniFile::WriteString stores it; nullopt when the names or the
// value are refused.
std::optional<std::string> IniTextWithValue(std::string text, std::string_view section,
                                            std::string_view key, std::string_view value);

class IniFile {
 public:
  explicit IniFile(std::filesystem::path path) : path_(std::move(path)) {}

  const std::filesystem::path& Path() const { return path_; }

  // The value text, trimmed, with one pair of enclosing quotes removed; `def` when the file,
  // section or key is missing.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view def) const;
  // Decimal with optional sign, or hexadecimal with a "0x" prefix (up to 8 digits, taken as
  // 32 bits); a missing or unreadable value, or one outside 32 bits, gives `def`.
  int ReadInteger(std::string_view section, std::string_view key, int def) const;
  // ReadInteger(section, key, def ? 1 : 0) != 0.
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;

  // Store a value; false when the file cannot be written (or a name or value holds a line
  // break, or a name holds characters that would change the file's structure). Creates the
  // file and its folder when missing.
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);
  bool WriteInteger(std::string_view section, std::string_view key, int value);
  bool WriteBool(std::string_view section, std::string_view key, bool value);  // "1" / "0"

 private:
  std::filesystem::path path_;
};

}  // namespace vkp::config
