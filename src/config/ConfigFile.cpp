/*
 * Names, saves and loads configuration files as raw image bytes. The file work is delegated to
 * FileIo, and each failure becomes a FileStatus whose message quotes the path and whose detail
 * carries the system's text.
 */
#include "ConfigFile.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "FileIo.h"

namespace fs = std::filesystem;

namespace vkp::config {
namespace {

FileStatus Fail(FileError error, std::string message, std::string detail) {
  return FileStatus{error, std::move(message), std::move(detail)};
}

std::string Quoted(const fs::path& path) {
  return "\"" + PathToUtf8(path) + "\"";
}

// Bytes 0x80 and above pass unchanged, so multi-byte UTF-8 characters in a serial stay intact;
// only control characters, DEL and the listed punctuation are replaced.
bool UnsafeInFileName(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos;
}

}  // namespace

std::string ConfigFileName(std::string_view serial, const zmk::LocalDateTime& when) {
  std::string name(serial);
  std::replace_if(name.begin(), name.end(), UnsafeInFileName, '_');
  char stamp[64];
  // %.4d pads to at least four digits and %.2d to two, so hour 9 appears as 09.
  std::snprintf(stamp, sizeof stamp, "-%.4d-%.2d-%.2d@%.2d-%.2d-%.2d", when.year, when.month,
                when.day, when.hour, when.minute, when.second);
  return name + stamp + std::string(kConfigFileExtension);
}

FileStatus SaveConfigFile(const fs::path& path, const ConfigImage& image) {
  std::string detail;
  const fs::path folder = path.parent_path();
  // A bare file name has an empty parent and needs no folder.
  if (!folder.empty() && !EnsureFolder(folder, &detail)) {
    return Fail(FileError::kCreateFolder, "Не удалось создать папку " + Quoted(folder) + ".",
                detail);
  }
  if (!WriteFileAtomic(path, image, &detail)) {
    return Fail(FileError::kWrite, "Не удалось записать файл " + Quoted(path) + ".", detail);
  }
  return {};
}

FileStatus LoadConfigFile(const fs::path& path, ConfigImage& image) {
  std::vector<uint8_t> bytes;
  std::string detail;
  if (!ReadFilePrefix(path, kImageSize, bytes, &detail)) {
    return Fail(FileError::kUnreadable, "Не удалось прочитать файл " + Quoted(path) + ".", detail);
  }
  if (bytes.size() < kRegisterAreaBytes) {
    return Fail(FileError::kTooShort,
                "Файл " + Quoted(path) + " слишком короткий: " + std::to_string(bytes.size()) +
                    " байт, нужно не менее " + std::to_string(kRegisterAreaBytes) + ".",
                {});
  }
  // Zeroing first makes the bytes past the end of a file shorter than 4096 read as zero instead of
  // keeping the previous image's contents.
  image.fill(0);
  std::copy(bytes.begin(), bytes.end(), image.begin());
  return {};
}

}  // namespace vkp::config
