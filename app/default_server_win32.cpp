/*
 * Windows ReadProfileString: turns each byte of section and key into one wide character, reads the
 * value with GetPrivateProfileStringW into bufferChars wide characters, and returns it as UTF-8; a
 * missing key gives the empty default.
 */
#include "app/default_server.h"

#include <vector>

#include "app/platform.h"
#include "base/windows_win32.h"

namespace quarrix::client {

std::string ReadProfileString(const std::filesystem::path& path, const char* section, const char* key,
                              std::size_t bufferChars) {
    const std::wstring wideSection(section, section + std::char_traits<char>::length(section));
    const std::wstring wideKey(key, key + std::char_traits<char>::length(key));
    std::vector<wchar_t> buffer(bufferChars, L'\0');
    const DWORD length = GetPrivateProfileStringW(wideSection.c_str(), wideKey.c_str(), L"", buffer.data(),
                                                  static_cast<DWORD>(buffer.size()), path.c_str());
    // length excludes the terminator, so the text ends at the value.
    return PathToUtf8(std::filesystem::path(std::wstring(buffer.data(), length)));
}

}  // namespace quarrix::client
