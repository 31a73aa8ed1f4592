// Keys of settings.ini and the speed table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "IniFile.h"

namespace vkp::config {

inline constexpr std::string_view kSettingsFileName = "settings.ini";
inline constexpr std::string_view kSettingsSection = "Global";

inline constexpr std::string_view kKeyComPort = "PvxComPort";  // port number 1..16
inline constexpr int kDefaultComPort = 1;
inline constexpr std::string_view kKeyComPortSpeed = "PvxComPortSpeed";  // speed-table index
inline constexpr int kDefaultComPortSpeed = 1;
inline constexpr std::string_view kKeyBusAddr = "PvxBusAddr";
inline constexpr int kDefaultBusAddr = 0;
inline constexpr std::string_view kKeySourceFix = "SourceFix";
inline constexpr bool kDefaultSourceFix = false;
inline constexpr std::string_view kKeyAutoStop = "AutoStop";
inline constexpr bool kDefaultAutoStop = false;
inline constexpr std::string_view kKeyAutoStopInterval = "AutoStopInterval";
inline constexpr int kDefaultAutoStopInterval = 20;
inline constexpr std::string_view kKeyServiceMode = "ServiceMode";  // 1 keeps service buttons
inline constexpr int kDefaultServiceMode = 0;

// Baud rates by the speed combo's item index.
inline constexpr std::array<uint32_t, 3> kSpeedTable = {9600, 57600, 115200};

// The baud rate of a speed index, or nullopt outside 0..2.
std::optional<uint32_t> SpeedOfIndex(int index);

// Every key of section "Global" as stored (or its default).
struct AppSettings {
  int com_port = kDefaultComPort;
  int speed_index = kDefaultComPortSpeed;
  int bus_addr = kDefaultBusAddr;
  bool source_fix = kDefaultSourceFix;
  bool auto_stop = kDefaultAutoStop;
  int auto_stop_interval = kDefaultAutoStopInterval;
  int service_mode = kDefaultServiceMode;
};

AppSettings LoadAppSettings(const IniFile& ini);

// "Unable to write to " + the file's full path.
std::string UnableToWriteMessage(const IniFile& ini);

}  // namespace vkp::config
