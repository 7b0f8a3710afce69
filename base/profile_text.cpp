/*
 * Converts the platform reader's UTF-16 value to UTF-8, with the same lookup rules and length cap.
 */
#include "base/profile_text.h"

#include "base/utf.h"

namespace quarrix {

std::string ReadProfileString(const std::filesystem::path& path, const char* section, const char* key,
                              std::size_t bufferUnits) {
    return Utf16ToUtf8Lossy(ReadProfileText(path, section, key, bufferUnits));
}

}  // namespace quarrix
