#pragma once
// The support-jet ground probe: before a hovering vehicle's hover forces are
// computed, find the ground under each of its four support jets (the
// terrain, or the top of a solid body the jet is over), the clearance, the
// ground's normal and motion, and the slopes between jet pairs.

#include <cstdint>
#include <vector>

#include "physics/body.h"
#include "physics/hover_state.h"
#include "physics/shape_world_cache.h"
#include "physics/sorted_boxes.h"
#include "physics/terrain.h"
#include "physics/world.h"

namespace quarrix::physics {

// One solid body as the step saw it after its wake pass.
struct ColliderSnapshot {
    std::uint64_t id = 0;
    BodyState state;
    const CollisionShape* shape = nullptr;
    ShapeWorldCache* cache = nullptr;  // the body's own cache; none for a body probed without one
};

// The colliders of one step by the boxes around their bounding circles in x
// and y, so that a probe finds the few near its jets without walking the
// whole list. It refers to the list by position: the list must stay as it
// was while the index is used.
class ColliderIndex {
public:
    explicit ColliderIndex(const std::vector<ColliderSnapshot>& colliders);
    // Every list position, ascending, whose collider's circle may reach the
    // box in x and y: at least every collider with a shape whose circle
    // holds a point of the box, and every one whose position or radius is
    // not finite. A box that is not finite gives every collider with a shape.
    void Near(float low_x, float high_x, float low_y, float high_y, std::vector<std::uint32_t>& positions) const;

private:
    SortedBoxes boxes_;
};

// Clearance of a jet without ground.
inline constexpr double kNoGroundClearance = 5000.0;

// Writes the jet points, force directions, per-jet ground and the derived
// mean normal, slopes and horizontal speed into `hover`, and appends one
// event 2 per jet. A body under a jet (its bounding circle around the jet in
// x and y) replaces the terrain as the jet's ground; of several, the last in
// list order wins, whatever its height. `index`, when given, indexes
// `colliders` and spares the walk over the whole list.
void ProbeSupportJets(HoverState& hover, const Body& body, const Terrain& terrain,
                      const std::vector<ColliderSnapshot>& colliders, std::uint64_t body_id, std::uint64_t tick,
                      std::uint32_t duration_ms, std::vector<Event>& events, const ColliderIndex* index = nullptr);

// The slope angle (radians) from jet a's ground to jet b's: asin of the drop
// over the distance; 0 unless both are grounded and more than 1e-6 apart.
float JetPairSlope(const HoverState& hover, int a, int b);

// Whether the entry's body lies under the point: the highest of its
// triangles, not vertical, whose plane under the point is at most 0.0001
// above it and whose outline (within 0.001) holds the point. Gives the ground
// point under the point and the upward unit normal.
bool ProbeBodyBelow(const Vec3& point, const ColliderSnapshot& entry, Vec3& ground, Vec3& normal);

}  // namespace quarrix::physics
