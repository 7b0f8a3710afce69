/*
 * Tests the update-feed reader through two entry points. ParseFeed takes the whole downloaded text
 * and a key, and checks the leading signature line before the body is read. ReadFeedBody reads an
 * unsigned body alone. Every failure comes out as a thrown wide string, which the Failure helper
 * catches and compares with the exact user-facing message, or only with its prefix when the
 * message echoes a long input line. The good.feed and crlf.feed fixtures must verify against
 * key.txt, so those files have to stay consistent with one another.
 */
#include "update/feed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "update/feed_fixture.h"

namespace ge::update {
namespace {

using test::Failure;
using test::Fixture;

// Both a tampered fixture and a well-shaped signature that does not match the body produce this
// message.
const std::wstring kBadSignature =
    L"The update feed signature is not valid. The download may be damaged or did not come from the publisher.";
// A required field that is absent, and one whose final value is invalid, both end in this same
// message once all lines are read.
const std::wstring kMissing = L"The update feed is missing its product, channel, version, serial or files.";
// Sixty-four lowercase hex digits; an uppercase digest of the same length makes a file entry
// invalid.
const std::string kFeedDigest(64, 'e');

TEST(FeedTest, SignedByOpenssl) {
    const std::string key = Fixture("key.txt");
    // Both signed fixtures must read to the same feed, field by field.
    for (const char* name : {"good.feed", "crlf.feed"}) {
        SCOPED_TRACE(name);
        const Feed feed = ParseFeed(Fixture(name), key);
        EXPECT_EQ(feed.product, "quarrix");
        EXPECT_EQ(feed.channel, "stable");
        EXPECT_EQ(feed.version, "1.0.236");
        EXPECT_EQ(feed.published, "2026-12-01");
        EXPECT_EQ(feed.notes, "Faster map loading");
        EXPECT_EQ(feed.serial, 42u);
        ASSERT_EQ(feed.files.size(), 2u);
        EXPECT_EQ(feed.files[0].path, "QuarrixClient.exe");
        EXPECT_EQ(feed.files[0].size, 1048576u);
        // The config flag comes from the "config" kind of a file line; "replace" leaves it false.
        EXPECT_FALSE(feed.files[0].config);
        EXPECT_EQ(feed.files[1].path, "Config/keys.ini");
        EXPECT_EQ(feed.files[1].size, 0u);
        EXPECT_TRUE(feed.files[1].config);
        // History is keyed by the lowercased path, so the entry for "QuarrixClient.exe" is looked
        // up in lowercase.
        EXPECT_EQ(feed.history.at("quarrixclient.exe").size(), 1u);
    }

    // An uppercased copy of the key is rejected as "no valid key", the same as an empty key, and
    // never reaches signature checking.
    std::string upperKey = key;
    std::transform(upperKey.begin(), upperKey.end(), upperKey.begin(), [](char c) { return std::toupper(c); });
    // The first line must be "signature", one space, exactly 128 characters and a newline. Without
    // the newline the text is not a supported format at all. A wrong length or a doubled space
    // makes the signature malformed. A line of the right shape goes on to verification and fails
    // there.
    const struct {
        std::string text;
        std::string key;
        std::wstring message;
    } failures[] = {
        {Fixture("upper.feed"), key, L"The update feed signature is malformed."},
        {Fixture("tampered.feed"), key, kBadSignature},
        {Fixture("format2.feed"), key,
         L"This update feed needs a newer version of this program. Download the latest package manually."},
        {Fixture("good.feed"), upperKey, L"This build has no valid update signing key."},
        {Fixture("good.feed"), "", L"This build has no valid update signing key."},
        {Fixture("good.feed").substr(1), key, L"The update feed is not in a supported format."},
        {"signature " + std::string(128, '0'), key, L"The update feed is not in a supported format."},
        {"signature " + std::string(127, '0') + "\n", key, L"The update feed signature is malformed."},
        {"signature  " + std::string(128, '0') + "\n", key, L"The update feed signature is malformed."},
        {"signature " + std::string(128, '0') + "\nquarrix-update-feed 1\n", key, kBadSignature},
    };
    // Failure returns an empty string when nothing throws, so a case that wrongly parses also
    // fails the comparison. The first 40 characters label the failing row.
    for (const auto& f : failures) {
        EXPECT_EQ(Failure([&] { ParseFeed(f.text, f.key); }), f.message) << f.text.substr(0, 40);
    }
}

// Only ReadFeedBody runs here, so no signature is involved, and head supplies the required fields.
// Blank, comment, unknown-key and spaceless lines are skipped. A repeated path counts as a
// duplicate even when its case differs. The file kind is case-sensitive. Sizes with a sign or
// overflowing 64 bits, double spaces, "../" and missing paths are all refused. A later key line
// replaces an earlier one, so a bad later value (channel Stable) empties the field and a good
// later serial rescues a bad one. Version and published are capped at 64 characters and notes at
// 1000. The header must match exactly.
TEST(FeedTest, BodyLines) {
    const std::string head = "quarrix-update-feed 1\nproduct quarrix\nchannel stable\nversion 1.0\nserial 5\n";
    // The path takes the rest of the line after the size, so it may contain spaces.
    const std::string file = "file replace " + kFeedDigest + " 10 a.exe\n";
    // The 300-slash path is rejected, and the message quotes only the first 200 characters of the
    // line.
    const std::string longLine = "file replace " + kFeedDigest + " 10 " + std::string(300, '/');
    const struct {
        std::string body;
        std::wstring message;  // empty: the body is read
    } cases[] = {
        {head + file, L""},
        {head + "file config " + kFeedDigest + " 0 My Docs/a b.txt\n", L""},
        {head + "\n#comment\nnotes\nunknown key\nnospace\n" + file, L""},
        {head + file + "file replace " + kFeedDigest + " 10 A.EXE\n", L"The update feed lists a file twice: A.EXE"},
        {head + "file Replace " + kFeedDigest + " 10 a.exe\n",
         L"The update feed has an invalid file entry: file Replace " +
             std::wstring(kFeedDigest.begin(), kFeedDigest.end()) + L" 10 a.exe"},
        {head + "file replace " + kFeedDigest + " 10000000000000000000 a.exe\n", L"*file"},
        {head + "file replace " + kFeedDigest + " +1 a.exe\n", L"*file"},
        {head + "file replace " + kFeedDigest + " 1  a.exe\n", L"*file"},
        {head + "file replace " + kFeedDigest + " 1 ../a.exe\n", L"*file"},
        {head + "file replace " + std::string(64, 'E') + " 1 a.exe\n", L"*file"},
        {head + "file replace " + kFeedDigest + " 1\n", L"*file"},
        {head + "file \n", L"*file"},
        {head + longLine + "\n",
         L"The update feed has an invalid file entry: " + std::wstring(longLine.begin(), longLine.begin() + 200)},
        {head + file + "old " + kFeedDigest + "\n", L"*old"},
        {head + file + "old " + kFeedDigest + " a\\b\n", L"*old"},
        {head + file + "old " + std::string(63, 'e') + " a\n", L"*old"},
        {head + file + "file", L""},  // "file" alone is a line without a space
        {head, kMissing},
        {"quarrix-update-feed 1\nchannel stable\nversion 1.0\nserial 5\n" + file, kMissing},
        {head + file + "channel Stable\n", kMissing},
        {head + file + "product \n", kMissing},
        {head + file + "version \n", kMissing},
        {head + file + "version " + std::string(65, 'v') + "\n", kMissing},
        {head + file + "version a\tb\n", kMissing},
        {head + file + "published " + std::string(65, 'p') + "\n", kMissing},
        {head + file + "notes " + std::string(1001, 'n') + "\n", kMissing},
        {head + file + "notes " + std::string(1000, 'n') + "\n", L""},
        {head + file + "serial 5x\n", kMissing},
        {head + file + "serial 5x\nserial 6\n", L""},
        {"quarrix-update-feed 1 \n", L"This update feed needs a newer version of this program. Download the latest "
                                     L"package manually."},
        {"", L"This update feed needs a newer version of this program. Download the latest package manually."},
    };
    // "*file" and "*old" mark rows where only the message prefix is compared, because the
    // remainder echoes the offending line.
    for (const auto& c : cases) {
        const std::wstring failure = Failure([&] { ReadFeedBody(c.body); });
        if (c.message == L"*file") {
            EXPECT_EQ(failure.rfind(L"The update feed has an invalid file entry: ", 0), 0u) << c.body;
        } else if (c.message == L"*old") {
            EXPECT_EQ(failure.rfind(L"The update feed has an invalid history entry: ", 0), 0u) << c.body;
        } else {
            EXPECT_EQ(failure, c.message) << c.body;
        }
    }
}

// The header line may end in CRLF, a repeated version keeps the last value, and "notes " with
// nothing after it gives empty notes.
TEST(FeedTest, FieldsAndHistory) {
    const std::string other(64, 'f');
    const Feed feed = ReadFeedBody(
        "quarrix-update-feed 1\r\nproduct quarrix\nchannel beta\nversion 1.0 rc 2\nversion 1.1 rc 1\nserial 7\n"
        "notes \nfile replace " +
        kFeedDigest + " 3 Maps/Land.bin\nold " + kFeedDigest + " maps/land.bin\nold " + other + " MAPS/LAND.BIN\nold " +
        other + " Other file.txt\n");
    EXPECT_EQ(feed.version, "1.1 rc 1");
    EXPECT_EQ(feed.notes, "");
    EXPECT_EQ(feed.serial, 7u);
    // Old digests for the same path in any letter case merge under one lowercased key, in the
    // order they appear; history need not match a listed file's spelling.
    EXPECT_EQ(feed.history.at("maps/land.bin"), (std::vector<std::string>{kFeedDigest, other}));
    // historyPaths keeps the spelling of the first history line for that key, not the later
    // uppercase one and not the file entry's.
    EXPECT_EQ(feed.historyPaths.at("maps/land.bin"), "maps/land.bin");
    EXPECT_EQ(feed.historyPaths.at("other file.txt"), "Other file.txt");
}

}  // namespace
}  // namespace ge::update
