/*
 * Turns the player's typed server text into a host and port, throwing std::invalid_argument with a
 * protected text for each kind of refusal.
 */
#include "lobby/server_address.h"

#include <algorithm>
#include <stdexcept>

#include "base/protected_text.h"

namespace quarrix::client::ui {
namespace {

// Protected texts of the three refusals.
constexpr std::uint32_t kNoAddressText = 45;
constexpr std::uint32_t kBadPortText = 46;
constexpr std::uint32_t kBadHostOrPortText = 47;

constexpr std::string_view kAddressBlank = " \t\r\n";

}  // namespace

ServerAddress ParseServerAddress(std::string_view text, std::int32_t defaultPort) {
    const std::size_t first = text.find_first_not_of(kAddressBlank);
    if (first == std::string_view::npos) throw std::invalid_argument(ProtectedTextString(kNoAddressText));
    // The last non-blank exists because the first one does, so " host:80\n" trims to "host:80".
    const std::string_view trimmed = text.substr(first, text.find_last_not_of(kAddressBlank) - first + 1);

    ServerAddress address;
    address.port = defaultPort;
    const std::size_t colon = trimmed.find(':');
    if (colon == std::string_view::npos) {
        address.host = std::string(trimmed);
    } else {
        address.host = std::string(trimmed.substr(0, colon));
        const std::string_view port = trimmed.substr(colon + 1);
        // At most five digits keeps the value below 100000, so the int32 cannot overflow;
        // "host:99999" passes here and is refused below as over 65535.
        if (port.empty() || port.size() > 5 ||
            !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            throw std::invalid_argument(ProtectedTextString(kBadPortText));
        }
        address.port = 0;
        for (const char digit : port) address.port = address.port * 10 + (digit - '0');
    }
    // Refuses an empty host as in ":80", blanks inside the host as in "a b", and port 0 as in
    // "a:0".
    if (address.host.empty() || address.host.find_first_of(kAddressBlank) != std::string::npos || address.port < 1 ||
        address.port > 65535) {
        throw std::invalid_argument(ProtectedTextString(kBadHostOrPortText));
    }
    return address;
}

}  // namespace quarrix::client::ui
