// Manifests of the map service, the check of a cache folder against one, and
// the terrain hash of a land grid.

#include "data/map_manifest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "map_service_fixture.h"
#include "support/device_names.h"
#include "support/temp_dir.h"

namespace quarrix::client::map_assets {
namespace {

namespace fs = std::filesystem;
using ::testing::ThrowsMessage;

// kHash is a valid map hash: 64 lower-case hex characters. kDigest is a valid SHA-256 digest in
// the same form.
const std::string kHash(64, 'c');
const std::string kDigest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Head builds the four header lines: format tag, map name, map hash and terrain line. The terrain
// text goes in raw so the tests can shape each bad form.
std::string Head(std::string_view terrain = "7") {
    return "QUARRIX-MAP-1\nmelee\n" + kHash + "\n" + std::string(terrain) + "\n";
}
std::string Record(std::string_view name, std::uint64_t size = 10, std::string_view digest = kDigest) {
    return std::string(name) + " " + std::string(digest) + " " + std::to_string(size) + "\n";
}
// land and tagmap2 are the two files a manifest must list, going by the "missing required assets"
// cases below.
std::string Required() {
    return Record("land") + Record("tagmap2");
}

// Padding and a carriage return around the terrain number are accepted, and 4294967295, the
// largest 32-bit value, parses. Records keep their text order, and sizes equal to
// kMaxGeometryBytes or kMaxMapFileBytes are allowed.
TEST(ParseManifest, ReadsIdentityTerrainAndRecordsInOrder) {
    // Record lines are read as tokens: tabs, blanks and a carriage return are
    // all separators there.
    const std::string text = Head(" 4294967295 \r") + "tagmap2\t" + kDigest + "  12\r\n" + Record("land", 0) +
                             Record("geometry.qfg", kMaxGeometryBytes) + Record("start_script", kMaxMapFileBytes);
    const Manifest manifest = ParseManifest(text, "melee");
    EXPECT_EQ(manifest.name, "melee");
    EXPECT_EQ(manifest.map_hash, kHash);
    EXPECT_EQ(manifest.terrain_hash, 4294967295u);
    ASSERT_EQ(manifest.files.size(), 4u);
    EXPECT_EQ(manifest.files[0].name, "tagmap2");
    EXPECT_EQ(manifest.files[0].sha256, kDigest);
    EXPECT_EQ(manifest.files[0].size, 12u);
    EXPECT_EQ(manifest.files[1].name, "land");
    EXPECT_EQ(manifest.files[2].size, kMaxGeometryBytes);
    EXPECT_EQ(manifest.files[3].size, kMaxMapFileBytes);
}

TEST(ParseManifest, AcceptsExactly4096BytesAndNoMore) {
    std::string text = Head() + Required();
    text += "geometry.qfg " + kDigest + " ";
    // The size field is all zeros, so it parses as 0, and its length fills the text exactly. If L
    // is the length so far, L - 1 zeros plus the newline give 4096 bytes.
    text += std::string(kMaxManifestBytes - text.size() - 1, '0') + "\n";  // size 0 in leading zeros
    ASSERT_EQ(text.size(), kMaxManifestBytes);
    EXPECT_EQ(ParseManifest(text, "melee").files.size(), 3u);
    EXPECT_THAT([&] { ParseManifest(text + "\n", "melee"); },
                ThrowsMessage<std::runtime_error>("Invalid map manifest"));
}

// An invalid expected name fails with the generic message. The identity lines are strict: a
// carriage return after the tag, a trailing space in the name, upper-case or 63-character hashes
// all fail, unlike the terrain line. Terrain must be one token within 32 bits. Each record needs
// exactly three tokens in plain digits. Duplicate, reserved or path-like names, bad digests and
// sizes over their limits fail as a file.
TEST(ParseManifest, RefusesEachBrokenRuleWithItsMessage) {
    const std::string upper = "0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef";
    struct Case {
        std::string text;
        std::string expected_name;
        const char* message;
    };
    const Case cases[] = {
        {Head() + Required(), std::string(65, 'a'), "Invalid map manifest"},
        {Head() + Required(), "mel ee", "Invalid map manifest"},
        {"QUARRIX-MAP-1\r\nmelee\n" + kHash + "\n7\n" + Required(), "melee", "Invalid map manifest identity"},
        {"QUARRIX-MAP-2\nmelee\n" + kHash + "\n7\n" + Required(), "melee", "Invalid map manifest identity"},
        {Head() + Required(), "other", "Invalid map manifest identity"},
        {"QUARRIX-MAP-1\nmelee \n" + kHash + "\n7\n" + Required(), "melee", "Invalid map manifest identity"},
        {"QUARRIX-MAP-1\nmelee\n" + upper + "\n7\n" + Required(), "melee", "Invalid map manifest identity"},
        {"QUARRIX-MAP-1\nmelee\n" + kHash.substr(1) + "\n7\n" + Required(), "melee", "Invalid map manifest identity"},
        {"QUARRIX-MAP-1\nmelee", "melee", "Invalid map manifest identity"},
        {"", "melee", "Invalid map manifest identity"},
        {Head("4294967296") + Required(), "melee", "Invalid map terrain hash"},
        {Head("7 8") + Required(), "melee", "Invalid map terrain hash"},
        {Head("-1") + Required(), "melee", "Invalid map terrain hash"},
        {Head("") + Required(), "melee", "Invalid map terrain hash"},
        {Head("99999999999999999999") + Required(), "melee", "Invalid map terrain hash"},
        {"QUARRIX-MAP-1\nmelee\n" + kHash, "melee", "Invalid map terrain hash"},
        {Head() + Required() + "land " + kDigest + "\n", "melee", "Invalid map file record"},
        {Head() + Required() + "land " + kDigest + " 1 x\n", "melee", "Invalid map file record"},
        {Head() + Record("land") + "\n" + Record("tagmap2"), "melee", "Invalid map file record"},
        {Head() + Required() + "\n", "melee", "Invalid map file record"},
        {Head() + Required() + "land " + kDigest + " 1e3\n", "melee", "Invalid map file record"},
        {Head() + Required() + Record("land"), "melee", "Invalid map file"},
        {Head() + Required() + Record("manifest"), "melee", "Invalid map file"},
        {Head() + Required() + Record("../land"), "melee", "Invalid map file"},
        {Head() + Required() + Record("start_script", 10, upper), "melee", "Invalid map file"},
        {Head() + Required() + Record("start_script", 10, kDigest.substr(2)), "melee", "Invalid map file"},
        {Head() + Required() + Record("geometry.qfg", kMaxGeometryBytes + 1), "melee", "Invalid map file"},
        {Head() + Record("land", kMaxMapFileBytes + 1) + Record("tagmap2"), "melee", "Invalid map file"},
        {Head() + Record("land"), "melee", "Map is missing required assets"},
        {Head() + Record("tagmap2") + Record("geometry.qfg"), "melee", "Map is missing required assets"},
        {Head(), "melee", "Map is missing required assets"},
    };
    for (const Case& c : cases) {
        EXPECT_THAT([&] { ParseManifest(c.text, c.expected_name); }, ThrowsMessage<std::runtime_error>(c.message))
            << c.text;
    }
}

// A map name is 1 to 64 characters of letters in either case, digits, underscore and hyphen. Dots
// and both slash kinds are refused, so "." and ".." cannot name a folder.
TEST(MapNames, FollowTheAlphabetAndLength) {
    EXPECT_TRUE(IsMapName("Melee_2-b"));
    EXPECT_TRUE(IsMapName(std::string(64, 'z')));
    for (const std::string& name : {std::string(), std::string(65, 'z'), std::string("a.b"), std::string("a/b"),
                                    std::string("a\\b"), std::string("..")}) {
        EXPECT_FALSE(IsMapName(name)) << name;
    }
}

class VerifyFilesTest : public ::testing::Test {
protected:
    // The installed folder holds land, tagmap2 and start_script, and the manifest is parsed from
    // the revision's own text.
    void SetUp() override {
        revision_.files.push_back({"start_script", "spawn 1\n"});
        revision_.WriteTo(dir_.Path());
        manifest_ = ParseManifest(revision_.ManifestText(), "melee");
    }
    quarrix::test::TempDir dir_;
    test::MapRevision revision_;
    Manifest manifest_;
};

TEST_F(VerifyFilesTest, AcceptsTheListedFilesWithExtrasBeside) {
    quarrix::test::WriteFile(dir_ / "notes.txt", "unrelated");
    EXPECT_TRUE(VerifyFiles(dir_.Path(), manifest_));
}

// Each damage is undone before the next, and the ASSERT stops the loop if undoing it failed. The
// damages are: the file missing, a directory in its place, one extra byte, and one changed byte. A
// folder that does not exist gives false instead of throwing.
TEST_F(VerifyFilesTest, RejectsAMissingDirectoryLongerOrChangedFile) {
    const fs::path script = dir_ / "start_script";
    const std::string good = revision_.files.back().second;
    std::string changed = good;
    // Flipping the low bit keeps the length, so only the digest can catch this change.
    changed[0] ^= 1;
    const std::function<void()> damages[] = {
        [&] { fs::remove(script); },
        [&] {
            fs::remove(script);
            fs::create_directory(script);
        },
        [&] { quarrix::test::WriteFile(script, good + "x"); },
        [&] { quarrix::test::WriteFile(script, changed); },
    };
    for (const auto& damage : damages) {
        damage();
        EXPECT_FALSE(VerifyFiles(dir_.Path(), manifest_));
        fs::remove_all(script);
        quarrix::test::WriteFile(script, good);
        ASSERT_TRUE(VerifyFiles(dir_.Path(), manifest_));
    }
    EXPECT_FALSE(VerifyFiles(dir_ / "absent", manifest_));
}

// FNV-1a as published: offset basis 2166136261, prime 16777619.
std::uint32_t Fnv1a(std::string_view bytes) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char byte : bytes) {
        hash ^= byte;
        hash *= 16777619u;
    }
    return hash;
}

TEST(TerrainHash, IsFnv1aOfSizesExtentsAndHeights) {
    // The helper is checked against a known value before anything rests on it.
    ASSERT_EQ(Fnv1a("a"), 0xE40C292Cu);  // the reference's own check
    assets::LandGrid flat;
    flat.width = 2;
    flat.height = 2;
    flat.extent_x = 1.0f;
    flat.extent_z = 1.0f;
    flat.heights = {0.0f, 0.0f, 0.0f, 0.0f};
    flat.cell_tags = {5};
    // Every byte after the listed ones is zero-filled by aggregate initialization, which supplies
    // the remaining bytes of the 32.
    const char flatBytes[32] = {2, 0, 0, 0, 2, 0, 0, 0, 0, 0, '\x80', '\x3F', 0, 0, '\x80', '\x3F'};
    EXPECT_EQ(TerrainHash(flat), Fnv1a(std::string_view(flatBytes, 32)));

    // 3 x 2 samples, extents 40 and 0.5, heights 1, -2, 0.25, 0, 0, 3: the
    // samples in stored order, each little-endian; tags do not count.
    assets::LandGrid land;
    land.width = 3;
    land.height = 2;
    land.extent_x = 40.0f;
    land.extent_z = 0.5f;
    land.heights = {1.0f, -2.0f, 0.25f, 0.0f, 0.0f, 3.0f};
    const char landBytes[40] = {3, 0,    0, 0, 2,      0,    0, 0, 0, 0,      0x20, 0x42, 0,      0,
                                0, 0x3F, 0, 0, '\x80', 0x3F, 0, 0, 0, '\xC0', 0,    0,    '\x80', 0x3E,
                                0, 0,    0, 0, 0,      0,    0, 0, 0, 0,      0x40, 0x40};
    EXPECT_EQ(TerrainHash(land), Fnv1a(std::string_view(landBytes, 40)));
    // Only the tags change, and the hash stays the same.
    land.cell_tags = {1, 2};
    EXPECT_EQ(TerrainHash(land), Fnv1a(std::string_view(landBytes, 40)));
}

// The file is read as raw bytes: CR LF and an embedded NUL come back unchanged. A missing file of
// any name fails with the manifest message.
TEST(ReadFileText, ReadsBytesAsTheyAreOrFailsWithTheManifestText) {
    quarrix::test::TempDir dir;
    const std::string bytes("a\r\n\0b", 5);
    quarrix::test::WriteFile(dir / "file", bytes);
    EXPECT_EQ(ReadFileText(dir / "file"), bytes);
    EXPECT_THAT([&] { ReadFileText(dir / "absent"); }, ThrowsMessage<std::runtime_error>("Cannot read map manifest"));
}

}  // namespace
}  // namespace quarrix::client::map_assets
