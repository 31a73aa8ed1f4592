/*
 * Decides where the settings file and Data folder go. The program folder is preferred when a probe
 * file can be created there; otherwise per-user folders come from environment variables through an
 * injectable lookup. Nothing is created except the probe file, which is removed again.
 */
#include "Locations.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <system_error>

#include "Settings.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace vkp::config {
namespace {

// An absolute path from a variable, or nullopt when unset, empty or relative.
std::optional<fs::path> AbsoluteFromEnv(const EnvLookup& env, std::string_view name) {
  auto value = env(name);
  if (!value || value->empty()) return std::nullopt;
  // The value's bytes are taken as UTF-8. A relative value is refused rather than resolved against
  // the current folder.
  fs::path p = fs::path(std::u8string(value->begin(), value->end()));
  if (!p.is_absolute()) return std::nullopt;
  return p;
}

struct UserHomes {
  std::optional<fs::path> config;
  std::optional<fs::path> data;
};

UserHomes PerUserHomes(const EnvLookup& env) {
#ifdef _WIN32
  UserHomes h{AbsoluteFromEnv(env, "APPDATA"), AbsoluteFromEnv(env, "LOCALAPPDATA")};
  if (!h.data) h.data = h.config;
  return h;
#else
  UserHomes h{AbsoluteFromEnv(env, "XDG_CONFIG_HOME"), AbsoluteFromEnv(env, "XDG_DATA_HOME")};
  const auto home = AbsoluteFromEnv(env, "HOME");
  if (!h.config && home) h.config = *home / ".config";
  if (!h.data && home) h.data = *home / ".local" / "share";
  return h;
#endif
}

Locations InFolder(const fs::path& folder, bool portable) {
  return Locations{folder / kSettingsFileName, folder / "Data", portable};
}

}  // namespace

std::optional<std::string> ProcessEnv(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  // Copied at once, since the buffer getenv returns may change with later environment updates.
  return std::string(value);
}

bool IsFolderWritable(const fs::path& folder) {
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(folder, ec)) return false;
  static std::mt19937_64 engine{std::random_device{}()};
  const fs::path probe = folder / (".write-probe-" + std::to_string(engine()));
  bool ok = false;
  {
    std::ofstream out(probe, std::ios::binary);
    // Only whether the file could be created counts. The stream closes at the end of the block so
    // the probe can be removed, and a failed removal is ignored.
    ok = out.is_open();
  }
  fs::remove(probe, ec);
  return ok;
}

Locations ResolveLocations(const fs::path& program_folder, const EnvLookup& env) {
  if (IsFolderWritable(program_folder)) return InFolder(program_folder, true);
  const UserHomes homes = PerUserHomes(env);
  // Without both user folders, the program folder is still used, with portable false, even though
  // the probe failed.
  if (!homes.config || !homes.data) return InFolder(program_folder, false);
  Locations l;
  l.settings_file = *homes.config / kAppFolderName / kSettingsFileName;
  l.data_folder = *homes.data / kAppFolderName / "Data";
  return l;
}

fs::path ExecutableFolder() {
#ifdef _WIN32
  std::wstring buffer(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  // A result that fills the whole buffer means the path was cut short, so no folder is returned.
  if (n == 0 || n >= buffer.size()) return {};
  buffer.resize(n);
  return fs::path(buffer).parent_path();
#else
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
#endif
}

}  // namespace vkp::config
