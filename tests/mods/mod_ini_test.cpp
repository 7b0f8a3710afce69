/*
 * Checks the mod INI reader against a table of texts, each paired with the sections it should
 * yield or the error it should raise, then checks the file reader's size limit and how it treats a
 * missing file. ParseModIni either returns sections that map keys to values or throws
 * std::runtime_error naming a line. ReadModIni takes a path and a flag saying whether a missing
 * file is allowed.
 */
#include "mods/mod_ini.h"

#include <gtest/gtest.h>

#include <string>

#include "support/device_names.h"
#include "support/temp_dir.h"

namespace quarrix::client {
namespace {

struct IniCase {
    const char* name;
    std::string text;
    IniSections sections;  // when error is empty
    std::string error;
};

TEST(ModIniTest, ReadsTheGrammarAndRefusesWithLineNumbers) {
    const IniCase cases[] = {
        {"sections merge and keep bytes",
         "[b]\nk=v\n[a]\nx = 1\n[b]\nj=w\n",
         {{"a", {{"x", "1"}}}, {"b", {{"j", "w"}, {"k", "v"}}}},
         ""},
        {"trimmed lines, keys and values",
         "  [s]  \r\n\t key \t=  two words \r\n",
         {{"s", {{"key", "two words"}}}},
         ""},
        {"section name as it stands", "[ s ]\nk=v\n", {{" s ", {{"k", "v"}}}}, ""},
        {"first equals sign splits, empty key kept", "[s]\nk=a=b\n=v\n", {{"s", {{"", "v"}, {"k", "a=b"}}}}, ""},
        {"comments and blank lines", "# c\n; c\n\n[s]\n#k=v\n", {{"s", {}}}, ""},
        {"key before any section", "k=v\n", {}, "Invalid INI line 1"},
        {"key under an empty section name", "[s]\n[]\nk=v\n", {}, "Invalid INI line 3"},
        {"line without an equals sign", "[s]\n\nkey\n", {}, "Invalid INI line 3"},
        {"blank and comment lines count", "[s]\n\n# one\nk=1\n; two\n\nk=2\n", {}, "Duplicate INI key at line 7"},
        {"case-sensitive keys differ", "[s]\nK=1\nk=2\n", {{"s", {{"K", "1"}, {"k", "2"}}}}, ""},
    };
    for (const IniCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.error.empty()) {
            EXPECT_EQ(ParseModIni(c.text), c.sections);
        } else {
            try {
                ParseModIni(c.text);
                ADD_FAILURE() << "no failure";
            } catch (const std::runtime_error& error) {
                EXPECT_EQ(error.what(), c.error);
            }
        }
    }
}

TEST(ModIniTest, FilesUpTo64KiBAreRead) {
    test::TempDir dir;
    // The text ends in a comment line padded with x to exactly kModIniLimitBytes; one more byte is
    // refused even with the optional flag set.
    std::string text = "[s]\nk=v\n#";
    text.resize(kModIniLimitBytes, 'x');
    test::WriteFile(dir / "exact.ini", text);
    EXPECT_EQ(ReadModIni(dir / "exact.ini", false).at("s").at("k"), "v");
    test::WriteFile(dir / "over.ini", text + "x");
    try {
        ReadModIni(dir / "over.ini", true);
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Mod INI exceeds 64 KiB");
    }
}

TEST(ModIniTest, AMissingFileIsEmptyOnlyWhenOptional) {
    test::TempDir dir;
    EXPECT_TRUE(ReadModIni(dir / "none.ini", true).empty());
    try {
        ReadModIni(dir / "none.ini", false);
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), "Cannot read " + (dir / "none.ini").string());
    }
    // A folder in place of the file still throws with the optional flag set; the flag covers a
    // missing path, not a folder.
    std::filesystem::create_directories(dir / "folder.ini");
    EXPECT_THROW(ReadModIni(dir / "folder.ini", true), std::runtime_error);
}

}  // namespace
}  // namespace quarrix::client
