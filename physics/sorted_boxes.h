#pragma once
// A broad phase over a fixed number of slots, each holding a box or nothing:
// the boxes are kept sorted by their lower x bound, so a query visits only
// the slots whose lower x bound lies within the widest box's width below the
// query, instead of every slot (a sweep over x). The answer is exactly the
// slots whose boxes BoundsMayMeet the query, in ascending slot order, so a
// caller that walked every slot in order and tested BoundsMayMeet first gets
// the same slots in the same order.

#include <cstdint>
#include <vector>

#include "physics/narrow_phase.h"

namespace quarrix::physics {

class SortedBoxes {
public:
    explicit SortedBoxes(std::size_t slots = 0);

    std::size_t Slots() const { return boxes_.size(); }
    // The slot's box as last set (meaningless for an empty slot).
    const Bounds& Box(std::uint32_t slot) const { return boxes_[slot]; }
    // Puts the box into the slot, replacing what it held.
    void Set(std::uint32_t slot, const Bounds& box);
    // Empties the slot: no query finds it.
    void Clear(std::uint32_t slot);
    // Replaces `slots` by every slot whose box BoundsMayMeet the query,
    // ascending.
    void Query(const Bounds& query, std::vector<std::uint32_t>& slots) const;

private:
    enum class Place : std::uint8_t { kNone, kSorted, kUnsorted };
    // A sorted box with the bounds a query tries first, so that the scan
    // stays within this list.
    struct Entry {
        float min_x = 0.0f;
        float max_x = 0.0f;
        float min_y = 0.0f;
        float max_y = 0.0f;
        std::uint32_t slot = 0;
    };

    void Remove(std::uint32_t slot);

    std::vector<Bounds> boxes_;
    std::vector<Place> places_;
    // Boxes with finite x bounds, by lower x bound, then slot.
    std::vector<Entry> sorted_;
    // Boxes with an x bound that is infinite or not a number: tried on
    // every query.
    std::vector<std::uint32_t> unsorted_;
    // At least the x width of every box ever in `sorted_` (it never shrinks).
    double widest_ = 0.0;
};

}  // namespace quarrix::physics
