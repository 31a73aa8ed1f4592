// Where settings.ini and the Data folder live: the program folder when it is writable (a
// portable install, the build tree); otherwise the per-user locations, on Linux
// $XDG_CONFIG_HOME/vkp-zrn-cfg/settings.ini and $XDG_DATA_HOME/vkp-zrn-cfg/Data/ (falling
// back to ~/.config and ~/.local/share), on Windows %APPDATA% and %LOCALAPPDATA%.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vkp::config {

inline constexpr std::string_view kAppFolderName = "vkp-zrn-cfg";

struct Locations {
  std::filesystem::path settings_file;  // .../settings.ini
  std::filesystem::path data_folder;    // .../Data
  bool portable = false;                // both in the program folder
};

// Environment lookup: the variable's value, or nullopt when unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;

// The process environment.
std::optional<std::string> ProcessEnv(std::string_view name);

// True when a file can be created in `folder` (tried with a temporary file, then removed).
bool IsFolderWritable(const std::filesystem::path& folder);

// Nothing is created here; writing settings creates their folder, saving a file its Data folder.
Locations ResolveLocations(const std::filesystem::path& program_folder,
                           const EnvLookup& env = ProcessEnv);

// The folder of the running executable (empty when it cannot be found).
std::filesystem::path ExecutableFolder();

}  // namespace vkp::config
