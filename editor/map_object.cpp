/*
 * Holds the table of placeable kinds, the lookup of a kind's display name, clamped height sampling
 * and the grounding that fits a MapObject to the land grid. Ground either hands a "shield_" model
 * to the scene's GroundPose or takes roll and pitch from four slope samples around the origin. It
 * then raises the object until neither its rotated vertices nor a 9 x 9 grid under its model
 * bounds sink below the terrain. The kinds table is built on first use and every caller shares
 * that one vector.
 */
#include "editor/map_object.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/protected_text.h"
#include "renderer/math3d.h"
#include "scene/scatter.h"

namespace quarrix::client {
namespace {

namespace gr = ge::renderer;

constexpr std::uint32_t kPlain = ProtectedText::kPlainTextId;
// Every cargo row of the table shares this unit kind, so cargo forms differ only by text id and
// token.
constexpr std::int32_t kCargoUnit = 19;
constexpr float kSlopeReach = 3.0f;  // units to either side of the origin
constexpr float kGroundClearance = 0.25f;
// Eight steps per axis give nine sample lines each way, so the grid has 81 points.
constexpr int kFootprintSteps = 8;  // a 9 x 9 grid under the model

// Bounds are inclusive, so a point exactly on the far edge still counts as on the map.
bool OnMap(const assets::LandGrid& land, float x, float y) {
    return x >= 0.0f && x <= land.extent_x && y >= 0.0f && y <= land.extent_z;
}

// Clamping lets vertices hanging past the edge still read a height: the nearest edge sample stands
// in for them.
float ClampedHeight(const assets::LandGrid& land, float x, float y) {
    return land.HeightAt(std::clamp(x, 0.0f, land.extent_x), std::clamp(y, 0.0f, land.extent_z));
}

}  // namespace

const std::vector<MapObjectKind>& MapObjectKinds() {
    // Each row is text id, literal name, token and unit kind. A row index is what MapObject::kind
    // stores, so reordering rows changes the meaning of saved kinds.
    static const std::vector<MapObjectKind> kinds = {
        {390, "", "e", 25},
        {494, "", "f", 26},
        {392, "", "r", 27},
        {kPlain, "Shield", "S", 28},
        {393, "", "s", 29},
        {394, "", "g", 30},
        {395, "", "E", 31},
        {396, "", "L", 32},
        {kPlain, "Skypump", "p", 33},
        {kPlain, "Portal", "o", 34},
        {kPlain, "Darklight", "d", 35},
        {kPlain, "Spy bug", "b", 36},
        {kPlain, "Uplink", "u", 20},
        {495, "", "ce", kCargoUnit},
        {496, "", "cf", kCargoUnit},
        {497, "", "cr", kCargoUnit},
        {498, "", "ch", kCargoUnit},
        {499, "", "cs", kCargoUnit},
        {500, "", "cg", kCargoUnit},
        {501, "", "cM", kCargoUnit},
        {502, "", "cL", kCargoUnit},
        {503, "", "cp", kCargoUnit},
        {504, "", "co", kCargoUnit},
        {505, "", "cd", kCargoUnit},
        {506, "", "cb", kCargoUnit},
    };
    return kinds;
}

std::string MapObjectKindName(std::uint32_t kind) {
    // at() throws std::out_of_range for a kind past the table instead of reading outside it.
    const MapObjectKind& row = MapObjectKinds().at(kind);
    ProtectedTextBuffer text;
    // The temporary std::string gives the literal a terminating null, which a std::string_view
    // does not promise for c_str-style use.
    return text.LookupOrPlain(row.text_id, std::string(row.literal).c_str());
}

float SampleHeightAround(const assets::LandGrid& land, float x, float y, float dx, float dy) {
    return ClampedHeight(land, x + dx, y + dy);
}

bool MapObject::Ground(const assets::LandGrid& land, const assets::Shape& model) {
    const std::vector<Vec3f>& vertices = model.primary_mesh.vertices;
    // The origin is checked before any model vertex, so an object placed off the map keeps its
    // pose and reports false.
    if (!OnMap(land, x, y) || vertices.empty()) return false;
    // An ungrounded object keeps its stored pose and counts as inside without any vertex check.
    if (!grounded) return true;

    if (model.name.starts_with("shield_")) {
        ScenePose pose{x, y, z, roll, pitch, yaw};
        GroundPose(land, pose);
        x = pose.x;
        y = pose.y;
        // GroundPose sets the pose, and the object's offset is then added on top of the height it
        // chose.
        z = pose.z + ground_offset;
        roll = pose.roll;
        pitch = pose.pitch;
        yaw = pose.yaw;
        const gr::Matrix3 m = gr::EulerRotation({roll, pitch, yaw});
        return std::all_of(vertices.begin(), vertices.end(), [&](const Vec3f& v) {
            const gr::environment::Vector w = gr::Rotate(m, {v.x, v.y, v.z});
            return OnMap(land, x + w.x, y + w.y);
        });
    }

    const float c = std::cos(yaw);
    const float s = std::sin(yaw);
    // The samples lie 3 units along the heading and across it. If front stands 6 higher than back,
    // pitch = -atan2(6, 6) = -pi/4, nose up.
    const float front = SampleHeightAround(land, x, y, kSlopeReach * c, kSlopeReach * s);
    const float back = SampleHeightAround(land, x, y, -kSlopeReach * c, -kSlopeReach * s);
    const float left = SampleHeightAround(land, x, y, -kSlopeReach * s, kSlopeReach * c);
    const float right = SampleHeightAround(land, x, y, kSlopeReach * s, -kSlopeReach * c);
    pitch = -std::atan2(front - back, 2.0f * kSlopeReach);
    roll = std::atan2(left - right, 2.0f * kSlopeReach);

    const gr::Matrix3 m = gr::EulerRotation({roll, pitch, yaw});
    // lift ends as the highest terrain height minus the rotated vertex z. Placing the origin there
    // puts the deepest point exactly on the ground.
    float lift = -1e30f;
    bool inside = true;
    float minX = std::numeric_limits<float>::max(), minY = minX, minZ = minX;
    float maxX = -minX, maxY = -minX;
    for (const Vec3f& v : vertices) {
        const gr::environment::Vector w = gr::Rotate(m, {v.x, v.y, v.z});
        // Only the vertices decide the return value. The footprint grid below adds lift but is
        // never tested against the map edge.
        inside = inside && OnMap(land, x + w.x, y + w.y);
        lift = std::max(lift, ClampedHeight(land, x + w.x, y + w.y) - w.z);
        // The bounds are taken in model space before rotation, so the grid spans the unrotated
        // footprint and is turned with the model.
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y);
        maxY = std::max(maxY, v.y);
        minZ = std::min(minZ, v.z);
    }
    for (int i = 0; i <= kFootprintSteps; ++i) {
        for (int j = 0; j <= kFootprintSteps; ++j) {
            const gr::environment::Vector p{minX + (maxX - minX) * static_cast<float>(j) / kFootprintSteps,
                                            minY + (maxY - minY) * static_cast<float>(i) / kFootprintSteps, minZ};
            const gr::environment::Vector w = gr::Rotate(m, p);
            lift = std::max(lift, ClampedHeight(land, x + w.x, y + w.y) - w.z);
        }
    }
    // Example: lift 10 with offset 2 puts the origin at 12.25.
    z = lift + kGroundClearance + ground_offset;
    return inside;
}

}  // namespace quarrix::client
