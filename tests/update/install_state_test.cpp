/*
 * Tests the installed-state record kept in the update folder: parsing its text, checking a feed
 * against it, deciding whether an update is offered, reading it from disk, and hashing files.
 * Parsing is all or nothing, so any bad header, serial or file line yields an empty state instead
 * of a throw. CheckFeed and HashFile report problems by throwing wide strings, while
 * IsUpdateAvailable turns them into a false answer.
 */
#include "update/install_state.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"
#include "update/update_client.h"

namespace ge::update {
namespace {

using quarrix::test::TempDir;
using quarrix::test::WriteFile;

// Sixty-four lowercase hex digits, the only digest form the state parser accepts.
const std::string kInstalledDigest(64, 'a');

// Only the identity fields are set, with no files, which is all CheckFeed and IsUpdateAvailable
// look at.
Feed MakeFeed(const std::string& product, const std::string& channel, std::uint64_t serial,
              const std::string& version) {
    Feed feed;
    feed.product = product;
    feed.channel = channel;
    feed.serial = serial;
    feed.version = version;
    return feed;
}

// A file line reads "file digest number number extra path", where extra is "-" or a second digest.
// Comment, blank and unknown lines are skipped.
TEST(InstallStateTest, StateFile) {
    const std::string file = "file " + kInstalledDigest + " 10 20 - Maps/Land.bin\n";
    const InstallState state = ParseInstallState(
        "quarrix-update-state 1\r\nproduct quarrix\nchannel stable\nversion 1.0.235\nserial 42\n# note\n\nodd\n" +
        file + "file " + kInstalledDigest + " 11 21 " + std::string(64, 'b') + " maps/land.bin\n");
    EXPECT_EQ(state.product, "quarrix");
    EXPECT_EQ(state.channel, "stable");
    EXPECT_EQ(state.version, "1.0.235");
    EXPECT_EQ(state.serial, 42u);
    ASSERT_EQ(state.files.size(), 1u);  // the later line for the same path wins
    // Entries are keyed by the lowercased path, and the stored path is the later line's spelling.
    const InstalledFile& land = state.files.at("maps/land.bin");
    EXPECT_EQ(land.path, "maps/land.bin");
    EXPECT_EQ(land.firstNumber, 11u);
    EXPECT_EQ(land.secondNumber, 21u);
    EXPECT_EQ(land.extraSha256, std::string(64, 'b'));

    // Each of these makes the whole state empty.
    const std::string head = "quarrix-update-state 1\nproduct quarrix\nserial 42\n";
    // A wrong format version, empty text, a bad serial, an unsafe path, an extra field that is
    // neither "-" nor a digest, a signed number, an uppercase digest and a missing path each
    // discard everything read so far.
    for (const std::string& text : {
             std::string("quarrix-update-state 2\nproduct quarrix\n"),
             std::string(""),
             head + "serial x\n",
             head + "file " + kInstalledDigest + " 10 20 - ../up\n",
             head + "file " + kInstalledDigest + " 10 20 x a\n",
             head + "file " + kInstalledDigest + " 10 -20 - a\n",
             head + "file " + std::string(64, 'A') + " 10 20 - a\n",
             head + "file " + kInstalledDigest + " 10 20 -\n",
         }) {
        const InstallState empty = ParseInstallState(text);
        EXPECT_TRUE(empty.product.empty() && empty.serial == 0 && empty.files.empty()) << text;
    }
}

// For the same product and channel, the feed's serial may equal the installed one but not be
// lower. Another channel skips the serial check. A different product throws a message naming both
// products.
TEST(InstallStateTest, CheckFeed) {
    InstallState state;
    state.product = "quarrix";
    state.channel = "stable";
    state.serial = 42;
    EXPECT_NO_THROW(state.CheckFeed(MakeFeed("quarrix", "stable", 42, "x")));
    EXPECT_NO_THROW(state.CheckFeed(MakeFeed("quarrix", "beta", 1, "x")));
    try {
        state.CheckFeed(MakeFeed("quarrix", "stable", 41, "x"));
        ADD_FAILURE() << "an older release passed";
    } catch (const std::wstring& message) {
        EXPECT_EQ(message, L"The update server offered an older release than the one installed. Try again later.");
    }
    try {
        state.CheckFeed(MakeFeed("other", "stable", 50, "x"));
        ADD_FAILURE() << "another product passed";
    } catch (const std::wstring& message) {
        EXPECT_EQ(message, L"This installation is quarrix, but update.ini points to a feed for other.");
    }
    // A default state has an empty product, so every check is skipped and any feed passes.
    EXPECT_NO_THROW(InstallState().CheckFeed(MakeFeed("other", "stable", 0, "x")));
}

// IsUpdateAvailable(root, feed, runningVersion) says no when the feed version equals the running
// version, compared case-sensitively. It also says no when the version fails the segment rule,
// such as a trailing dot or space or a device name. With a state file present, a CheckFeed failure
// becomes false. A malformed state counts as no state at all.
TEST(InstallStateTest, Decision) {
    const std::string state = "quarrix-update-state 1\nproduct quarrix\nchannel stable\nserial 42\nversion 9.9\n";
    const struct {
        const char* name;
        std::string stateFile;  // empty: none
        Feed feed;
        bool update;
    } cases[] = {
        {"no state, any serial", "", MakeFeed("quarrix", "stable", 0, "1.0.236"), true},
        {"same version", "", MakeFeed("quarrix", "stable", 50, "1.0.235"), false},
        {"another product", state, MakeFeed("other", "stable", 50, "1.0.236"), false},
        {"older serial", state, MakeFeed("quarrix", "stable", 41, "1.0.236"), false},
        {"same serial, other version", state, MakeFeed("quarrix", "stable", 42, "1.0.236"), true},
        {"older serial, other channel", state, MakeFeed("quarrix", "beta", 41, "1.0.236"), true},
        {"malformed state skips the checks", state + "file x\n", MakeFeed("other", "stable", 0, "1.0.236"), true},
        {"version ends with a dot", "", MakeFeed("quarrix", "stable", 50, "1.0."), false},
        {"version ends with a space", "", MakeFeed("quarrix", "stable", 50, "1.0 "), false},
        {"device name", "", MakeFeed("quarrix", "stable", 50, "con.1"), false},
        {"inner space", "", MakeFeed("quarrix", "stable", 50, "1.1 beta"), true},
        {"case differs", "", MakeFeed("quarrix", "stable", 50, "1.0.235A"), true},
    };
    for (const auto& c : cases) {
        TempDir root;
        // The state lives in a file named "state" inside the update folder, and rows without one
        // leave the folder absent.
        if (!c.stateFile.empty()) WriteFile(UpdateFolderPath(root.Path()) / "state", c.stateFile);
        // Every row compares against the same running version.
        EXPECT_EQ(IsUpdateAvailable(root.Path(), c.feed, "1.0.235"), c.update) << c.name;
    }
}

TEST(InstallStateTest, StateFileOnDisk) {
    TempDir root;
    // A folder at the state path reads as no state rather than an error.
    std::filesystem::create_directories(UpdateFolderPath(root.Path()) / "state");  // a folder: no state
    EXPECT_TRUE(ReadInstallState(root.Path()).product.empty());
    std::filesystem::remove(UpdateFolderPath(root.Path()) / "state");
    WriteFile(UpdateFolderPath(root.Path()) / "state", "quarrix-update-state 1\nproduct quarrix\n");
    EXPECT_EQ(ReadInstallState(root.Path()).product, "quarrix");
}

// HashFile returns the lowercase hex SHA-256 of the whole file. The sizes 0, 1 MiB and 1 MiB plus
// one cover the empty file and both sides of the 1 MiB mark.
TEST(InstallStateTest, HashFileMatchesSha256sum) {
    // Bytes i % 251; the digests were computed with sha256sum.
    TempDir dir;
    std::string bytes(1024 * 1024 + 1, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
    const struct {
        std::size_t size;
        const char* digest;
    } cases[] = {
        {0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {1024 * 1024, "631b84027d6b9e52b539c4e8373622d23032dfadc64d60af87339c9037e4f769"},
        {1024 * 1024 + 1, "5769f52bc3eef28afa39c6fc68cadb7d0bd69812ae3a3d71452f519ec3c7aa56"},
    };
    for (const auto& c : cases) {
        WriteFile(dir / "file.bin", std::string_view(bytes).substr(0, c.size));
        EXPECT_EQ(HashFile(dir / "file.bin"), c.digest) << c.size;
    }
    // A file that cannot be opened throws "Could not read" followed by its path.
    try {
        HashFile(dir / "missing.bin");
        ADD_FAILURE() << "a missing file hashed";
    } catch (const std::wstring& message) {
        EXPECT_EQ(message, L"Could not read " + (dir / "missing.bin").wstring());
    }
}

}  // namespace
}  // namespace ge::update
