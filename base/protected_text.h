#pragma once
// The protected text store: most texts the player sees (notices, errors,
// labels, status lines, a few names) are kept enciphered in pages that are
// inaccessible except while one text is copied out, and are handed out one at
// a time by identifier (0..515) into a 512-byte buffer that the caller wipes as
// soon as it has used the text. The identifiers and their roles are listed
// with the texts in base/protected_texts.txt.
//
// The caller's pattern, with the scope guard below:
//
//     ProtectedTextBuffer text;
//     throw std::runtime_error(text.Lookup(230));   // wiped however the scope ends
//
// Strings built from a text are ordinary strings and are not wiped. The fatal
// error and crash routes use plain texts only, so that they work when the
// store is unavailable.

#include "base/protected_text_record.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarrix::client {

class ProtectedText {
public:
    static constexpr std::size_t kBufferSize = kProtectedTextBufferSize;
    static constexpr std::uint32_t kTextCount = 516;
    // In the client's tables (unit names, weapon names, menu rows) an identifier
    // of 516 marks a row that carries a plain text instead of a stored one.
    static constexpr std::uint32_t kPlainTextId = 516;
    using Buffer = char[kBufferSize];

    // Zeroes the buffer and deciphers text `id` into it; returns the buffer.
    // An identifier above 515 throws std::out_of_range "Protected text
    // identifier"; a store or platform failure throws std::runtime_error
    // "Protected text unavailable"; a record that does not authenticate throws
    // "Protected text authentication failed". The buffer holds only zeros
    // after every error.
    static char* Lookup(Buffer& buffer, std::uint32_t id);

    // Zeroes the buffer and copies `text` and its NUL into it, so that rows with
    // a plain text are handled like stored ones. Null throws
    // std::invalid_argument "Protected text identifier"; 512 bytes or more throw
    // std::length_error "Protected text length".
    static char* CopyPlain(Buffer& buffer, const char* text);

    // Overwrites the whole buffer with zeros in a way the compiler may not drop.
    static void Wipe(Buffer& buffer);
};

// A text buffer on the caller's stack that is wiped when the scope ends,
// exceptions included.
class ProtectedTextBuffer {
public:
    ProtectedTextBuffer() = default;
    ~ProtectedTextBuffer() { ProtectedText::Wipe(buffer_); }
    ProtectedTextBuffer(const ProtectedTextBuffer&) = delete;
    ProtectedTextBuffer& operator=(const ProtectedTextBuffer&) = delete;

    const char* Lookup(std::uint32_t id) { return ProtectedText::Lookup(buffer_, id); }
    const char* CopyPlain(const char* text) { return ProtectedText::CopyPlain(buffer_, text); }
    // The row form of the client's tables: the stored text, or `plain` when the
    // identifier is ProtectedText::kPlainTextId.
    const char* LookupOrPlain(std::uint32_t id, const char* plain) {
        return id == ProtectedText::kPlainTextId ? CopyPlain(plain) : Lookup(id);
    }

    const char* Text() const { return buffer_; }
    std::string_view View() const { return buffer_; }
    ProtectedText::Buffer& Data() { return buffer_; }
    void Wipe() { ProtectedText::Wipe(buffer_); }

private:
    ProtectedText::Buffer buffer_ = {};
};

// Text `id` as an ordinary string (for messages and notices); the buffer it
// passed through is wiped.
std::string ProtectedTextString(std::uint32_t id);

}  // namespace quarrix::client
