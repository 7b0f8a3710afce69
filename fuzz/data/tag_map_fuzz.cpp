// A map's "tagmap2" arrives from the map service: it parses into tags whose
// composite layers take variants, or it fails cleanly.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "data/terrain_tag.h"

namespace {

// Three entries whose variants are indexed back to their entry position in entry_of_variant, so
// "Gmd002" maps to 1 and "1granite001" maps to 2.
quarrix::client::assets::TerrainTextureSet SmallSet() {
    quarrix::client::assets::TerrainTextureSet set;
    set.entries.push_back({{"Gdt001", "Gdt002", "Gdt003"}, 1, false});
    set.entries.push_back({{"Gmd001", "Gmd002"}, 1, true});
    set.entries.push_back({{"1granite001"}, 3, false});
    for (std::size_t e = 0; e < set.entries.size(); ++e) {
        for (const std::string& variant : set.entries[e].variants) set.entry_of_variant[variant] = e;
    }
    return set;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarrix::client::assets;
    // Static, so the set is built once and shared by every input.
    static const TerrainTextureSet set = SmallSet();
    try {
        std::vector<TerrainTag> tags = ParseTagMap2(std::string_view(reinterpret_cast<const char*>(data), size));
        // The same state variable, starting at 1 for each input, is passed to every
        // AssignCompositeTextures call in the loop.
        std::uint32_t state = 1;
        for (TerrainTag& tag : tags) {
            if (tag.layers.empty() || tag.layers.size() > kMaxTerrainLayers) __builtin_trap();
            for (const TerrainLayer& layer : tag.layers) {
                if (layer.mask > 15) __builtin_trap();
            }
            // Only tags with two or more layers get composite textures; the base_layer check comes
            // after, so it covers both single-layer tags and assigned ones.
            if (tag.layers.size() > 1) AssignCompositeTextures(set, tag, state);
            if (tag.base_layer >= tag.layers.size()) __builtin_trap();
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
