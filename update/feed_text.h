#pragma once
// The text, hex and path rules that the update feed and the launcher's state
// file share. Texts are bytes; nothing here depends on a locale.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/hex_text.h"

namespace ge::update {

// `text` without the spaces, tabs, carriage returns and line feeds at either end.
std::wstring TrimWide(std::wstring_view text);

using quarrix::HexLower;

// True when `text` is exactly 2 * `byteCount` lower-case hexadecimal digits;
// then `out`, when given, receives the bytes.
bool DecodeHex(std::string_view text, std::size_t byteCount, std::vector<std::uint8_t>* out = nullptr);

// True with the value when `text` is 1 to 19 decimal digits and nothing else.
bool ParseDecimal(std::string_view text, std::uint64_t& value);

// 1 to 64 bytes of a-z, 0-9, ".", "_", "-".
bool IsSimpleName(std::string_view text);

// At most `limit` bytes, none below 32 and none 127 (bytes 128 to 255 pass).
bool IsPlainText(std::string_view text, std::size_t limit);

// One path segment: 1 to 128 bytes of ASCII letters, digits, spaces, "-", "."
// and "_", starting with a letter or digit, not ending in "." or a space, and
// no reserved device name ("con", "prn", "aux", "nul", "com1".."com9",
// "lpt1".."lpt9", any case) before its first dot.
bool IsSafeNameSegment(std::string_view segment);

// 1 to 400 bytes of segments joined by "/", each a safe name segment.
bool IsSafeRelativePath(std::string_view path);

// Lines split at line feeds; one carriage return at the end of each line is
// dropped; a final line feed does not start an empty last line.
std::vector<std::string> SplitLines(std::string_view text);

// True when `line` starts with `count` non-empty fields each followed by
// exactly one space; `fields` gets them and `rest` everything after the last
// of those spaces (possibly empty).
bool SplitFields(std::string_view line, std::size_t count, std::vector<std::string>& fields, std::string& rest);

// A to Z lowered; every other byte unchanged.
std::string LowerAscii(std::string_view text);

// One wide unit per byte, for putting feed lines and names into messages.
std::wstring WidenAscii(std::string_view text);

}  // namespace ge::update
