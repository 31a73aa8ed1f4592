#include "Operations.h"

#include <cmath>

#include "ClockRecord.h"
#include "Messages.h"
#include "Scopes.h"

namespace vkp::ops {
namespace {

constexpr uint32_t kPacketTimeout = 600;
constexpr uint32_t kByteTimeout = 80;
constexpr uint8_t kRepeatCount = 8;
constexpr std::size_t kReadBuffer = 256;

bool AcceptedIdentifier(const std::string& id) {
  for (const char* known : {"DLX-12.04", "VKP", "QDLX"}) {
    if (id.find(known) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

DeviceOperations::DeviceOperations(Host& host, config::ConfigImage& image, editor::Editor& editor,
                                   std::filesystem::path data_folder, zmk::LocalClock clock)
    : host_(host),
      image_(image),
      editor_(editor),
      data_folder_(std::move(data_folder)),
      clock_(clock ? std::move(clock) : zmk::LocalClock(zmk::NowLocal)) {
  meter_.SetComPort(&port_);
  meter_.SetPacketTimeout(kPacketTimeout);
  meter_.SetByteTimeout(kByteTimeout);
  meter_.SetRepeatCount(kRepeatCount);
  meter_.SetAutoOpenPort(true);
  meter_.SetEWrite(true);
  port_.SetCancelFlag(&cancel_);
}

DeviceOperations::~DeviceOperations() {
  port_.Close();
}

void DeviceOperations::SetBusyListener(std::function<void(bool)> listener) {
  busy_listener_ = std::move(listener);
}

bool DeviceOperations::TryEnter() {
  bool idle = false;
  if (!busy_.compare_exchange_strong(idle, true)) return false;
  if (busy_listener_) busy_listener_(true);
  return true;
}

void DeviceOperations::Leave() {
  busy_ = false;
  if (busy_listener_) busy_listener_(false);
}

void DeviceOperations::Error(std::string_view text) {
  host_.ShowMessage(kTitleError, text, MessageIcon::Error);
}

void DeviceOperations::LinkError(std::string_view text) {
  if (cancel_) return;
  Error(WithCause(text, ExchangeCause(meter_.LastError(), meter_.LastReplySize()),
                  ConnectionDescription()));
}

std::string DeviceOperations::ConnectionDescription() const {
  const bool none = port_.PortName().empty() && port_.ComPort() == 0;
  return ConnectionText(none ? std::string() : port_.DevicePath(), port_.BaudRate(),
                        meter_.NetAddr());
}

void DeviceOperations::ApplySettings(const ConnectionSettings& settings) {
  port_.SetPortName(settings.port_name);
  if (settings.port_name.empty()) port_.SetComPort(0);
  port_.SetBaudRate(settings.baud_rate);
  const double address = std::trunc(settings.address);
  if (address >= 0 && address <= 255) meter_.SetNetAddr(static_cast<uint8_t>(address));
}

bool DeviceOperations::OpenLink() {
  if (port_.PortName().empty() && port_.ComPort() == 0) return false;
  return port_.Open();
}

bool DeviceOperations::OpenReported(LinkScope& link) {
  if (link.Open()) return true;
  const bool none = port_.PortName().empty() && port_.ComPort() == 0;
  Error(WithCause(kMsgPortNotOpened, none ? kCauseNoPort : kCausePortMissingOrBusy,
                  ConnectionDescription()));
  return false;
}

bool DeviceOperations::Identify(LinkScope& link) {
  std::string id;
  meter_.GetDevID(id);
  if (AcceptedIdentifier(id)) {
    last_identifier_ = id;
    return true;
  }
  link.Close();
  if (cancel_) return false;
  Error(WithCause(BadIdentifierMessage(id),
                  IdentifierCause(meter_.LastError(), meter_.LastReplySize()),
                  ConnectionDescription()));
  return false;
}

bool DeviceOperations::Prologue(const ConnectionSettings& settings, LinkScope& link,
                                bool identify) {
  ApplySettings(settings);
  if (!OpenReported(link)) return false;
  return !identify || Identify(link);
}

bool DeviceOperations::ReadArea(LinkScope& link, ProgressScope& progress,
                                config::ConfigImage& work) {
  progress.Show(kProgressRead, config::kReadBlockCount);
  for (int k = 0; k < config::kReadBlockCount; ++k) {
    uint8_t buffer[kReadBuffer] = {};
    const int first = config::ReadBlockRegister(k);
    if (cancel_ || !meter_.ReadRegisters(static_cast<uint16_t>(first), config::kReadBlockRegisters,
                                         buffer, sizeof buffer)) {
      LinkError(ReadBlockFailedMessage(first));
      link.Close();
      progress.Hide();
      return false;
    }
    progress.Set(k + 1);
    host_.ProcessEvents();
    const std::size_t bytes = 2 * config::kReadBlockRegisters;
    std::copy(buffer, buffer + bytes, work.begin() + config::ReadBlockByte(k));
  }
  progress.Hide();
  host_.ProcessEvents();
  return true;
}

// A block in progress is not interrupted: a cancel request takes effect between blocks.
bool DeviceOperations::WriteArea(LinkScope& link, ProgressScope& progress,
                                 const config::ConfigImage& work) {
  progress.Show(kProgressWrite, config::kWriteBlockCount);
  for (int k = 0; k < config::kWriteBlockCount; ++k) {
    const int first = config::WriteBlockRegister(k);
    const int last_written = first - 1;
    std::string failure;
    if (cancel_) {
      failure = kMsgWriteCancelled;
    } else if (!meter_.WriteRegisters(static_cast<uint16_t>(first), config::kWriteBlockRegisters,
                                      work.data() + config::WriteBlockByte(k))) {
      failure = WithCause(WriteBlockFailedMessage(first),
                          ExchangeCause(meter_.LastError(), meter_.LastReplySize()),
                          ConnectionDescription());
    }
    if (!failure.empty()) {
      if (k > 0) failure += "\r" + PartialWriteText(last_written, backup_file_);
      Error(failure);
      link.Close();
      progress.Hide();
      return false;
    }
    progress.Set(k + 1);
    host_.ProcessEvents();
  }
  progress.Hide();
  host_.ProcessEvents();
  return true;
}

bool DeviceOperations::WriteClock(config::ConfigImage& work) {
  config::FillClockRecord(work, clock_);
  return meter_.WriteRegisters(config::kClockRegister, config::kClockRegisterCount,
                               work.data() + config::kClockByte);
}

// The clock record sent goes into the window's image too.
void DeviceOperations::ShowClockRecord(const config::ConfigImage& work) {
  host_.Synchronize([&] {
    std::copy_n(work.begin() + config::kClockByte, config::kClockBytes,
                image_.begin() + config::kClockByte);
  });
}

bool DeviceOperations::RefuseUnstorable() {
  std::vector<editor::UnstorableField> fields;
  host_.Synchronize([&] { fields = editor_.UnstorableFields(); });
  if (fields.empty()) return false;
  std::string text;
  for (const auto& f : fields) {
    if (!text.empty()) text += "\r";
    text += UnstorableFieldMessage(f.caption, f.group, f.text, f.limit);
  }
  Error(text);
  return true;
}

Outcome DeviceOperations::Read(const ConnectionSettings& settings) {
  BusyScope busy(*this);
  if (!busy) return Outcome::kBusy;
  return DoRead(settings);
}

Outcome DeviceOperations::DoRead(const ConnectionSettings& settings) {
  const bool was_done = read_done_;
  read_done_ = false;
  LinkScope link(*this);
  config::ConfigImage work{};
  host_.Synchronize([&] { work = image_; });  // bytes past the area stay as they are
  ProgressScope progress(host_);
  if (!Prologue(settings, link, true) || !ReadArea(link, progress, work)) {
    if (cancel_) read_done_ = was_done;
    return Ended();
  }
  link.Close();
  host_.Synchronize([&] {
    image_ = work;
    editor_.ImageToEditor(image_);
  });
  read_done_ = true;
  return Outcome::kDone;
}

Outcome DeviceOperations::Write(const ConnectionSettings& settings) {
  BusyScope busy(*this);
  if (!busy) return Outcome::kBusy;
  return DoWrite(settings);
}

Outcome DeviceOperations::DoWrite(const ConnectionSettings& settings) {
  if (RefuseUnstorable()) return Outcome::kFailed;
  LinkScope link(*this);
  if (!Prologue(settings, link, true)) return Ended();
  ProgressScope progress(host_);
  config::ConfigImage work{};
  host_.Synchronize([&] { work = image_; });
  if (!ReadArea(link, progress, work)) return Ended();
  host_.Synchronize([&] {
    editor_.EditorToImage(work);
    image_ = work;
  });
  // From the first block on, the transactions run to their end; see WriteArea.
  port_.SetCancelFlag(nullptr);
  struct Rearm {
    DeviceOperations& ops;
    ~Rearm() { ops.port_.SetCancelFlag(&ops.cancel_); }
  } rearm{*this};
  if (!WriteArea(link, progress, work)) return Ended();
  const bool clock_written = WriteClock(work);
  if (clock_written) ShowClockRecord(work);
  if (!clock_written) {
    Error(WithCause(kMsgClockWriteFailed, ExchangeCause(meter_.LastError(), meter_.LastReplySize()),
                    ConnectionDescription()));
  }
  link.Close();
  return clock_written ? Outcome::kDone : Outcome::kFailed;
}

Outcome DeviceOperations::SyncClock() {
  BusyScope busy(*this);
  if (!busy) return Outcome::kBusy;
  LinkScope link(*this);
  if (!OpenReported(link) || !Identify(link)) return Ended();
  config::ConfigImage work{};
  host_.Synchronize([&] { work = image_; });  // the record keeps the image's other bytes
  const bool written = WriteClock(work);
  if (written) ShowClockRecord(work);
  if (!written) LinkError(WriteBlockFailedMessage(config::kClockRegister));
  link.Close();
  return written ? Outcome::kDone : Ended();
}

}  // namespace vkp::ops
