#pragma once
// The JSON value of the web services' replies, with its strict parser.
//
// A plain record: every field is always there and `kind` says which one
// matters. Readers chain Member lookups and read a field only when its kind is
// the expected one, so a reply of an unexpected shape gives empty texts,
// zeros, false and empty lists rather than failures. There is no general
// writer: request bodies are composed as text with QuoteJson.
//
// Storage: a parsed document keeps all its values, member lists and texts in
// one arena owned by the top-level value, so a parse allocates a few large
// blocks instead of one piece per value. The values below the top one are
// read-only views into that arena and live as long as the top value does;
// copying any value (the top one or one below it) copies its subtree into an
// arena of the copy's own, so a copy never dangles.
//
//     Json (top)  --owns-->  arena: [ Json | Json | ... ][ JsonMember ... ]["text bytes" ...]
//       items  ----------------------^                     ^            ^
//       members -------------------------------------------+            |
//       text of a string value ------------------------------------------+

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace quarrix::client::clan {

struct JsonMember;
class JsonArena;

struct Json {
    enum Kind : std::int32_t { kNull = 0, kBoolean = 1, kNumber = 2, kString = 3, kArray = 4, kObject = 5 };

    Kind kind = kNull;
    bool boolean = false;
    double number = 0.0;
    std::string_view text;                // UTF-8 bytes; may hold NUL
    std::span<const Json> items;          // document order
    std::span<const JsonMember> members;  // byte-wise key order, keys unique

    Json();
    Json(const Json& other);
    Json(Json&& other) noexcept;
    Json& operator=(const Json& other);
    Json& operator=(Json&& other) noexcept;
    ~Json();

    // The whole text of a reply (some callers name it ParseJsonValue). At most
    // 4 MiB and 32 levels below the top value; duplicate keys, trailing data
    // and anything outside the grammar fail. Throws std::runtime_error "Clan
    // service response exceeds 4 MiB" or "Invalid clan service response",
    // std::out_of_range "stod argument out of range" for a number beyond a
    // double's range.
    static Json Parse(std::string_view text);

    // Values made by hand (defaults, tests): the bytes, items and members are
    // copied into the new value's own arena. Object sorts its members by key
    // and throws std::invalid_argument "Duplicate JSON key" for a repeated one.
    static Json String(std::string_view text);
    static Json Array(std::span<const Json> items);
    static Json Object(std::span<const JsonMember> members);

    // The member under key, or a shared null for a missing key or a value that
    // is not an object. Never fails.
    const Json& Member(std::string_view key) const;
    // True only for the boolean true.
    bool IsTrue() const { return kind == kBoolean && boolean; }
    // The member's text when it is a string, else empty.
    std::string StringMember(std::string_view key) const;

private:
    friend class JsonReader;

    // Set on a value whose texts and containers it owns (a parsed document's
    // top value, a copy, a value made by hand); empty on the values inside.
    std::unique_ptr<JsonArena> arena_;
};

struct JsonMember {
    std::string_view key;
    Json value;
};

// A number read as an integer: truncated toward zero to 32 bits, values
// beyond the range to the nearest bound, NaN to 0. Readers of server numbers
// use it so that no reply can make the conversion undefined.
std::int32_t SaturatingInt32(double value);

// The quoted JSON string of the bytes: '"' and '\' escaped with a backslash,
// bytes below 0x20 as \u00xx, everything else (UTF-8 included) unchanged.
std::string QuoteJson(std::string_view text);

}  // namespace quarrix::client::clan
