#include "Operations.h"

#include <cmath>

#include "ClockRecord.h"
#include "FileIo.h"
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
}

DeviceOperations::~DeviceOperations() {
  port_.Close();
}

void DeviceOperations::SetBusyListener(std::function<void(bool)> listener) {
  busy_listener_ = std::move(listener);
}

bool DeviceOperations::TryEnter() {
  if (busy_) return false;
  busy_ = true;
  if (busy_listener_) busy_listener_(true);
  return true;
}

void DeviceOperations::Leave() {
  busy_ = false;
  if (busy_listener_) busy_listener_(false);
}

void DeviceOperations::Error(std::string_view text) {
  if (entry_) {
    if (!entry_->result.empty()) entry_->result += '\n';
    entry_->result += text;
  }
  host_.ShowMessage(kTitleError, text, MessageIcon::Error);
}

bool DeviceOperations::ApplySettings(const ConnectionSettings& settings) {
  if (!ValidAddress(settings.address)) return false;
  port_.SetPortName(settings.port_name);
  if (settings.port_name.empty()) port_.SetComPort(0);
  port_.SetBaudRate(settings.baud_rate);
  meter_.SetNetAddr(static_cast<uint8_t>(std::trunc(settings.address)));
  return true;
}

bool DeviceOperations::OpenLink() {
  if (port_.PortName().empty() && port_.ComPort() == 0) return false;
  return port_.Open();
}

bool DeviceOperations::OpenReported(LinkScope& link) {
  if (link.Open()) return true;
  Error(kMsgPortNotOpened);
  return false;
}

bool DeviceOperations::Identify(LinkScope& link) {
  std::string id;
  meter_.GetDevID(id);
  identifier_ = id;
  if (entry_) entry_->identifier = id;
  if (AcceptedIdentifier(id)) return true;
  Error(BadIdentifierMessage(id));
  link.Close();
  return false;
}

bool DeviceOperations::Prologue(const ConnectionSettings& settings, LinkScope& link,
                                bool identify) {
  if (!ApplySettings(settings)) {
    Error(BadAddressMessage(settings.address));
    return false;
  }
  if (!OpenReported(link)) return false;
  return !identify || Identify(link);
}

int DeviceOperations::ReadBlocks(config::ConfigImage& target, ProgressScope& progress) {
  progress.Show(kProgressRead, config::kReadBlockCount);
  for (int k = 0; k < config::kReadBlockCount; ++k) {
    uint8_t buffer[kReadBuffer] = {};
    const int first = config::ReadBlockRegister(k);
    if (!meter_.ReadRegisters(static_cast<uint16_t>(first), config::kReadBlockRegisters, buffer,
                              sizeof buffer)) {
      progress.Hide();
      return first;
    }
    progress.Set(k + 1);
    host_.ProcessEvents();
    const std::size_t bytes = 2 * config::kReadBlockRegisters;
    std::copy(buffer, buffer + bytes, target.begin() + config::ReadBlockByte(k));
  }
  progress.Hide();
  host_.ProcessEvents();
  return -1;
}

bool DeviceOperations::ReadArea(LinkScope& link, ProgressScope& progress,
                                config::ConfigImage& target) {
  const int failed = ReadBlocks(target, progress);
  if (failed < 0) return true;
  link.Close();
  Error(ReadBlockFailedMessage(failed));
  return false;
}

bool DeviceOperations::WriteArea(LinkScope& link, ProgressScope& progress) {
  progress.Show(kProgressWrite, config::kWriteBlockCount);
  for (int k = 0; k < config::kWriteBlockCount; ++k) {
    const int first = config::WriteBlockRegister(k);
    if (!meter_.WriteRegisters(static_cast<uint16_t>(first), config::kWriteBlockRegisters,
                               image_.data() + config::WriteBlockByte(k))) {
      Error(WriteBlockFailedMessage(first));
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

bool DeviceOperations::WriteClock() {
  config::FillClockRecord(image_, clock_);
  return meter_.WriteRegisters(config::kClockRegister, config::kClockRegisterCount,
                               image_.data() + config::kClockByte);
}

bool DeviceOperations::RefuseInvalid() {
  const auto fields = editor_.MarkInvalidFields();
  if (fields.empty()) return false;
  std::string text;
  for (const auto& f : fields) {
    if (!text.empty()) text += "\r";
    text += InvalidFieldMessage(f.caption, f.group, f.text, f.minimum, f.maximum);
  }
  Error(text);
  return true;
}

bool DeviceOperations::RefuseUnstorable() {
  const auto fields = editor_.UnstorableFields();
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
  read_done_ = false;
  LinkScope link(*this);
  if (!Prologue(settings, link, true)) return Outcome::kFailed;
  ProgressScope progress(host_);
  if (!ReadArea(link, progress, image_)) return Outcome::kFailed;
  editor_.ImageToEditor(image_);
  read_done_ = true;
  holds_configuration_ = true;
  read_time_ = clock_();
  link.Close();
  return Outcome::kDone;
}

Outcome DeviceOperations::ReadMeterArea(const ConnectionSettings& settings,
                                        config::ConfigImage& area) {
  BusyScope busy(*this);
  if (!busy) return Outcome::kBusy;
  LinkScope link(*this);
  if (!Prologue(settings, link, true)) return Outcome::kFailed;
  ProgressScope progress(host_);
  config::ConfigImage read = area;
  if (!ReadArea(link, progress, read)) return Outcome::kFailed;
  area = read;
  link.Close();
  return Outcome::kDone;
}

Outcome DeviceOperations::Write(const ConnectionSettings& settings) {
  BusyScope busy(*this);
  if (!busy) return Outcome::kBusy;
  JournalScope journal(*this, journal::Operation::kWrite);
  return journal.Finish(DoWrite(settings));
}

Outcome DeviceOperations::DoWrite(const ConnectionSettings& settings) {
  if (!holds_configuration_) {
    Error(kMsgNoConfiguration);
    return Outcome::kFailed;
  }
  if (RefuseInvalid() || RefuseUnstorable()) return Outcome::kFailed;
  LinkScope link(*this);
  if (!Prologue(settings, link, true)) return Outcome::kFailed;
  ProgressScope progress(host_);
  if (!ReadArea(link, progress, image_)) return Outcome::kFailed;
  const config::ConfigImage in_meter = image_;
  if (entry_) entry_->serial = SerialText(image_);
  editor_.EditorToImage(image_);
  JournalChanges(in_meter);
  if (!host_.ConfirmChanges(editor::CompareWrittenFields(in_meter, image_))) {
    image_ = in_meter;
    return Outcome::kCancelled;
  }
  if (!SaveBackup(in_meter)) {
    image_ = in_meter;
    return Outcome::kFailed;
  }
  if (entry_) entry_->backup = config::PathToUtf8(last_backup_.filename());
  if (!WriteArea(link, progress)) return Outcome::kFailed;
  if (!WriteClock()) {
    Error(kMsgClockWriteFailed);
    return Outcome::kFailed;
  }
  const bool held = Verify(progress);
  link.Close();
  return held ? Outcome::kDone : Outcome::kFailed;
}

bool DeviceOperations::Verify(ProgressScope& progress) {
  config::ConfigImage back = image_;
  const int failed = ReadBlocks(back, progress);
  if (failed >= 0) {
    Error(std::string(kMsgVerifyReadFailed) + "\r" + ReadBlockFailedMessage(failed));
    return false;
  }
  const editor::ImageDifference diff = editor::CompareWrittenFields(image_, back);
  if (diff.Empty()) return true;
  Error(NotHeldMessage(diff));
  return false;
}

Outcome DeviceOperations::SyncClock(const ConnectionSettings& settings) {
  BusyScope busy(*this);
  if (!busy) return Outcome::kBusy;
  JournalScope journal(*this, journal::Operation::kClockSync);
  LinkScope link(*this);
  if (!Prologue(settings, link, true)) return journal.Finish(Outcome::kFailed);
  if (entry_) entry_->serial = ReadSerialNumberField();
  const bool written = WriteClock();
  if (!written) Error(WriteBlockFailedMessage(config::kClockRegister));
  link.Close();
  return journal.Finish(written ? Outcome::kDone : Outcome::kFailed);
}

}  // namespace vkp::ops
