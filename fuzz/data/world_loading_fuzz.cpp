// A downloaded map folder is loaded as a whole: the land, its tag map, the
// start script and the static geometry are checked against each other (tag
// indices, sky names, collision shapes) as well as one by one. Whatever the
// files hold, the world loads consistent or the load fails cleanly.
//
// Input: the map folder's files in the order land, tagmap2, start_script,
// geometry.qfg, separated by zero bytes (the files are text). Files past the
// input's last part are absent; the data folder is the demo data set.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "data/world_assets.h"

namespace {

const std::filesystem::path& MapFolder() {
    static const std::filesystem::path folder = [] {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("fuzz_world_loading_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarrix::client::assets;
    static constexpr const char* kFiles[] = {"land", "tagmap2", "start_script", "geometry.qfg"};
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    bool more = true;
    for (const char* name : kFiles) {
        const std::filesystem::path path = MapFolder() / name;
        if (!more) {
            std::filesystem::remove(path);
            continue;
        }
        const std::size_t end = rest.find('\0');
        more = end != std::string_view::npos;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << rest.substr(0, end);
        rest = more ? rest.substr(end + 1) : std::string_view();
    }

    WorldAssets world;
    try {
        world = LoadWorldAssets(QUARRIX_DEMO_DATA_DIR, "fuzz", "tank_1", 7, MapFolder());
    } catch (const std::runtime_error&) {
        return 0;
    }
    const std::size_t tagCount = world.land.terrain_tags.size();
    for (const std::int32_t tag : world.land.cell_tags) {
        if (tag < 0 || static_cast<std::size_t>(tag) >= tagCount) __builtin_trap();
    }
    if (!world.collision_shapes || world.collision_shapes->size() != world.static_geometry.instances.size()) {
        __builtin_trap();
    }
    if (!world.sky_names.empty() && world.sky_name != world.sky_names.front()) __builtin_trap();
    return 0;
}
