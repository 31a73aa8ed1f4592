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
#include <string>

#include "ConfigImage.h"
#include "Connection.h"
#include "Host.h"
#include "ZmKComPort.h"
#include "ZmkUtils.h"
#include "editor.h"
#include "zmkDlx1204.h"

namespace vkp::ops {

enum class Outcome {
  kDone,       // ran to its end
  kFailed,     // stopped after reporting why through the Host
  kCancelled,  // the user declined (No, cancelled dialog, same serial number) or cancelled
  kBusy,       // ignored: another operation is running
};

class DeviceOperations {
 public:
  // The image and the editor belong to the caller and must outlive this object. data_folder
  // is where Read to file saves and where the open dialog of Write from file starts. clock
  // gives the local time of the clock record and of file names.
  DeviceOperations(Host& host, config::ConfigImage& image, editor::Editor& editor,
                   std::filesystem::path data_folder, zmk::LocalClock clock = zmk::NowLocal);
  ~DeviceOperations();
  DeviceOperations(const DeviceOperations&) = delete;
  DeviceOperations& operator=(const DeviceOperations&) = delete;

  // ---- Operations (the window's click handlers call these) --------------------------------

  // Read (mxFSB_ReadClick): the meter's configuration area into the image and the editor.
  Outcome Read(const ConnectionSettings& settings);
  // Write (mxFSB_WriteClick): reads the area again, lays the editor over it, writes it back,
  // then the clock. Refused before anything is sent when a field cannot be stored.
  Outcome Write(const ConnectionSettings& settings);
  // Clock synchronisation (mxFSB_TimeWriteClick) with the last applied connection.
  Outcome SyncClock();
  // Read, then save the image as Data/<EDevNum>-YYYY-MM-DD@hh-mm-ss.cx4. The saved path goes
  // to *saved_path when given.
  Outcome ReadToFile(const ConnectionSettings& settings,
                     std::filesystem::path* saved_path = nullptr);
  // Write from file: the file is chosen through Host::ChooseFileToOpen.
  Outcome WriteFromFile(const ConnectionSettings& settings);
  // Write from file with the file already chosen (the command-line tool).
  Outcome WriteFromFile(const ConnectionSettings& settings, const std::filesystem::path& file);
  // Integrator reset (mxFSB_ResetIntegratorsClick) with the last applied connection.
  Outcome ResetIntegrators();
  // Serial-number write (BPvx31dClick).
  Outcome WriteSerialNumber(const ConnectionSettings& settings);

  // Applies port, speed and address to the components without opening the link (the first
  // steps of every operation that takes settings). The command-line tool calls it before
  // SyncClock or ResetIntegrators.
  void ApplySettings(const ConnectionSettings& settings);

  // ---- State --------------------------------------------------------------------------------

  bool Busy() const { return busy_; }
  // Told with true when an operation starts and with false when it ends, on the operation's
  // thread.
  void SetBusyListener(std::function<void(bool busy)> listener);
  // Set only by a Read that ran to its end; a cancelled Read leaves it as it was.
  bool ReadDone() const { return read_done_; }

  // Asks the running operation to stop (any thread). The request holds until ResetCancel,
  // which the starter of an operation calls before it starts it.
  void RequestCancel() { cancel_ = true; }
  void ResetCancel() { cancel_ = false; }
  bool CancelRequested() const { return cancel_; }
  // The identifier of the meter last identified ("" before the first); read it while no
  // operation runs.
  const std::string& LastIdentifier() const { return last_identifier_; }
  // The copy of the meter's configuration saved before the last write; empty when none was.
  const std::filesystem::path& BackupFile() const { return backup_file_; }
  // The connection the components use now, as messages name it.
  std::string ConnectionDescription() const;

  config::ConfigImage& Image() { return image_; }
  const config::ConfigImage& Image() const { return image_; }
  editor::Editor& Editor() { return editor_; }
  Host& host() { return host_; }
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

  bool TryEnter();
  void Leave();

  Outcome Ended() const { return cancel_ ? Outcome::kCancelled : Outcome::kFailed; }
  Outcome DoRead(const ConnectionSettings& settings);
  Outcome DoWrite(const ConnectionSettings& settings);
  bool RefuseUnstorable();
  bool Prologue(const ConnectionSettings& settings, LinkScope& link, bool identify);
  bool OpenReported(LinkScope& link);
  bool Identify(LinkScope& link);
  bool ReadArea(LinkScope& link, ProgressScope& progress, config::ConfigImage& work);
  bool WriteArea(LinkScope& link, ProgressScope& progress, const config::ConfigImage& work);
  bool WriteClock(config::ConfigImage& work);
  void ShowClockRecord(const config::ConfigImage& work);
  Outcome SaveImage(std::filesystem::path* saved_path);
  Outcome LoadAndWrite(const ConnectionSettings& settings, const std::filesystem::path& file);
  void Error(std::string_view text);
  // An exchange failed: the text with the cause and the connection; nothing when cancelled.
  void LinkError(std::string_view text);

  Host& host_;
  config::ConfigImage& image_;
  editor::Editor& editor_;
  std::filesystem::path data_folder_;
  zmk::LocalClock clock_;
  zmk::TzmkComPort port_;
  zmk::TzmkDlx1204 meter_;
  std::atomic<bool> read_done_ = false;
  std::atomic<bool> busy_ = false;
  std::atomic<bool> cancel_ = false;
  std::function<void(bool)> busy_listener_;
  std::string last_identifier_;
  std::filesystem::path backup_file_;
};

}  // namespace vkp::ops
