/*
 * Tests the TextStorage singleton's Read, Write and Update against files in a fresh temporary
 * folder per test. Read gives the file's text with CR LF pairs joined. Write puts the new text
 * into a ".tmp" sibling and then moves it over the file. Update holds a ".lock" sibling while it
 * runs a transform from the current text to the new one, and it fails at once when the lock is
 * already taken, whether by this process or by the text_storage_peer program. Errors are checked
 * by their message through ErrorOf.
 */
#include "app/text_storage.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "support/process.h"
#include "support/temp_dir.h"

namespace quarrix::client {
namespace {

// Gives the message of a std::runtime_error thrown by the action, or "no error" when it returns;
// other exception types pass through to the test, which is why the empty Transform case is checked
// with EXPECT_THROW instead.
std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no error";
}

class Storage : public testing::Test {
protected:
    // The storage object is one instance shared by every test, so each test's state lives only in
    // its own folder and the paths below.
    TextStorage& storage = TextStorage::Instance();
    test::TempDir folder;
    const std::filesystem::path file = folder / "client-preferences.txt";
    // The temporary and lock names are the file name with ".tmp" and ".lock" appended; the tests
    // look for exactly these siblings.
    const std::filesystem::path temporary = folder / "client-preferences.txt.tmp";
    const std::filesystem::path lock = folder / "client-preferences.txt.lock";
};

TEST_F(Storage, ReadGivesTheTextWithLineFeedsOnly) {
    // A missing file gives nullopt, unlike the "empty" case below, where an existing empty file
    // gives "".
    EXPECT_EQ(storage.Read(file), std::nullopt);
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    // Only a carriage return directly followed by a line feed is dropped: "a\r1\r\r\n\r" loses
    // just the third CR and keeps the lone ones, while the byte 0x1a and bytes above 0x7f pass
    // through unchanged.
    const Case cases[] = {
        {"empty", "", ""},
        {"line feeds", "a 1\nb 2\n", "a 1\nb 2\n"},
        {"carriage return pairs", "a 1\r\nb 2\r\n", "a 1\nb 2\n"},
        {"lone carriage returns stay", "a\r1\r\r\n\r", "a\r1\r\n\r"},
        {"ctrl-z does not end the text",
         std::string("a\x1a"
                     "b\n"),
         std::string("a\x1a"
                     "b\n")},
        {"bytes above 0x7f", "name \xC3\xA9\n", "name \xC3\xA9\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case rewrites the same file before it is read.
        test::WriteFile(file, c.bytes);
        EXPECT_EQ(storage.Read(file), c.text);
    }
}

TEST_F(Storage, WriteReplacesTheFileAndLeavesNoTemporary) {
    storage.Write(file, "first\n");
    storage.Write(file, "second\nline\n");
    EXPECT_EQ(test::ReadFile(file), "second\nline\n");  // no carriage returns added
    EXPECT_FALSE(std::filesystem::exists(temporary));
    // A leftover temporary longer than the new text: the file must end up exactly "third", so no
    // tail of the stale bytes may survive, and the temporary must be gone again afterwards.
    test::WriteFile(temporary, "stale text from a crash, longer than the new one");
    storage.Write(file, "third");
    EXPECT_EQ(test::ReadFile(file), "third");
    EXPECT_FALSE(std::filesystem::exists(temporary));
}

TEST_F(Storage, WriteFailures) {
    const std::filesystem::path missingFolder = folder / "missing" / "prefs.txt";
    EXPECT_EQ(ErrorOf([&] { storage.Write(missingFolder, "x"); }), "Cannot save client preferences");

    // A folder in the file's place cannot be replaced: the old content stays and
    // the temporary file holds the new text.
    const std::filesystem::path blocked = folder / "blocked";
    test::WriteFile(blocked / "inside", "kept");
    // The folder stays where it was and keeps its contents, and blocked.tmp is left holding the
    // new text.
    EXPECT_EQ(ErrorOf([&] { storage.Write(blocked, "new"); }), "Cannot replace client preferences");
    EXPECT_EQ(test::ReadFile(blocked / "inside"), "kept");
    EXPECT_EQ(test::ReadFile(folder / "blocked.tmp"), "new");
}

TEST_F(Storage, UpdateTransformsUnderTheLock) {
    std::string seen = "not called";
    // seen starts as "not called" so that an empty result proves the transform ran and was given
    // "" for a file that did not exist yet.
    storage.Update(file, [&](const std::string& current) {
        seen = current;
        return std::string("a 1\n");
    });
    EXPECT_EQ(seen, "");
    EXPECT_EQ(test::ReadFile(file), "a 1\n");
    // The lock file stays after Update; only the temporary is removed.
    EXPECT_TRUE(std::filesystem::exists(lock));
    EXPECT_FALSE(std::filesystem::exists(temporary));

    storage.Update(file, [](const std::string& current) { return current + "b 2\n"; });
    EXPECT_EQ(test::ReadFile(file), "a 1\nb 2\n");

    // A throwing transform leaves the file and releases the lock.
    EXPECT_EQ(ErrorOf([&] {
                  storage.Update(file, [](const std::string&) -> std::string { throw std::runtime_error("boom"); });
              }),
              "boom");
    EXPECT_EQ(test::ReadFile(file), "a 1\nb 2\n");
    EXPECT_THROW(storage.Update(file, TextStorage::Transform()), std::bad_function_call);
    storage.Update(file, [](const std::string&) { return std::string("c 3\n"); });
    EXPECT_EQ(test::ReadFile(file), "c 3\n");
}

TEST_F(Storage, OverlappingUpdatesFailAtOnce) {
    bool innerCalled = false;
    std::string innerError;
    storage.Update(file, [&](const std::string&) {
        innerError = ErrorOf([&] {
            // The nested Update runs while the outer one holds the lock; it fails without calling
            // its transform, and the outer result is still written.
            storage.Update(file, [&](const std::string&) {
                innerCalled = true;
                return std::string("inner\n");
            });
        });
        return std::string("outer\n");
    });
    EXPECT_EQ(innerError, "Settings are being saved elsewhere. Please retry.");
    EXPECT_FALSE(innerCalled);
    EXPECT_EQ(test::ReadFile(file), "outer\n");

    // A folder that does not exist fails at the lock step.
    EXPECT_EQ(ErrorOf([&] { storage.Update(folder / "missing" / "p.txt", [](const std::string& t) { return t; }); }),
              "Settings are being saved elsewhere. Please retry.");
}

// The peer runs while this test is inside Update, so it must exit with 1 and print the busy
// message. The same command run after Update has returned succeeds, and its text replaces the
// file.
TEST_F(Storage, SecondProcessIsLockedOutUntilTheFirstIsDone) {
    const std::filesystem::path peer = test::HelperProgram("text_storage_peer");
    const std::vector<std::string> arguments = {"update", file.string(), "peer\n"};
    test::ProcessResult during;
    storage.Update(file, [&](const std::string&) {
        during = test::RunProgram(peer, arguments);
        return std::string("first\n");
    });
    EXPECT_EQ(during.exit_code, 1) << during.err;
    EXPECT_EQ(during.out, "Settings are being saved elsewhere. Please retry.");
    EXPECT_EQ(test::ReadFile(file), "first\n");

    const test::ProcessResult after = test::RunProgram(peer, arguments);
    EXPECT_EQ(after.exit_code, 0) << after.out << after.err;
    EXPECT_EQ(test::ReadFile(file), "peer\n");
}

}  // namespace
}  // namespace quarrix::client
