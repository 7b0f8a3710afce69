// palette_mip_tables <output file>: writes the client's palette mip tables,
// built from the demo palette, for the build to embed.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "tools/demo_data/demo_palette.h"
#include "tools/palette_mip_tables/palette_mip_table_builder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: palette_mip_tables <output file>\n";
        return 2;
    }
    const std::vector<std::uint8_t> tables = quarrix::tools::BuildPaletteMipTables(quarrix::demo_data::DemoPalette());
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(tables.data()), static_cast<std::streamsize>(tables.size()));
    out.close();
    if (!out) {
        std::cerr << "cannot write " << argv[1] << '\n';
        return 1;
    }
    return 0;
}
