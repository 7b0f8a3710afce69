/*
 * Loads one unit's collision shape from shapes.zip in the data folder, trying the "<unit>_s" entry
 * first and then "<unit>". When the pack holds neither, it builds a box instead. A loaded shape's
 * name carries the CRC-32 of its entry bytes, so an entry whose bytes differ gets a different
 * name.
 */
#include "data/collision_shape_pack.h"

#include <stdexcept>
#include <string>

#include "data/crc32.h"
#include "data/zip_archive.h"
#include "physics/shape_file.h"

namespace quarrix::client {
namespace {

physics::CollisionShape MissingShapeBox(std::string_view unit) {
    // w is the half-width along y: 16 for shields and 4 for everything else. The x half-extent is
    // always 4 and the bottom is always at z = -4. For "shield_1_stack3", t = 20 gives a box 8 by
    // 32 by 24.
    const float w = unit.starts_with("shield_") ? 16.0f : 4.0f;
    float t = 4.0f;
    if (unit == "shield_1_stack3" || unit == "shield_2_stack3")
        t = 20.0f;
    else if (unit == "shield_1_stack2" || unit == "shield_2_stack2")
        t = 12.0f;
    // Corners 0 to 3 form the bottom at z = -4 and corners 4 to 7 the top at z = t, in the same
    // order, so the six quads below index bottom, top and the four sides.
    std::vector<physics::Vec3> corners = {{-4, -w, -4}, {4, -w, -4}, {4, w, -4}, {-4, w, -4},
                                          {-4, -w, t},  {4, -w, t},  {4, w, t},  {-4, w, t}};
    return physics::BuildCollisionMesh(
        std::move(corners), {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}},
        std::string(unit) + ":missing-shape-box-v1");
}

}  // namespace

physics::CollisionShape LoadCollisionShapes(const std::filesystem::path& data_folder, std::string_view unit) {
    const assets::ZipArchive pack(data_folder / "shapes.zip");
    std::string entry = std::string(unit) + "_s";
    if (!pack.Contains(entry)) entry = std::string(unit);
    // Both names were tried and neither is in the pack, so the fallback box is used; the pack is
    // not read at all on this path.
    if (!pack.Contains(entry)) return MissingShapeBox(unit);
    const assets::Bytes bytes = pack.Read(entry);
    physics::CollisionShape shape;
    if (!physics::ReadShapeCollision(bytes.data(), bytes.size(), shape, entry))
        throw std::runtime_error("Invalid collision shape: " + entry);
    // The CRC covers the raw entry bytes rather than the parsed shape, so any byte change in the
    // pack gives the shape a new name.
    shape.name = entry + ":crc32=" + assets::Crc32Text(assets::Crc32(bytes));
    return shape;
}

}  // namespace quarrix::client
