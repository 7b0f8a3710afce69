/*
 * Reads the clock once, splits it into UTC fields with the platform's reentrant call, and formats
 * them with strftime.
 */
#include "base/utc_timestamp.h"

#include <ctime>

namespace quarrix::client {

std::string UtcTimestamp(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
#if defined(_WIN32)
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char buffer[32];
    const std::size_t length = std::strftime(buffer, sizeof buffer, format, &utc);
    // strftime gives 0 when the text would not fit, so an overlong format yields an empty string.
    return std::string(buffer, length);
}

}  // namespace quarrix::client
