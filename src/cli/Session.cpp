/*
 * Ties the parsed request to the environment's streams and one TerminalHost. Commands get images
 * through LoadImage, from a .cx4 file or the meter, and device operations through Operations. The
 * OperationsHandle that Operations returns makes the host add its master's LastError to error
 * messages while it lives. StatusOf turns an outcome plus the host's counters into the exit
 * status.
 */
#include "Session.h"

#include "ConfigFile.h"
#include "FileIo.h"
#include "Trace.h"

namespace vkp::cli {

Session::Session(const cli::Request& request, Environment& env)
    : request_(request),
      env_(env),
      host_(env.in, env.err, request.yes, env.err_is_terminal && !request.line.trace) {}

ops::ConnectionSettings Session::Settings() const {
  ops::ConnectionSettings settings;
  settings.port_name = request_.line.port;
  settings.baud_rate = request_.line.speed;
  settings.address = request_.line.address;
  return settings;
}

OperationsHandle::OperationsHandle(std::unique_ptr<ops::DeviceOperations> ops, TerminalHost& host)
    : ops_(std::move(ops)), host_(host) {
  zmk::TzmkDlx1204& master = ops_->Dlx1204();
  // The lambda holds a reference into ops_. The destructor clears it before ops_ is destroyed, so
  // the host never calls into a dead master.
  host_.SetLastErrorSource([&master] { return master.LastError(); });
}

OperationsHandle::~OperationsHandle() {
  host_.SetLastErrorSource({});
}

OperationsHandle Session::Operations(config::ConfigImage& image, editor::Editor& editor) {
  auto ops =
      std::make_unique<ops::DeviceOperations>(host_, image, editor, env_.data_folder, env_.clock);
  // Each operations object writes its changes to the journal file in the data folder.
  ops->SetJournal(
      std::make_shared<journal::Journal>(journal::JournalFile(env_.data_folder), env_.stamp_clock));
  zmk::TzmkDlx1204& master = ops->Dlx1204();
  // retries 0 keeps the operations' own count. The 1..24 range checked by the parser fits in
  // uint8_t.
  if (request_.line.retries > 0) master.SetRepeatCount(static_cast<uint8_t>(request_.line.retries));
  if (request_.line.trace) master.SetFrameObserver(MakeTracer(env_.err));
  // The handle can't be copied and declares no move. Returning it as a prvalue works through C++17
  // guaranteed elision.
  return OperationsHandle(std::move(ops), host_);
}

int Session::RequirePort() {
  if (!request_.line.port.empty()) return kExitOk;
  env_.err << "Не указан порт прибора (--port).\n";
  return kExitUsage;
}

int Session::LoadFile(const std::string& path, config::ConfigImage& image) {
  const config::FileStatus status = config::LoadConfigFile(config::PathFromUtf8(path), image);
  if (status) return kExitOk;
  env_.err << status.message;
  if (!status.detail.empty()) env_.err << " (" << status.detail << ")";
  env_.err << '\n';
  return kExitFile;
}

int Session::ReadMeter(config::ConfigImage& image) {
  if (const int status = RequirePort(); status != kExitOk) return status;
  // The editor is only needed by the operations; the caller keeps just the image.
  editor::Editor editor;
  auto ops = Operations(image, editor);
  return StatusOf(ops->Read(Settings()));
}

int Session::LoadImage(const std::string& source, config::ConfigImage& image) {
  // Only the exact word "meter" reads the device; any other text is taken as a path.
  return source == kMeterSource ? ReadMeter(image) : LoadFile(source, image);
}

int Session::StatusOf(ops::Outcome outcome) const {
  // An unanswered question takes priority, giving kExitUsage even after kDone.
  if (host_.Unanswered()) return kExitUsage;
  if (outcome == ops::Outcome::kDone && host_.ErrorCount() == 0) return kExitOk;
  return kExitDevice;
}

}  // namespace vkp::cli
