#include "physics/pose_triangles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace quarrix::physics {
namespace {

TriangleBall BallAround(const TrianglePlane& t) {
    TriangleBall ball{(double{t.p0.x} + t.p1.x + t.p2.x) / 3.0, (double{t.p0.y} + t.p1.y + t.p2.y) / 3.0,
                      (double{t.p0.z} + t.p1.z + t.p2.z) / 3.0, 0.0};
    for (const Vec3& p : {t.p0, t.p1, t.p2}) {
        const double dx = p.x - ball.x, dy = p.y - ball.y, dz = p.z - ball.z;
        ball.radius = std::max(ball.radius, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    return ball;
}

}  // namespace

void PoseTriangles::Reset(const BodyState& state, const CollisionShape& shape) {
    shape_ = &shape;
    position_ = state.position;
    orientation_ = state.orientation;
    world_.clear();
    world_.reserve(shape.vertices.size());
    double largest = 1.0;
    for (const Vec3& v : shape.vertices) {
        const Vec3 w = state.orientation.Transform(v) + state.position;
        world_.push_back(w);
        largest = std::max({largest, double{std::fabs(w.x)}, double{std::fabs(w.y)}, double{std::fabs(w.z)}});
    }
    // Rounded up to a power of two, so that bodies in the same stretch of the
    // map share one margin and their boxes need no widening against each other.
    int exponent = 0;
    std::frexp(largest, &exponent);
    margin_ = std::ldexp(1.0, exponent) * 0x1p-16 + 0.001;
    triangles_.resize(shape.triangles.size());
    formed_.assign(shape.triangles.size(), 0);
}

bool PoseTriangles::Holds(const BodyState& state, const CollisionShape& shape) const {
    return shape_ == &shape && std::memcmp(&position_, &state.position, sizeof position_) == 0 &&
           std::memcmp(&orientation_, &state.orientation, sizeof orientation_) == 0 && IsFinite(position_) &&
           IsFinite(orientation_);
}

const PoseTriangles::Triangle& PoseTriangles::At(std::uint32_t i) {
    Triangle& t = triangles_[i];
    if (formed_[i] == 0) {
        const TriangleIndices& corners = shape_->triangles[i];
        t.plane = MakeTrianglePlane(world_[corners[0]], world_[corners[1]], world_[corners[2]], i);
        t.box = CrossingBox(t.plane, margin_);
        t.ball = BallAround(t.plane);
        formed_[i] = 1;
    }
    return t;
}

// A margin larger by `by` widens the box by as much: outward by the
// difference rounded up and one more unit in the last place, so the result
// holds the box CrossingBox forms with the larger margin.
Bounds PoseTriangles::Widened(const Bounds& box, double by) {
    if (!(by > 0.0)) return box;
    auto r = static_cast<float>(by);
    if (r < by) r = std::nextafter(r, std::numeric_limits<float>::infinity());
    constexpr float kDown = -std::numeric_limits<float>::infinity();
    constexpr float kUp = std::numeric_limits<float>::infinity();
    return {
        {std::nextafter(box.min.x - r, kDown), std::nextafter(box.min.y - r, kDown),
         std::nextafter(box.min.z - r, kDown)},
        {std::nextafter(box.max.x + r, kUp), std::nextafter(box.max.y + r, kUp), std::nextafter(box.max.z + r, kUp)}};
}

PoseTriangles& PoseTriangleCache::At(const BodyState& state, const CollisionShape& shape) {
    ++clock_;
    std::size_t oldest = 0;
    for (std::size_t k = 0; k < kPoses; ++k) {
        if (used_[k] != 0 && poses_[k].Holds(state, shape)) {
            used_[k] = clock_;
            return poses_[k];
        }
        if (used_[k] < used_[oldest]) oldest = k;
    }
    poses_[oldest].Reset(state, shape);
    used_[oldest] = clock_;
    return poses_[oldest];
}

bool PoseTriangleCache::Pose::Matches(const BodyState& state, const CollisionShape& s) const {
    return shape == &s && std::memcmp(&position, &state.position, sizeof position) == 0 &&
           std::memcmp(&orientation, &state.orientation, sizeof orientation) == 0;
}

const bool* PoseTriangleCache::Recall(const BodyState& own, const CollisionShape& own_shape, const BodyState& other,
                                      const CollisionShape& other_shape) const {
    for (std::size_t k = 0; k < answer_count_; ++k) {
        const Answer& a = answers_[k];
        if (a.own.Matches(own, own_shape) && a.other.Matches(other, other_shape)) return &a.answer;
    }
    return nullptr;
}

void PoseTriangleCache::Remember(const BodyState& own, const CollisionShape& own_shape, const BodyState& other,
                                 const CollisionShape& other_shape, bool answer) {
    if (!IsFinite(own.position) || !IsFinite(own.orientation) || !IsFinite(other.position) ||
        !IsFinite(other.orientation)) {
        return;
    }
    answers_[next_answer_] = {
        {&own_shape, own.position, own.orientation}, {&other_shape, other.position, other.orientation}, answer};
    next_answer_ = (next_answer_ + 1) % kAnswers;
    answer_count_ = std::max(answer_count_, next_answer_ == 0 ? kAnswers : next_answer_);
}

}  // namespace quarrix::physics
