/*
 * Reads the "Global" section of settings.ini into an AppSettings, with each key's default constant
 * passed as the fallback. Also maps a speed index to a baud rate and builds the error text for a
 * settings file that cannot be written.
 */
#include "Settings.h"

#include "FileIo.h"

namespace vkp::config {

std::optional<uint32_t> SpeedOfIndex(int index) {
  // The size is cast to int so the comparison stays signed: index -1 and index 3 give nullopt, and
  // index 2 gives 115200.
  if (index < 0 || index >= static_cast<int>(kSpeedTable.size())) return std::nullopt;
  return kSpeedTable[index];
}

AppSettings LoadAppSettings(const IniFile& ini) {
  const std::string_view s = kSettingsSection;
  AppSettings a;
  a.com_port = ini.ReadInteger(s, kKeyComPort, kDefaultComPort);
  // The index is stored as read, even when it is out of range; SpeedOfIndex is where a bad index
  // turns into nullopt.
  a.speed_index = ini.ReadInteger(s, kKeyComPortSpeed, kDefaultComPortSpeed);
  a.bus_addr = ini.ReadInteger(s, kKeyBusAddr, kDefaultBusAddr);
  a.source_fix = ini.ReadBool(s, kKeySourceFix, kDefaultSourceFix);
  a.auto_stop = ini.ReadBool(s, kKeyAutoStop, kDefaultAutoStop);
  a.auto_stop_interval = ini.ReadInteger(s, kKeyAutoStopInterval, kDefaultAutoStopInterval);
  a.service_mode = ini.ReadInteger(s, kKeyServiceMode, kDefaultServiceMode);
  return a;
}

std::string UnableToWriteMessage(const IniFile& ini) {
  return "Unable to write to " + PathToUtf8(ini.Path());
}

}  // namespace vkp::config
