// Web service replies come from the network: whatever a reply holds, it parses
// within the limits or fails with one of the parser's exceptions.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "lobby/json.h"

namespace {

int Depth(const quarrix::client::clan::Json& value) {
    int deepest = 0;
    for (const auto& item : value.items) deepest = std::max(deepest, Depth(item) + 1);
    for (const auto& [key, member] : value.members) deepest = std::max(deepest, Depth(member) + 1);
    return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto value =
            quarrix::client::clan::Json::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
        if (Depth(value) > 32) std::abort();
    } catch (const std::exception&) {
    }
    return 0;
}
