// Briefing documents: links resolved as strings (the same under Windows and
// Linux, so this file also runs under Wine), the head and body parser, the
// line breaking, and the documents read from a docs folder.
#include "lobby/briefing_document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/protected_text.h"
#include "support/device_names.h"
#include "support/temp_dir.h"

namespace quarrix::client::ui {
namespace {

// The line's characters, and its cells' links run by run ("text>target|...").
std::string Text(const BriefingLine& line) {
    std::string text;
    for (const BriefingCell& cell : line) text += cell.character;
    return text;
}

// Maps every document line through Text, so a whole parse compares against a vector of strings; a
// document with no lines gives an empty vector.
std::vector<std::string> Lines(const BriefingDocument& document) {
    std::vector<std::string> lines;
    for (const BriefingLine& line : document.lines) lines.push_back(Text(line));
    return lines;
}

// Writes "|" + link + ":" at the first cell and wherever the link changes, then the characters, so
// cells "go" linked to "vehicles/scout.html" followed by an unlinked space give
// "|vehicles/scout.html:go|: ".
std::string Links(const BriefingLine& line) {
    std::string runs;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (i == 0 || line[i].link != line[i - 1].link) runs += "|" + line[i].link + ":";
        runs += line[i].character;
    }
    return runs;
}

// The extra text goes just before "</HEAD>", so a test can add a tag such as one carrying AUG
// while keeping the title "T".
std::string Head(std::string_view extra = "") {
    return "<HEAD><TITLE>T</TITLE>" + std::string(extra) + "</HEAD>";
}

TEST(BriefingDocument, ResolvingLinks) {
    struct Case {
        const char* base;
        const char* link;
        const char* resolved;  // "" rejected
    };
    // A link with no separator stays in the base's folder, while one with a folder part starts
    // from the docs root: from "vehicles/tank.html", "scout.html" gives "vehicles/scout.html" but
    // "weapons/piercer.html" stays as it is. Backslashes count as separators, "." and empty
    // segments drop and ".." pops one segment. A link is rejected if it climbs above the root,
    // names a drive, server or scheme, starts with a separator, or resolves to nothing.
    const Case cases[] = {
        {"vehicles/tank.html", "scout.html", "vehicles/scout.html"},
        {"tank.html", "scout.html", "scout.html"},
        {"", "bases/energy.html", "bases/energy.html"},
        {"vehicles/tank.html", "weapons/piercer.html", "weapons/piercer.html"},
        {"vehicles/tank.html", "a/./b//c.html", "a/b/c.html"},
        {"vehicles/tank.html", "a/../b.html", "b.html"},
        {"vehicles/tank.html", "a\\b.html", "a/b.html"},
        {"vehicles\\tank.html", "scout.html", "vehicles/scout.html"},
        {"vehicles/tank.html", "../../x.html", ""},
        {"vehicles/tank.html", "a/../../x.html", ""},
        {"vehicles/tank.html", "..\\x.html", ""},
        {"vehicles/tank.html", "..", ""},
        {"vehicles/tank.html", "C:/x.html", ""},
        {"vehicles/tank.html", "C:\\x.html", ""},
        {"vehicles/tank.html", "d:x.html", ""},
        {"vehicles/tank.html", "//server/x", ""},
        {"vehicles/tank.html", "\\\\server\\x", ""},
        {"vehicles/tank.html", "/x.html", ""},
        {"vehicles/tank.html", "\\x.html", ""},
        {"vehicles/tank.html", "http://example/x.html", ""},
        {"vehicles/tank.html", "", ""},
        {"vehicles/tank.html", "a/..", ""},
    };
    // Streaming base and link names the failing row.
    for (const Case& c : cases) EXPECT_EQ(ResolveDocumentLink(c.base, c.link), c.resolved) << c.base << " " << c.link;
}

TEST(BriefingDocument, AttributesAndTrimming) {
    // The value must be double-quoted and closed, and the name is matched case-sensitively and
    // anywhere, so PREV is first found inside NEXTPREV and yields "a".
    EXPECT_EQ(ExtractAttribute(R"(<A HREF="x.html">)", "HREF"), "x.html");
    EXPECT_EQ(ExtractAttribute(R"(<META NEXTPREV="a" PREV="b">)", "PREV"), "a");  // inside a longer word
    EXPECT_EQ(ExtractAttribute(R"(<A HREF=x.html>)", "HREF"), "");
    EXPECT_EQ(ExtractAttribute(R"(<A HREF=")", "HREF"), "");
    EXPECT_EQ(ExtractAttribute(R"(<A HREF="x.html)", "HREF"), "");
    EXPECT_EQ(ExtractAttribute(R"(<A href="x">)", "HREF"), "");
    // Only space, tab, CR and LF are trimmed; the control byte 0x01 stays.
    EXPECT_EQ(TrimWhitespace(" \t\r\n a b \n"), "a b");
    EXPECT_EQ(TrimWhitespace(" \x01 "), "\x01");
    EXPECT_EQ(TrimWhitespace(" \t "), "");
    // The path is joined with "/", so the expected string is the same on Windows and Linux.
    EXPECT_EQ(GenericPathString(std::filesystem::path("a") / "b.html"), "a/b.html");
}

TEST(BriefingDocument, HeadBodyAndLines) {
    // The title is trimmed, PREV "../x.html" leaves the folder and becomes "", NEXT resolves
    // against "utility/", and AUG is kept verbatim and also looked up for unitKind; the body's run
    // of spaces collapses to one.
    const BriefingDocument energy = ParseBriefingText(
        "<HEAD><TITLE>  Energy  </TITLE><M PREV=\"../x.html\" NEXT=\"skypump.html\" AUG=\"unit/energy\"></HEAD>"
        "Hello   world",
        "utility/energy.html", 89);
    EXPECT_EQ(energy.path, "utility/energy.html");
    EXPECT_EQ(energy.title, "Energy");
    EXPECT_EQ(energy.previous, "");
    EXPECT_EQ(energy.next, "utility/skypump.html");
    EXPECT_EQ(energy.augment, "unit/energy");
    EXPECT_EQ(energy.unitKind, 25);
    EXPECT_EQ(Lines(energy), std::vector<std::string>{"Hello world"});

    struct Case {
        std::string body;
        std::size_t width;
        std::vector<std::string> lines;
    };
    // Uppercase "<P>" ends the line and adds an empty one, "<BR>" just ends it, and whitespace at
    // a line start is dropped; any other tag, including lowercase or one with attributes,
    // vanishes. At width 8, "aaaa bbb" would fill the line exactly, but the break goes back to the
    // last space seen and leaves "aaaa". A word longer than the width is cut hard at 8 and the
    // space after it is dropped. Tabs, CR and LF become single spaces, and an unclosed tag
    // swallows the rest.
    const Case cases[] = {
        {"", 89, {}},
        {"  <P>  lead spaces", 89, {"", "", "lead spaces"}},
        {"one<P>two", 89, {"one", "", "two"}},
        {"one<BR>two<BR><BR>three", 89, {"one", "two", "", "three"}},
        {"a<p>b<P align=\"x\">c", 89, {"abc"}},  // other tags are ignored
        {std::string(100, 'x'), 89, {std::string(89, 'x'), std::string(11, 'x')}},
        {"aaaa bbb cc", 8, {"aaaa", "bbb cc"}},  // the space at column 8 is not seen
        {"aaaa bbbb cc", 8, {"aaaa", "bbbb cc"}},
        {"abcdefgh ij", 8, {"abcdefgh", "ij"}},
        {"x\ty\r\nz", 89, {"x y z"}},
        {"unclosed <B", 89, {"unclosed "}},
        {"ends with <", 89, {"ends with "}},
    };
    for (const Case& c : cases) {
        // Every case runs under the same Head() and path, so only the body differs.
        EXPECT_EQ(Lines(ParseBriefingText(Head() + c.body, "d.html", c.width)), c.lines) << c.body;
    }

    // Links cover their cells; a link that leaves the folder covers nothing.
    const BriefingDocument tank = ParseBriefingText(
        Head() +
            "<A HREF=\"scout.html\">go</A> <A HREF=\"weapons/x.html\">far</A><A HREF=\"../../x.html\">out</A>"
            "<a HREF=\"y.html\">low</a>",
        "vehicles/tank.html", 89);
    // ASSERT stops the test before lines[0] is read if the parse gave anything other than one
    // line.
    ASSERT_EQ(tank.lines.size(), 1u);
    // "scout.html" resolves in the base folder and "weapons/x.html" from the root; the escaping
    // link and the lowercase tag leave "out" and "low" unlinked, so they merge into one run.
    EXPECT_EQ(Links(tank.lines[0]), "|vehicles/scout.html:go|: |weapons/x.html:far|:outlow");

    // The augment table is exact and case-sensitive.
    for (const auto& [augment, kind] : std::vector<std::pair<std::string, std::int32_t>>{
             {"weapons/hunter", 8}, {"Weapons/Hunter", -1}, {"unit/uplink", 20}, {"", -1}}) {
        // Case matters: "Weapons/Hunter" finds no entry and, like the empty AUG, gives -1.
        EXPECT_EQ(ParseBriefingText(Head("<M AUG=\"" + augment + "\">"), "d.html", 89).unitKind, kind) << augment;
    }
    // A head without "</HEAD>" ends with its title; one without "</TITLE>" fails.
    EXPECT_EQ(Lines(ParseBriefingText("<HEAD><TITLE>x</TITLE>body", "d.html", 89)), std::vector<std::string>{"body"});
    try {
        ParseBriefingText("<HEAD><TITLE>x</HEAD>body", "d.html", 89);
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        // The message is protected text 130 followed by the document path.
        EXPECT_EQ(error.what(), ProtectedTextString(130) + "d.html");
    }
}

TEST(BriefingDocument, ReadsOnlyDocumentsInsideTheDocsFolder) {
    test::TempDir folder;
    test::WriteFile(folder / "docs/vehicles/tank.html", Head() + "Tank body");
    test::WriteFile(folder / "secret.html", Head() + "secret");
    // Reads from the "docs" folder under the given root, and the backslash path comes back as
    // "vehicles/tank.html"; "secret.html" beside "docs" stays out of reach.
    const BriefingDocument tank = ParseBriefingDocument(folder.Path(), "vehicles\\tank.html", 89);
    EXPECT_EQ(tank.path, "vehicles/tank.html");
    EXPECT_EQ(Lines(tank), std::vector<std::string>{"Tank body"});

    // Returns the thrown message, or "" when the read succeeds.
    const auto failure = [&](std::string_view path, std::size_t width = 89) {
        try {
            ParseBriefingDocument(folder.Path(), path, width);
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
        return std::string();
    };
    // Paths that leave "docs" and a width of 0 fail with protected text 128 alone, while a missing
    // file gets 129 plus the path as given.
    EXPECT_EQ(failure("../secret.html"), ProtectedTextString(128));
    EXPECT_EQ(failure("/secret.html"), ProtectedTextString(128));
    EXPECT_EQ(failure("vehicles/tank.html", 0), ProtectedTextString(128));
    EXPECT_EQ(failure("vehicles/none.html"), ProtectedTextString(129) + "vehicles/none.html");
    // A link naming a device is refused before anything is opened: reading a
    // serial port would hang the frame.
    test::PlantDeviceNamedFiles(folder / "docs");
    // Every device-named file is planted on disk, yet each is answered exactly like a missing
    // file.
    for (const std::string_view name : test::kDeviceNames) {
        EXPECT_EQ(failure(name), ProtectedTextString(129) + std::string(name)) << name;
    }
    // MakeFifo may be unable to create the pipe, so the check runs only when it succeeded; the
    // pipe is then refused like a device name.
    if (test::MakeFifo(folder / "docs/fifo.html")) {
        EXPECT_EQ(failure("fifo.html"), ProtectedTextString(129) + "fifo.html");
    }
#if !defined(_WIN32)
    // A link of the file system that leads out of the folder is not followed.
    std::filesystem::create_symlink(folder / "secret.html", folder / "docs/leak.html");
    // The symlink's target exists, yet the reader answers as if the file were absent.
    EXPECT_EQ(failure("leak.html"), ProtectedTextString(129) + "leak.html");
#endif
}

}  // namespace
}  // namespace quarrix::client::ui
