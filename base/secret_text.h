#pragma once
// A secret text (a reconnect ticket, a password) that wipes every buffer it
// gives up: on destruction, on assignment and when moved from. Copies are
// still copies: keep them few.

#include <string>
#include <string_view>
#include <utility>

#include "base/secure_wipe.h"

namespace quarrix {

class SecretText {
public:
    SecretText() = default;
    // Takes the text over; the caller's string is left empty and wiped.
    explicit SecretText(std::string&& text) : text_(std::move(text)) { SecureWipe(text); }
    explicit SecretText(std::string_view text) : text_(text) {}
    SecretText(const SecretText& other) : text_(other.text_) {}
    SecretText(SecretText&& other) noexcept : text_(std::move(other.text_)) { SecureWipe(other.text_); }
    SecretText& operator=(const SecretText& other) {
        if (this != &other) {
            SecureWipe(text_);
            text_ = other.text_;
        }
        return *this;
    }
    SecretText& operator=(SecretText&& other) noexcept {
        if (this != &other) {
            SecureWipe(text_);
            text_.swap(other.text_);
            SecureWipe(other.text_);
        }
        return *this;
    }
    ~SecretText() { SecureWipe(text_); }

    const std::string& Text() const { return text_; }
    bool Empty() const { return text_.empty(); }
    void Wipe() { SecureWipe(text_); }

private:
    std::string text_;
};

}  // namespace quarrix
