// The change journal: one record per operation that changes a meter, successful or not, in
// journal.csv in the Data folder. The file is UTF-8 with a byte-order mark, ';'-separated and
// quoted as RFC 4180 says (Csv.h), with a header line, so that a spreadsheet in a Russian locale
// opens it as a table. Each record is appended with a single write, so that a crash never
// leaves half a record.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Stamp.h"

namespace vkp::journal {

inline constexpr std::string_view kJournalFileName = "journal.csv";

// The operations that change a meter.
enum class Operation {
  kWrite,
  kWriteFromFile,
  kClockSync,
  kIntegratorReset,
  kSerialNumberWrite,
  kCalibrationWrite,
  kCoefficientReset,
};
inline constexpr int kOperationCount = 7;

// "Запись", "Запись из файла", ...
std::string_view OperationName(Operation operation);

// The result of an operation that ran to its end.
inline constexpr std::string_view kResultSuccess = "Успешно";

struct Record {
  std::string time;  // StampText
  std::string user;
  std::string port;
  std::string speed;  // bit/s
  std::string address;
  std::string identifier;
  std::string serial;
  std::string operation;             // OperationName
  std::string result;                // kResultSuccess or the failure message
  std::vector<std::string> changes;  // "group / caption: old → new", one per changed field
  std::string backup;                // file name of the configuration saved before a write

  bool Succeeded() const { return result == kResultSuccess; }
  friend bool operator==(const Record&, const Record&) = default;
};

// The column headings, in file order.
inline constexpr int kColumnCount = 11;
const std::array<std::string_view, kColumnCount>& ColumnNames();

// "group / caption: old → new" (without a group: "caption: old → new").
std::string ChangeText(std::string_view group, std::string_view caption, std::string_view old_value,
                       std::string_view new_value);

// A record as one CSV record (CR LF at its end). Changes share one field, one per line.
std::string EncodeRecord(const Record& record);
// The byte-order mark and the header line that start a new journal.
std::string JournalPreamble();

struct Parsed {
  std::vector<Record> records;
  int damaged = 0;  // records that are not journal records (wrong field count, cut off)
};
// The records of a journal's text (the header line is skipped).
Parsed ParseJournal(std::string_view text);

// The records of one meter: serial number equal to `serial` (blanks around either ignored).
std::vector<Record> FilterBySerial(const std::vector<Record>& records, std::string_view serial);

// Appends one record to `file` with a single write (the preamble goes with it when the file is
// new or empty); the file's folder is created when missing. Empty on success, else a Russian
// message that names the file and the reason. A short write is undone.
std::string AppendRecord(const std::filesystem::path& file, const Record& record);

// Reads a journal. A missing file is an empty journal. Empty on success, else the message.
std::string ReadJournal(const std::filesystem::path& file, Parsed& out);

// Where a program that keeps its files in `data_folder` keeps its journal.
std::filesystem::path JournalFile(const std::filesystem::path& data_folder);

// The journal of one program: the file, and where the time and the user name come from.
class Journal {
 public:
  explicit Journal(std::filesystem::path file, StampClock clock = NowStamp,
                   std::string user = CurrentUserName());
  // Fills in the time and the user name and appends; AppendRecord's result.
  std::string Append(Record record) const;
  const std::filesystem::path& File() const { return file_; }

 private:
  std::filesystem::path file_;
  StampClock clock_;
  std::string user_;
};

}  // namespace vkp::journal
