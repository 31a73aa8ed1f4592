// read, show, diff, coefficients: configurations shown as tables or JSON.
#include <filesystem>

#include "Checksum.h"
#include "Coefficients.h"
#include "Commands.h"
#include "ConfigFile.h"
#include "DiffOutput.h"
#include "EditorJson.h"
#include "EditorTable.h"
#include "FileIo.h"

namespace vkp::cli {

using editor::EditorTable;
using editor::RenderRows;
using editor::TableRow;
namespace {

// The editor's table or JSON, with the configuration checksum of the image behind it.
void PrintEditor(Session& s, const editor::Editor& editor, const config::ConfigImage& image) {
  // ordered_json keeps insertion order, so "checksum" comes after the "controls" key that
  // EditorJson put in.
  if (s.Request().json) {
    Json json = EditorJson(editor);
    json["checksum"] = config::ChecksumText(image);
    s.Env().out << json.dump(2) << '\n';
  } else {
    // ChecksumLine starts with a newline, which sets the checksum apart from the table.
    s.Env().out << EditorTable(editor) << ChecksumLine(image);
  }
}

// An integer right-aligned in the width of the longest int32.
std::string PadInteger(const std::string& text) {
  // 11 is the length of "-2147483648". "42" gets 9 leading spaces, and text of 11 or more
  // characters is returned as it is.
  constexpr std::size_t kWidth = 11;
  return text.size() >= kWidth ? text : std::string(kWidth - text.size(), ' ') + text;
}

// read -o FILE, or -o alone: the window's file name in the Data folder.
int SaveOutput(Session& s, ops::DeviceOperations& ops, std::filesystem::path& saved) {
  const std::string& name = s.Request().output;
  // "-o" with no name leaves output empty, and ReadToFile then picks the file and reports its path
  // through `saved`. A failure after ReadDone() counts as a file error (kExitFile), and any other
  // failure goes through StatusOf.
  if (name.empty()) {
    const ops::Outcome outcome = ops.ReadToFile(s.Settings(), &saved);
    if (outcome == ops::Outcome::kDone && s.Host().ErrorCount() == 0) return kExitOk;
    return ops.ReadDone() ? kExitFile : s.StatusOf(outcome);
  }
  // When a name is given the meter is read first, and nothing is saved if the read fails.
  if (const int status = s.StatusOf(ops.Read(s.Settings())); status != kExitOk) return status;
  // `saved` is set before the save is tried. CmdRead also checks the status before it reports the
  // file as saved.
  saved = config::PathFromUtf8(name);
  const config::FileStatus file = config::SaveConfigFile(saved, ops.Image());
  if (file) return kExitOk;
  s.Env().err << file.message << (file.detail.empty() ? "" : " (" + file.detail + ")") << '\n';
  return kExitFile;
}

}  // namespace

std::string ChecksumLine(const config::ConfigImage& image) {
  return "\nКонтрольная сумма конфигурации (CRC-32): " + config::ChecksumText(image) + "\n";
}

int CmdRead(Session& s) {
  config::ConfigImage image{};
  editor::Editor editor;
  // image and editor are declared before the handle, so they are destroyed after the operations
  // that refer to them.
  auto ops = s.Operations(image, editor);
  int status = kExitOk;
  std::filesystem::path saved;
  if (s.Request().output_given) {
    status = SaveOutput(s, *ops, saved);
  } else {
    status = s.StatusOf(ops->Read(s.Settings()));
  }
  // Without a finished read there is nothing to print. After a finished read whose save failed,
  // the configuration is still printed and kExitFile is returned.
  if (!ops->ReadDone()) return status;
  PrintEditor(s, editor, image);
  if (status == kExitOk && !saved.empty()) {
    s.Env().err << "Конфигурация сохранена в файл " << config::PathToUtf8(saved) << '\n';
  }
  return status;
}

int CmdShow(Session& s) {
  config::ConfigImage image{};
  if (const int status = s.LoadImage(s.Request().file, image); status != kExitOk) return status;
  editor::Editor editor;
  // The editor is filled from the file's image, so the output matches what a read from the meter
  // would show.
  editor.ImageToEditor(image);
  PrintEditor(s, editor, image);
  return kExitOk;
}

int CmdDiff(Session& s) {
  const Request& r = s.Request();
  config::ConfigImage a{};
  config::ConfigImage b{};
  if (const int status = s.LoadImage(r.a, a); status != kExitOk) return status;
  if (const int status = s.LoadImage(r.b, b); status != kExitOk) return status;
  // Text output lists only the differing fields, with the two source names as column headings.
  // JSON gives both full editors plus the differences.
  const ImageDifference diff = CompareImages(a, b);
  if (!r.json) {
    s.Env().out << RenderDifference(diff, r.a, r.b, "Отличий нет.");
    return kExitOk;
  }
  editor::Editor ea;
  editor::Editor eb;
  ea.ImageToEditor(a);
  eb.ImageToEditor(b);
  Json root = Json::object();
  root["a"] = EditorJson(ea);
  root["b"] = EditorJson(eb);
  root["differences"] = DifferenceJson(diff);
  s.Env().out << root.dump(2) << '\n';
  return kExitOk;
}

int CmdCoefficients(Session& s) {
  config::ConfigImage image{};
  const std::string& file = s.Request().file;
  // With no SOURCE, the configuration is read from the meter.
  if (const int status = s.LoadImage(file.empty() ? kMeterSource : file, image);
      status != kExitOk) {
    return status;
  }
  const auto rows = config::CoefficientRows(image);
  if (s.Request().json) {
    Json list = Json::array();
    for (const config::CoefficientRow& row : rows)
      list.push_back({{"name", row.name}, {"integer", row.integer}, {"value", row.value}});
    s.Env().out << Json{{"coefficients", list}}.dump(2) << '\n';
    return kExitOk;
  }
  std::vector<TableRow> table;
  table.reserve(rows.size());
  for (const config::CoefficientRow& row : rows)
    table.push_back({0, false, row.name, PadInteger(row.integer) + "  " + row.value});
  s.Env().out << RenderRows(table);
  return kExitOk;
}

}  // namespace vkp::cli
