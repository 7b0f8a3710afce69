// Statistics documents come from the game server: whatever the bytes hold,
// the parser returns a document within the format's rules or nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "lobby/stats_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarrix::client::ui;
    const auto document = ParseStatsDocument(std::span<const std::uint8_t>(data, size));
    if (!document) return 0;
    std::size_t bytes = 0;
    for (const auto& [key, value] : document->pairs) {
        if (key.empty() || key.find('\0') != std::string::npos || value.find('\0') != std::string::npos) std::abort();
        bytes += key.size() + value.size() + 2;
    }
    const auto name = FirstValue(*document, "$NAME");
    if (bytes != size || size > kMaxStatsDocumentBytes || !name || name->empty()) std::abort();
    return 0;
}
