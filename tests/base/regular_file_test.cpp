// Files named by outside data: device names refused on both systems before
// anything is opened, only regular files read, and the caller's size limit.
#include "base/regular_file.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support/device_names.h"
#include "support/temp_dir.h"

namespace quarrix::test {
namespace {

using client::FileReadResult;
using client::ReadRegularFile;

// The table expects a match in any letter case, and a name followed by a dot, a colon or an
// extension still counts. A longer stem such as COM10 or CONIN does not, nor a bare COM or LPT, a
// device name seen only as an extension, or the empty string.
TEST(RegularFileTest, DeviceNamesAreKnownInAnyCaseWithOrWithoutAnExtension) {
    struct Case {
        std::string_view element;
        bool device;
    };
    const Case cases[] = {
        {"COM1", true},
        {"com9", true},
        {"Com0", true},
        {"com1.txt", true},
        {"LPT9", true},
        {"lpt1.tar.gz", true},
        {"CON", true},
        {"con.", true},
        {"NUL", true},
        {"Nul .log", true},
        {"AUX", true},
        {"prn", true},
        {"CONIN$", true},
        {"conout$.x", true},
        {"CLOCK$", true},
        {"COM1:", true},
        {"COM\xC2\xB9", true},
        {"lpt\xC2\xB3.txt", true},
        {"COM", false},
        {"COM10", false},
        {"com1x", false},
        {"LPT", false},
        {"console", false},
        {"nul_", false},
        {"auxiliary.txt", false},
        {"x.con", false},
        {"CONIN", false},
        {"null", false},
        {"", false},
        {"COM\xC2\xB4", false},
    };
    // Streaming the element into the failure message names the case that failed.
    for (const Case& c : cases) EXPECT_EQ(client::IsDeviceName(c.element), c.device) << c.element;
}

// Files carrying these names may have been planted in the folder, so an empty buffer shows that
// nothing was read from them.
TEST(RegularFileTest, ADeviceNameAnywhereInThePathIsRefusedWithoutOpeningIt) {
    TempDir dir;
    PlantDeviceNamedFiles(dir.Path());
    for (const std::string_view name : kDeviceNames) {
        std::vector<std::uint8_t> bytes;
        EXPECT_EQ(ReadRegularFile(dir.Path() / std::filesystem::path(name), 1024, bytes), FileReadResult::NotAFile)
            << name;
        EXPECT_TRUE(bytes.empty()) << name;
    }
    // NamesDevice checks every path element, not just the last one: "aux" in the middle is enough,
    // while "auxiliary" is not a device name.
    EXPECT_TRUE(client::NamesDevice(std::filesystem::path("maps") / "aux" / "land"));
    EXPECT_FALSE(client::NamesDevice(std::filesystem::path("maps") / "auxiliary" / "land"));
}

// The ten-byte file is refused with limit 9 and read whole with limit 10, so the limit includes
// its own value. A missing path gives CannotOpen, while a folder, a FIFO or a device gives
// NotAFile.
TEST(RegularFileTest, OnlyARegularFileIsReadAndNoneLargerThanTheLimit) {
    TempDir dir;
    WriteFile(dir / "ten", "0123456789");
    std::string text;
    EXPECT_EQ(ReadRegularFile(dir / "ten", 9, text), FileReadResult::InvalidLength);
    EXPECT_EQ(ReadRegularFile(dir / "ten", 10, text), FileReadResult::Ok);
    EXPECT_EQ(text, "0123456789");
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(ReadRegularFile(dir / "absent", 10, bytes), FileReadResult::CannotOpen);
    std::filesystem::create_directory(dir / "folder");
    EXPECT_EQ(ReadRegularFile(dir / "folder", 10, bytes), FileReadResult::NotAFile);
    // A FIFO without a writer: opening it for reading would wait for one.
    if (MakeFifo(dir / "fifo")) {
        // Reached only when MakeFifo reports success.
        EXPECT_EQ(ReadRegularFile(dir / "fifo", 10, bytes), FileReadResult::NotAFile);
    }
#ifndef _WIN32
    // This device has no reserved name, so the refusal comes from the kind of file it is, not from
    // its name.
    EXPECT_EQ(ReadRegularFile("/dev/zero", 10, bytes), FileReadResult::NotAFile);
#endif
}

// ReadAt succeeds only when every requested byte exists: offset 6 plus 4 ends exactly at size 10,
// while offset 7 would need byte 10.
TEST(RegularFileTest, ReadsExactlyTheBytesAskedForAtAnOffset) {
    TempDir dir;
    WriteFile(dir / "ten", "0123456789");
    client::RegularFile file;
    ASSERT_EQ(file.Open(dir / "ten"), FileReadResult::Ok);
    EXPECT_EQ(file.Size(), 10u);
    std::array<std::uint8_t, 4> four{};
    ASSERT_TRUE(file.ReadAt(6, four));
    EXPECT_EQ(std::string(four.begin(), four.end()), "6789");
    EXPECT_FALSE(file.ReadAt(7, four)) << "the file ends first";
    // Moving hands the open file to the new object and leaves the source closed. A refused Open on
    // an open object closes it rather than keeping the old file.
    client::RegularFile moved = std::move(file);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(moved.ReadAt(0, four));
    EXPECT_EQ(moved.Open(dir / "NUL"), FileReadResult::NotAFile);
    EXPECT_FALSE(moved.IsOpen());
}

}  // namespace
}  // namespace quarrix::test
