// Comma-separated values as RFC 4180 describes them, with ';' as the separator (what a
// spreadsheet in a Russian locale expects): a field that holds the separator, a quote or a line
// break is quoted, and a quote inside it is doubled. Records end in CR LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vkp::journal {

inline constexpr char kSeparator = ';';
inline constexpr std::string_view kRecordEnd = "\r\n";

// One field as it goes into the file. A field that a spreadsheet would take for a formula
// (it starts with '=', '+', '-', '@', a tab or CR) gets a leading apostrophe.
std::string CsvField(std::string_view text);

// A record: the fields joined by the separator, ended by CR LF.
std::string CsvRecord(const std::vector<std::string>& fields);

struct CsvTable {
  std::vector<std::vector<std::string>> records;
  // A last record cut off inside a quoted field (the file ends there); it is not in `records`.
  bool truncated = false;
};

// Parses text in that form (a byte-order mark at the start is skipped; LF alone also ends a
// record). Fields are returned as CsvField took them, without the formula apostrophe.
CsvTable ParseCsv(std::string_view text);

}  // namespace vkp::journal
