#pragma once
// A secret text (a password, a reconnect ticket, a config line being read)
// that leaves no copy of itself in memory it gives up: its heap buffers are
// zeroed by their allocator whenever they grow or go, and its own bytes,
// the short inline buffer included, are zeroed on destruction, on assignment
// and when moved from. Copies are still copies: keep them few.

#include <istream>
#include <string>
#include <string_view>

#include "base/secure_wipe.h"

namespace quarrix {

class SecretText {
public:
    using Buffer = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

    SecretText() = default;
    // Takes the text over; the caller's string is left empty and wiped.
    explicit SecretText(std::string&& text) : text_(text.data(), text.size()) { SecureWipe(text); }
    explicit SecretText(std::string_view text) : text_(text) {}
    SecretText(const SecretText& other) : text_(other.text_) {}
    SecretText(SecretText&& other) noexcept : text_(std::move(other.text_)) { other.Wipe(); }
    SecretText& operator=(const SecretText& other) {
        if (this != &other) {
            Wipe();
            text_ = other.text_;
        }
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
    ~SecretText() { Wipe(); }

    std::string_view Text() const { return text_; }
    bool Empty() const { return text_.empty(); }
    std::size_t Size() const { return text_.size(); }
    void Append(char c) { text_.push_back(c); }
    // Zeroes the whole buffer (up to its capacity: an older, longer secret may
    // lie past the size) and empties the text.
    void Wipe() {
        SecureWipe(text_.data(), text_.capacity());
        text_.clear();
    }

    // std::getline into the secret; the previous text is wiped first.
    friend std::istream& ReadLine(std::istream& in, SecretText& line) {
        line.Wipe();
        return std::getline(in, line.text_);
    }

private:
    Buffer text_;
};

}  // namespace quarrix
