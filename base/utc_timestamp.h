#pragma once
// The current UTC time as text, for log lines, file names and reports.

#include <string>

namespace quarrix::client {

// The current UTC time formatted with strftime's rules (at most 31
// characters); empty when it cannot be formatted.
std::string UtcTimestamp(const char* format);

}  // namespace quarrix::client
