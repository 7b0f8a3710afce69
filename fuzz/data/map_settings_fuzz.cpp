// A map's "start_script" and the data folder's "client_params": whatever they
// hold, the sky names and tuning come out or the read fails cleanly.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "data/map_settings.h"
#include "data/terrain_tag.h"
#include "data/world_assets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarrix::client::assets;
    const std::vector<std::string> lines =
        ReadSignificantLines(std::string_view(reinterpret_cast<const char*>(data), size));
    (void)ReadStartScriptSkyNames(lines);
    WorldAssets world;
    try {
        ApplyClientParams(lines, world);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
