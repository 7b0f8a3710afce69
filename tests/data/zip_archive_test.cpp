/*
 * Checks that ZipArchive reads stored, unencrypted entries byte for byte and refuses other
 * archives with a specific message. Test archives come from MakeZip or StoredZipWriter. PutU16 and
 * PutU32 then patch them in place at offsets taken from Layout, so each damage case changes one
 * field of an otherwise valid file. Faults in the end record or central directory surface in the
 * constructor. Local-header, size, range and CRC faults surface only when Read opens the entry.
 */
#include "data/zip_archive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "data/byte_cursor.h"
#include "demo_data_folder.h"
#include "support/temp_dir.h"

namespace quarrix::client::assets {
namespace {

using test::MakeZip;
using test::ToBytes;
using ::testing::ElementsAre;
using ::testing::ThrowsMessage;

// Writes the value little-endian, low byte first, as ZIP fields are stored; nothing here checks
// that offset + 1 lies inside bytes.
void PutU16(Bytes& bytes, std::uint64_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(Bytes& bytes, std::uint64_t offset, std::uint32_t value) {
    PutU16(bytes, offset, static_cast<std::uint16_t>(value));
    PutU16(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

// Where the records of a writer-made archive without comment lie.
struct Layout {
    std::uint64_t end;
    std::uint64_t central;  // first central record
};

// The end record is the fixed 22-byte tail when there is no comment, so its directory-offset field
// at byte 16 sits at size - 6.
Layout LayoutOf(const Bytes& zip) {
    return {zip.size() - 22, ReadU32At(zip, zip.size() - 6)};
}

TEST(ZipArchiveTest, ReadsStoredEntriesExactly) {
    const Bytes pixels{3, 0, 0, 1, 2, 3, 4};
    ZipArchive zip(MakeZip({{"Gdt001", pixels}, {"empty", {}}, {"4rough.", ToBytes("x")}, {"GDT001", ToBytes("y")}}));
    EXPECT_EQ(zip.EntryCount(), 4);
    EXPECT_EQ(zip.Read("Gdt001"), pixels);
    EXPECT_TRUE(zip.Read("empty").empty());
    EXPECT_EQ(zip.Read("GDT001"), ToBytes("y"));  // no case folding
    EXPECT_TRUE(zip.Contains("4rough."));
    EXPECT_FALSE(zip.Contains("4rough"));
    EXPECT_FALSE(zip.Contains("gdt001"));
    // Names come back in byte order, not insertion order: the digit sorts first, and "GDT001"
    // precedes "Gdt001" because 'D' < 'd'.
    EXPECT_THAT(zip.EntryNames(), ElementsAre("4rough.", "GDT001", "Gdt001", "empty"));
    EXPECT_THAT([&] { zip.Read("Gdt002"); }, ThrowsMessage<std::runtime_error>("Archive entry missing: Gdt002"));
}

TEST(ZipArchiveTest, DataDescriptorsAndDuplicateNames) {
    demo_data::StoredZipWriter writer;
    writer.Add("a", ToBytes("first"), true);
    writer.Add("b", ToBytes("streamed"), true);
    writer.Add("a", ToBytes("second"));
    ZipArchive zip(writer.Finish());
    EXPECT_EQ(zip.Read("b"), ToBytes("streamed"));
    EXPECT_EQ(zip.Read("a"), ToBytes("second"));  // the later record wins
    // Both records named "a" are counted even though Read only ever returns the later one.
    EXPECT_EQ(zip.EntryCount(), 3);
}

TEST(ZipArchiveTest, EndRecordSearchAndComments) {
    // Twenty-one bytes cannot hold the 22-byte end record, so the size check fails before any
    // search.
    EXPECT_THAT([] { ZipArchive(Bytes(21, 0)); }, ThrowsMessage<std::runtime_error>("Truncated ZIP"));
    const Bytes empty = MakeZip({});
    ASSERT_EQ(empty.size(), 22u);
    EXPECT_EQ(ZipArchive(Bytes(empty)).EntryCount(), 0);

    demo_data::StoredZipWriter writer;
    writer.Add("x", ToBytes("payload"));
    // The longest comment: the end record is 65,557 bytes from the end.
    EXPECT_EQ(ZipArchive(writer.Finish(std::string(65535, 'c'))).Read("x"), ToBytes("payload"));

    // A stray end record inside the comment whose own comment length does not
    // reach the end of the file is passed over.
    const Bytes stray = MakeZip({});  // an end record with an empty comment, yet 40 bytes follow it
    // The stray record starts 62 bytes before the file's end, so it would need a 40-byte comment
    // but declares 0; the reader must keep searching back to the real end record.
    const std::string comment = std::string(stray.begin(), stray.end()) + std::string(40, 'z');
    const Bytes withStray = writer.Finish(comment);
    EXPECT_EQ(ZipArchive(Bytes(withStray)).Read("x"), ToBytes("payload"));

    Bytes noEnd = MakeZip({});
    noEnd[0] = 'Q';
    EXPECT_THAT([&] { ZipArchive{Bytes(noEnd)}; }, ThrowsMessage<std::runtime_error>("ZIP end record missing"));
    // A comment one byte longer than the file holds.
    Bytes shortComment = writer.Finish("abc");
    shortComment.pop_back();
    // The end record declares 3 comment bytes but only 2 follow it, so it fails like any
    // non-matching candidate and none is left.
    EXPECT_THAT([&] { ZipArchive{Bytes(shortComment)}; }, ThrowsMessage<std::runtime_error>("ZIP end record missing"));
}

struct Damage {
    const char* what;
    std::function<void(Bytes&, Layout)> apply;
    const char* message;
    bool atOpen;  // else on reading "entry"
};

TEST(ZipArchiveTest, RefusesDamagedArchives) {
    // One entry of a 20-byte payload; its central record is 46 fixed bytes plus the 5-byte name,
    // 51 in all, so a directory size of 47 + 5 overruns into the end record by one byte.
    const Bytes good = MakeZip({{"entry", ToBytes("content of the entry")}});
    const std::uint64_t data = 30 + 5;  // local header, name
    // End-record fields: +4 disk, +6 directory disk, +8 and +10 entry counts, +12 directory size,
    // +16 directory offset. Central fields: +8 flags, +10 method, +16 CRC, +20 and +24 sizes, +28
    // name length, +32 comment length, +42 local header offset. Local fields: 6 flags, 8 method,
    // 28 extra length, 30 name.
    const Damage cases[] = {
        {"disk number", [](Bytes& z, Layout l) { PutU16(z, l.end + 4, 1); }, "Multi-disk ZIP is unsupported", true},
        {"directory disk", [](Bytes& z, Layout l) { PutU16(z, l.end + 6, 1); }, "Multi-disk ZIP is unsupported", true},
        {"entries on disk", [](Bytes& z, Layout l) { PutU16(z, l.end + 8, 2); }, "Multi-disk ZIP is unsupported", true},
        {"directory past end", [](Bytes& z, Layout l) { PutU32(z, l.end + 12, 47 + 5); },
         "ZIP directory is out of range", true},
        {"directory offset", [](Bytes& z, Layout l) { PutU32(z, l.end + 16, 0xFFFFFFF0u); },
         "ZIP directory is out of range", true},
        {"central signature", [](Bytes& z, Layout l) { z[l.central] = 'Q'; }, "Invalid ZIP directory record", true},
        {"deflated", [](Bytes& z, Layout l) { PutU16(z, l.central + 10, 8); },
         "Only unencrypted stored ZIP entries are supported", true},
        {"encrypted", [](Bytes& z, Layout l) { PutU16(z, l.central + 8, 1); },
         "Only unencrypted stored ZIP entries are supported", true},
        {"name past directory", [](Bytes& z, Layout l) { PutU16(z, l.central + 28, 6); },
         "ZIP entry exceeds central directory", true},
        {"comment past directory", [](Bytes& z, Layout l) { PutU16(z, l.central + 32, 0xFFFF); },
         "ZIP entry exceeds central directory", true},
        {"directory longer than its records",
         [](Bytes& z, Layout l) {
             // With both counts at zero no record is parsed, yet the directory size still claims
             // the 51-byte record, so the lengths disagree.
             PutU16(z, l.end + 8, 0);
             PutU16(z, l.end + 10, 0);
         },
         "ZIP directory length mismatch", true},
        {"local signature", [](Bytes& z, Layout) { z[0] = 'Q'; }, "Invalid stored ZIP local header", false},
        {"local method", [](Bytes& z, Layout) { PutU16(z, 8, 8); }, "Invalid stored ZIP local header", false},
        {"sizes differ", [](Bytes& z, Layout l) { PutU32(z, l.central + 20, 3); }, "Stored ZIP size mismatch", false},
        {"local name", [](Bytes& z, Layout) { z[30] = 'E'; }, "ZIP local/central header disagreement", false},
        {"local flags", [](Bytes& z, Layout) { PutU16(z, 6, 8); }, "ZIP local/central header disagreement", false},
        {"data into directory",
         [&](Bytes& z, Layout l) {
             // Both sizes become the gap from the payload start to the directory plus one, so the
             // payload would end one byte inside the directory; the sizes agree, leaving only the
             // range check to catch it.
             PutU32(z, l.central + 20, static_cast<std::uint32_t>(l.central - data + 1));
             PutU32(z, l.central + 24, static_cast<std::uint32_t>(l.central - data + 1));
         },
         "ZIP payload exceeds data area", false},
        {"local extra past the end", [](Bytes& z, Layout) { PutU16(z, 28, 0xFFFF); },
         "Truncated binary asset at byte 0", false},
        {"local header past the end", [](Bytes& z, Layout l) { PutU32(z, l.central + 42, 1000); },
         "Truncated binary asset at byte 1000", false},
        {"crc", [](Bytes& z, Layout l) { z[l.central + 16] ^= 1; }, "ZIP CRC mismatch: entry", false},
    };
    // Each case patches a fresh copy of good, so damages never add up. Offsets come from the good
    // archive's layout, so they stay valid even when a patch rewrites the directory offset.
    for (const Damage& damage : cases) {
        SCOPED_TRACE(damage.what);
        Bytes bytes = good;
        damage.apply(bytes, LayoutOf(good));
        if (damage.atOpen) {
            EXPECT_THAT([&] { ZipArchive{Bytes(bytes)}; }, ThrowsMessage<std::runtime_error>(damage.message));
        } else {
            const ZipArchive zip{Bytes(bytes)};  // opens fine: only reading the entry fails
            EXPECT_THAT([&] { zip.Read("entry"); }, ThrowsMessage<std::runtime_error>(damage.message));
        }
    }
}

TEST(ZipArchiveTest, CentralRecordCutOffByTheFileReportsItsOffset) {
    // A directory that claims a record where only the end record follows.
    Bytes bytes = MakeZip({});
    // Entry counts become 1 while the directory size and offset stay 0. The reader then tries a
    // 46-byte central record at offset 0 where only 22 bytes exist, and fails on truncation before
    // any length check.
    PutU16(bytes, 8, 1);
    PutU16(bytes, 10, 1);
    EXPECT_THAT([&] { ZipArchive{Bytes(bytes)}; },
                ThrowsMessage<std::runtime_error>("Truncated binary asset at byte 0"));
}

#if !defined(_WIN32)
// Archives made by the standard Info-ZIP tool, when it is installed.
TEST(ZipArchiveTest, ReadsInfoZipStoredArchivesAndRefusesCompressedOnes) {
    if (!std::filesystem::exists("/usr/bin/zip")) GTEST_SKIP() << "Info-ZIP's zip is not installed";
    quarrix::test::TempDir dir;
    const std::string text(4000, 'a');
    quarrix::test::WriteFile(dir / "1silt001", text);
    quarrix::test::WriteFile(dir / "b.c", "short");
    const std::string folder = dir.Path().string();
    // Runs zip inside the temporary folder so entries are stored under their bare file names; the
    // shell's exit code comes back, 0 on success.
    const auto zip = [&](const std::string& arguments) {
        return std::system(("cd '" + folder + "' && /usr/bin/zip -q " + arguments + " >/dev/null").c_str());
    };
    ASSERT_EQ(zip("-0 stored.zip 1silt001 b.c"), 0);
    ASSERT_EQ(zip("-0 -fd descriptors.zip 1silt001 b.c"), 0);
    // -0 stores without compression; -9 deflates, which the constructor must refuse.
    ASSERT_EQ(zip("-9 deflated.zip 1silt001 b.c"), 0);
    for (const char* name : {"stored.zip", "descriptors.zip"}) {
        SCOPED_TRACE(name);
        const ZipArchive archive(dir / name);
        EXPECT_EQ(archive.Read("1silt001"), ToBytes(text));
        EXPECT_EQ(archive.Read("b.c"), ToBytes("short"));
    }
    EXPECT_THAT([&] { ZipArchive(dir / "deflated.zip"); },
                ThrowsMessage<std::runtime_error>("Only unencrypted stored ZIP entries are supported"));
}
#endif

}  // namespace
}  // namespace quarrix::client::assets
