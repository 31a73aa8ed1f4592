/*
 * Filesystem helpers that report failures as Russian text. Paths convert to and from UTF-8,
 * folders are created together with their parents, and a file prefix is read into a byte vector. A
 * file is replaced by writing and syncing a randomly named sibling, then renaming it over the
 * target. Every failure goes through SetError, which joins an action, the UTF-8 path and, when
 * there is an error code, its text from SystemErrorText.
 */
#include "FileIo.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace vkp::config {
namespace {

void SetError(std::string* error, std::string_view what, const fs::path& path,
              const std::error_code& ec) {
  // A null pointer means the caller wants only the bool. The message is the action and the quoted
  // path, followed by ": reason" only when ec holds an error.
  if (!error) return;
  *error = std::string(what) + " \"" + PathToUtf8(path) + "\"";
  if (ec) *error += ": " + SystemErrorText(ec);
}

struct ErrorText {
  std::errc code;
  const char* text;
};

// Comparing an error_code with a std::errc goes through the category's equivalence, so platform
// codes matching one of these conditions also get the Russian text.
constexpr ErrorText kErrorTexts[] = {
    {std::errc::permission_denied, "нет прав доступа"},
    {std::errc::operation_not_permitted, "операция не разрешена"},
    {std::errc::no_such_file_or_directory, "файл или папка не существует"},
    {std::errc::not_a_directory, "на месте папки находится файл"},
    {std::errc::is_a_directory, "это папка, а не файл"},
    {std::errc::file_exists, "файл уже существует"},
    {std::errc::directory_not_empty, "на этом месте находится непустая папка"},
    {std::errc::no_space_on_device, "на диске нет места"},
    {std::errc::read_only_file_system, "диск доступен только для чтения"},
    {std::errc::filename_too_long, "слишком длинное имя файла"},
    {std::errc::too_many_files_open, "открыто слишком много файлов"},
    {std::errc::device_or_resource_busy, "файл занят другой программой"},
    {std::errc::io_error, "ошибка ввода-вывода"},
    {std::errc::invalid_argument, "недопустимое имя файла"},
    {std::errc::no_such_device, "устройство недоступно"},
};

std::error_code LastErrno() {
  return {errno, std::generic_category()};
}

fs::path TemporaryName(const fs::path& target) {
  static std::mt19937_64 engine{std::random_device{}()};
  char suffix[24];
  // This gives ".tmp" plus 16 hex digits, 21 chars with the terminator, inside the 24-byte buffer.
  // The sibling stays in the target's folder, so the later rename stays within that folder.
  std::snprintf(suffix, sizeof suffix, ".tmp%016llx", static_cast<unsigned long long>(engine()));
  fs::path tmp = target;
  tmp += suffix;
  return tmp;
}

#ifdef _WIN32
std::error_code WriteAndSync(const fs::path& path, std::span<const uint8_t> bytes) {
  std::FILE* f = _wfopen(path.c_str(), L"wb");
  if (!f) return LastErrno();
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fflush(f) == 0 && ok;
  ok = _commit(_fileno(f)) == 0 && ok;
  std::error_code ec = ok ? std::error_code{} : LastErrno();
  if (std::fclose(f) != 0 && !ec) ec = LastErrno();
  // ok can be false while errno is still zero; io_error then keeps the failure from reading as
  // success.
  if (!ec && !ok) ec = std::make_error_code(std::errc::io_error);
  return ec;
}
#else
std::error_code WriteAndSync(const fs::path& path, std::span<const uint8_t> bytes) {
  // O_EXCL makes open fail when a file of this name already exists, so an existing file is never
  // written through.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return LastErrno();
  std::error_code ec;
  std::size_t done = 0;
  while (!ec && done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // EINTR and partial writes loop again with the remaining bytes; any other error stops the
    // loop.
    if (n < 0 && errno != EINTR) ec = LastErrno();
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  // The sync runs before close, so the contents reach the disk before WriteFileAtomic renames the
  // file over the target.
  if (!ec && ::fsync(fd) != 0) ec = LastErrno();
  if (::close(fd) != 0 && !ec) ec = LastErrno();
  return ec;
}
#endif

}  // namespace

std::string SystemErrorText(const std::error_code& ec) {
  for (const ErrorText& e : kErrorTexts) {
    if (ec == e.code) return e.text;
  }
  return "системная ошибка " + std::to_string(ec.value()) + " (" + ec.message() + ")";
}

fs::path PathFromUtf8(std::string_view utf8) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string PathToUtf8(const fs::path& path) {
  std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

bool EnsureFolder(const fs::path& folder, std::string* error) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  // create_directories reports no error when the path already exists, so is_directory catches a
  // file standing in its place. That case has no code of its own and is given not_a_directory.
  if (!ec && fs::is_directory(folder, ec)) return true;
  SetError(error, "не удалось создать папку", folder,
           ec ? ec : std::make_error_code(std::errc::not_a_directory));
  return false;
}

bool WriteFileAtomic(const fs::path& path, std::span<const uint8_t> bytes, std::string* error) {
  const fs::path tmp = TemporaryName(path);
  if (std::error_code ec = WriteAndSync(tmp, bytes)) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    SetError(error, "не удалось записать временный файл", tmp, ec);
    return false;
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    SetError(error, "не удалось заменить файл", path, ec);
    return false;
  }
  return true;
}

bool ReadFilePrefix(const fs::path& path, std::size_t max_bytes, std::vector<uint8_t>& out,
                    std::string* error) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!fs::is_regular_file(status)) {
    const std::error_code reason =
        fs::is_directory(status) ? std::make_error_code(std::errc::is_a_directory)
        : !fs::exists(status)    ? std::make_error_code(std::errc::no_such_file_or_directory)
                                 : ec;
    SetError(error, "не удалось прочитать файл", path, reason);
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    SetError(error, "не удалось открыть файл", path, LastErrno());
    return false;
  }
  // The vector is sized to max_bytes for the read, then cut to the bytes actually read. A shorter
  // file sets eof and fail but not bad, so the read still succeeds.
  out.assign(max_bytes, 0);
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(max_bytes));
  if (in.bad()) {
    SetError(error, "ошибка чтения файла", path, std::make_error_code(std::errc::io_error));
    return false;
  }
  out.resize(static_cast<std::size_t>(in.gcount()));
  return true;
}

}  // namespace vkp::config
