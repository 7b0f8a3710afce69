/*
 * Tests the asset reading layer. ReadAssetFile returns a whole file or throws a runtime_error
 * naming the path, refusing missing files, files over kMaxAssetFileBytes, device names and FIFOs.
 * ReadTrackedFile also records the absolute, normalized path of each file it tries.
 * ValidateAssetName limits a name to one path element. ByteCursor reads little-endian values and
 * reports the byte position where the data ran out.
 */
#include "data/asset_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/byte_cursor.h"
#include "support/device_names.h"
#include "support/temp_dir.h"

namespace quarrix::client::assets {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// An empty file yields an empty vector rather than an error, and bytes 0x00 and 0xFF come back
// unchanged.
TEST(AssetFileTest, ReadsWholeFilesIncludingEmptyOnes) {
    quarrix::test::TempDir dir;
    quarrix::test::WriteFile(dir / "palette0", std::string("\x01\x00\xff", 3));
    quarrix::test::WriteFile(dir / "empty", "");
    EXPECT_EQ(ReadAssetFile(dir / "palette0"), (Bytes{1, 0, 255}));
    EXPECT_TRUE(ReadAssetFile(dir / "empty").empty());
}

// Messages are compared whole: a fixed prefix for each kind of failure, followed by the path
// converted with PathToUtf8.
TEST(AssetFileTest, FailuresNameThePath) {
    quarrix::test::TempDir dir;
    const std::filesystem::path missing = dir / "missing";
    EXPECT_THAT([&] { ReadAssetFile(missing); },
                ThrowsMessage<std::runtime_error>("Cannot open asset: " + PathToUtf8(missing)));

    // One byte over 512 MiB; sparse, so it costs no disk.
    const std::filesystem::path huge = dir / "huge";
    quarrix::test::WriteFile(huge, "");
    // Growing the file to one byte over the limit makes the length check, not the open, the step
    // that fails.
    std::filesystem::resize_file(huge, kMaxAssetFileBytes + 1);
    EXPECT_THAT([&] { ReadAssetFile(huge); },
                ThrowsMessage<std::runtime_error>("Invalid asset length: " + PathToUtf8(huge)));
}

// A map or a data folder may name a device or hold a FIFO: neither is opened
// for reading, which would wait forever.
TEST(AssetFileTest, DeviceNamesAndFifosAreRefusedAsAssetsThatCannotBeOpened) {
    quarrix::test::TempDir dir;
    quarrix::test::PlantDeviceNamedFiles(dir.Path());
    // A device name yields the same CannotOpen message as a missing file, not a separate kind of
    // error.
    for (const std::string_view name : quarrix::test::kDeviceNames) {
        const std::filesystem::path path = dir.Path() / std::filesystem::path(name);
        EXPECT_THAT([&] { ReadAssetFile(path); },
                    ThrowsMessage<std::runtime_error>("Cannot open asset: " + PathToUtf8(path)));
    }
    // Skipped when MakeFifo reports failure.
    if (quarrix::test::MakeFifo(dir / "fifo")) {
        EXPECT_THAT([&] { ReadAssetFile(dir / "fifo"); },
                    ThrowsMessage<std::runtime_error>("Cannot open asset: " + PathToUtf8(dir / "fifo")));
    }
}

// The ".." in the base folder is normalized away, and entries appear in call order. The failed
// read of maps/tagmap2 is still recorded, and here the name may contain a slash, unlike with
// ValidateAssetName.
TEST(AssetFileTest, TrackedReadsListTheNormalPathEvenWhenTheReadFails) {
    quarrix::test::TempDir dir;
    quarrix::test::WriteFile(dir / "maps" / "land", "12");
    std::vector<std::filesystem::path> opened;
    EXPECT_EQ(ReadTrackedFile(dir.Path() / "maps" / ".." / "maps", "land", opened), (Bytes{'1', '2'}));
    EXPECT_THROW(ReadTrackedFile(dir.Path(), "maps/tagmap2", opened), std::runtime_error);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], std::filesystem::absolute(dir / "maps" / "land").lexically_normal());
    EXPECT_EQ(opened[1], std::filesystem::absolute(dir / "maps" / "tagmap2").lexically_normal());
    EXPECT_TRUE(opened[0].is_absolute());
}

// Three dots, a trailing dot and non-ASCII letters pass. The empty name, "." and "..", either
// separator, a drive-style colon and a root are refused.
TEST(AssetFileTest, AssetNamesStayInsideTheirFolder) {
    for (const char* good : {"tank_1", "4rough.", "a.b", "...", "é"}) EXPECT_NO_THROW(ValidateAssetName(good)) << good;
    for (const char* bad : {"", ".", "..", "maps/melee", "..\\x", "c:land", "/"}) {
        EXPECT_THAT([&] { ValidateAssetName(bad); },
                    ThrowsMessage<std::runtime_error>(std::string("Expected a single asset name: ") + bad));
    }
}

// Bytes 34 12 read as 0x1234. ReadCString consumes the terminator, so "hi\0" from offset 4 leaves
// the cursor at 7.
TEST(ByteCursorTest, ShortDataReportsTheMissingBytePosition) {
    const Bytes bytes{0x34, 0x12, 0x78, 0x56, 'h', 'i', 0, 'x'};
    ByteCursor cursor(bytes);
    EXPECT_EQ(cursor.ReadU16(), 0x1234);
    EXPECT_EQ(cursor.ReadU16(), 0x5678);
    EXPECT_EQ(cursor.ReadCString(), "hi");
    EXPECT_EQ(cursor.Position(), 7u);
    // Require reports the cursor position, not the first missing byte, and a failed check does not
    // move the cursor.
    EXPECT_THAT([&] { cursor.Require(2); }, ThrowsMessage<std::runtime_error>("Truncated binary asset at byte 7"));
    EXPECT_EQ(cursor.Position(), 7u);
    // A cut-off value reports its first missing byte; a missing terminator the size.
    EXPECT_THAT([&] { cursor.ReadU32(); }, ThrowsMessage<std::runtime_error>("Truncated binary asset at byte 8"));
    EXPECT_THAT([&] { ByteCursor(bytes, 7).ReadCString(); },
                ThrowsMessage<std::runtime_error>("Truncated binary asset at byte 8"));
    // The At helpers read from a given offset without a cursor. An offset past the end reports
    // that offset itself, here 100.
    EXPECT_EQ(ReadU32At(bytes, 0), 0x56781234u);
    EXPECT_THAT([&] { ReadU16At(bytes, 7); }, ThrowsMessage<std::runtime_error>("Truncated binary asset at byte 8"));
    EXPECT_THAT([&] { ReadU16At(bytes, 100); },
                ThrowsMessage<std::runtime_error>("Truncated binary asset at byte 100"));
}

}  // namespace
}  // namespace quarrix::client::assets
