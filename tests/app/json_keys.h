/*
 * Checks a report text against the JSON grammar by recursive descent over one cursor, pos_, and
 * expects a top-level object. TopLevelKeys drives it. Value dispatches on the first byte of each
 * value and recurses into objects and arrays with depth + 1. Keys read at depth 0 are appended to
 * keys_. Any helper that meets a byte it cannot accept calls Fail, which throws with the current
 * pos_. ViewerReportKeys supplies the key order the tests compare against.
 */
#pragma once
// A strict JSON reader for the tests of the viewer report: it checks that a
// text is one JSON value (RFC 8259 grammar) and gives the keys of the
// top-level object in their order.

#include <cctype>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quarrix::test {

class JsonKeyReader {
public:
    // Throws std::runtime_error naming the byte where the text stops being JSON.
    static std::vector<std::string> TopLevelKeys(std::string_view text) {
        JsonKeyReader reader(text);
        reader.Space();
        // The grammar allows any value at the top, but only an object has keys, so anything else
        // is rejected before parsing starts.
        if (reader.Peek() != '{') reader.Fail();
        reader.Value(0);
        reader.Space();
        // Rejects data after the object, such as the x in {}x; any whitespace before it was
        // already skipped just above.
        if (reader.pos_ != text.size()) reader.Fail();
        return reader.keys_;
    }

private:
    explicit JsonKeyReader(std::string_view text) : text_(text) {}

    [[noreturn]] void Fail() const { throw std::runtime_error("Not JSON at byte " + std::to_string(pos_)); }
    // Returns '\0' past the end, so every check for a specific byte fails at end of input without
    // its own bounds test.
    char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    void Expect(char c) {
        if (Peek() != c) Fail();
        ++pos_;
    }
    void Space() {
        while (pos_ < text_.size() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) ++pos_;
    }
    void Literal(std::string_view word) {
        // substr clamps at the end of the text, so a truncated word such as tru compares unequal
        // and fails.
        if (text_.substr(pos_, word.size()) != word) Fail();
        pos_ += word.size();
    }
    bool Digits() {
        const std::size_t start = pos_;
        while (std::isdigit(static_cast<unsigned char>(Peek()))) ++pos_;
        return pos_ != start;
    }
    void Number() {
        if (Peek() == '-') ++pos_;
        // A leading 0 ends the integer part, so 01 stops after the 0. The caller then fails on the
        // 1, where it expects a comma or closing bracket.
        if (Peek() == '0') {
            ++pos_;
        } else if (!Digits()) {
            // Number is the fallback for any byte Value does not recognise, so a stray character
            // such as x fails here for lack of digits.
            Fail();
        }
        if (Peek() == '.') {
            ++pos_;
            if (!Digits()) Fail();
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++pos_;
            if (Peek() == '+' || Peek() == '-') ++pos_;
            if (!Digits()) Fail();
        }
    }
    std::string String() {
        Expect('"');
        std::string value;
        for (;;) {
            const char c = Peek();
            // A real NUL byte inside the text is told apart from the end marker by position; it is
            // then rejected below as a control character.
            if (c == '\0' && pos_ >= text_.size()) Fail();
            ++pos_;
            if (c == '"') return value;
            if (static_cast<unsigned char>(c) < 32) Fail();
            if (c == '\\') {
                const char e = Peek();
                ++pos_;
                if (e == 'u') {
                    // Requires exactly four hex digits after the u; a shorter or non-hex sequence
                    // fails.
                    for (int i = 0; i < 4; ++i, ++pos_) {
                        if (!std::isxdigit(static_cast<unsigned char>(Peek()))) Fail();
                    }
                } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
                    Fail();
                }
            }
            value += c;
        }
    }
    void Value(int depth) {
        Space();
        const char c = Peek();
        if (c == '{') {
            ++pos_;
            Space();
            if (Peek() == '}') {
                ++pos_;
                return;
            }
            for (;;) {
                Space();
                // String demands an opening quote, so a trailing comma as in {"a":1,} fails here
                // on the closing brace.
                std::string key = String();
                // Duplicate keys are kept, each at its own position in the order.
                if (depth == 0) keys_.push_back(std::move(key));
                Space();
                Expect(':');
                Value(depth + 1);
                Space();
                if (Peek() == '}') {
                    ++pos_;
                    return;
                }
                Expect(',');
            }
        } else if (c == '[') {
            ++pos_;
            Space();
            if (Peek() == ']') {
                ++pos_;
                return;
            }
            for (;;) {
                // A trailing comma in an array, as in [1,], reaches Number with the closing
                // bracket and fails there.
                Value(depth + 1);
                Space();
                if (Peek() == ']') {
                    ++pos_;
                    return;
                }
                Expect(',');
            }
        } else if (c == '"') {
            String();
        } else if (c == 't') {
            Literal("true");
        } else if (c == 'f') {
            Literal("false");
        } else if (c == 'n') {
            Literal("null");
        } else {
            Number();
        }
    }

    // A view into the caller's text; TopLevelKeys keeps that text alive for the reader's whole
    // life.
    std::string_view text_;
    std::size_t pos_ = 0;
    std::vector<std::string> keys_;
};

// The report's top-level keys in their order, with or without movement.
inline std::vector<std::string> ViewerReportKeys(bool movement) {
    // Eighteen keys come first in every report. With movement, four more follow euler, for 35 keys
    // in all; without it there are 31.
    std::vector<std::string> keys{"map",         "shape",        "width",          "height",        "frames",
                                  "warp",        "movement",     "physics_ticks",  "texture_seed",  "color_bias",
                                  "image_crc32", "opened_files", "loaded_modules", "camera_matrix", "focal",
                                  "center",      "vehicle",      "euler"};
    if (movement) keys.insert(keys.end(), {"configuration_identity", "simulation_ms", "velocity", "fuel"});
    keys.insert(keys.end(), {"materials", "primary", "linked", "hierarchy_nodes", "auxiliary_records", "terrain",
                             "textures", "composites", "terrain_triangles", "border_triangles", "vehicle_triangles",
                             "submitted_triangles", "culled_triangles"});
    return keys;
}

}  // namespace quarrix::test
