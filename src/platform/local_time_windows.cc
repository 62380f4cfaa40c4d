/*
 * Reads the clock in whole seconds and formats such a count as local time, or as a fixed text when
 * conversion fails.
 */
#include <ctime>

#include "base/text_format.h"
#include "platform/local_time.h"

namespace tessix {

int64_t secondsNow() {
  return static_cast<int64_t>(std::time(nullptr));
}

std::string localTimeText(int64_t secondsSince1970) {
  const auto t = static_cast<time_t>(secondsSince1970);
  struct tm local {};
  if (localtime_s(&local, &t) != 0) return "(unknown time)";
  // tm counts years from 1900 and months from 0: 126 and 2 print as 2026-03.
  return strFormat("%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                   local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

}  // namespace tessix
