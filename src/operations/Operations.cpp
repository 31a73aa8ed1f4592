/*
 * Runs the meter operations (read, write, clock sync) over one serial port and meter master held
 * by DeviceOperations. Each public operation first takes the busy flag through BusyScope, then
 * Prologue applies the settings, opens the port and checks the identifier. The configuration area
 * moves in fixed register blocks, with progress shown on the host. The window's image and editor
 * are touched only inside host_.Synchronize. Errors reported through Error are both shown and
 * added to the current journal entry, and cancel_ is checked between blocks.
 */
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
// Each read block's 2 * kReadBlockRegisters bytes are copied out of this buffer.
constexpr std::size_t kReadBuffer = 256;

bool AcceptedIdentifier(const std::string& id) {
  // A substring match: any identifier that contains one of the three texts anywhere is accepted,
  // and an empty one never is.
  for (const char* known : {"DLX-12.04", "VKP", "QDLX"}) {
    if (id.find(known) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

DeviceOperations::DeviceOperations(ops::Host& host, config::ConfigImage& image,
                                   editor::Editor& editor, std::filesystem::path data_folder,
                                   zmk::LocalClock clock)
    : host_(host),
      image_(image),
      editor_(editor),
      data_folder_(std::move(data_folder)),
      clock_(clock ? std::move(clock) : zmk::LocalClock(zmk::NowLocal)) {
  // The meter exchanges through port_, opening it on demand, with the timeouts and repeat count
  // above.
  meter_.SetComPort(&port_);
  meter_.SetPacketTimeout(kPacketTimeout);
  meter_.SetByteTimeout(kByteTimeout);
  meter_.SetRepeatCount(kRepeatCount);
  meter_.SetAutoOpenPort(true);
  meter_.SetEWrite(true);
  // The port gets a pointer to the same cancel_ flag that the block loops check.
  port_.SetCancelFlag(&cancel_);
}

DeviceOperations::~DeviceOperations() {
  // The port is closed when the operations object goes away.
  port_.Close();
}

void DeviceOperations::SetBusyListener(std::function<void(bool)> listener) {
  busy_listener_ = std::move(listener);
}

bool DeviceOperations::TryEnter() {
  bool idle = false;
  // busy_ becomes true only if it was false, so of two concurrent calls only one enters; the other
  // returns false and the listener is not told.
  if (!busy_.compare_exchange_strong(idle, true)) return false;
  if (busy_listener_) busy_listener_(true);
  return true;
}

void DeviceOperations::Leave() {
  // busy_ is cleared before the listener hears of it.
  busy_ = false;
  if (busy_listener_) busy_listener_(false);
}

void DeviceOperations::Error(std::string_view text) {
  // With a journal entry open, each error text is added to its result, with '\n' between errors.
  if (entry_) {
    if (!entry_->result.empty()) entry_->result += '\n';
    entry_->result += text;
  }
  host_.ShowMessage(kTitleError, text, MessageIcon::Error);
}

std::string DeviceOperations::WithExchangeCause(std::string_view text) const {
  return WithCause(text, ExchangeCause(meter_.LastError(), meter_.LastReplySize()),
                   ConnectionDescription());
}

void DeviceOperations::LinkError(std::string_view text) {
  // After a cancel the failed exchange is expected, so nothing is shown or journaled.
  if (!cancel_) Error(WithExchangeCause(text));
}

std::string DeviceOperations::ConnectionDescription() const {
  // No port name and port number 0 means no port was chosen, and the connection text names no
  // port.
  const bool none = port_.PortName().empty() && port_.ComPort() == 0;
  return ConnectionText(none ? std::string() : port_.DevicePath(), port_.BaudRate(),
                        meter_.NetAddr());
}

bool DeviceOperations::ApplySettings(const ConnectionSettings& settings) {
  // An address ValidAddress refuses leaves the port and meter unchanged.
  if (!ValidAddress(settings.address)) return false;
  port_.SetPortName(settings.port_name);
  // An empty name also resets the number to 0, which OpenLink and the message texts read as no
  // port chosen.
  if (settings.port_name.empty()) port_.SetComPort(0);
  port_.SetBaudRate(settings.baud_rate);
  // Truncated, so an address of 12.9 becomes 12.
  meter_.SetNetAddr(static_cast<uint8_t>(std::trunc(settings.address)));
  return true;
}

bool DeviceOperations::OpenLink() {
  // With no port chosen there is nothing to open, and the port is not tried.
  if (port_.PortName().empty() && port_.ComPort() == 0) return false;
  return port_.Open();
}

bool DeviceOperations::OpenReported(LinkScope& link) {
  if (link.Open()) return true;
  // The cause tells no port chosen apart from a port missing or busy.
  const bool none = port_.PortName().empty() && port_.ComPort() == 0;
  Error(WithCause(kMsgPortNotOpened, none ? kCauseNoPort : kCausePortMissingOrBusy,
                  ConnectionDescription()));
  return false;
}

bool DeviceOperations::Identify(LinkScope& link) {
  std::string id;
  meter_.GetDevID(id);
  // The identifier is journaled even when it is then refused.
  if (entry_) entry_->identifier = id;
  if (AcceptedIdentifier(id)) {
    identifier_ = id;
    return true;
  }
  // The link is closed before the message, and a cancelled exchange reports nothing.
  link.Close();
  if (cancel_) return false;
  Error(WithCause(BadIdentifierMessage(id),
                  IdentifierCause(meter_.LastError(), meter_.LastReplySize()),
                  ConnectionDescription()));
  return false;
}

bool DeviceOperations::Prologue(const ConnectionSettings& settings, LinkScope& link,
                                bool identify) {
  if (!ApplySettings(settings)) {
    Error(BadAddressMessage(settings.address));
    return false;
  }
  if (!OpenReported(link)) return false;
  // With identify false the identifier is not asked for.
  return !identify || Identify(link);
}

int DeviceOperations::ReadBlocks(config::ConfigImage& target, ProgressScope& progress,
                                 bool cancellable) {
  // The bar runs 0..kReadBlockCount and moves to k + 1 after block k.
  progress.Show(kProgressRead, config::kReadBlockCount);
  for (int k = 0; k < config::kReadBlockCount; ++k) {
    uint8_t buffer[kReadBuffer] = {};
    const int first = config::ReadBlockRegister(k);
    // A cancel is seen only when the next block starts. The return value is the first register of
    // the block that failed or was skipped, and -1 when every block was read.
    if ((cancellable && cancel_) ||
        !meter_.ReadRegisters(static_cast<uint16_t>(first), config::kReadBlockRegisters, buffer,
                              sizeof buffer)) {
      progress.Hide();
      return first;
    }
    progress.Set(k + 1);
    host_.ProcessEvents();
    const std::size_t bytes = 2 * config::kReadBlockRegisters;
    // Each block lands at its byte offset; bytes outside the blocks keep what target held.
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
  // The link is closed before the error is shown.
  link.Close();
  LinkError(ReadBlockFailedMessage(failed));
  return false;
}

// A block in progress is not interrupted: a cancel request takes effect between blocks. Once a
// block is written, every failure names the last register written and the backup.
bool DeviceOperations::WriteArea(LinkScope& link, ProgressScope& progress,
                                 const config::ConfigImage& work) {
  progress.Show(kProgressWrite, config::kWriteBlockCount);
  for (int k = 0; k < config::kWriteBlockCount; ++k) {
    const int first = config::WriteBlockRegister(k);
    std::string failure;
    // The cancel flag is read before each block, so an in-flight block always finishes.
    if (cancel_) {
      failure = kMsgWriteInterrupted;
    } else if (!meter_.WriteRegisters(static_cast<uint16_t>(first), config::kWriteBlockRegisters,
                                      work.data() + config::WriteBlockByte(k))) {
      failure = WithExchangeCause(WriteBlockFailedMessage(first));
    }
    if (!failure.empty()) {
      // With k > 0 at least one block is in the meter. first - 1 is given as the last register
      // written, so a failure at register 64 reports 63.
      if (k > 0) failure += "\r" + PartialWriteText(first - 1, last_backup_);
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
  // The record is filled from clock_ into work, and only the clock registers are sent.
  config::FillClockRecord(work, clock_);
  return meter_.WriteRegisters(config::kClockRegister, config::kClockRegisterCount,
                               work.data() + config::kClockByte);
}

// The clock record sent goes into the window's image too.
void DeviceOperations::ShowClockRecord(const config::ConfigImage& work) {
  host_.Synchronize([&] {
    // Only the clock bytes are copied; the rest of image_ is untouched.
    std::copy_n(work.begin() + config::kClockByte, config::kClockBytes,
                image_.begin() + config::kClockByte);
  });
}

bool DeviceOperations::RefuseInvalid() {
  std::vector<editor::InvalidField> fields;
  // The editor marks and returns its invalid fields on the window's side, and all of them are
  // joined into one error, one per line.
  host_.Synchronize([&] { fields = editor_.MarkInvalidFields(); });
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
  // BusyScope refuses while another operation runs, and nothing else is done.
  if (!busy) return Outcome::kBusy;
  return DoRead(settings);
}

Outcome DeviceOperations::DoRead(const ConnectionSettings& settings) {
  // read_done_ is false while reading. A cancelled read restores the earlier value; any other
  // failure leaves it false.
  const bool was_done = read_done_;
  read_done_ = false;
  LinkScope link(*this);
  config::ConfigImage work{};
  // work starts as the image, so bytes outside the read blocks keep their values.
  host_.Synchronize([&] { work = image_; });  // bytes past the area stay as they are
  ProgressScope progress(host_);
  if (!Prologue(settings, link, true) || !ReadArea(link, progress, work)) {
    if (cancel_) read_done_ = was_done;
    return Ended();
  }
  link.Close();
  // The image and the editor take the new data together, and only after every block was read.
  host_.Synchronize([&] {
    image_ = work;
    editor_.ImageToEditor(image_);
  });
  read_done_ = true;
  holds_configuration_ = true;
  read_time_ = clock_();
  return Outcome::kDone;
}

Outcome DeviceOperations::ReadMeterArea(const ConnectionSettings& settings,
                                        config::ConfigImage& area) {
  BusyScope busy(*this);
  if (!busy) return Outcome::kBusy;
  LinkScope link(*this);
  if (!Prologue(settings, link, true)) return Ended();
  ProgressScope progress(host_);
  // The blocks are read into a copy, so area changes only when the whole read succeeded.
  config::ConfigImage read = area;
  if (!ReadArea(link, progress, read)) return Ended();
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

// The meter's area is read into `in_meter`, the editor laid over a copy of it; the window's
// image takes the result only once the user confirmed and the backup is saved.
Outcome DeviceOperations::DoWrite(const ConnectionSettings& settings) {
  // Writing needs a configuration read beforehand; without one nothing is opened.
  if (!holds_configuration_) {
    Error(kMsgNoConfiguration);
    return Outcome::kFailed;
  }
  // Field checks run before the port is opened.
  if (RefuseInvalid() || RefuseUnstorable()) return Outcome::kFailed;
  LinkScope link(*this);
  if (!Prologue(settings, link, true)) return Ended();
  ProgressScope progress(host_);
  config::ConfigImage in_meter{};
  host_.Synchronize([&] { in_meter = image_; });
  // in_meter starts from the image and is overlaid with what the meter holds now.
  if (!ReadArea(link, progress, in_meter)) return Ended();
  if (entry_) entry_->serial = SerialText(in_meter);
  config::ConfigImage work = in_meter;
  // The editor's values are laid over the meter's data, so the difference lists only fields the
  // write changes.
  host_.Synchronize([&] { editor_.EditorToImage(work); });
  const editor::ImageDifference changes = editor::CompareWrittenFields(in_meter, work);
  JournalChanges(changes);
  // A cancel before or after the preview ends the write before anything is sent.
  if (cancel_) return Outcome::kCancelled;
  if (!host_.ConfirmChanges(changes) || cancel_) return Outcome::kCancelled;
  // The backup of the meter's data is saved before any block; without it the write stops here.
  if (!SaveBackup(in_meter)) return Outcome::kFailed;
  if (entry_) entry_->backup = config::PathToUtf8(last_backup_.filename());
  // The image takes the new values before the blocks go out, so it shows them even if the write
  // stops partway.
  host_.Synchronize([&] { image_ = work; });
  // From the first block on, the transactions run to their end; see WriteArea.
  ChangeScope change(*this);
  if (!WriteArea(link, progress, work)) return Outcome::kFailed;
  // The clock record is written only after every block was written.
  if (!WriteClock(work)) {
    Error(WithExchangeCause(kMsgClockWriteFailed));
    return Outcome::kFailed;
  }
  ShowClockRecord(work);
  // The link is closed after the read-back, and fields the meter did not keep make the write fail.
  const bool held = Verify(progress, work);
  link.Close();
  return held ? Outcome::kDone : Outcome::kFailed;
}

// The read-back runs to its end even when a cancel was asked during the last block.
bool DeviceOperations::Verify(ProgressScope& progress, const config::ConfigImage& written) {
  // back starts as the written data, and its read is not cancellable.
  config::ConfigImage back = written;
  const int failed = ReadBlocks(back, progress, false);
  if (failed >= 0) {
    Error(WithExchangeCause(std::string(kMsgVerifyReadFailed) + "\r" +
                            ReadBlockFailedMessage(failed)));
    return false;
  }
  // Only written fields are compared; any difference is reported field by field.
  const editor::ImageDifference diff = editor::CompareWrittenFields(written, back);
  if (diff.Empty()) return true;
  Error(NotHeldMessage(diff));
  return false;
}

Outcome DeviceOperations::SyncClock(const ConnectionSettings& settings) {
  BusyScope busy(*this);
  if (!busy) return Outcome::kBusy;
  JournalScope journal(*this, journal::Operation::kClockSync);
  LinkScope link(*this);
  if (!Prologue(settings, link, true)) return journal.Finish(Ended());
  // The serial number is read for the journal; a failed read leaves it empty.
  if (entry_) entry_->serial = ReadSerialNumberField();
  config::ConfigImage work{};
  host_.Synchronize([&] { work = image_; });  // the record keeps the image's other bytes
  // A cancel after identification ends the sync before the clock is written.
  if (cancel_) return Outcome::kCancelled;
  ChangeScope change(*this);
  const bool written = WriteClock(work);
  if (written) ShowClockRecord(work);
  // A failed clock write names the first clock register.
  if (!written) Error(WithExchangeCause(WriteBlockFailedMessage(config::kClockRegister)));
  link.Close();
  return journal.Finish(written ? Outcome::kDone : Outcome::kFailed);
}

}  // namespace vkp::ops
