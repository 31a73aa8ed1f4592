/*
 * Keeps the change journal as a CSV file. AppendRecord encodes a Record with EncodeRecord, puts
 * JournalPreamble before it when the file is empty, and writes both in one call through thin
 * per-platform file wrappers, cutting the file back on a short write. ReadJournal and ParseJournal
 * turn the file back into Records, counting damaged ones. Journal binds a file, a clock and a user
 * name, and fills in the time and user before each append. Failures come back as Russian messages
 * built by Failure and Reason.
 */
#include "Journal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "Csv.h"
#include "FileIo.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vkp::journal {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kArrow = " → ";

// The column order is the field order that EncodeRecord writes and ParseJournal reads by index.
constexpr std::array<std::string_view, kColumnCount> kColumns = {
    "Время",           "Пользователь", "Порт",      "Скорость",  "Адрес",          "Идентификатор",
    "Заводской номер", "Операция",     "Результат", "Изменения", "Резервная копия"};

// Indexed by Operation's value, so the order must follow the enum.
constexpr std::array<std::string_view, kOperationCount> kOperationNames = {
    "Запись",
    "Запись из файла",
    "Синхронизация часов",
    "Сброс архива и интеграторов",
    "Запись заводского номера",
    "Запись калибровочных коэффициентов",
    "Сброс калибровочных коэффициентов",
};

// Trims spaces and tabs only; all-blank text gives an empty string.
std::string Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// Changes share one CSV field, one per line; SplitLines undoes this, dropping CR and empty lines,
// so an empty change does not come back.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// The reason of a failed file call in Russian, with the system's words after it.
std::string Reason(int error) {
  std::string_view what;
  switch (error) {
    case EACCES:
    case EPERM:
      what = "нет доступа";
      break;
    case EROFS:
      what = "файловая система только для чтения";
      break;
    case ENOSPC:
      what = "нет места на диске";
      break;
    case ENOENT:
      what = "нет такой папки";
      break;
    default:
      what = "ошибка файловой системы";
  }
  return std::string(what) + " (" + std::generic_category().message(error) + ")";
}

std::string Failure(const std::filesystem::path& file, const std::string& reason) {
  return "Не удалось записать журнал \"" + config::PathToUtf8(file) + "\": " + reason + ".";
}

#ifdef _WIN32
int OpenAppend(const std::filesystem::path& file) {
  // Appending makes every write land at the end; binary mode keeps the CR LF record ends and the
  // LF between changes untranslated.
  return _wopen(file.c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
}
long long SizeOf(int fd) {
  struct _stat64 st {};
  return _fstat64(fd, &st) == 0 ? st.st_size : -1;
}
long long WriteAll(int fd, const std::string& bytes) {
  // A single _write call; any short count is left to the caller.
  return _write(fd, bytes.data(), static_cast<unsigned>(bytes.size()));
}
void Truncate(int fd, long long size) {
  (void)_chsize_s(fd, size);
}
int CloseFile(int fd) {
  return _close(fd);
}
#else
int OpenAppend(const std::filesystem::path& file) {
  return ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}
long long SizeOf(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}
long long WriteAll(int fd, const std::string& bytes) {
  // Retries only when interrupted; a partial count is returned as is.
  ssize_t n = 0;
  do {
    n = ::write(fd, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  return n;
}
void Truncate(int fd, long long size) {
  (void)!::ftruncate(fd, static_cast<off_t>(size));
}
int CloseFile(int fd) {
  return ::close(fd);
}
#endif

}  // namespace

std::string_view OperationName(Operation operation) {
  return kOperationNames[static_cast<std::size_t>(operation)];
}

const std::array<std::string_view, kColumnCount>& ColumnNames() {
  return kColumns;
}

// ChangeText("G1", "Gmax", "10", "20") gives "G1 / Gmax: 10 → 20".
std::string ChangeText(std::string_view group, std::string_view caption, std::string_view old_value,
                       std::string_view new_value) {
  std::string text;
  if (!group.empty()) text = std::string(group) + " / ";
  text += std::string(caption) + ": " + std::string(old_value) + std::string(kArrow) +
          std::string(new_value);
  return text;
}

std::string EncodeRecord(const Record& r) {
  return CsvRecord({r.time, r.user, r.port, r.speed, r.address, r.identifier, r.serial, r.operation,
                    r.result, JoinLines(r.changes), r.backup});
}

std::string JournalPreamble() {
  return std::string(kBom) + CsvRecord(std::vector<std::string>(kColumns.begin(), kColumns.end()));
}

Parsed ParseJournal(std::string_view text) {
  const CsvTable table = ParseCsv(text);
  Parsed parsed;
  // A cut-off last record counts as one damaged record.
  parsed.damaged = table.truncated ? 1 : 0;
  for (const auto& fields : table.records) {
    if (fields.size() == 1 && fields[0].empty()) continue;  // a blank line
    if (fields.size() != kColumnCount) {
      ++parsed.damaged;
      continue;
    }
    // Header lines are skipped wherever they appear, not only at the top.
    if (std::equal(fields.begin(), fields.end(), kColumns.begin())) continue;  // a header
    Record r{fields[0], fields[1], fields[2], fields[3], fields[4],
             fields[5], fields[6], fields[7], fields[8], SplitLines(fields[9]),
             fields[10]};
    parsed.records.push_back(std::move(r));
  }
  return parsed;
}

std::vector<Record> FilterBySerial(const std::vector<Record>& records, std::string_view serial) {
  // Both sides are trimmed, so " 123 " matches "123".
  const std::string wanted = Trim(serial);
  std::vector<Record> matching;
  for (const Record& r : records) {
    if (Trim(r.serial) == wanted) matching.push_back(r);
  }
  return matching;
}

std::string AppendRecord(const std::filesystem::path& file, const Record& record) {
  std::string folder_error;
  if (file.has_parent_path() && !config::EnsureFolder(file.parent_path(), &folder_error)) {
    return Failure(file, "папка не создана");
  }
  const int fd = OpenAppend(file);
  if (fd < 0) return Failure(file, Reason(errno));
  const long long size = SizeOf(fd);
  // The preamble goes only with the first record: a size of -1 (fstat failed) writes none.
  std::string bytes = size == 0 ? JournalPreamble() : std::string();
  bytes += EncodeRecord(record);
  const long long written = WriteAll(fd, bytes);
  // errno is taken right after the write, before Truncate and close can change it.
  const int write_error = errno;
  std::string failure;
  if (written != static_cast<long long>(bytes.size())) {
    // Half a record would spoil the line after it: cut the file back to where it was.
    if (written > 0 && size >= 0) Truncate(fd, size);
    // A short write with no error is reported as a full disk.
    failure = Failure(file, written < 0 ? Reason(write_error) : Reason(ENOSPC));
  }
  // A close failure is reported only when the write itself succeeded.
  if (CloseFile(fd) != 0 && failure.empty()) failure = Failure(file, Reason(errno));
  return failure;
}

std::string ReadJournal(const std::filesystem::path& file, Parsed& out) {
  // out is cleared first, so a missing or unreadable file leaves no old records.
  out = {};
  std::error_code ec;
  // An error from exists counts as a missing file.
  if (!std::filesystem::exists(file, ec)) return {};
  // Binary mode hands the parser the CR LF record ends unchanged.
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return "Не удалось прочитать журнал \"" + config::PathToUtf8(file) + "\".";
  }
  std::ostringstream text;
  text << in.rdbuf();
  out = ParseJournal(text.str());
  return {};
}

std::filesystem::path JournalFile(const std::filesystem::path& data_folder) {
  return data_folder / config::PathFromUtf8(kJournalFileName);
}

Journal::Journal(std::filesystem::path file, StampClock clock, std::string user)
    : file_(std::move(file)),
      clock_(clock ? std::move(clock) : StampClock(NowStamp)),
      user_(std::move(user)) {}

std::string Journal::Append(Record record) const {
  // Any time and user already in the record are replaced.
  record.time = StampText(clock_());
  record.user = user_;
  return AppendRecord(file_, record);
}

}  // namespace vkp::journal
