/*
 * Tests the tagmap2 reader and the composite-texture pass that follows it. ReadSignificantLines
 * drops blank lines and lines starting with '#'. ParseTagMap2 turns each remaining line into a
 * TerrainTag: either one plain texture, or a '+' composite of up to four letter, texture and mask
 * groups. AssignCompositeTextures later fills in each composite tag's base layer and template
 * family, and replaces layer textures with family variants drawn from one random state that the
 * caller carries from tag to tag. SmallSet and Tag build the smallest texture set and tags that
 * this pass needs.
 */
#include "data/terrain_tag.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace quarrix::client::assets {
namespace {

using ::testing::ElementsAre;
using ::testing::ThrowsMessage;

TEST(SignificantLinesTest, SkipsBlanksAndCommentsAndKeepsTheRestFromItsFirstCharacter) {
    // Leading spaces and tabs are trimmed, but trailing ones and a trailing '\r' stay ("second
    // \r"). A line holding only whitespace and '\r' counts as blank. '#' marks a remark only as
    // the first non-space character.
    EXPECT_THAT(ReadSignificantLines("first\n\n \t\r\n   # remark\n#x\n\t  second  \r\nthird # not a remark\nlast"),
                ElementsAre("first", "second  \r", "third # not a remark", "last"));
    // Empty input yields no lines and raises no error; ParseTagMap2 is the one that refuses it.
    EXPECT_TRUE(ReadSignificantLines("").empty());
}

// Composite masks are stored inverted within 0..15. Worked values: a 0 gives 15, b 9 gives 6, c -0
// gives 15 and d +5 gives 10. Extra spaces after '+', signed numbers and a trailing "\r\n" are all
// accepted.
TEST(TagMap2Test, ParsesSingleAndCompositeTags) {
    const std::vector<TerrainTag> tags = ParseTagMap2(
        "# tags\n"
        "Grs001 # remark\n"
        "+a Gdt001 15\n"
        "+  a Gdt001 0 b 1granite001 9 c Bdt001 -0 d 1snow001 +5\r\n");
    // The comment line is dropped and the trailing " # remark" is not part of the texture name, so
    // three tags remain.
    ASSERT_EQ(tags.size(), 3u);
    ASSERT_EQ(tags[0].layers.size(), 1u);
    EXPECT_EQ(tags[0].layers[0].texture, "Grs001");
    EXPECT_EQ(tags[0].layers[0].mask, 0u);
    ASSERT_EQ(tags[1].layers.size(), 1u);
    EXPECT_EQ(tags[1].layers[0].mask, 0u);  // 15 inverted
    ASSERT_EQ(tags[2].layers.size(), 4u);
    EXPECT_EQ(tags[2].layers[0].mask, 15u);
    EXPECT_EQ(tags[2].layers[1].texture, "1granite001");
    EXPECT_EQ(tags[2].layers[1].mask, 6u);
    EXPECT_EQ(tags[2].layers[2].mask, 15u);
    EXPECT_EQ(tags[2].layers[3].mask, 10u);
    // The parser leaves every tag at base layer 0 and template family 1, with empty given names;
    // AssignCompositeTextures sets these later.
    for (const TerrainTag& tag : tags) {
        EXPECT_EQ(tag.base_layer, 0u);
        EXPECT_EQ(tag.template_family, 1u);
        for (const TerrainLayer& layer : tag.layers) EXPECT_TRUE(layer.given_name.empty());
    }
}

// Broken composites include a letter without texture and mask, a missing or non-numeric mask, a
// mask outside 0..15, and a fifth group. A '+' with nothing after it fails even after a valid
// line. Input with no significant lines fails as an empty tagmap2.
TEST(TagMap2Test, RefusesBrokenTags) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"+\n", "Empty composite terrain tag"},
        {"Grs001\n+  \r\n", "Empty composite terrain tag"},
        {"+a Gdt001 0 b\n", "Invalid composite terrain tag"},  // a lone word after a group
        {"+a Gdt001\n", "Invalid composite terrain tag"},
        {"+a Gdt001 x\n", "Invalid composite terrain tag"},
        {"+a Gdt001 16\n", "Invalid composite terrain tag"},
        {"+a Gdt001 -1\n", "Invalid composite terrain tag"},
        {"+a t 0 b t 1 c t 2 d t 3 e t 4\n", "Invalid composite terrain tag"},
        {"", "Empty tagmap2"},
        {"# only\n\n  # remarks\n", "Empty tagmap2"},
    };
    for (const Case& c : cases) {
        // The offending text is appended to the failure message.
        EXPECT_THAT([&] { ParseTagMap2(c.text); }, ThrowsMessage<std::runtime_error>(c.message)) << c.text;
    }
}

// Families: "rock" (template 3, three variants), "mud" (fixed, two variants).
TerrainTextureSet SmallSet() {
    TerrainTextureSet set;
    set.entries.push_back({{"rock001", "rock002", "rock003"}, 3, false});
    set.entries.push_back({{"mud001", "mud002"}, 2, true});
    // Each variant name is mapped back to the index of its entry, so that a layer's texture can be
    // looked up to find its family.
    for (std::size_t e = 0; e < set.entries.size(); ++e) {
        for (const std::string& variant : set.entries[e].variants) set.entry_of_variant[variant] = e;
    }
    return set;
}

TerrainTag Tag(std::initializer_list<const char*> textures) {
    TerrainTag tag;
    // Every layer gets mask 5 and an empty given name, standing in for what the parser would have
    // produced.
    for (const char* texture : textures) tag.layers.push_back({texture, 5, {}});
    return tag;
}

// expected mirrors the generator: x = x * 214013 + 2531011, then bits 16..30 of x, modulo the
// family's variant count, plus 1, pick the variant. Worked draw from state 1: x = 2745024, x >> 16
// = 41, 41 % 3 = 2, so the result is "rock003".
TEST(CompositeTexturesTest, ChoosesVariantsWithOneGenerator) {
    const TerrainTextureSet set = SmallSet();
    std::uint32_t state = 1;
    std::uint32_t expected = 1;
    const auto next = [&] {
        expected = expected * 214013u + 2531011u;
        return "rock00" + std::to_string(((expected >> 16) & 0x7FFFu) % 3 + 1);
    };

    // "grass" is in no family and keeps its name. The rock layer becomes the base (layer 1), so
    // the tag takes rock's template family 3. Exactly one draw is made for this tag.
    TerrainTag first = Tag({"grass", "rock002", "mud002"});
    AssignCompositeTextures(set, first, state);
    EXPECT_EQ(first.base_layer, 1u);
    EXPECT_EQ(first.template_family, 3u);
    EXPECT_EQ(first.layers[0].texture, "grass");
    EXPECT_EQ(first.layers[0].given_name, "grass");
    EXPECT_EQ(first.layers[1].texture, next());
    EXPECT_EQ(first.layers[1].given_name, "rock002");
    EXPECT_EQ(first.layers[2].texture, "mud001");  // fixed: the first variant, no draw
    EXPECT_EQ(state, expected);

    // The next tag continues the same sequence; fixed families draw nothing.
    TerrainTag second = Tag({"rock001", "rock001"});
    AssignCompositeTextures(set, second, state);
    EXPECT_EQ(second.layers[0].texture, next());
    EXPECT_EQ(second.layers[1].texture, next());
    // A tag made only of fixed families makes no draws, yet it still takes the template family of
    // mud, which is 2.
    const std::uint32_t before = state;
    TerrainTag fixedOnly = Tag({"mud002", "mud001"});
    AssignCompositeTextures(set, fixedOnly, state);
    EXPECT_EQ(state, before);
    EXPECT_EQ(fixedOnly.template_family, 2u);

    // When no layer is known, preset values are reset to base layer 0 and family 1, each texture
    // is copied into its given name, and no draw is made.
    TerrainTag unknown = Tag({"a", "b"});
    unknown.base_layer = 1;
    unknown.template_family = 4;
    AssignCompositeTextures(set, unknown, state);
    EXPECT_EQ(unknown.base_layer, 0u);
    EXPECT_EQ(unknown.template_family, 1u);
    for (const TerrainLayer& layer : unknown.layers) EXPECT_EQ(layer.given_name, layer.texture);
    EXPECT_EQ(state, before);
}

}  // namespace
}  // namespace quarrix::client::assets
