#pragma once
// A secret text (a password, a reconnect ticket, a sign-in token, a config line
// being read) that leaves no copy of itself in memory it gives up. Its bytes
// always live in a heap block of their own, never inside the object (a
// standard string keeps a short text in a buffer inside itself, on the stack of
// whoever holds it); the block is zeroed whenever it grows or goes, and the
// text is wiped on destruction, on assignment and when moved from. Copies are
// still copies: keep them few.

#include <istream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/secure_wipe.h"

namespace quarrix {

class SecretText {
public:
    using Buffer = std::vector<char, WipingAllocator<char>>;

    SecretText() = default;
    // Takes the text over; the caller's string is left empty and wiped.
    explicit SecretText(std::string&& text) {
        Assign(text);
        SecureWipe(text);
    }
    explicit SecretText(std::string_view text) { Assign(text); }
    // A literal may stand for a secret (tests, fixed texts).
    SecretText(const char* text) { Assign(text); }  // NOLINT(google-explicit-constructor)
    SecretText(const SecretText& other) { Assign(other.Text()); }
    SecretText(SecretText&& other) noexcept : text_(std::move(other.text_)) { other.Wipe(); }
    SecretText& operator=(const SecretText& other) {
        if (this != &other) Assign(other.Text());
        return *this;
    }
    SecretText& operator=(SecretText&& other) noexcept {
        if (this != &other) {
            Wipe();
            text_.swap(other.text_);
            other.Wipe();
        }
        return *this;
    }
    // From a standard string (and only that, so that a literal still takes the
    // constructor above): a string given up is wiped.
    template <typename String, std::enable_if_t<std::is_same_v<std::remove_cvref_t<String>, std::string>, int> = 0>
    SecretText& operator=(String&& text) {
        Assign(text);
        if constexpr (!std::is_lvalue_reference_v<String>) SecureWipe(text);
        return *this;
    }
    ~SecretText() { Wipe(); }

    std::string_view Text() const { return {text_.data(), text_.size()}; }
    bool Empty() const { return text_.empty(); }
    std::size_t Size() const { return text_.size(); }
    void Append(char c) { text_.push_back(c); }
    void Append(std::string_view text) { text_.insert(text_.end(), text.begin(), text.end()); }
    // Replaces the text; the old one is wiped first.
    void Assign(std::string_view text) {
        Wipe();
        text_.reserve(text.size());
        Append(text);
    }
    // Zeroes the whole block (up to its capacity: an older, longer secret may
    // lie past the size) and empties the text.
    void Wipe() {
        SecureWipe(text_.data(), text_.capacity());
        text_.clear();
    }

    friend bool operator==(const SecretText& a, std::string_view b) { return a.Text() == b; }

    // Reads one line, as std::getline does (the line feed is taken, not kept;
    // the stream fails when nothing at all was read), into the secret; the
    // previous text is wiped first. The bytes go straight from the stream's
    // buffer into the secret's block.
    friend std::istream& ReadLine(std::istream& in, SecretText& line) {
        line.Wipe();
        std::istream::sentry ready(in, true);
        if (!ready) return in;
        std::streambuf& buffer = *in.rdbuf();
        bool any = false;
        for (;;) {
            const int c = buffer.sbumpc();
            if (c == std::char_traits<char>::eof()) {
                in.setstate(any ? std::ios::eofbit : std::ios::eofbit | std::ios::failbit);
                break;
            }
            any = true;
            if (c == '\n') break;
            line.Append(static_cast<char>(c));
        }
        return in;
    }

private:
    Buffer text_;
};

// Lets code that wipes its secrets treat this type as it does a string.
inline void SecureWipe(SecretText& text) { text.Wipe(); }

}  // namespace quarrix
