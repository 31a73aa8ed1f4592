// report: the commissioning protocol of a file or of the meter as HTML.
#include <algorithm>

#include "Commands.h"
#include "FileIo.h"
#include "Protocol.h"

namespace vkp::cli {
namespace {

bool EndsWith(std::string text, std::string_view suffix) {
  // A lowered copy is compared, so "Protocol.PDF" also matches ".pdf"; the cast to unsigned char
  // keeps tolower defined for bytes above 127.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

int WriteHtml(Session& s, const std::string& html) {
  const std::string& output = s.Request().output;
  std::string error;
  const auto* bytes = reinterpret_cast<const uint8_t*>(html.data());
  // WriteFileAtomic receives the HTML as a byte span and fills error on failure.
  if (!config::WriteFileAtomic(config::PathFromUtf8(output), {bytes, html.size()}, &error)) {
    s.Env().err << "Не удалось сохранить протокол \"" << output << "\" (" << error << ")\n";
    return kExitFile;
  }
  s.Env().err << "Протокол сохранён в файл " << output << '\n';
  return kExitOk;
}

}  // namespace

int CmdReport(Session& s) {
  const Request& r = s.Request();
  // PDF output is refused with a usage error and a hint, before any port or file is touched.
  if (EndsWith(r.output, ".pdf")) {
    s.Env().err << "PDF строит программа с окном: vkp_zrn_cfg --report "
                << (r.file.empty() ? "meter --port ПОРТ" : r.file) << " -o " << r.output
                << "\n(без экрана: QT_QPA_PLATFORM=offscreen). vkpcfg пишет протокол в HTML.\n";
    return kExitUsage;
  }
  // No file argument means the protocol is made from the meter.
  const std::string source = r.file.empty() ? std::string(kMeterSource) : r.file;
  config::ConfigImage image{};
  editor::Editor editor;
  std::string identifier;
  std::optional<zmk::LocalDateTime> read_time;
  std::string origin;
  if (source == kMeterSource) {
    // A port is required only for the meter; the identifier and read time come from that read.
    if (const int status = s.RequirePort(); status != kExitOk) return status;
    auto ops = s.Operations(image, editor);
    if (const int status = s.StatusOf(ops->Read(s.Settings())); status != kExitOk) return status;
    identifier = ops->Identifier();
    read_time = ops->ReadTime();
    origin = records::MeterOrigin(r.line.port, r.line.speed, r.line.address);
  } else {
    if (const int status = s.LoadFile(source, image); status != kExitOk) return status;
    editor.ImageToEditor(image);
    // The origin names only the file's final component, not its folder.
    origin = records::FileOrigin(config::PathToUtf8(config::PathFromUtf8(source).filename()));
  }
  // stamp_clock is called once here, giving the protocol's time.
  const records::ProtocolSource protocol{editor,   image, identifier, origin, s.Env().stamp_clock(),
                                         read_time};
  return WriteHtml(s, records::ProtocolHtml(protocol));
}

}  // namespace vkp::cli
