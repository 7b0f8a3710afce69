/*
 * Tests the launcher helpers that quote arguments into a Windows command line, find the install
 * root above a versions folder and build the shell identity. SplitWindowsArguments parses a
 * command line back into arguments with the Windows backslash and quote rules. This lets the
 * round-trip test check that BuildCommandLine loses nothing.
 */
#include "app/launcher.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace quarrix::client {
namespace {

// The Windows rules for splitting the arguments after the program name.
std::vector<std::string> SplitWindowsArguments(const std::string& line) {
    std::vector<std::string> arguments;
    std::size_t i = 0;
    // Each pass skips blanks and reads one argument. Trailing blanks end the loop without adding
    // an argument, while a quoted pair "" still yields an empty one.
    while (true) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) return arguments;
        std::string argument;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            std::size_t backslashes = 0;
            while (i < line.size() && line[i] == '\\') ++backslashes, ++i;
            if (i < line.size() && line[i] == '"') {
                // 2n backslashes before a quote give n backslashes, and the quote opens or closes
                // quoting; 2n+1 give n backslashes and a literal quote. Three backslashes and a
                // quote thus give one backslash and a quote.
                argument.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    argument.push_back('"');
                } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    argument.push_back('"');
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                argument.append(backslashes, '\\');
                // An unquoted blank is left unconsumed, so the inner loop ends and the argument is
                // pushed.
                if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) argument.push_back(line[i++]);
            }
        }
        arguments.push_back(argument);
    }
}

TEST(LauncherTest, QuoteArgumentFollowsTheWindowsRules) {
    struct Case {
        std::string argument;
        std::string quoted;
    };
    // Quotes are added only for empty text or text with a space, tab or quote. Backslashes before
    // a quote are doubled, plus one for the quote itself. So a, two backslashes, a quote and b
    // become five backslashes and an escaped quote inside the quotes. Trailing backslashes are
    // doubled before the closing quote.
    const Case cases[] = {
        {"--user-dir", "--user-dir"},
        {"C:\\path\\file", "C:\\path\\file"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\My Games\\", "\"C:\\My Games\\\\\""},
        {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
        {"tab\there", "\"tab\there\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuoteArgument(std::string_view(c.argument)), c.quoted) << c.argument;
    }
}

TEST(LauncherTest, CommandLineRoundTripsEveryArgument) {
    const std::vector<std::string> arguments = {"--user-dir",          "C:\\My Games\\", "",      "say \"hi\"", "a\\b",
                                                "\\\\server\\share\\", "x\\\"y",         " lead", "trail ",     "é"};
    const std::string line = BuildCommandLine(std::string_view("C:\\Q\\Quarrix.exe"), arguments);
    // rfind at position 0 checks the prefix: the program path is quoted even without spaces and is
    // followed by one space.
    EXPECT_EQ(line.rfind("\"C:\\Q\\Quarrix.exe\" ", 0), 0u);
    // Parses everything after the quoted program and expects the arguments back exactly, including
    // the empty one, leading and trailing spaces and a non-ASCII character.
    EXPECT_EQ(SplitWindowsArguments(line.substr(std::string("\"C:\\Q\\Quarrix.exe\"").size())), arguments);
}

TEST(LauncherTest, RootLauncherIsFoundFromTheVersionsLayout) {
    test::TempDir root;
    test::WriteFile(root / "Quarrix.exe", "launcher");
    std::filesystem::create_directories(root / "versions" / "1.0.235");
    std::filesystem::create_directories(root / "VerSions" / "2.0");
    std::filesystem::create_directories(root / "other" / "1.0");

    // The root is two levels above a version folder whose parent is named versions. The result is
    // lexically normalized, which also folds the x/.. case.
    EXPECT_EQ(FindRootLauncher(root / "versions" / "1.0.235"), root.Path().lexically_normal());
    EXPECT_EQ(FindRootLauncher(root / "VerSions" / "2.0"), root.Path().lexically_normal());  // case ignored
    EXPECT_EQ(FindRootLauncher(root / "versions" / "1.0.235" / "x" / ".."), root.Path().lexically_normal());
    EXPECT_TRUE(FindRootLauncher(root / "other" / "1.0").empty());
    // The versions folder itself has no version folder below it, so no root is found.
    EXPECT_TRUE(FindRootLauncher(root / "versions").empty());

    test::TempDir noLauncher;
    std::filesystem::create_directories(noLauncher / "versions" / "1.0");
    EXPECT_TRUE(FindRootLauncher(noLauncher / "versions" / "1.0").empty());

    test::TempDir folderLauncher;
    std::filesystem::create_directories(folderLauncher / "Quarrix.exe");
    std::filesystem::create_directories(folderLauncher / "versions" / "1.0");
    // A directory named Quarrix.exe does not count as the launcher.
    EXPECT_TRUE(FindRootLauncher(folderLauncher / "versions" / "1.0").empty());
}

TEST(LauncherTest, ShellIdentityNamesTheLauncherOfTheRoot) {
    // An empty root gives no identity. The relative root below is never created, only composed
    // into the expected executable path.
    EXPECT_EQ(ShellIdentityFor({}), std::nullopt);
    const std::filesystem::path root = std::filesystem::path("games") / "Quarrix";
    const std::optional<ShellIdentity> identity = ShellIdentityFor(root);
    ASSERT_TRUE(identity.has_value());
    EXPECT_EQ(identity->app_id, L"Quarrix.Game");
    EXPECT_EQ(identity->executable_path, (root / "Quarrix.exe").wstring());
    EXPECT_EQ(identity->display_name, L"Quarrix");
}

}  // namespace
}  // namespace quarrix::client
