// Configuration files (.cx4): raw 4096-byte copies of the configuration image.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "ConfigImage.h"
#include "ZmkUtils.h"

namespace vkp::config {

inline constexpr std::string_view kConfigFileExtension = ".cx4";
inline constexpr std::string_view kDataFolderName = "Data";

enum class FileError {
  kNone,
  kUnreadable,    // missing, not a regular file, or a read error
  kTooShort,      // fewer than kRegisterAreaBytes bytes
  kCreateFolder,  // the folder cannot be created
  kWrite,         // the file cannot be created, written or renamed into place
};

struct FileStatus {
  FileError error = FileError::kNone;
  std::string message;  // Russian, UTF-8, names the file; empty on success
  std::string detail;   // the system's reason, when there is one
  explicit operator bool() const { return error == FileError::kNone; }
};

// serial + "-%.4d-%.2d-%.2d@%.2d-%.2d-%.2d" + ".cx4"; 1234567 on 2014-05-27 09:05:03 gives
// "1234567-2014-05-27@09-05-03.cx4". Characters that cannot stand in a file name (path
// separators, ':', '*', '?', '"', '<', '>', '|', control characters) become '_'.
std::string ConfigFileName(std::string_view serial, const zmk::LocalDateTime& when);

// Saves all 4096 bytes atomically into `path`, creating its folder (with parents) first.
FileStatus SaveConfigFile(const std::filesystem::path& path, const ConfigImage& image);

// Loads up to 4096 bytes. A file that cannot be read or is shorter than 960 bytes is refused
// and `image` is left untouched; otherwise `image` is zeroed and the file's bytes copied in.
FileStatus LoadConfigFile(const std::filesystem::path& path, ConfigImage& image);

}  // namespace vkp::config
