/*
 * Writes and reads ';'-separated records: CsvField guards formula-like text with an apostrophe and
 * quotes fields that need it, and CsvRecord joins them. ParseCsv undoes both the quoting and the
 * guard, character by character.
 */
#include "Csv.h"

namespace vkp::journal {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool LooksLikeFormula(std::string_view text) {
  // Empty text is never taken for a formula.
  return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

// The apostrophe that CsvField put before a formula-like field.
std::string WithoutFormulaGuard(std::string field) {
  // "'=A1" becomes "=A1"; a lone "'" or "'abc" is kept.
  if (field.size() >= 2 && field.front() == '\'' &&
      LooksLikeFormula(std::string_view(field).substr(1))) {
    field.erase(0, 1);
  }
  return field;
}

}  // namespace

std::string CsvField(std::string_view text) {
  std::string value = LooksLikeFormula(text) ? "'" + std::string(text) : std::string(text);
  // The guard comes before quoting: a"b;c becomes "a""b;c".
  if (value.find_first_of(";\"\r\n") == std::string::npos) return value;
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string CsvRecord(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += kSeparator;
    line += CsvField(fields[i]);
  }
  line += kRecordEnd;
  return line;
}

// `any` keeps a final line break from adding an empty record; a CR not followed by LF is kept as
// field text.
CsvTable ParseCsv(std::string_view text) {
  if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
  CsvTable table;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;  // inside a quoted field
  bool any = false;     // the current record has begun
  std::size_t i = 0;
  const auto end_field = [&] {
    record.push_back(WithoutFormulaGuard(std::move(field)));
    field.clear();
  };
  const auto end_record = [&] {
    end_field();
    table.records.push_back(std::move(record));
    record.clear();
    any = false;
  };
  while (i < text.size()) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        i += 2;
        continue;
      }
      if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
      ++i;
      continue;
    }
    // A quote outside quotes opens quoting even mid-field.
    if (c == '"') {
      quoted = true;
      any = true;
    } else if (c == kSeparator) {
      end_field();
      any = true;
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      end_record();
      ++i;
    } else if (c == '\n') {
      end_record();
    } else {
      field += c;
      any = true;
    }
    ++i;
  }
  // An unclosed quote marks the table truncated and drops the partial record.
  if (quoted) {
    table.truncated = true;
  } else if (any || !field.empty()) {
    end_record();
  }
  return table;
}

}  // namespace vkp::journal
