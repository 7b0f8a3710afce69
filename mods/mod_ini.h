#pragma once
// The INI files of the mod host: the host's configuration (--mods-config) and
// each package's "mod.ini". Both come from outside the client, so they are
// read strictly and small:
//
//   # comment            ; comment            (blank lines are skipped)
//   [section]            a section; the name between the brackets as it stands
//   key = value          key and value trimmed of spaces, tabs, CR and LF
//
// A section may appear more than once (its keys merge); a key twice in one
// section, a key line before any named section, or a line that is none of
// these fails with the line's number (every line counts, blank and comment
// lines too). Keys and values are case-sensitive byte strings, without
// quoting or escapes.

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace quarrix::client {

// Section name -> (key -> value), each ordered by bytes.
using IniSection = std::map<std::string, std::string>;
using IniSections = std::map<std::string, IniSection>;

inline constexpr std::size_t kModIniLimitBytes = 65536;

// The text without leading and trailing spaces, tabs, CR and LF.
std::string_view TrimIniText(std::string_view text);

// The sections of an INI text. Throws std::runtime_error "Mod INI exceeds 64
// KiB" for a text above the limit, "Invalid INI line <n>" and "Duplicate INI
// key at line <n>".
IniSections ParseModIni(std::string_view text);

// The file's sections. An optional file that does not exist gives none; a
// failure to examine it throws std::filesystem::filesystem_error ("exists");
// a file that cannot be opened or read throws "Cannot read <path>".
IniSections ReadModIni(const std::filesystem::path& path, bool optional);

}  // namespace quarrix::client
