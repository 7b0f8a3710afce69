#pragma once
// The briefing documents of the units page: small hypertext files of the
// older game's data under the data folder's "docs", one per unit, weapon,
// base or vehicle topic, written in a subset of HTML and linked to each other.
//
// A document is parsed into its title, previous and next pages, the unit it
// describes and its text broken into lines of character cells, each cell
// remembering the link that covers it. Links are resolved as plain strings,
// the same on every system: a link never leaves the docs folder.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quarrix::client::ui {

struct BriefingCell {
    char character = ' ';  // a text byte, a single space or a line feed
    std::string link;      // the resolved target covering it; empty for plain text
    friend bool operator==(const BriefingCell&, const BriefingCell&) = default;
};

using BriefingLine = std::vector<BriefingCell>;

struct BriefingDocument {
    std::string path;  // relative to the docs folder, "/" separators
    std::string title;
    std::string previous;  // resolved PREV link; empty when none or rejected
    std::string next;      // resolved NEXT link
    std::string augment;   // the head's AUG attribute as written
    std::vector<BriefingLine> lines;
    std::int32_t unitKind = -1;  // the unit the augment names, -1 none
};

// The four topic buttons' documents.
inline constexpr std::string_view kBriefingTopicDocuments[4] = {"bases/energy.html", "utility/skypump.html",
                                                                "vehicles/tank.html", "weapons/piercer.html"};

// The value of the first `name="..."` in the text (byte-exact; the name may
// end a longer word), or empty text.
std::string ExtractAttribute(std::string_view text, std::string_view name);

// A link's path relative to the docs folder with "/" separators, or empty
// text when it is rejected: empty, rooted ("/x", "//server/x", "C:/x"),
// holding a ":", or climbing above the docs folder. A link without "/" is
// relative to the base document's folder; any other is relative to the docs
// folder. "." elements, repeated separators and "name/.." pairs fold away;
// backslashes count as slashes.
std::string ResolveDocumentLink(std::string_view base, std::string_view link);

// The path's narrow text with every "\" turned into "/".
std::string GenericPathString(const std::filesystem::path& path);

// The text without leading and trailing spaces, tabs, carriage returns and
// line feeds (other control bytes stay); an all-blank text gives empty text.
std::string TrimWhitespace(std::string_view text);

// Reads and parses dataFolder/docs/path, breaking the text at width columns.
// Throws std::runtime_error with the player's text for an empty or rejected
// path or a width of 0, a file that cannot be opened (or does not lie inside
// the docs folder once links and links of the file system are followed), and
// a document without "<HEAD" or "</TITLE>".
BriefingDocument ParseBriefingDocument(const std::filesystem::path& dataFolder, std::string_view path,
                                       std::size_t width);

// The parse of a document's bytes read from `path` (the given path, before
// resolving): what ParseBriefingDocument does after reading the file.
BriefingDocument ParseBriefingText(std::string_view text, std::string_view path, std::size_t width);

}  // namespace quarrix::client::ui
