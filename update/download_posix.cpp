// The native build has no HTTP client of its own: its tests hand FetchFeed a
// download function, and the real download runs in the Windows build.
#include <system_error>

#include "update/update_client.h"

namespace ge::update {

std::wstring NetworkErrorText(std::uint32_t code) {
    const std::string text = code != 0 ? std::system_category().message(static_cast<int>(code)) : std::string();
    if (text.empty()) return L"network error " + std::to_wstring(code);
    return std::wstring(text.begin(), text.end());
}

void DownloadWithWinHttp(const std::wstring& address, const std::filesystem::path&, std::uint64_t,
                         const ProgressFunction&) {
    throw L"Could not start a network session: this build has no HTTP client (" + address + L")";
}

}  // namespace ge::update
