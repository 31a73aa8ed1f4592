/*
 * Moves the configuration image between the meter and files. ReadToFile reads the device and saves
 * the image under a name built from the editor's device number and the clock. WriteFromFile takes
 * a chosen file, refuses a wrong size, loads it into the image and the editor, and writes it to
 * the device inside a journal scope. SaveBackup stores an area in a Backup folder beside the data
 * folder. Each public operation holds a BusyScope and returns kBusy when another operation runs.
 */
#include "ConfigFile.h"
#include "FileIo.h"
#include "Messages.h"
#include "Operations.h"
#include "Scopes.h"

namespace vkp::ops {

Outcome DeviceOperations::ReadToFile(const ConnectionSettings& settings,
                                     std::filesystem::path* saved_path) {
  BusyScope busy(*this);
  if (!busy) return Outcome::kBusy;
  const Outcome read = DoRead(settings);
  if (read != Outcome::kDone) return read;
  return SaveImage(saved_path);
}

Outcome DeviceOperations::SaveImage(std::filesystem::path* saved_path) {
  std::string number;
  config::ConfigImage image{};
  // The number and the image are copied on the host thread, so the file is saved from a snapshot.
  host_.Synchronize([&] {
    number = editor_.EDevNum.Text();
    image = image_;
  });
  const std::string name = config::ConfigFileName(number, clock_());
  const std::filesystem::path path = data_folder_ / config::PathFromUtf8(name);
  const config::FileStatus status = config::SaveConfigFile(path, image);
  if (!status) {
    Error(FileFailedMessage(status.message, status.detail));
    return Outcome::kFailed;
  }
  if (saved_path) *saved_path = path;
  return Outcome::kDone;
}

std::optional<std::string> RefuseFileSize(const std::filesystem::path& file) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  // A size error passes the file on to LoadConfigFile, which reports it. Only a size other than
  // kImageSize is refused here.
  if (error || size == config::kImageSize) return std::nullopt;
  return FileSizeMessage(config::PathToUtf8(file), size);
}

std::filesystem::path DeviceOperations::BackupFolder() const {
  std::filesystem::path data = data_folder_;
  // A trailing separator leaves an empty file name, so it is dropped first. Example: "/x/Data/"
  // becomes "/x/Data", which gives "/x/Backup".
  if (!data.empty() && data.filename().empty()) data = data.parent_path();
  return data.parent_path() / "Backup";
}

// Named as Read to file names its files, from the serial number the area holds.
bool DeviceOperations::SaveBackup(const config::ConfigImage& area) {
  editor::Editor decoded;
  decoded.ImageToEditor(area);
  const std::string name = config::ConfigFileName(decoded.EDevNum.Text(), clock_());
  const std::filesystem::path path = BackupFolder() / config::PathFromUtf8(name);
  const config::FileStatus status = config::SaveConfigFile(path, area);
  if (!status) {
    Error(BackupFailedMessage(status.message, status.detail));
    return false;
  }
  last_backup_ = path;
  return true;
}

Outcome DeviceOperations::WriteFromFile(const ConnectionSettings& settings) {
  BusyScope busy(*this);
  if (!busy) return Outcome::kBusy;
  JournalScope journal(*this, journal::Operation::kWriteFromFile);
  std::string folder = config::PathToUtf8(data_folder_);
  // A trailing separator makes the file dialog open inside the data folder.
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') {
    folder += static_cast<char>(std::filesystem::path::preferred_separator);
  }
  const std::optional<std::string> chosen = host_.ChooseFileToOpen(folder);
  if (!chosen) {
    // Cancelling clears the image to zeros and leaves the journal scope unfinished.
    host_.Synchronize([&] { image_.fill(0); });
    return Outcome::kCancelled;
  }
  return journal.Finish(LoadAndWrite(settings, config::PathFromUtf8(*chosen)));
}

Outcome DeviceOperations::WriteFromFile(const ConnectionSettings& settings,
                                        const std::filesystem::path& file) {
  BusyScope busy(*this);
  if (!busy) return Outcome::kBusy;
  JournalScope journal(*this, journal::Operation::kWriteFromFile);
  return journal.Finish(LoadAndWrite(settings, file));
}

Outcome DeviceOperations::LoadAndWrite(const ConnectionSettings& settings,
                                       const std::filesystem::path& file) {
  // A refused file leaves the image and the editor as they were; nothing is sent.
  if (const auto refusal = RefuseFileSize(file)) {
    Error(*refusal);
    return Outcome::kFailed;
  }
  config::ConfigImage loaded{};
  const config::FileStatus status = config::LoadConfigFile(file, loaded);
  if (!status) {
    Error(FileFailedMessage(status.message, status.detail));
    return Outcome::kFailed;
  }
  host_.Synchronize([&] {
    image_ = loaded;
    editor_.ImageToEditor(image_);
  });
  // The image now comes from a file, so no read time applies to it.
  read_time_.reset();
  holds_configuration_ = true;
  return DoWrite(settings);
}

}  // namespace vkp::ops
