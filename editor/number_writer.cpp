/*
 * Formats numbers with std::to_chars, which ignores the locale: every public function forwards to
 * one template that writes into a stack buffer and appends only the characters written.
 */
#include "editor/number_writer.h"

#include <charconv>

namespace quarrix::client {
namespace {

template <class T, class... Format>
void Append(std::string& out, T value, Format... format) {
    // Fits the longest output: 20 characters for a 64-bit integer, 15 for a 9-digit float such as
    // -1.40129846e-45.
    char buffer[40];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value, format...);
    out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));  // (pointer, count): no range replace
}

}  // namespace

void AppendFloat9(std::string& out, float value) {
    Append(out, static_cast<double>(value), std::chars_format::general, 9);
}

void AppendFloat6(std::string& out, float value) {
    Append(out, static_cast<double>(value), std::chars_format::general, 6);
}

void AppendUnsigned(std::string& out, std::uint64_t value) {
    Append(out, value);
}

void AppendSigned(std::string& out, std::int64_t value) {
    Append(out, value);
}

}  // namespace quarrix::client
