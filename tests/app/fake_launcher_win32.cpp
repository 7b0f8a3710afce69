// Stands in for the launcher: records the arguments it got, split from its
// command line by the Windows rules, one per line as UTF-8 in hexadecimal, in
// "launcher-args.txt" beside itself, written whole under another name first,
// so that the test never reads half of it.
#include <filesystem>
#include <fstream>
#include <string>

#include "base/utf.h"
#include "base/windows_win32.h"

#include <shellapi.h>

int wmain() {
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::filesystem::path record =
        std::filesystem::path(std::wstring(self, length)).parent_path() / "launcher-args.txt";
    std::filesystem::path part = record;
    part += ".part";
    std::ofstream out(part, std::ios::binary);
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    static const char digits[] = "0123456789abcdef";
    for (int i = 1; i < count; ++i) {
        const std::string utf8 = quarrix::Utf16ToUtf8(quarrix::AsUtf16(arguments[i])).value_or("?");
        std::string hex;
        for (unsigned char c : utf8) {
            hex.push_back(digits[c >> 4]);
            hex.push_back(digits[c & 0xF]);
        }
        out << hex << '\n';
    }
    LocalFree(arguments);
    out.close();
    std::filesystem::rename(part, record);
    return 0;
}
