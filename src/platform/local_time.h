// The host's clock and time zone, for what the user is shown about when a
// run happened.
#pragma once

#include <cstdint>
#include <string>

namespace tessix {

// Seconds since 1970 (UTC), now.
int64_t secondsNow();
// The moment as the user's local date and time to the second:
// "2026-03-14 09:26:40". Two runs of one minute tell apart by it.
std::string localTimeText(int64_t secondsSince1970);

}  // namespace tessix
