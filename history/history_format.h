#pragma once
// Date and time texts of the song history ("%date", "%time"): the moment in
// local time, formatted by the C library's "%x" (short date) and "%X" (long
// time) under the current LC_TIME locale. The application selects the user's
// locale at start-up; library code never changes it.
#include <string>

#include "common/date_time.h"

namespace kaz {

// Thread-safe as long as nobody changes the C locale meanwhile.
std::string HistoryDateText(DateTime moment);
std::string HistoryTimeText(DateTime moment);

}  // namespace kaz
