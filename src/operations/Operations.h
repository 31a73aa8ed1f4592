// The device operations of the main window: Read, Write, clock synchronisation, read to file,
// write from file, integrator reset and serial-number write. Each opens the link for its own
// duration and closes it on every path; each shows its progress through the Host and hides it
// on every path that showed it. At most one operation runs at a time: while one runs Busy() is
// true and a call of any operation (a re-entrant click from the window's event processing) is
// ignored and returns Outcome::kBusy.
//
// An operation may run on a thread other than the window's: it then touches the image and the
// editor only inside Host::Synchronize, reads the meter into its own copy and hands the result
// over at the end, so that a failed or cancelled operation leaves both as they were.
// RequestCancel (any thread) ends the waits of the link within a fraction of a second; a Write
// stops only between register blocks.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ConfigImage.h"
#include "Connection.h"
#include "Editor.h"
#include "Host.h"
#include "Journal.h"
#include "ZmKComPort.h"
#include "ZmkUtils.h"
#include "zmkDlx1204.h"

namespace vkp::ops {

enum class Outcome {
  kDone,       // ran to its end
  kFailed,     // stopped after reporting why through the Host
  kCancelled,  // the user declined (No, cancelled dialog, same serial number) or cancelled
  kBusy,       // ignored: another operation is running
};

// The message that refuses a file to be written into the meter because it is not exactly 4096
// bytes long; nothing when it is, or when it cannot be sized (loading it then says why).
std::optional<std::string> RefuseFileSize(const std::filesystem::path& file);

class DeviceOperations {
 public:
  // The image and the editor belong to the caller and must outlive this object. data_folder
  // is where Read to file saves and where the open dialog of Write from file starts. clock
  // gives the local time of the clock record and of file names.
  DeviceOperations(ops::Host& host, config::ConfigImage& image, editor::Editor& editor,
                   std::filesystem::path data_folder, zmk::LocalClock clock = zmk::NowLocal);
  ~DeviceOperations();
  DeviceOperations(const DeviceOperations&) = delete;
  DeviceOperations& operator=(const DeviceOperations&) = delete;

  // ---- Operations (the window's click handlers call these) --------------------------------

  // Every operation that takes settings applies them first (port, speed, address); an address
  // outside 0..127 is refused with a message before the link is opened.

  // Read (mxFSB_ReadClick): the meter's configuration area into the image and the editor.
  Outcome Read(const ConnectionSettings& settings);
  // Write (mxFSB_WriteClick): reads the area again, lays the editor over it, shows the fields
  // that will change (Host::ConfirmChanges), saves the area as read into the backup folder,
  // writes the area, then the clock, then reads the area back and names every written field
  // the meter does not hold. Refused before anything is sent while the editor holds no
  // configuration (no Read, no file since start), or a field is invalid or cannot be stored.
  Outcome Write(const ConnectionSettings& settings);
  // Clock synchronisation (mxFSB_TimeWriteClick).
  Outcome SyncClock(const ConnectionSettings& settings);
  // Read, then save the image as Data/<EDevNum>-YYYY-MM-DD@hh-mm-ss.cx4. The saved path goes
  // to *saved_path when given.
  Outcome ReadToFile(const ConnectionSettings& settings,
                     std::filesystem::path* saved_path = nullptr);
  // Write from file: the file is chosen through Host::ChooseFileToOpen. A file that is not
  // exactly 4096 bytes long is refused before anything is sent.
  Outcome WriteFromFile(const ConnectionSettings& settings);
  // Write from file with the file already chosen (the command-line tool).
  Outcome WriteFromFile(const ConnectionSettings& settings, const std::filesystem::path& file);
  // Reads the meter's configuration area into `area` (identified, with progress) without
  // touching the image, the editor or ReadDone: the other side of a comparison.
  Outcome ReadMeterArea(const ConnectionSettings& settings, config::ConfigImage& area);
  // Integrator reset (mxFSB_ResetIntegratorsClick); asks first, No being the default.
  Outcome ResetIntegrators(const ConnectionSettings& settings);
  // Serial-number write (BPvx31dClick).
  Outcome WriteSerialNumber(const ConnectionSettings& settings);
  // The prologue of the calibration dialog: applies the settings, opens the link and identifies
  // the meter, and leaves the link open for the dialog (which closes it when it closes).
  Outcome ConnectForCalibration(const ConnectionSettings& settings);

  // Applies port, speed and address to the components without opening the link; false (and
  // nothing applied) for an address outside 0..127.
  bool ApplySettings(const ConnectionSettings& settings);

  // ---- Change journal ----------------------------------------------------------------------

  // The journal that Write, Write from file, clock synchronisation, integrator reset, the
  // serial-number write and the calibration's writes append to, successful or not (none by
  // default). While it is kept, clock synchronisation, integrator reset and the calibration's
  // writes also read the meter's serial number (registers 315-316) for the record. A journal
  // that cannot be written is reported through Host::ReportJournalFailure; the operation goes
  // on as if it had been written.
  void SetJournal(std::shared_ptr<const journal::Journal> journal);
  const journal::Journal* Journal() const { return journal_.get(); }
  // Appends a record: the connection last applied is filled in where the record has none.
  void AppendJournal(journal::Record record);
  // The serial number field (registers 315-316) read over the open link; "" when it fails.
  std::string ReadSerialNumberField();

  // ---- State --------------------------------------------------------------------------------

  bool Busy() const { return busy_; }
  // Told with true when an operation starts and with false when it ends, on the operation's
  // thread.
  void SetBusyListener(std::function<void(bool busy)> listener);
  // Set only by a Read that ran to its end; a cancelled Read leaves it as it was.
  bool ReadDone() const { return read_done_; }
  // The PC's local time of the last complete Read, while the image holds what it read (a file
  // loaded since clears it): the meter's clock record in the image is from that moment.
  const std::optional<zmk::LocalDateTime>& ReadTime() const { return read_time_; }
  // The identifier of the meter last identified ("" before any).
  const std::string& Identifier() const { return identifier_; }
  // The editor holds a configuration: a Read ran to its end or a file was loaded.
  bool HoldsConfiguration() const { return holds_configuration_; }
  // The backup saved by the last write that got as far as sending (empty before the first);
  // writing it back with Write from file undoes that write.
  const std::filesystem::path& LastBackup() const { return last_backup_; }
  // Where the backups go: the folder "Backup" beside the data folder.
  std::filesystem::path BackupFolder() const;

  // Asks the running operation to stop (any thread). The request holds until ResetCancel,
  // which the starter of an operation calls before it starts it.
  void RequestCancel() { cancel_ = true; }
  void ResetCancel() { cancel_ = false; }
  bool CancelRequested() const { return cancel_; }
  // The flag itself, for work that runs beside the operations on its own link (the search).
  const std::atomic<bool>& CancelFlag() const { return cancel_; }
  // The connection the components use now, as messages name it.
  std::string ConnectionDescription() const;
  // The text with the cause of the last exchange's failure and the connection.
  std::string WithExchangeCause(std::string_view text) const;

  config::ConfigImage& Image() { return image_; }
  const config::ConfigImage& Image() const { return image_; }
  editor::Editor& Editor() { return editor_; }
  ops::Host& Host() { return host_; }
  const std::filesystem::path& DataFolder() const { return data_folder_; }

  // The two components: PacketTimeout 600, ByteTimeout 80, RepeatCount 8, AutoOpenPort on,
  // EWrite on. The calibration runs on them too.
  zmk::TzmkComPort& zmkComPort() { return port_; }
  zmk::TzmkDlx1204& Dlx1204() { return meter_; }

  // Opens the link with the last applied settings; false when no port is selected or the
  // port does not open.
  bool OpenLink();

 private:
  class BusyScope;
  class LinkScope;
  class ProgressScope;
  class JournalScope;
  class ChangeScope;

  bool TryEnter();
  void Leave();

  Outcome Ended() const { return cancel_ ? Outcome::kCancelled : Outcome::kFailed; }
  Outcome DoRead(const ConnectionSettings& settings);
  Outcome DoWrite(const ConnectionSettings& settings);
  Outcome DoWriteSerialNumber(const ConnectionSettings& settings);
  bool RefuseInvalid();
  bool RefuseUnstorable();
  bool Prologue(const ConnectionSettings& settings, LinkScope& link, bool identify);
  bool OpenReported(LinkScope& link);
  bool Identify(LinkScope& link);
  // Reads the five blocks into `target`; the start register of the block that failed, or -1.
  // A cancel request ends it unless the read is not cancellable (the read-back after a write).
  int ReadBlocks(config::ConfigImage& target, ProgressScope& progress, bool cancellable = true);
  bool ReadArea(LinkScope& link, ProgressScope& progress, config::ConfigImage& target);
  bool WriteArea(LinkScope& link, ProgressScope& progress, const config::ConfigImage& work);
  bool WriteClock(config::ConfigImage& work);
  void ShowClockRecord(const config::ConfigImage& work);
  bool SaveBackup(const config::ConfigImage& area);
  bool Verify(ProgressScope& progress, const config::ConfigImage& written);
  Outcome SaveImage(std::filesystem::path* saved_path);
  Outcome LoadAndWrite(const ConnectionSettings& settings, const std::filesystem::path& file);
  void Error(std::string_view text);
  // An exchange failed: reports WithExchangeCause(text); nothing when cancelled.
  void LinkError(std::string_view text);
  void JournalChanges(const editor::ImageDifference& changes);
  // The serial number field of an image in decimal, as the editor shows it.
  static std::string SerialText(const config::ConfigImage& image);

  ops::Host& host_;
  config::ConfigImage& image_;
  editor::Editor& editor_;
  std::filesystem::path data_folder_;
  zmk::LocalClock clock_;
  zmk::TzmkComPort port_;
  zmk::TzmkDlx1204 meter_;
  std::atomic<bool> read_done_ = false;
  std::optional<zmk::LocalDateTime> read_time_;
  std::string identifier_;
  std::atomic<bool> holds_configuration_ = false;
  std::filesystem::path last_backup_;
  std::atomic<bool> busy_ = false;
  std::atomic<bool> cancel_ = false;
  std::function<void(bool)> busy_listener_;
  std::shared_ptr<const journal::Journal> journal_;
  std::optional<journal::Record> entry_;  // the record of the running operation
};

}  // namespace vkp::ops
