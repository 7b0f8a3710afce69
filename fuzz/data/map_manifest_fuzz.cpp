// A manifest arrives from the map service: it parses into records whose
// names and digests are safe to join to a cache folder, or it fails cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "data/map_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarrix::client::map_assets;
    Manifest manifest;
    try {
        manifest = ParseManifest(std::string_view(reinterpret_cast<const char*>(data), size), "melee");
    } catch (const std::runtime_error&) {
        return 0;
    }
    if (manifest.name != "melee" || !IsMapHash(manifest.map_hash)) std::abort();
    for (const ManifestFile& file : manifest.files) {
        const bool known = file.name == "land" || file.name == "tagmap2" || file.name == "start_script" ||
                           file.name == "geometry.qfg";
        if (!known || !IsMapHash(file.sha256) || file.size > kMaxGeometryBytes) std::abort();
    }
    return 0;
}
