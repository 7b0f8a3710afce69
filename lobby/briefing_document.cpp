/*
 * Loads briefing documents from the docs folder and turns their marked-up text into character
 * cells, tagged with links, broken into fixed-width lines. ParseBriefingDocument resolves the
 * requested path as a string. ReadDocument joins it under docs and refuses any file that does not
 * end up inside that folder once links are followed. ParseBriefingText reads the head's title and
 * its PREV, NEXT and AUG attributes, then walks the body. The walk turns P and BR into line feeds,
 * tracks the open A link and collapses blank space, and BreakLines wraps the resulting cells.
 * Failures are thrown as runtime errors carrying protected texts.
 */
#include "lobby/briefing_document.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "base/protected_text.h"
#include "base/regular_file.h"

namespace quarrix::client::ui {
namespace {

// Protected texts of the failures.
constexpr std::uint32_t kEmptyLinkText = 128;
constexpr std::uint32_t kCannotOpenText = 129;  // + path
// A briefing document is a page of marked-up text; the largest shipped is a few
// kilobytes.
constexpr std::uint64_t kMaxDocumentBytes = 4u << 20;
constexpr std::uint32_t kNoTitleText = 130;  // + path

// Maps an AUG attribute, matched exactly, to the unit kind shown on the page.
struct Augment {
    std::string_view text;
    std::int32_t unitKind;
};
constexpr Augment kAugments[] = {
    {"unit/energy", 25},     {"unit/refuel", 26},           {"unit/repair", 27},     {"unit/flak_turret", 29},
    {"unit/gun_turret", 30}, {"unit/missile_launcher", 32}, {"unit/darklight", 35},  {"unit/skypump", 33},
    {"unit/uplink", 20},     {"vehicles/scout", 1},         {"vehicles/tank", 0},    {"weapons/thumper", 12},
    {"weapons/piercer", 11}, {"weapons/hunter", 8},         {"weapons/caltrop", 13}, {"weapons/mine", 10},
};

// A fixed set of blank bytes, so classification does not depend on the locale.
bool IsBodySpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A break cell is used both to collapse blank space and to choose the cell a line may end at.
bool IsBreakCell(const BriefingCell& cell) {
    return cell.character == ' ' || cell.character == '\n';
}

// The bytes are taken as UTF-8. The conversion can throw for names the platform cannot hold, and
// ReadDocument catches that.
std::filesystem::path PathFromBytes(std::string_view bytes) {
    return std::filesystem::path(std::u8string(bytes.begin(), bytes.end()));
}

// True when `inner` names a place inside `folder` (both made absolute with
// every link followed that exists).
bool LiesInside(const std::filesystem::path& inner, const std::filesystem::path& folder) {
    // The error_code overloads are used, so a failure gives false instead of throwing.
    std::error_code error;
    const std::filesystem::path base = std::filesystem::weakly_canonical(folder, error);
    if (error) return false;
    const std::filesystem::path target = std::filesystem::weakly_canonical(inner, error);
    if (error) return false;
    // An empty result means the paths share no root, a leading ".." means outside, and "." means
    // the folder itself. For base /d/docs, /d/docs/a.html gives "a.html" (inside) and /d/other
    // gives "../other" (outside).
    const std::filesystem::path relative = target.lexically_relative(base);
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

std::string ReadDocument(const std::filesystem::path& dataFolder, const std::string& path) {
    // The lambda is declared to return std::string so that `return fail();` compiles; it always
    // throws.
    const auto fail = [&]() -> std::string { throw std::runtime_error(ProtectedTextString(kCannotOpenText) + path); };
    std::filesystem::path file;
    try {
        file = dataFolder / "docs" / PathFromBytes(path);
    } catch (const std::exception&) {
        return fail();  // bytes the file system cannot name
    }
    if (!LiesInside(file, dataFolder / "docs")) return fail();
    // Binary: both builds read the same bytes (a carriage return is blank space to the parser anyway).
    std::string text;
    // Any result other than Ok, including a file over the 4 MiB cap, fails with the open error.
    if (ReadRegularFile(file, kMaxDocumentBytes, text) != FileReadResult::Ok) return fail();
    return text;
}

// Breaks the cells into lines of at most `width`: at the last space before
// the width when there is one after the line's start, else at the width; a
// line feed ends a line; the space or line feed a line ends at is dropped.
std::vector<BriefingLine> BreakLines(const std::vector<BriefingCell>& cells, std::size_t width) {
    std::vector<BriefingLine> lines;
    const std::size_t n = cells.size();
    std::size_t start = 0;
    while (start < n) {
        std::size_t lastSpace = start;
        std::size_t i = start;
        bool full = false;
        for (; i < n; ++i) {
            if (cells[i].character == '\n') break;
            // The width test comes before the space test, so the cell just past the width is never
            // taken as a break. For width 5, "ab cdefg" gives "ab", drops the space, then "cdefg".
            if (i - start == width) {
                full = true;
                break;
            }
            if (cells[i].character == ' ') lastSpace = i;
        }
        // A space at the line's start does not count as a break point; without another space the
        // line is cut hard at the width and the cut cell starts the next line.
        const std::size_t end = full && lastSpace > start ? lastSpace : i;
        lines.emplace_back(cells.begin() + static_cast<std::ptrdiff_t>(start),
                           cells.begin() + static_cast<std::ptrdiff_t>(end));
        start = end;
        // Only one break cell is dropped. For "ab\n\ncd" the second line feed gives an empty line,
        // so a P tag leaves one blank line.
        if (start < n && IsBreakCell(cells[start])) ++start;
    }
    return lines;
}

}  // namespace

// The value runs to the next '"'. A marker at the very end, or one with no closing quote, gives
// empty text. HREF="a.html" gives "a.html".
std::string ExtractAttribute(std::string_view text, std::string_view name) {
    const std::string marker = std::string(name) + "=\"";
    const std::size_t found = text.find(marker);
    if (found == std::string_view::npos) return {};
    const std::size_t start = found + marker.size();
    if (start >= text.size()) return {};
    const std::size_t end = text.find('"', start);
    if (end == std::string_view::npos) return {};
    return std::string(text.substr(start, end - start));
}

std::string ResolveDocumentLink(std::string_view base, std::string_view link) {
    std::string path(link);
    // Backslashes become slashes before the checks, so "\\server\x" is rejected as rooted.
    std::replace(path.begin(), path.end(), '\\', '/');
    // Rooted links (a single "/" too: joined to the docs folder it would name
    // the root of the drive) and anything with a drive or scheme colon.
    if (path.empty() || path.front() == '/' || path.find(':') != std::string::npos) return {};
    // For base "weapons/piercer.html", "hunter.html" becomes "weapons/hunter.html". A base without
    // "/" leaves the link at the docs root.
    if (path.find('/') == std::string::npos) {
        std::string folder(base);
        std::replace(folder.begin(), folder.end(), '\\', '/');
        const std::size_t slash = folder.rfind('/');
        path = slash == std::string::npos ? path : folder.substr(0, slash + 1) + path;
    }
    std::vector<std::string> elements;
    std::size_t from = 0;
    // The `<=` and the clamp to size make the text after the last slash the final element; `from`
    // then passes the size and the loop ends.
    while (from <= path.size()) {
        const std::size_t slash = std::min(path.find('/', from), path.size());
        const std::string element = path.substr(from, slash - from);
        from = slash + 1;
        if (element.empty() || element == ".") continue;
        // A ".." with nothing to pop is kept, so the join below rejects it. "a/../../b" keeps
        // "..", "b" and is rejected.
        if (element == ".." && !elements.empty() && elements.back() != "..") {
            elements.pop_back();
        } else {
            elements.push_back(element);
        }
    }
    std::string resolved;
    for (const std::string& element : elements) {
        // A remaining ".." would climb above docs. A link that folds to nothing, such as "a/..",
        // also yields empty text.
        if (element == "..") return {};
        if (!resolved.empty()) resolved += '/';
        resolved += element;
    }
    return resolved;
}

std::string GenericPathString(const std::filesystem::path& path) {
    std::string text = path.string();
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::string TrimWhitespace(std::string_view text) {
    constexpr std::string_view kBlank = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos) return {};
    // find_last_not_of cannot return npos here, because a non-blank byte was found.
    return std::string(text.substr(first, text.find_last_not_of(kBlank) - first + 1));
}

BriefingDocument ParseBriefingDocument(const std::filesystem::path& dataFolder, std::string_view path,
                                       std::size_t width) {
    // With an empty base, a path without "/" stays at the docs root.
    const std::string resolved = ResolveDocumentLink({}, path);
    // A width of 0 is refused before any file is read, with the same text as an empty link.
    if (resolved.empty() || width == 0) throw std::runtime_error(ProtectedTextString(kEmptyLinkText));
    // The unresolved path is passed on as the base for the document's own links; ParseBriefingText
    // resolves and checks it again.
    BriefingDocument document = ParseBriefingText(ReadDocument(dataFolder, resolved), path, width);
    document.path = resolved;
    return document;
}

BriefingDocument ParseBriefingText(std::string_view text, std::string_view path, std::size_t width) {
    BriefingDocument document;
    document.path = ResolveDocumentLink({}, path);
    if (document.path.empty() || width == 0) throw std::runtime_error(ProtectedTextString(kEmptyLinkText));

    // The tags are matched case-sensitively across the whole text, so "</TITLE>" may lie past the
    // head.
    const std::size_t headStart = text.find("<HEAD");
    const std::size_t headClose = text.find("</HEAD>");
    const std::size_t titleClose = text.find("</TITLE>");
    if (headStart == std::string_view::npos || titleClose == std::string_view::npos) {
        throw std::runtime_error(ProtectedTextString(kNoTitleText) + std::string(path));
    }
    // The head ends after "</HEAD>" (7 bytes) or, without it, after "</TITLE>" (8 bytes). With
    // "</HEAD>" at 3 and "<HEAD" at 20, headEnd is 20 and the head is empty.
    const std::size_t headEnd = std::max(
        headStart, headClose != std::string_view::npos ? headClose + 7 : titleClose + 8);  // never before its start
    const std::string_view head = text.substr(headStart, headEnd - headStart);
    // PREV and NEXT resolve against the given path. A missing attribute resolves to empty text,
    // which means no link.
    document.previous = ResolveDocumentLink(path, ExtractAttribute(head, "PREV"));
    document.next = ResolveDocumentLink(path, ExtractAttribute(head, "NEXT"));
    document.augment = ExtractAttribute(head, "AUG");
    const std::size_t titleOpen = head.find("<TITLE>");
    const std::size_t titleEnd = head.find("</TITLE>");
    // The title is taken only when both tags lie inside the head. The length test keeps the
    // substring length from wrapping.
    if (titleOpen != std::string_view::npos && titleEnd != std::string_view::npos && titleEnd >= titleOpen + 7) {
        document.title = TrimWhitespace(head.substr(titleOpen + 7, titleEnd - titleOpen - 7));
    }
    // There is no break, so the last matching row wins. Without a match the kind stays -1.
    for (const Augment& augment : kAugments) {
        if (augment.text == document.augment) document.unitKind = augment.unitKind;
    }

    std::vector<BriefingCell> cells;
    std::string link;
    for (std::size_t i = headEnd; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<') {
            // A '<' as the last byte, or an unclosed tag, ends the body and drops the rest.
            if (i + 1 == text.size()) break;
            const std::size_t close = text.find('>', i + 1);
            if (close == std::string_view::npos) break;
            const std::string_view tag = text.substr(i + 1, close - i - 1);
            i = close;
            // Tag names are compared exactly. Any other tag, including P or BR with attributes, is
            // dropped while the text around it stays.
            if (tag == "P" || tag == "/P") {
                cells.push_back({'\n', {}});
                cells.push_back({'\n', {}});
            } else if (tag == "BR") {
                cells.push_back({'\n', {}});
            } else if (tag.starts_with("A ")) {
                // A rejected HREF gives an empty link, so the text under it draws as plain text.
                link = ResolveDocumentLink(path, ExtractAttribute(tag, "HREF"));
            } else if (tag == "/A") {
                link.clear();
            }
        } else if (IsBodySpace(c)) {
            // Blank runs collapse to one space carrying the open link. Blank space at the start or
            // right after a line feed is dropped.
            if (!cells.empty() && !IsBreakCell(cells.back())) cells.push_back({' ', link});
        } else {
            cells.push_back({c, link});
        }
    }
    document.lines = BreakLines(cells, width);
    return document;
}

}  // namespace quarrix::client::ui
