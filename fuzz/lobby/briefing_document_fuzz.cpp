// Briefing documents are data files a player may change: whatever a document
// holds, the parser gives lines no wider than asked, links that stay inside
// the docs folder, or its one failure.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "lobby/briefing_document.h"

namespace {

bool StaysInside(const std::string& link) {
    return link.empty() ||
           (link.front() != '/' && link.find(':') == std::string::npos && link.find('\\') == std::string::npos &&
            link != ".." && !link.starts_with("../") && link.find("/../") == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarrix::client::ui;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const std::size_t width : {std::size_t{1}, std::size_t{89}}) {
        try {
            const BriefingDocument document = ParseBriefingText(text, "vehicles/tank.html", width);
            if (!StaysInside(document.previous) || !StaysInside(document.next)) std::abort();
            for (const BriefingLine& line : document.lines) {
                if (line.size() > width) std::abort();
                for (const BriefingCell& cell : line) {
                    if (!StaysInside(cell.link)) std::abort();
                }
            }
        } catch (const std::runtime_error&) {
        }
    }
    return 0;
}
