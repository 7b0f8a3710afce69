// The embedded palette mip tables: the bytes the build generated from the
// demo palette, with the properties the halving relies on. Under Wine this
// reads the program's own data resource.
#include "ui/palette_mip_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tools/demo_data/demo_palette.h"
#include "tools/palette_mip_tables/palette_mip_table_builder.h"

namespace quarrix::client::ui {
namespace {

TEST(PaletteMipTablesTest, TheEmbeddedTablesAreTheGeneratedOnesWithTheirProperties) {
    const std::uint8_t* tables = LoadPaletteMipTables();
    const std::vector<std::uint8_t> built = tools::BuildPaletteMipTables(demo_data::DemoPalette());
    ASSERT_EQ(built.size(), kPaletteMipTablesSize);
    EXPECT_TRUE(std::equal(built.begin(), built.end(), tables));
    for (std::size_t table = 0; table < 2; ++table) {
        const std::uint8_t* t = tables + table * kPaletteMipTableSize;
        for (std::uint32_t a = 0; a < 256; ++a) {
            ASSERT_EQ(t[2 * (a | a << 8)], a);
            ASSERT_EQ(t[2 * (a | a << 8) + 1], 0);
            for (std::uint32_t b = 0; b < 256; ++b) {
                const std::uint32_t k = a | b << 8, mirrored = b | a << 8;
                ASSERT_EQ(t[2 * k], t[2 * mirrored]);
                ASSERT_EQ(t[2 * k + 1], t[2 * mirrored + 1]);
                const int error = static_cast<std::int8_t>(t[2 * k + 1]);
                ASSERT_TRUE(table == 0 ? error >= 0 && error <= 108 : error >= -109 && error <= 0) << error;
            }
        }
    }
}

}  // namespace
}  // namespace quarrix::client::ui
