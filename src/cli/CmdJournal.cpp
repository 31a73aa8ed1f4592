// journal: the change journal as a list or JSON, optionally of one meter.
#include "Commands.h"
#include "EditorJson.h"
#include "FileIo.h"
#include "Journal.h"

namespace vkp::cli {
namespace {

Json RecordJson(const journal::Record& r) {
  // One JSON object per record, with success computed from the record instead of stored in it.
  return Json{{"time", r.time},           {"user", r.user},           {"port", r.port},
              {"speed", r.speed},         {"address", r.address},     {"identifier", r.identifier},
              {"serial", r.serial},       {"operation", r.operation}, {"result", r.result},
              {"success", r.Succeeded()}, {"changes", r.changes},     {"backup", r.backup}};
}

void PrintRecord(std::ostream& out, const journal::Record& r) {
  // A record without a serial number shows "?".
  out << r.time << "  " << r.operation << "  зав. № " << (r.serial.empty() ? "?" : r.serial)
      << '\n';
  out << "  " << r.port << ", " << r.speed << " бит/с, адрес " << r.address;
  if (!r.identifier.empty()) out << ", " << r.identifier;
  if (!r.user.empty()) out << ", пользователь " << r.user;
  out << '\n';
  out << "  Результат: ";
  for (char c : r.result)
    out << (c == '\n' ? std::string("\n    ") : std::string(1, c));
  out << '\n';
  for (const std::string& change : r.changes)
    out << "  " << change << '\n';
  if (!r.backup.empty()) out << "  Резервная копия: " << r.backup << '\n';
}

}  // namespace

int CmdJournal(Session& s) {
  const std::filesystem::path file = journal::JournalFile(s.Env().data_folder);
  journal::Parsed parsed;
  // An empty failure string means the journal was read.
  if (const std::string failure = journal::ReadJournal(file, parsed); !failure.empty()) {
    s.Env().err << failure << '\n';
    return kExitFile;
  }
  const std::string& serial = s.Request().serial;
  // With no serial given, every record is kept.
  const std::vector<journal::Record> records =
      serial.empty() ? parsed.records : journal::FilterBySerial(parsed.records, serial);
  // Damaged records are only reported on err; they do not change the exit status.
  if (parsed.damaged > 0) {
    s.Env().err << "В журнале пропущено повреждённых записей: " << parsed.damaged << '\n';
  }
  if (s.Request().json) {
    // Unlike the text form, JSON is printed even when no record matches, as an empty list together
    // with the journal's path.
    Json list = Json::array();
    for (const journal::Record& r : records)
      list.push_back(RecordJson(r));
    s.Env().out << Json{{"journal", config::PathToUtf8(file)}, {"records", list}}.dump(2) << '\n';
    return kExitOk;
  }
  if (records.empty()) {
    s.Env().out << (serial.empty() ? "Журнал пуст.\n" : "Записей об этом приборе нет.\n");
    return kExitOk;
  }
  for (const journal::Record& r : records) {
    PrintRecord(s.Env().out, r);
    s.Env().out << '\n';
  }
  return kExitOk;
}

}  // namespace vkp::cli
