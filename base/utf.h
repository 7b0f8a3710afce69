#pragma once
// UTF-8 / UTF-16 conversions. Text is UTF-8 inside the program and UTF-16 at
// Windows calls; these are the only conversions between the two.

#include <optional>
#include <string>
#include <string_view>

namespace quarrix {

// Strict: nullopt for unpaired surrogates.
std::optional<std::string> Utf16ToUtf8(std::u16string_view text);
// Never fails: each unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8Lossy(std::u16string_view text);
// Strict, into the caller's string (its old text is dropped): false for unpaired
// surrogates. For texts that may be secrets: the result is built where the
// caller keeps it, with no temporary copy on the way.
bool Utf16ToUtf8(std::u16string_view text, std::string& out);
// Strict: nullopt for malformed, overlong or surrogate-encoding sequences.
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);
// True when the text is UTF-8 by the strict rules above; no copy is made.
bool IsValidUtf8(std::string_view text);
// Never fails: each malformed sequence becomes U+FFFD.
std::u16string Utf8ToUtf16Lossy(std::string_view text);

#if defined(_WIN32)
// wchar_t is UTF-16 on Windows.
inline std::u16string_view AsUtf16(std::wstring_view text) {
    return {reinterpret_cast<const char16_t*>(text.data()), text.size()};
}
inline std::wstring ToWide(std::u16string_view text) {
    return {reinterpret_cast<const wchar_t*>(text.data()), text.size()};
}
#endif

}  // namespace quarrix
