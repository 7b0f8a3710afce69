// Rich presence's Windows side: the presence SDK's library from the program's
// own folder, the shell for join links, the clipboard and the Windows folder.
#include <cstring>

#include "base/utf.h"
#include "base/windows_win32.h"
#include "lobby/discord_presence.h"
#include "lobby/presence_platform.h"
#include "lobby/presence_sdk.h"

#include <shellapi.h>

namespace quarrix::client {

bool OpenLinkWithShell(std::string_view link) {
    std::wstring wide(link.size(), L'\0');
    for (std::size_t i = 0; i < link.size(); ++i) wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(link[i]));
    const HINSTANCE result = ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32;
}

bool PutTextOnClipboard(std::string_view text) {
    if (!OpenClipboard(nullptr)) return false;
    EmptyClipboard();
    const std::wstring wide = ToWide(Utf8ToUtf16Lossy(text));
    const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    bool set = false;
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* target = GlobalLock(memory)) {
            std::memcpy(target, wide.c_str(), bytes);
            GlobalUnlock(memory);
            set = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        }
        if (!set) GlobalFree(memory);  // the clipboard owns it only once it is set
    }
    CloseClipboard();
    return set;
}

std::optional<std::string> WindowsFolder() {
    char folder[MAX_PATH];
    const UINT length = GetWindowsDirectoryA(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::nullopt;
    return std::string(folder, length);
}

namespace presence {
namespace {

constexpr std::wstring_view kLibraryName = L"discord_partner_sdk.dll";

class WindowsLibrary final : public Library {
public:
    explicit WindowsLibrary(std::wstring_view fileName) : file_name_(fileName) {}
    ~WindowsLibrary() override {
        if (module_ != nullptr) FreeLibrary(module_);
    }

    const Api* Load() override {
        if (module_ != nullptr) return &api_;
        // Only the program's own folder: a library planted in the current
        // folder or on the search path never runs inside the client.
        HMODULE module = LoadLibraryExW(file_name_.c_str(), nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
        if (module == nullptr) return nullptr;
        std::array<FARPROC, kExportNames.size()> calls{};
        for (std::size_t i = 0; i < kExportNames.size(); ++i) {
            calls[i] = GetProcAddress(module, kExportNames[i]);
            if (calls[i] == nullptr) {  // not the library the client speaks to
                FreeLibrary(module);
                return nullptr;
            }
        }
        static_assert(sizeof(calls) == sizeof(Api));
        std::memcpy(&api_, calls.data(), sizeof(Api));
        module_ = module;
        return &api_;
    }

private:
    std::wstring file_name_;
    HMODULE module_ = nullptr;
    Api api_{};
};

}  // namespace

std::unique_ptr<Library> SystemLibrary() {
    return SystemLibrary(kLibraryName);
}

std::unique_ptr<Library> SystemLibrary(std::wstring_view fileName) {
    return std::make_unique<WindowsLibrary>(fileName);
}

}  // namespace presence
}  // namespace quarrix::client
