#pragma once
// Reach boxes of the pair walk without forming them triangle by triangle.
//
// The partition-tree walk of two shapes (physics/pair_contacts.cpp) moves the
// triangles of a node of the smaller shape into the bigger shape's frame and
// sends each down the bigger shape's tree with its reach: the box
// CrossingBox(triangle, 2·margin) of the moved triangle, which holds every
// point where it can be crossed. Formed per triangle, that box needs the
// moved corners, three edges and a square root. The bounds kept per node
// triangle (WalkReachBound, in the shape's frame) give, for any pose whose
// rotation nearly keeps lengths, a width w with
//     CrossingBox(moved triangle, 2·margin) within the corners' box ± w,
// and a box in the big frame around every reach of a node's triangles from
// the node's own box, so that a node none of whose triangles can meet a part
// of the bigger tree is passed over without moving it. Both only widen the
// boxes the walk uses, so it passes over nothing it did not pass over before.

#include "physics/collision_shape.h"
#include "physics/narrow_phase.h"
#include "physics/vector_math.h"

namespace quarrix::physics {

// A bound, at least 1, on the absolute value of every coordinate of a vertex
// of `small` moved by the rotation and offset into `big`'s frame and of
// `big`'s bounds; negative when there is none below 2^60 (a coordinate not
// finite or far off, or a shape whose vertex_extent was never formed).
double WalkCoordinateBound(const Mat3& rotation, const Vec3& offset, const CollisionShape& small,
                           const CollisionShape& big);

// The bounds the walk of one pair of poses rests on.
struct WalkReachFrame {
    double margin = 0.0;   // the walk's rounding margin: each reach box is widened by 2·margin
    double beta = 0.0;     // 2^-20 of the bound on every moved coordinate: covers their roundings
    double epsilon = 0.0;  // how far the rotation is from keeping lengths and angles, plus roundings
    bool ready = false;    // false: every reach box is formed by CrossingBox
    double rotation[3][3] = {};
    double spread[3][3] = {};  // |rotation|, entry by entry
    double offset[3] = {};
};

// The frame for a rotation and offset (small frame to big frame) and
// `largest`, the WalkCoordinateBound of the pair; `margin` the walk's margin
// formed from it. Not ready when the rotation is not within 2^-16 of keeping
// lengths.
WalkReachFrame MakeWalkReachFrame(const Mat3& rotation, const Vec3& offset, double largest, double margin);

// The width w of a triangle with these bounds in this frame, or a negative
// value when the bound does not hold there (an edge may run along the
// normal): then the caller forms CrossingBox.
double WalkReachWidth(const WalkReachBound& bound, const WalkReachFrame& frame);

// The moved triangle's corners' box widened by w on every side, with the
// float arithmetic CrossingBox uses.
Bounds WalkReachBox(const TrianglePlane& moved, double width);

// Whether the reach of every triangle of `small_node`, moved into the frame,
// lies apart from `box` (false when unsure).
bool WalkNodeApart(const BspNode& small_node, const WalkReachFrame& frame, const TriangleBox& box);

// Fills the shape's vertex_extent and every BSP node's walk_bounds,
// walk_bound_all, walk_centre and walk_half.
void FillWalkReachBounds(CollisionShape& shape);

}  // namespace quarrix::physics
