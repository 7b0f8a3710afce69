// A Live snapshot arrives from the game server: whatever it holds, it reads
// into a patched copy of the land with numbered objects, or fails with one
// of its messages; the ranges and the shield preview it wrote stay in range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "editor/live_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarrix::client;
    static const assets::LandGrid land = [] {
        assets::LandGrid grid;
        grid.width = 3;
        grid.height = 3;
        grid.extent_x = 20.0f;
        grid.extent_z = 20.0f;
        grid.heights = {0, 1, 2, 3, 4, 5, 6, 7, 8};
        grid.cell_tags = {0, 0, 0, 0};
        grid.terrain_tags.resize(3);
        return grid;
    }();
    ObjectRanges ranges;
    ShieldGhost ghost;
    LiveSnapshotContext context;
    context.map_name = "melee";
    context.land = &land;
    context.own_vehicle_id = 11;
    context.ranges = &ranges;
    context.ghost = &ghost;
    try {
        const LiveSnapshot snapshot =
            ReadLiveSnapshot(std::string_view(reinterpret_cast<const char*>(data), size), context);
        if (snapshot.land.heights.size() != land.heights.size() || snapshot.objects.size() > kMaxMapObjects) {
            std::abort();
        }
        for (float h : snapshot.land.heights) {
            if (!(h >= -4096.0f && h <= 8192.0f)) std::abort();
        }
    } catch (const std::runtime_error&) {
    }
    for (float r : ranges.radii) {
        if (!(r >= 0.0f && r <= 100000.0f)) std::abort();
    }
    return 0;
}
