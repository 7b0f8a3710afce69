#include "lobby/json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "base/json_string.h"

namespace quarrix::client::clan {

namespace {

constexpr std::size_t kMaxJsonBytes = 4u << 20;  // 4 MiB, exactly that accepted
constexpr int kMaxDepth = 32;                    // levels below the top-level value

bool IsJsonSpace(char c) {
    return c == ' ' || c == '\r' || c == '\n' || c == '\t';
}

// The bytes a string holds as they are: not its end, not an escape, not a
// control byte.
constexpr auto kPlainStringBytes = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 256; ++c) plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
    return plain;
}();

bool IsPlainStringByte(char c) {
    return kPlainStringBytes[static_cast<unsigned char>(c)];
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

void AppendUtf8(std::string& out, std::uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// The powers of ten a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool KeyLess(const JsonMember& a, const JsonMember& b) {
    return a.key < b.key;
}

// The first eight bytes of a key as a number that orders as the bytes do.
std::uint64_t KeyPrefix(std::string_view key) {
    std::uint64_t prefix = 0;
    const std::size_t length = std::min<std::size_t>(key.size(), 8);
    for (std::size_t i = 0; i < 8; ++i) {
        prefix <<= 8;
        if (i < length) prefix |= static_cast<unsigned char>(key[i]);
    }
    return prefix;
}

}  // namespace

// Bump allocation in a few large blocks, all freed together. Blocks double in
// size, so a document takes a handful of them whatever its size.
class JsonArena {
public:
    explicit JsonArena(std::size_t firstBlockBytes) : nextBlockBytes_(std::max<std::size_t>(firstBlockBytes, 256)) {}

    template <typename T>
    T* AllocateArray(std::size_t count) {
        return static_cast<T*>(Allocate(count * sizeof(T), alignof(T)));
    }

    std::string_view CopyText(std::string_view text) {
        if (text.empty()) return {};
        char* bytes = static_cast<char*>(Allocate(text.size(), 1));
        std::memcpy(bytes, text.data(), text.size());
        return {bytes, text.size()};
    }

private:
    void* Allocate(std::size_t bytes, std::size_t alignment) {
        std::size_t start = (used_ + alignment - 1) & ~(alignment - 1);
        if (start > capacity_ || bytes > capacity_ - start) {
            const std::size_t size = std::max(bytes + alignment, nextBlockBytes_);
            blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
            block_ = blocks_.back().get();
            capacity_ = size;
            nextBlockBytes_ = size * 2;
            start = (reinterpret_cast<std::uintptr_t>(block_) % alignment) == 0
                        ? 0
                        : alignment - reinterpret_cast<std::uintptr_t>(block_) % alignment;
        }
        used_ = start + bytes;
        return block_ + start;
    }

    std::vector<std::unique_ptr<std::byte[]>> blocks_;
    std::byte* block_ = nullptr;
    std::size_t used_ = 0;
    std::size_t capacity_ = 0;
    std::size_t nextBlockBytes_;
};

namespace {

// The arena bytes a copy of the value's subtree takes, alignment included.
std::size_t SubtreeBytes(const Json& value) {
    std::size_t bytes = value.text.size() + value.items.size() * sizeof(Json) +
                        value.members.size() * sizeof(JsonMember) + 2 * alignof(JsonMember);
    for (const Json& item : value.items) bytes += SubtreeBytes(item);
    for (const JsonMember& member : value.members) bytes += member.key.size() + SubtreeBytes(member.value);
    return bytes;
}

}  // namespace

// The parse cursor over one reply; lives for one Json::Parse. Values are
// built bottom-up: the elements of every open array and object wait on a
// stack, and a container's elements move into the arena in one block when it
// closes (an object's sorted by key there).
class JsonReader {
public:
    JsonReader(std::string_view text, JsonArena& arena) : text_(text), arena_(arena) {}

    [[noreturn]] static void Fail() { throw std::runtime_error("Invalid clan service response"); }

    bool AtEnd() const { return position_ >= text_.size(); }

    void SkipSpace() {
        while (!AtEnd() && IsJsonSpace(text_[position_])) ++position_;
    }

    void ParseValue(Json& out, int depth) {
        if (depth > kMaxDepth) Fail();
        SkipSpace();
        if (AtEnd()) Fail();
        const char c = text_[position_];
        if (c == '"') {
            out.kind = Json::kString;
            out.text = ParseString();
        } else if (c == '[') {
            ParseArray(out, depth);
        } else if (c == '{') {
            ParseObject(out, depth);
        } else if (TakeLiteral("true")) {
            out.kind = Json::kBoolean;
            out.boolean = true;
        } else if (TakeLiteral("false")) {
            out.kind = Json::kBoolean;
        } else if (TakeLiteral("null")) {
        } else {
            out.kind = Json::kNumber;
            out.number = ParseNumber();
        }
    }

    // Moves items [first, end) of the stack into one block of the arena.
    std::span<const Json> MoveItemsToArena(std::size_t first) {
        const std::size_t count = items_.size() - first;
        Json* block = arena_.AllocateArray<Json>(count);
        std::uninitialized_move(items_.begin() + static_cast<std::ptrdiff_t>(first), items_.end(), block);
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(first), items_.end());
        return {block, count};
    }

    // Moves members [first, end) of the stack into one block of the arena in
    // byte order of their keys; fails on a repeated key.
    std::span<const JsonMember> MoveSortedToArena(std::size_t first) {
        const std::size_t count = members_.size() - first;
        order_.clear();
        for (std::size_t i = 0; i < count; ++i) {
            order_.push_back({KeyPrefix(members_[first + i].key), static_cast<std::uint32_t>(first + i)});
        }
        // Most keys differ in their first eight bytes; the rest compare whole.
        const auto less = [this](const SortKey& a, const SortKey& b) {
            if (a.prefix != b.prefix) return a.prefix < b.prefix;
            return members_[a.index].key < members_[b.index].key;
        };
        if (count <= 16) {
            for (std::size_t i = 1; i < count; ++i) {
                const SortKey key = order_[i];
                std::size_t j = i;
                for (; j > 0 && less(key, order_[j - 1]); --j) order_[j] = order_[j - 1];
                order_[j] = key;
            }
        } else {
            std::sort(order_.begin(), order_.end(), less);
        }
        for (std::size_t i = 1; i < count; ++i) {
            if (order_[i].prefix == order_[i - 1].prefix &&
                members_[order_[i].index].key == members_[order_[i - 1].index].key) {
                Fail();
            }
        }
        JsonMember* block = arena_.AllocateArray<JsonMember>(count);
        for (std::size_t i = 0; i < count; ++i) new (block + i) JsonMember(std::move(members_[order_[i].index]));
        members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(first), members_.end());
        return {block, count};
    }

private:
    std::string_view ParseString() {
        if (AtEnd() || text_[position_] != '"') Fail();
        const std::size_t start = ++position_;
        while (!AtEnd() && IsPlainStringByte(text_[position_])) ++position_;
        if (AtEnd()) Fail();
        if (text_[position_] == '"') {
            // No escapes: the bytes as they stand.
            return arena_.CopyText(text_.substr(start, position_++ - start));
        }
        unescaped_.assign(text_, start, position_ - start);
        for (;;) {
            const char c = text_[position_++];
            if (c == '"') return arena_.CopyText(unescaped_);
            if (c != '\\') Fail();  // a raw control byte
            if (AtEnd()) Fail();
            switch (text_[position_++]) {
                case '"':
                    unescaped_ += '"';
                    break;
                case '/':
                    unescaped_ += '/';
                    break;
                case '\\':
                    unescaped_ += '\\';
                    break;
                case 'b':
                    unescaped_ += '\b';
                    break;
                case 'f':
                    unescaped_ += '\f';
                    break;
                case 'n':
                    unescaped_ += '\n';
                    break;
                case 'r':
                    unescaped_ += '\r';
                    break;
                case 't':
                    unescaped_ += '\t';
                    break;
                case 'u':
                    AppendUtf8(unescaped_, ParseEscapedCodePoint());
                    break;
                default:
                    Fail();
            }
            // The next run of plain bytes is copied at once.
            const std::size_t run = position_;
            while (!AtEnd() && IsPlainStringByte(text_[position_])) ++position_;
            unescaped_.append(text_, run, position_ - run);
            if (AtEnd()) Fail();
        }
    }

    std::uint32_t ParseHex4() {
        if (text_.size() - position_ < 4) Fail();
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[position_++];
            value <<= 4;
            if (c >= '0' && c <= '9') {
                value |= static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                value |= static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                value |= static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                Fail();
            }
        }
        return value;
    }

    // After "\u": one code point, a surrogate pair taken whole.
    std::uint32_t ParseEscapedCodePoint() {
        const std::uint32_t unit = ParseHex4();
        if (unit >= 0xDC00 && unit <= 0xDFFF) Fail();
        if (unit < 0xD800 || unit > 0xDBFF) return unit;
        if (text_.size() - position_ < 2 || text_[position_] != '\\' || text_[position_ + 1] != 'u') Fail();
        position_ += 2;
        const std::uint32_t low = ParseHex4();
        if (low < 0xDC00 || low > 0xDFFF) Fail();
        return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }

    // After an element: true at the closer, false after a comma.
    bool AtContainerEnd(char closer) {
        SkipSpace();
        if (AtEnd()) Fail();
        const char next = text_[position_++];
        if (next == closer) return true;
        if (next != ',') Fail();
        return false;
    }

    // True when the container that has just opened closes at once.
    bool TakeEmptyContainer(char closer) {
        ++position_;
        SkipSpace();
        if (AtEnd() || text_[position_] != closer) return false;
        ++position_;
        return true;
    }

    void ParseArray(Json& out, int depth) {
        out.kind = Json::kArray;
        if (TakeEmptyContainer(']')) return;
        const std::size_t first = items_.size();
        do {
            Json item;
            ParseValue(item, depth + 1);
            items_.push_back(std::move(item));
        } while (!AtContainerEnd(']'));
        out.items = MoveItemsToArena(first);
    }

    // Keys are checked for repeats when the object closes. The failure
    // reported is still the first in the text: a repeated key fails once its
    // value has parsed, so a bad value under it reports its own failure, and
    // a failure further on gives way to a repeat before it.
    void ParseObject(Json& out, int depth) {
        out.kind = Json::kObject;
        if (TakeEmptyContainer('}')) return;
        const std::size_t first = members_.size();
        try {
            do {
                SkipSpace();
                JsonMember member{ParseString(), Json{}};
                SkipSpace();
                if (AtEnd() || text_[position_] != ':') Fail();
                ++position_;
                ParseValue(member.value, depth + 1);
                members_.push_back(std::move(member));
            } while (!AtContainerEnd('}'));
        } catch (...) {
            if (RepeatsAKey(first)) Fail();
            members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(first), members_.end());
            throw;
        }
        out.members = MoveSortedToArena(first);
    }

    // Whether members [first, end) of the stack repeat a key; only on the way
    // out of a failed parse.
    bool RepeatsAKey(std::size_t first) const {
        std::vector<std::string_view> keys;
        for (std::size_t i = first; i < members_.size(); ++i) keys.push_back(members_[i].key);
        std::sort(keys.begin(), keys.end());
        return std::adjacent_find(keys.begin(), keys.end()) != keys.end();
    }

    bool TakeLiteral(std::string_view literal) {
        if (text_.substr(position_).starts_with(literal)) {
            position_ += literal.size();
            return true;
        }
        return false;
    }

    double ParseNumber() {
        const std::size_t start = position_;
        auto at = [&](std::size_t i) { return i < text_.size() ? text_[i] : '\0'; };
        // The digits are gathered as they are checked: a significand of up to
        // 19 digits and the power of ten it is scaled by.
        std::uint64_t significand = 0;
        int digits = 0;
        int scale = 0;
        auto takeDigit = [&](char c) {
            if (digits < 19) {
                significand = significand * 10 + static_cast<std::uint64_t>(c - '0');
                if (significand != 0) ++digits;
            } else {
                digits = 20;  // too many to read here
            }
        };
        const bool negative = at(position_) == '-';
        if (negative) ++position_;
        if (at(position_) == '0') {
            ++position_;
        } else if (at(position_) >= '1' && at(position_) <= '9') {
            while (IsDigit(at(position_))) takeDigit(text_[position_++]);
        } else {
            Fail();
        }
        if (at(position_) == '.') {
            ++position_;
            if (!IsDigit(at(position_))) Fail();
            while (IsDigit(at(position_))) {
                takeDigit(text_[position_++]);
                --scale;
            }
        }
        if (at(position_) == 'e' || at(position_) == 'E') {
            ++position_;
            const bool negativeExponent = at(position_) == '-';
            if (at(position_) == '+' || at(position_) == '-') ++position_;
            if (!IsDigit(at(position_))) Fail();
            int exponent = 0;
            while (IsDigit(at(position_))) exponent = std::min(exponent * 10 + (text_[position_++] - '0'), 100000);
            scale += negativeExponent ? -exponent : exponent;
        }
        // A significand a double holds exactly, scaled by a power of ten it
        // holds exactly, is rounded correctly by the one multiplication or
        // division.
        if (digits <= 19 && significand <= (std::uint64_t{1} << 53) && scale >= -22 && scale <= 22) {
            const double magnitude = scale >= 0 ? static_cast<double>(significand) * kExactPowersOfTen[scale]
                                                : static_cast<double>(significand) / kExactPowersOfTen[-scale];
            return negative ? -magnitude : magnitude;
        }
        // from_chars reads the "C" locale's form whatever the process locale;
        // it has no plus sign before an exponent's digits to trip on here, and
        // reports overflow and underflow to zero as out of range.
        const std::string_view number = text_.substr(start, position_ - start);
        double value = 0.0;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
        if (error == std::errc::result_out_of_range) throw std::out_of_range("stod argument out of range");
        if (error != std::errc{} || end == number.data()) throw std::invalid_argument("invalid stod argument");
        if (!std::isfinite(value)) Fail();
        return value;
    }

    std::string_view text_;
    std::size_t position_ = 0;
    JsonArena& arena_;
    std::vector<Json> items_;          // elements of the open arrays
    std::vector<JsonMember> members_;  // members of the open objects
    std::string unescaped_;            // the string being unescaped

    struct SortKey {
        std::uint64_t prefix;  // the key's first eight bytes, big-endian, zero-padded
        std::uint32_t index;   // in members_
    };
    std::vector<SortKey> order_;  // the closing object's members in key order
};

namespace {

// A copy of the value whose texts and containers are in the arena.
Json CopyInto(JsonArena& arena, const Json& from) {
    Json to;
    to.kind = from.kind;
    to.boolean = from.boolean;
    to.number = from.number;
    to.text = arena.CopyText(from.text);
    if (!from.items.empty()) {
        Json* items = arena.AllocateArray<Json>(from.items.size());
        for (std::size_t i = 0; i < from.items.size(); ++i) new (items + i) Json(CopyInto(arena, from.items[i]));
        to.items = {items, from.items.size()};
    }
    if (!from.members.empty()) {
        JsonMember* members = arena.AllocateArray<JsonMember>(from.members.size());
        for (std::size_t i = 0; i < from.members.size(); ++i) {
            new (members + i) JsonMember{arena.CopyText(from.members[i].key), CopyInto(arena, from.members[i].value)};
        }
        to.members = {members, from.members.size()};
    }
    return to;
}

// What a value moved from is left as: null.
void ClearFields(Json& value) {
    value.kind = Json::kNull;
    value.boolean = false;
    value.number = 0.0;
    value.text = {};
    value.items = {};
    value.members = {};
}

}  // namespace

Json::Json() = default;

Json::Json(const Json& other) : kind(other.kind), boolean(other.boolean), number(other.number) {
    if (other.text.empty() && other.items.empty() && other.members.empty()) return;
    arena_ = std::make_unique<JsonArena>(SubtreeBytes(other));
    Json copy = CopyInto(*arena_, other);
    text = copy.text;
    items = copy.items;
    members = copy.members;
}

Json::Json(Json&& other) noexcept
    : kind(other.kind),
      boolean(other.boolean),
      number(other.number),
      text(other.text),
      items(other.items),
      members(other.members),
      arena_(std::move(other.arena_)) {
    ClearFields(other);
}

Json& Json::operator=(const Json& other) {
    // Through a copy: other may be a value inside this one.
    if (this != &other) *this = Json(other);
    return *this;
}

Json& Json::operator=(Json&& other) noexcept {
    if (this == &other) return *this;
    kind = other.kind;
    boolean = other.boolean;
    number = other.number;
    text = other.text;
    items = other.items;
    members = other.members;
    arena_ = std::move(other.arena_);
    ClearFields(other);
    return *this;
}

Json::~Json() = default;

Json Json::Parse(std::string_view text) {
    if (text.size() > kMaxJsonBytes) throw std::runtime_error("Clan service response exceeds 4 MiB");
    // A reply of records with short fields takes about six times its text in
    // values, members and texts; the arena starts at four and grows once when
    // it must.
    auto arena = std::make_unique<JsonArena>(4 * text.size());
    JsonReader reader(text, *arena);
    Json value;
    reader.ParseValue(value, 0);
    reader.SkipSpace();
    if (!reader.AtEnd()) JsonReader::Fail();
    value.arena_ = std::move(arena);
    return value;
}

Json Json::String(std::string_view text) {
    Json value;
    value.kind = kString;
    value.text = text;
    return Json(value);
}

Json Json::Array(std::span<const Json> items) {
    Json value;
    value.kind = kArray;
    value.items = items;
    return Json(value);
}

Json Json::Object(std::span<const JsonMember> members) {
    std::vector<JsonMember> sorted(members.begin(), members.end());
    std::sort(sorted.begin(), sorted.end(), KeyLess);
    if (std::adjacent_find(sorted.begin(), sorted.end(),
                           [](const JsonMember& a, const JsonMember& b) { return a.key == b.key; }) != sorted.end()) {
        throw std::invalid_argument("Duplicate JSON key");
    }
    Json value;
    value.kind = kObject;
    value.members = sorted;
    return Json(value);
}

const Json& Json::Member(std::string_view key) const {
    static const Json kNullValue;
    const auto found = std::lower_bound(members.begin(), members.end(), key,
                                        [](const JsonMember& member, std::string_view k) { return member.key < k; });
    return found == members.end() || found->key != key ? kNullValue : found->value;
}

std::string Json::StringMember(std::string_view key) const {
    const Json& member = Member(key);
    return member.kind == kString ? std::string(member.text) : std::string();
}

std::int32_t SaturatingInt32(double value) {
    if (std::isnan(value)) return 0;
    if (value <= static_cast<double>(INT32_MIN)) return INT32_MIN;
    if (value >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    return static_cast<std::int32_t>(value);
}

std::string QuoteJson(std::string_view text) {
    return JsonString(text);
}

}  // namespace quarrix::client::clan
