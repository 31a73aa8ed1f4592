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
  if (!error) return;
  *error = std::string(what) + " \"" + PathToUtf8(path) + "\"";
  if (ec) *error += ": " + ec.message();
}

std::error_code LastErrno() {
  return {errno, std::generic_category()};
}

fs::path TemporaryName(const fs::path& target) {
  static std::mt19937_64 engine{std::random_device{}()};
  char suffix[24];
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
  if (!ec && !ok) ec = std::make_error_code(std::errc::io_error);
  return ec;
}
#else
std::error_code WriteAndSync(const fs::path& path, std::span<const uint8_t> bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return LastErrno();
  std::error_code ec;
  std::size_t done = 0;
  while (!ec && done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno != EINTR) ec = LastErrno();
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  if (!ec && ::fsync(fd) != 0) ec = LastErrno();
  if (::close(fd) != 0 && !ec) ec = LastErrno();
  return ec;
}
#endif

}  // namespace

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
  if (!ec && fs::is_directory(folder, ec)) return true;
  SetError(error, "cannot create folder", folder,
           ec ? ec : std::make_error_code(std::errc::not_a_directory));
  return false;
}

bool WriteFileAtomic(const fs::path& path, std::span<const uint8_t> bytes, std::string* error) {
  const fs::path tmp = TemporaryName(path);
  if (std::error_code ec = WriteAndSync(tmp, bytes)) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    SetError(error, "cannot write", tmp, ec);
    return false;
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    SetError(error, "cannot replace", path, ec);
    return false;
  }
  return true;
}

bool ReadFilePrefix(const fs::path& path, std::size_t max_bytes, std::vector<uint8_t>& out,
                    std::string* error) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    SetError(error, "not a readable file", path, ec);
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    SetError(error, "cannot open", path, {});
    return false;
  }
  out.assign(max_bytes, 0);
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(max_bytes));
  if (in.bad()) {
    SetError(error, "cannot read", path, {});
    return false;
  }
  out.resize(static_cast<std::size_t>(in.gcount()));
  return true;
}

}  // namespace vkp::config
