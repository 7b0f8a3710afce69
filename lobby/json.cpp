#include "lobby/json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <system_error>

#include "base/json_string.h"

namespace quarrix::client::clan {

namespace {

constexpr std::size_t kMaxJsonBytes = 4u << 20;  // 4 MiB, exactly that accepted
constexpr int kMaxDepth = 32;                    // levels below the top-level value

bool IsJsonSpace(char c) {
    return c == ' ' || c == '\r' || c == '\n' || c == '\t';
}

// A byte a string holds as it is: not its end, not an escape, not a control byte.
bool IsPlainStringByte(char c) {
    return c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20;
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

}  // namespace

// The parse cursor over one reply; lives for one Json::Parse.
class JsonReader {
public:
    explicit JsonReader(std::string_view text) : text_(text) {}

    [[noreturn]] static void Fail() { throw std::runtime_error("Invalid clan service response"); }

    bool AtEnd() const { return position_ >= text_.size(); }

    void SkipSpace() {
        while (!AtEnd() && IsJsonSpace(text_[position_])) ++position_;
    }

    void ParseValue(Json& out, int depth) {
        if (depth > kMaxDepth) Fail();
        SkipSpace();
        if (AtEnd()) Fail();
        out = Json{};
        const char c = text_[position_];
        if (c == '"') {
            out.kind = Json::kString;
            out.text = ParseString();
        } else if (c == '[' || c == '{') {
            ParseContainer(out, depth, c == '{');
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

    std::string ParseString() {
        if (AtEnd() || text_[position_] != '"') Fail();
        ++position_;
        std::string out;
        for (;;) {
            // A run of plain bytes is copied at once.
            const std::size_t run = position_;
            while (!AtEnd() && IsPlainStringByte(text_[position_])) ++position_;
            out.append(text_, run, position_ - run);
            if (AtEnd()) Fail();
            const char c = text_[position_++];
            if (c == '"') return out;
            if (c != '\\') Fail();  // a raw control byte
            if (AtEnd()) Fail();
            switch (text_[position_++]) {
                case '"':
                    out += '"';
                    break;
                case '/':
                    out += '/';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u':
                    AppendUtf8(out, ParseEscapedCodePoint());
                    break;
                default:
                    Fail();
            }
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

private:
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

    void ParseContainer(Json& out, int depth, bool object) {
        const char closer = object ? '}' : ']';
        ++position_;
        out.kind = object ? Json::kObject : Json::kArray;
        SkipSpace();
        if (!AtEnd() && text_[position_] == closer) {
            ++position_;
            return;
        }
        for (;;) {
            SkipSpace();
            std::string key;
            if (object) {
                key = ParseString();
                SkipSpace();
                if (AtEnd() || text_[position_] != ':') Fail();
                ++position_;
            }
            // Elements are parsed in place. A duplicate key fails once its
            // value has parsed, so a bad value reports its own failure first.
            if (!object) {
                ParseValue(out.items.emplace_back(), depth + 1);
            } else if (const auto [slot, inserted] = out.members.try_emplace(std::move(key)); inserted) {
                ParseValue(slot->second, depth + 1);
            } else {
                Json ignored;
                ParseValue(ignored, depth + 1);
                Fail();
            }
            SkipSpace();
            if (AtEnd()) Fail();
            const char next = text_[position_++];
            if (next == closer) return;
            if (next != ',') Fail();
        }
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
        if (at(position_) == '-') ++position_;
        if (at(position_) == '0') {
            ++position_;
        } else if (at(position_) >= '1' && at(position_) <= '9') {
            while (IsDigit(at(position_))) ++position_;
        } else {
            Fail();
        }
        if (at(position_) == '.') {
            ++position_;
            if (!IsDigit(at(position_))) Fail();
            while (IsDigit(at(position_))) ++position_;
        }
        if (at(position_) == 'e' || at(position_) == 'E') {
            ++position_;
            if (at(position_) == '+' || at(position_) == '-') ++position_;
            if (!IsDigit(at(position_))) Fail();
            while (IsDigit(at(position_))) ++position_;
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
};

Json Json::Parse(std::string_view text) {
    if (text.size() > kMaxJsonBytes) throw std::runtime_error("Clan service response exceeds 4 MiB");
    JsonReader reader(text);
    Json value;
    reader.ParseValue(value, 0);
    reader.SkipSpace();
    if (!reader.AtEnd()) JsonReader::Fail();
    return value;
}

const Json& Json::Member(std::string_view key) const {
    static const Json kNullValue;
    const auto found = members.find(key);
    return found == members.end() ? kNullValue : found->second;
}

std::string Json::StringMember(std::string_view key) const {
    const Json& member = Member(key);
    return member.kind == kString ? member.text : std::string();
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
