// Packs come from players' data folders and from downloaded maps: opening one
// and reading every entry must end in content or an exception, never worse.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "data/zip_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const quarrix::client::assets::ZipArchive archive(quarrix::client::assets::Bytes(data, data + size));
        for (const std::string& name : archive.EntryNames()) {
            try {
                archive.Read(name);
            } catch (const std::runtime_error&) {
            }
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
