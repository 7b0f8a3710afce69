/*
 * Parses a statistics document made of zero-terminated key/value pairs, and builds the request
 * message that asks the server for one. ParseStatsDocument walks the bytes one pair at a time into
 * a StatsDocument and refuses the whole input on any malformed pair. It then uses FirstValue to
 * require a non-empty "$NAME". FirstValue is a linear scan that returns a view into the document,
 * so the view is only good while that document's pairs live. EncodeStatsRequest lays the request
 * body out in the same zero-terminated form and frames it with a BitWriter under the document
 * opcode.
 */
#include "lobby/stats_document.h"

#include <algorithm>
#include <stdexcept>

#include "base/protected_text.h"
#include "net/protocol/bit_writer.h"

namespace quarrix::client::ui {
namespace {

constexpr std::uint8_t kDocumentOpcode = 54;
constexpr std::uint32_t kRequestKind = 4;
// Protected texts: the refusal of a name, then the wire keys and kinds.
constexpr std::uint32_t kBadStatsNameText = 124;
constexpr std::uint32_t kNameKeyText = 125;
constexpr std::uint32_t kOverallTypeText = 127;

}  // namespace

// Any broken rule gives nothing rather than a partial document. For example, "A\0B\0C\0" fails at
// its third pair: the key "C" ends, but no 0 follows to end its value.
std::optional<StatsDocument> ParseStatsDocument(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > kMaxStatsDocumentBytes) return std::nullopt;
    StatsDocument document;
    const auto text = [&](std::size_t from, std::size_t to) {
        return std::string(reinterpret_cast<const char*>(bytes.data()) + from, to - from);
    };
    std::size_t position = 0;
    while (position < bytes.size()) {
        // A key runs to the next 0 byte. Trailing bytes with no 0 are an unterminated key, so the
        // input is refused.
        const auto keyEnd = std::find(bytes.begin() + static_cast<std::ptrdiff_t>(position), bytes.end(), 0);
        if (keyEnd == bytes.end()) return std::nullopt;
        const auto keyEndIndex = static_cast<std::size_t>(keyEnd - bytes.begin());
        if (keyEndIndex == position) return std::nullopt;  // empty key
        // The search starts after the key's terminator, so an empty value such as "K\0\0" is
        // accepted, unlike an empty key.
        const auto valueEnd = std::find(keyEnd + 1, bytes.end(), 0);
        if (valueEnd == bytes.end()) return std::nullopt;
        const auto valueEndIndex = static_cast<std::size_t>(valueEnd - bytes.begin());
        document.pairs.emplace_back(text(position, keyEndIndex), text(keyEndIndex + 1, valueEndIndex));
        // The next pair starts right after the value's 0. The loop stops cleanly only when the
        // last byte is that terminator.
        position = valueEndIndex + 1;
    }
    // When "$NAME" appears more than once, only the first pair is checked and later ones are kept
    // as ordinary pairs.
    const std::optional<std::string_view> name = FirstValue(document, "$NAME");
    if (!name || name->empty()) return std::nullopt;
    return document;
}

std::optional<std::string_view> FirstValue(const StatsDocument& document, std::string_view key) {
    for (const auto& [pairKey, value] : document.pairs) {
        if (pairKey == key) return std::string_view(value);
    }
    return std::nullopt;
}

std::vector<std::uint8_t> EncodeStatsRequest(std::string_view name, bool current) {
    // A 0 byte inside the name would end the value early in the zero-terminated body, so it is
    // refused together with empty and over-long names.
    if (name.empty() || name.size() > kMaxStatsNameBytes || name.find('\0') != std::string_view::npos) {
        throw std::invalid_argument(ProtectedTextString(kBadStatsNameText));
    }
    std::string body = ProtectedTextString(kNameKeyText);
    body += '\0';
    body += name;
    body += '\0';
    body += "$TYPE";
    body += '\0';
    body += ProtectedTextString(current ? kStatsCurrentTypeText : kOverallTypeText);
    body += '\0';

    server::protocol::BitWriter writer;
    writer.Write(kRequestKind, 32);
    // The length counts only the body, including its four terminating 0 bytes.
    writer.Write(static_cast<std::uint32_t>(body.size()), 32);
    // Each char is cast to an unsigned byte before being written as 8 bits, so bytes above 127 go
    // out as they are.
    for (const char byte : body) writer.Write(static_cast<std::uint8_t>(byte), 8);
    return server::protocol::MakePacket(kDocumentOpcode, writer);
}

}  // namespace quarrix::client::ui
