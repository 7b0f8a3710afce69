/*
 * Tests BitmapLibrary, which keeps bitmaps in a name-sorted map, a list of entry pointers in
 * insertion order, and a generation id. Insert keeps the first bitmap given for a name.
 * TakeEntries hands over the map and empties the library but keeps its id. Moves carry the id
 * along with the contents, while copies get fresh ids and an order list that points into their own
 * map.
 */
#include "data/bitmap_library.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tools/demo_data/demo_palette.h"

namespace quarrix::client::assets {
namespace {

using ::testing::ElementsAre;

// source_crc32 serves only as a tag showing which insert's bitmap was kept.
Bitmap Tagged(std::uint32_t tag) {
    Bitmap bitmap;
    bitmap.source_crc32 = tag;
    return bitmap;
}

// Names read through InsertionOrder, for comparison with the name order of ByName.
std::vector<std::string> InsertionNames(const BitmapLibrary& library) {
    std::vector<std::string> names;
    for (const BitmapLibrary::Entry* entry : library.InsertionOrder()) names.push_back(entry->first);
    return names;
}

// A repeated name returns false and keeps the first bitmap, so zeta keeps tag 1. Insertion order
// starts with zeta, while name order starts with alpha.
TEST(BitmapLibraryTest, KeepsTheFirstBitmapOfAName) {
    BitmapLibrary library;
    EXPECT_TRUE(library.Insert("zeta", Tagged(1)));
    EXPECT_TRUE(library.Insert("alpha", Tagged(2)));
    EXPECT_FALSE(library.Insert("zeta", Tagged(3)));
    EXPECT_EQ(library.Find("zeta")->source_crc32, 1u);
    EXPECT_EQ(library.Find("missing"), nullptr);
    EXPECT_EQ(library.Size(), 2u);
    EXPECT_THAT(InsertionNames(library), ElementsAre("zeta", "alpha"));
    EXPECT_EQ(library.ByName().begin()->first, "alpha");
}

// The taken map is ordered by name, and the emptied library accepts new inserts under the same id.
TEST(BitmapLibraryTest, TakingTheEntriesEmptiesTheLibraryUnderItsId) {
    BitmapLibrary library;
    library.Insert("zeta", Tagged(1));
    library.Insert("alpha", Tagged(2));
    const std::uint64_t id = library.GenerationId();
    const BitmapLibrary::Map taken = library.TakeEntries();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken.begin()->first, "alpha");
    EXPECT_EQ(taken.at("zeta").source_crc32, 1u);
    EXPECT_TRUE(library.Empty());
    EXPECT_TRUE(library.InsertionOrder().empty());
    EXPECT_EQ(library.GenerationId(), id);
    EXPECT_TRUE(library.Insert("zeta", Tagged(3)));  // usable again
}

// Each new library takes the next id in sequence. A moved-from library gets an id different from
// the one it gave away. Move assignment gives the target the source's id and gives the source the
// target's old one.
TEST(BitmapLibraryTest, GenerationIdsFollowContentsNotObjects) {
    BitmapLibrary first;
    BitmapLibrary second;
    EXPECT_EQ(second.GenerationId(), first.GenerationId() + 1);

    first.Insert("b", Tagged(1));
    first.Insert("a", Tagged(2));
    const std::uint64_t firstId = first.GenerationId();

    BitmapLibrary moved(std::move(first));
    EXPECT_EQ(moved.GenerationId(), firstId);
    EXPECT_THAT(InsertionNames(moved), ElementsAre("b", "a"));
    EXPECT_TRUE(first.Empty());  // NOLINT(bugprone-use-after-move): the moved-from state is specified
    EXPECT_TRUE(first.InsertionOrder().empty());
    EXPECT_NE(first.GenerationId(), firstId);

    const std::uint64_t secondId = second.GenerationId();
    second = std::move(moved);
    EXPECT_EQ(second.GenerationId(), firstId);
    EXPECT_EQ(second.Find("a")->source_crc32, 2u);
    EXPECT_TRUE(moved.Empty());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(moved.GenerationId(), secondId);

    // Copy construction and copy assignment both issue an id different from the source's and from
    // the target's previous one.
    const BitmapLibrary copy(second);
    EXPECT_NE(copy.GenerationId(), second.GenerationId());
    EXPECT_THAT(InsertionNames(copy), ElementsAre("b", "a"));  // the source's order, not name order
    EXPECT_THAT(InsertionNames(second), ElementsAre("b", "a"));

    BitmapLibrary assigned;
    const std::uint64_t assignedId = assigned.GenerationId();
    assigned = second;
    EXPECT_NE(assigned.GenerationId(), assignedId);
    EXPECT_NE(assigned.GenerationId(), second.GenerationId());
    EXPECT_EQ(assigned.Size(), 2u);
    EXPECT_THAT(InsertionNames(assigned), ElementsAre("b", "a"));
    // The copy's order pointers point into its own map, so they do not depend on the source
    // object.
    EXPECT_EQ(assigned.InsertionOrder()[0], &*assigned.ByName().find("b"));  // entries of the copy itself
}

}  // namespace
}  // namespace quarrix::client::assets
