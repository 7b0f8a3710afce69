// "geometry.qfg" arrives with maps and drafts: it parses into a valid geometry
// whose text reads back to the same text, and whose collision shapes build,
// or it fails cleanly.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "data/map_collision_shapes.h"
#include "data/static_geometry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarrix::client;
    StaticGeometry geometry;
    try {
        geometry = ParseStaticGeometry(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::runtime_error&) {
        return 0;
    }
    // A parsed geometry is valid, so writing it fails only when its text
    // comes out longer than the file limit (numbers are written in full), and
    // the text must read back to itself.
    std::string text;
    try {
        text = SerializeStaticGeometry(geometry);
    } catch (const std::runtime_error& error) {
        if (std::string_view(error.what()) != "Serialized geometry exceeds 32 MiB") __builtin_trap();
        return 0;
    }
    if (SerializeStaticGeometry(ParseStaticGeometry(text)) != text) __builtin_trap();
    if (BuildMapCollisionShapes(geometry).size() != geometry.instances.size()) __builtin_trap();
    return 0;
}
