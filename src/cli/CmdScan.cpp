// scan: every address of a range asked for its identifier.
#include <cstdio>

#include "Commands.h"
#include "EditorJson.h"
#include "Messages.h"
#include "Scan.h"
#include "Settings.h"
#include "Trace.h"

namespace vkp::cli {
namespace {

ops::ScanSettings ScanSettingsOf(Session& s) {
  const Request& r = s.Request();
  ops::ScanSettings settings;
  settings.port = r.line.port;
  // The default speeds are cleared, so only the speeds chosen here are searched.
  settings.speeds.clear();
  for (uint32_t speed : config::kSpeedTable) {
    // "all" keeps every speed of the table; any other value keeps only the table speed whose
    // decimal text matches it exactly.
    if (r.scan_speed == "all" || r.scan_speed == std::to_string(speed)) {
      settings.speeds.push_back(speed);
    }
  }
  // The range text is parsed straight into the first and last addresses.
  ParseAddressRange(r.scan_range, settings.first_address, settings.last_address);
  settings.timeout_ms = r.scan_timeout_ms;
  // With tracing on, frames are written to err, so JSON on out stays clean.
  if (r.line.trace) settings.trace = MakeTracer(s.Env().err);
  return settings;
}

void PrintHits(Session& s, const std::vector<ops::ScanHit>& hits) {
  if (s.Request().json) {
    Json devices = Json::array();
    for (const ops::ScanHit& hit : hits) {
      devices.push_back(
          {{"address", hit.address}, {"speed", hit.speed}, {"identifier", hit.identifier}});
    }
    s.Env().out << Json{{"devices", devices}}.dump(2) << '\n';
    return;
  }
  // In text mode no hits print nothing here; CmdScan then reports on err.
  if (hits.empty()) return;
  s.Env().out << "Адрес  Скорость  Идентификатор\n";
  for (const ops::ScanHit& hit : hits) {
    char line[32];
    // Field widths of 5 and 8 line the numbers up under the header words.
    std::snprintf(line, sizeof line, "%5d  %8u  ", hit.address, static_cast<unsigned>(hit.speed));
    s.Env().out << line << hit.identifier << '\n';
  }
}

}  // namespace

int CmdScan(Session& s) {
  const ops::ScanSettings settings = ScanSettingsOf(s);
  TerminalHost& host = s.Host();
  uint32_t shown_speed = 0;
  // shown_speed starts at 0, so the first call always opens a bar, and each new speed opens a
  // fresh one sized by total.
  const auto progress = [&host, &shown_speed](int done, int total, uint32_t speed) {
    if (speed != shown_speed) {
      shown_speed = speed;
      host.ShowProgress("Поиск, " + std::to_string(speed) + " бит/с", total);
    }
    host.SetProgress(done);
  };
  const ops::ScanResult result = ops::ScanLine(settings, progress);
  host.HideProgress();
  if (!result.ok) {
    // The error code is made available only while the message is shown, and cleared right after.
    host.SetLastErrorSource([code = result.last_error] { return code; });
    host.ShowMessage(ops::kTitleError, ops::kMsgPortNotOpened, ops::MessageIcon::Error);
    host.SetLastErrorSource({});
    return kExitDevice;
  }
  PrintHits(s, result.hits);
  // Any hit means success; an empty search ends with the device status.
  if (!result.hits.empty()) return kExitOk;
  s.Env().err << ops::kMsgNoMeterFound << '\n';
  return kExitDevice;
}

}  // namespace vkp::cli
