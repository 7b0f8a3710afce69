/*
 * Tests the update client: reading update.ini into Settings, creating the hidden update folder,
 * size-capped file reads, and FetchFeed. FetchFeed downloads the feed into the update folder
 * through an injected DownloadFunction, reads it back under a size cap, verifies it and removes
 * the download. FakeDownload replaces the network by writing given bytes where asked and recording
 * the target path and cap.
 */
#include "update/update_client.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/temp_dir.h"
#include "update/feed_fixture.h"
#include "update/update_platform.h"

namespace ge::update {
namespace {

using test::Failure;
using test::Fixture;
using quarrix::test::TempDir;
using quarrix::test::WriteFile;

// Section and key names ignore case, spaces and tabs around values are trimmed, and CRLF is
// accepted. check_on_start turns false only for "false" in any case or "0". A file that is read
// resets feed to empty and the flag to true before applying keys, and it is usable only with a
// feed. Feeds up to 1022 characters are kept, longer ones make the file unusable, and an overlong
// check_on_start is ignored.
TEST(UpdateClientTest, Settings) {
    const struct {
        std::string ini;
        bool usable;
        std::wstring feed;
        bool checkOnStart;
    } cases[] = {
        {"[update]\nfeed=https://example.net/feed.txt\n", true, L"https://example.net/feed.txt", true},
        {"[Update]\r\nFEED =  \thttps://a/f \t\r\ncheck_on_start=FALSE\r\n", true, L"https://a/f", false},
        {"[update]\nfeed=https://a/f\ncheck_on_start=0\n", true, L"https://a/f", false},
        {"[update]\nfeed=https://a/f\ncheck_on_start=no\n", true, L"https://a/f", true},
        {"[update]\nfeed=https://a/f\ncheck_on_start=\n", true, L"https://a/f", true},
        {"[update]\ncheck_on_start=false\n", false, L"", false},
        {"[other]\nfeed=https://a/f\n", false, L"", true},
        {"[update]\nfeed=" + std::string(1022, 'f') + "\n", true, std::wstring(1022, L'f'), true},
        {"[update]\nfeed=" + std::string(1023, 'f') + "\n", false, L"!TRUNCATED!", true},
        {"[update]\nfeed=https://a/f\ncheck_on_start=" + std::string(1100, 'x') + "\n", true, L"https://a/f", true},
    };
    for (const auto& c : cases) {
        TempDir root;
        WriteFile(root / "update.ini", c.ini);
        // Settings starts as a feed of "unchanged" and false, so the table shows exactly which
        // fields a read overwrote.
        Settings settings{L"unchanged", false};
        EXPECT_EQ(ReadSettings(root.Path(), settings), c.usable) << c.ini.substr(0, 60);
        EXPECT_EQ(settings.feed, c.feed) << c.ini.substr(0, 60);
        EXPECT_EQ(settings.checkOnStart, c.checkOnStart) << c.ini.substr(0, 60);
    }

    TempDir root;
    Settings settings{L"unchanged", false};
    // When update.ini is missing or is a folder, ReadSettings returns false and leaves settings
    // untouched.
    EXPECT_FALSE(ReadSettings(root.Path(), settings));  // no update.ini
    std::filesystem::create_directory(root / "update.ini");
    EXPECT_FALSE(ReadSettings(root.Path(), settings));  // a folder
    EXPECT_EQ(settings.feed, L"unchanged");
    EXPECT_FALSE(settings.checkOnStart);
}

// The update folder has a fixed name directly under the root. Preparing it twice succeeds, and the
// result must be a hidden folder.
TEST(UpdateClientTest, UpdateFolder) {
    TempDir root;
    const std::filesystem::path folder = UpdateFolderPath(root.Path());
    EXPECT_EQ(folder, root / ".quarrix-update");
    PrepareUpdateFolder(root.Path());
    PrepareUpdateFolder(root.Path());  // again: already there
    const auto attributes = platform::LookUpAttributes(folder);
    ASSERT_TRUE(attributes.has_value());
    EXPECT_TRUE(attributes->folder);
    EXPECT_TRUE(attributes->hidden);

    TempDir blocked;
    // A plain file already occupying that name makes preparation throw the "must be writable"
    // message.
    WriteFile(blocked / ".quarrix-update", "a file");
    EXPECT_EQ(Failure([&] { PrepareUpdateFolder(blocked.Path()); }),
              L"Could not create " + UpdateFolderPath(blocked.Path()).wstring() +
                  L". The installation folder must be writable.");
}

// The limit is inclusive: 4 bytes pass a cap of 4 but not a cap of 3. A missing file gives the
// read error instead. ToWideDecimal prints the full 32-bit maximum.
TEST(UpdateClientTest, ReadFileLimited) {
    TempDir dir;
    WriteFile(dir / "four", "abcd");
    EXPECT_EQ(ReadFileLimited(dir / "four", 4).size(), 4u);
    EXPECT_EQ(Failure([&] { ReadFileLimited(dir / "four", 3); }),
              L"This file is larger than expected: " + (dir / "four").wstring());
    EXPECT_EQ(Failure([&] { ReadFileLimited(dir / "none", 3); }), L"Could not read " + (dir / "none").wstring());
    EXPECT_EQ(ToWideDecimal(4294967295u), L"4294967295");
}

// A download function that writes `body` and records where.
struct FakeDownload {
    // failAfterWriting throws only after the bytes are written and progress is reported, so the
    // partial file exists when FetchFeed sees the error.
    explicit FakeDownload(std::string bytes, bool failAfterWriting = false)
        : body(std::move(bytes)), fail(failAfterWriting) {}

    std::string body;
    bool fail;
    std::filesystem::path target;
    std::uint64_t limit = 0;

    // The returned function captures this, so the FakeDownload must outlive every call; it also
    // checks that FetchFeed passes the configured address through.
    DownloadFunction Function() {
        return [this](const std::wstring& address, const std::filesystem::path& to, std::uint64_t max,
                      const ProgressFunction& progress) {
            EXPECT_EQ(address, L"https://example.net/feed");
            target = to;
            limit = max;
            WriteFile(to, body);
            progress(body.size());
            if (fail) throw std::wstring(L"interrupted");
        };
    }
};

// The download goes to feed-<process id>.download in the update folder with a 4 MiB cap, and a
// successful fetch removes that file. Padding good.feed with newlines up to the cap still fails,
// because the padding is part of the signed bytes. A file one byte over the cap is refused by
// name, and a download error propagates its own message. After each failure the folder is left
// empty.
TEST(UpdateClientTest, FetchFeed) {
    const std::string key = Fixture("key.txt");
    const Settings settings{L"https://example.net/feed", true};
    TempDir root;
    const std::wstring pid = ToWideDecimal(platform::CurrentProcessId());

    FakeDownload good{Fixture("crlf.feed")};
    EXPECT_EQ(FetchFeed(root.Path(), settings, good.Function(), key).serial, 42u);
    EXPECT_EQ(good.target, UpdateFolderPath(root.Path()) / (L"feed-" + pid + L".download"));
    EXPECT_EQ(good.limit, 4u * 1024 * 1024);
    EXPECT_FALSE(std::filesystem::exists(good.target));

    std::string padded = Fixture("good.feed");
    padded.resize(4 * 1024 * 1024, '\n');  // trailing empty lines are signed bytes too
    FakeDownload full{padded};
    EXPECT_EQ(Failure([&] { FetchFeed(root.Path(), settings, full.Function(), key); }),
              L"The update feed signature is not valid. The download may be damaged or did not come from the "
              L"publisher.");
    FakeDownload large{std::string(4 * 1024 * 1024 + 1, 'x')};
    const std::wstring tooLarge = Failure([&] { FetchFeed(root.Path(), settings, large.Function(), key); });
    EXPECT_EQ(tooLarge, L"This file is larger than expected: " + large.target.wstring());
    FakeDownload broken{"partial", true};
    EXPECT_EQ(Failure([&] { FetchFeed(root.Path(), settings, broken.Function(), key); }), L"interrupted");
    FakeDownload tampered{Fixture("tampered.feed")};
    EXPECT_NE(Failure([&] { FetchFeed(root.Path(), settings, tampered.Function(), key); }), L"");
    // Whatever went wrong, nothing but the empty update folder is left.
    EXPECT_TRUE(std::filesystem::is_empty(UpdateFolderPath(root.Path())));

    // An empty key gives a different message from ParseFeed's "no valid key" one.
    EXPECT_EQ(Failure([&] { FetchFeed(root.Path(), settings, good.Function(), ""); }),
              L"This build has no update signing key.");
    // An empty DownloadFunction is invoked anyway and throws std::bad_function_call.
    EXPECT_THROW(FetchFeed(root.Path(), settings, DownloadFunction(), key), std::bad_function_call);
}

}  // namespace
}  // namespace ge::update
