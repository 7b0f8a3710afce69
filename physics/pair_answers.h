#pragma once
// A few answers of one body's last tests against others, each kept with the
// exact bits of everything the test reads of both bodies: shape, position,
// orientation and unit kind. A step meets the same pair of poses again and
// again (a record scheduled anew after another's impact, the push apart of an
// impact that started overlapping), and the repeat takes the kept answer.
// Entries are reused round robin; a non-finite pose is never kept, so a NaN
// can never match.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "physics/body_state.h"
#include "physics/collision_shape.h"
#include "physics/vector_math.h"

namespace quarrix::physics {

// One body's key: its shape and the exact bits of its pose (0.0 and -0.0
// differ).
struct ExactPose {
    const CollisionShape* shape = nullptr;
    Vec3 position;
    Mat3 orientation;
    std::int32_t unit_kind = 0;

    static ExactPose Of(const BodyState& state, const CollisionShape& shape);
    bool Matches(const BodyState& state, const CollisionShape& s) const;
    // Whether a pose may be kept: every coordinate finite.
    static bool Keepable(const BodyState& state);
};

template <typename AnswerType, std::size_t kEntries = 8>
class PairAnswers {
public:
    using Answer = AnswerType;

    // The answer kept for this body at `own` against `other`, if any.
    const Answer* Recall(const BodyState& own, const CollisionShape& own_shape, const BodyState& other,
                         const CollisionShape& other_shape) const {
        for (std::size_t k = 0; k < count_; ++k) {
            const Entry& e = entries_[k];
            if (e.own.Matches(own, own_shape) && e.other.Matches(other, other_shape)) return &e.answer;
        }
        return nullptr;
    }

    bool Empty() const { return count_ == 0; }

    void Remember(const BodyState& own, const CollisionShape& own_shape, const BodyState& other,
                  const CollisionShape& other_shape, const Answer& answer) {
        if (!ExactPose::Keepable(own) || !ExactPose::Keepable(other)) return;
        entries_[next_] = {ExactPose::Of(own, own_shape), ExactPose::Of(other, other_shape), answer};
        next_ = (next_ + 1) % kEntries;
        count_ = std::max(count_, next_ == 0 ? kEntries : next_);
    }

private:
    struct Entry {
        ExactPose own, other;
        Answer answer{};
    };
    std::array<Entry, kEntries> entries_{};
    std::size_t count_ = 0;
    std::size_t next_ = 0;
};

}  // namespace quarrix::physics
