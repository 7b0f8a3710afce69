// Links stand for every kind of reparse point in the native build.
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "update/install_state.h"
#include "update/update_client.h"

namespace ge::update {
namespace {

using quarrix::test::TempDir;
using quarrix::test::WriteFile;

TEST(UpdateLinksTest, LinkedFilesAndFolders) {
    TempDir dir;
    const std::string ini = "[update]\nfeed=https://example.net/feed\n";
    WriteFile(dir / "real/update.ini", ini);
    WriteFile(dir / "real/.quarrix-update/state", "quarrix-update-state 1\nproduct quarrix\n");
    Settings settings;
    ASSERT_TRUE(ReadSettings(dir / "real", settings));
    ASSERT_EQ(ReadInstallState(dir / "real").product, "quarrix");
    EXPECT_TRUE(IsPlainFile(dir / "real/update.ini"));
    EXPECT_FALSE(IsPlainFile(dir / "real"));
    EXPECT_FALSE(IsPlainFile(dir / "real/missing"));

    // A folder reached through a link: its files are ignored.
    std::filesystem::create_directory_symlink(dir / "real", dir / "linked");
    EXPECT_FALSE(ReadSettings(dir / "linked", settings));
    EXPECT_TRUE(ReadInstallState(dir / "linked").product.empty());
    EXPECT_FALSE(IsPlainFile(dir / "linked/update.ini"));

    // update.ini itself a link.
    std::filesystem::create_directory(dir / "other");
    std::filesystem::create_symlink(dir / "real/update.ini", dir / "other/update.ini");
    EXPECT_FALSE(ReadSettings(dir / "other", settings));

    // A linked update folder is refused.
    std::filesystem::create_directory(dir / "third");
    std::filesystem::create_directory_symlink(dir / "real/.quarrix-update", dir / "third/.quarrix-update");
    try {
        PrepareUpdateFolder(dir / "third");
        ADD_FAILURE() << "a linked update folder was accepted";
    } catch (const std::wstring& message) {
        EXPECT_EQ(message, L"Linked update folders are not supported: " + (dir / "third/.quarrix-update").wstring());
    }
}

}  // namespace
}  // namespace ge::update
