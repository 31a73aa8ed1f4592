/*
 * Builds the journal's stamp of when and by whom. NowStamp reads the clock once and pairs the
 * local broken-down time with the local-minus-UTC offset in minutes. StampText formats that pair
 * as text. CurrentUserName asks the platform for the login name.
 */
#include "Stamp.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#ifdef _WIN32
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace vkp::journal {
namespace {

// Minutes between the local time and UTC at `now`, from the two broken-down times.
int OffsetMinutes(std::time_t now) {
  std::tm local{};
  std::tm utc{};
#ifdef _WIN32
  localtime_s(&local, &now);
  gmtime_s(&utc, &now);
#else
  localtime_r(&now, &local);
  gmtime_r(&now, &utc);
#endif
  // Subtracting the day-of-year numbers handles a day boundary. At a year boundary the numbers
  // wrap (local Jan 1 is yday 0, UTC Dec 31 is yday 364), so the year comparison replaces the
  // result with ±1. Example: local 01:30 Jan 1 against UTC 22:30 Dec 31 gives 1440 + (1 − 22)·60 =
  // 180 minutes.
  int days = local.tm_yday - utc.tm_yday;
  if (local.tm_year != utc.tm_year) days = local.tm_year > utc.tm_year ? 1 : -1;
  return days * 24 * 60 + (local.tm_hour - utc.tm_hour) * 60 + (local.tm_min - utc.tm_min);
}

}  // namespace

Stamp NowStamp() {
  // One time value feeds both the local time and the offset, so the two describe the same instant.
  const std::time_t now = std::time(nullptr);
  Stamp stamp;
  stamp.local = zmk::LocalAt(now);
  stamp.utc_offset_minutes = OffsetMinutes(now);
  return stamp;
}

std::string StampText(const Stamp& stamp) {
  const int offset = stamp.utc_offset_minutes;
  // The sign and magnitude are split so that both hours and minutes print as positive numbers.
  // Example: −330 gives '-', 330/60 = 5 and 330%60 = 30, which prints "-05:30".
  const int magnitude = offset < 0 ? -offset : offset;
  const auto& t = stamp.local;
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d %c%02d:%02d", t.year, t.month,
                t.day, t.hour, t.minute, t.second, offset < 0 ? '-' : '+', magnitude / 60,
                magnitude % 60);
  return text;
}

std::string CurrentUserName() {
#ifdef _WIN32
  wchar_t name[256];
  DWORD size = 256;
  if (!GetUserNameW(name, &size) || size == 0) return {};
  // The size returned by GetUserNameW counts the terminating null, so it is left out. The first
  // conversion only measures the UTF-8 length and the second fills the string.
  const int wide = static_cast<int>(size - 1);
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, name, wide, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, name, wide, utf8.data(), bytes, nullptr, nullptr);
  return utf8;
#else
  // The password entry of the effective user comes first, then the USER variable, then "".
  if (const passwd* entry = getpwuid(geteuid()); entry && entry->pw_name) return entry->pw_name;
  const char* user = std::getenv("USER");
  return user ? user : "";
#endif
}

}  // namespace vkp::journal
