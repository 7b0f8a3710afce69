// The native build's palette mip tables: the same generated file the Windows
// build embeds as its data resource, assembled into the library.
#include <cstdint>
#include <stdexcept>

#include "ui/palette_mip_tables.h"

#ifndef QUARRIX_PALETTE_MIP_TABLES_FILE
#error "QUARRIX_PALETTE_MIP_TABLES_FILE names the generated tables"
#endif

asm(".section .rodata\n"
    ".balign 16\n"
    ".globl quarrix_palette_mip_tables_begin\n"
    "quarrix_palette_mip_tables_begin:\n"
    ".incbin \"" QUARRIX_PALETTE_MIP_TABLES_FILE "\"\n"
    ".globl quarrix_palette_mip_tables_end\n"
    "quarrix_palette_mip_tables_end:\n"
    ".previous\n");

extern "C" const std::uint8_t quarrix_palette_mip_tables_begin[];
extern "C" const std::uint8_t quarrix_palette_mip_tables_end[];

namespace quarrix::client::ui {

const std::uint8_t* LoadPaletteMipTables() {
    if (quarrix_palette_mip_tables_end - quarrix_palette_mip_tables_begin !=
        static_cast<std::ptrdiff_t>(kPaletteMipTablesSize)) {
        throw std::runtime_error("Original palette mip tables are missing");
    }
    return quarrix_palette_mip_tables_begin;
}

}  // namespace quarrix::client::ui
