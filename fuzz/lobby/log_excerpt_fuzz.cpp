// The log excerpt of a bug report is read from a file the client appends to:
// whatever it holds, the excerpt is whole lines of at most 4000 bytes in all,
// none holding a secret word or a control byte but the tab.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lobby/bug_report_upload.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view tail(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string excerpt = quarrix::client::FilterLogExcerpt(tail, (data[0] & 1) != 0);
    if (excerpt.size() > quarrix::client::kMaxLogExcerptBytes) std::abort();
    if (!excerpt.empty() && excerpt.back() != '\n') std::abort();
    std::string lower = excerpt;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    for (const char* word : {"token", "password", "secret", "ticket"}) {
        if (lower.find(word) != std::string::npos) std::abort();
    }
    for (const char c : excerpt) {
        if (static_cast<unsigned char>(c) < 32 && c != '\t' && c != '\n') std::abort();
    }
    return 0;
}
