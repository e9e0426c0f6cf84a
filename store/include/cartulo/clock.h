// Time stamps the system writes: the current UTC time as RFC 3339 text.
#pragma once

#include <chrono>
#include <string>

namespace cartulo {

// "2026-12-15T05:49:38.120+00:00": offset +00:00, and 0, 3, 6 or 9 fractional digits,
// the fewest that show the instant exactly.
std::string format_rfc3339(std::chrono::system_clock::time_point t);
std::string now_rfc3339();

}  // namespace cartulo
