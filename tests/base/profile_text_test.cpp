// The profile reader on both builds: the Windows build asks
// GetPrivateProfileStringW, the native build its twin, and both must give the
// answers of this one table.
#include "base/profile_text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace quarrix {
namespace {

// UTF-16 file bytes with a byte-order mark, from ASCII text.
std::string Utf16File(std::string_view text, bool bigEndian) {
    // Each ASCII character becomes one 16-bit unit: little-endian puts the character byte first
    // and a zero byte second, big-endian the reverse, so 'k' gives "k\0" or "\0k" after the two
    // mark bytes.
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char c : text) {
        bytes += bigEndian ? '\0' : c;
        bytes += bigEndian ? c : '\0';
    }
    return bytes;
}

TEST(ProfileTextTest, ReadsFilesAsTheWindowsReaderDoes) {
    const struct {
        const char* name;
        std::string file;
        const char* section;
        const char* key;
        // The buffer size in UTF-16 units, terminator included, so a size of 4 keeps three
        // characters, as in the row where abcdef comes back as abc.
        std::size_t bufferUnits;
        // A missing key, a missing section or a key above every section all give an empty string,
        // the same as an empty value.
        std::u16string value;
    } cases[] = {
        {"plain", "[Server]\r\nHost=play.example\r\n", "Server", "Host", 64, u"play.example"},
        {"case and spaces", "[server]\n  host  =  \tplay.example \t\n", "SERVER", "HOST", 64, u"play.example"},
        {"quotes dropped once", "[s]\nk=\"a b\"\nq='x'\nh=\"half\n", "s", "k", 64, u"a b"},
        {"single quotes", "[s]\nq='x'\n", "s", "q", 64, u"x"},
        {"unmatched quote kept", "[s]\nh=\"half\n", "s", "h", 64, u"\"half"},
        {"first key wins", "[s]\nk=1\nk=2\n", "s", "k", 64, u"1"},
        {"missing key", "[s]\nother=1\n", "s", "k", 64, u""},
        {"missing section", "[t]\nk=1\n", "s", "k", 64, u""},
        {"key before any section", "k=1\n[s]\n", "s", "k", 64, u""},
        {"cut to the buffer", "[s]\nk=abcdef\n", "s", "k", 4, u"abc"},
        {"empty value", "[s]\nk=\n", "s", "k", 64, u""},
        {"value with equals", "[s]\nk=a=b\n", "s", "k", 64, u"a=b"},
        // The first section of a name is the only one read.
        {"second section ignored", "[s]\na=1\n[t]\nb=2\n[S]\nb=3\n", "s", "b", 64, u""},
        {"first section wins", "[s]\nk=1\n[s]\nk=2\n", "s", "k", 64, u"1"},
        {"utf-8 mark", "\xEF\xBB\xBF[s]\nk=v\n", "s", "k", 64, u"v"},
        {"utf-8 text", "\xEF\xBB\xBF[s]\nk=caf\xC3\xA9\n", "s", "k", 64, u"caf\u00e9"},
        {"spaces in brackets", "[ s ]\nk=1\n", "s", "k", 64, u"1"},
        {"cr line ends", "[s]\ra=1\rk=2\r", "s", "k", 64, u"2"},
        {"utf-16 little-endian", Utf16File("[s]\r\nk=wide\r\n", false), "s", "k", 64, u"wide"},
        {"utf-16 big-endian", Utf16File("[s]\r\nk=wide\r\n", true), "s", "k", 64, u"wide"},
    };
    // Every case overwrites the same settings.ini in one temporary directory, so each read sees
    // only that case's bytes.
    test::TempDir dir;
    for (const auto& c : cases) {
        const std::filesystem::path path = dir / "settings.ini";
        test::WriteFile(path, c.file);
        // The case name goes into the failure message so a failing row can be told apart from the
        // others.
        EXPECT_EQ(ReadProfileText(path, c.section, c.key, c.bufferUnits), c.value) << c.name;
    }
    // A file that does not exist gives an empty string rather than an error.
    EXPECT_EQ(ReadProfileText(dir / "absent.ini", "s", "k", 64), u"");
}

}  // namespace
}  // namespace quarrix
