// When and by whom: the local time with its offset from UTC, and the PC's user name.
#pragma once

#include <functional>
#include <string>

#include "ZmkUtils.h"

namespace vkp::journal {

struct Stamp {
  zmk::LocalDateTime local;
  int utc_offset_minutes = 0;  // local time minus UTC
};

// The current local time and its offset.
Stamp NowStamp();
using StampClock = std::function<Stamp()>;

// "2026-03-01 09:05:07 +03:00".
std::string StampText(const Stamp& stamp);

// The name the user logged in with ("" when the system does not tell).
std::string CurrentUserName();

}  // namespace vkp::journal
