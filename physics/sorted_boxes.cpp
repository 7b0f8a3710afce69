/*
 * Keeps each slot's box either in a vector sorted by lower x bound and then slot, or in an
 * unsorted list when an x bound is not finite, and places_ records which of the two holds it, if
 * either. Set always removes the slot's old entry before inserting the new one, so a slot appears
 * at most once. Query tests every unsorted slot, binary-searches the sorted vector for the x
 * window from which a box could reach the query, and then sorts the collected slots.
 */
#include "physics/sorted_boxes.h"

#include <algorithm>
#include <cmath>

namespace quarrix::physics {
namespace {

// A strict order on (min_x, slot) in which ties on min_x fall to the slot, so each entry has one
// position and lower_bound lands exactly on it.
bool EntryBefore(float min_x, std::uint32_t slot, float other_min_x, std::uint32_t other_slot) {
    return min_x < other_min_x || (min_x == other_min_x && slot < other_slot);
}

}  // namespace

SortedBoxes::SortedBoxes(std::size_t slots) : boxes_(slots), places_(slots, Place::kNone) {
    sorted_.reserve(slots);
}

void SortedBoxes::Remove(std::uint32_t slot) {
    switch (places_[slot]) {
        case Place::kNone:
            return;
        case Place::kSorted: {
            // Finds the entry through the box still held in boxes_, so Remove must run before Set
            // overwrites boxes_[slot].
            const float min_x = boxes_[slot].min.x;
            const auto at = std::lower_bound(
                sorted_.begin(), sorted_.end(), slot,
                [&](const Entry& e, std::uint32_t s) { return EntryBefore(e.min_x, e.slot, min_x, s); });
            sorted_.erase(at);
            break;
        }
        case Place::kUnsorted:
            unsorted_.erase(std::find(unsorted_.begin(), unsorted_.end(), slot));
            break;
    }
    places_[slot] = Place::kNone;
}

void SortedBoxes::Set(std::uint32_t slot, const Bounds& box) {
    Remove(slot);
    boxes_[slot] = box;
    // NaN or infinite x bounds go to the unsorted list, because they would break the ordering that
    // the binary searches need.
    if (!std::isfinite(box.min.x) || !std::isfinite(box.max.x)) {
        unsorted_.push_back(slot);
        places_[slot] = Place::kUnsorted;
        return;
    }
    const auto at = std::lower_bound(sorted_.begin(), sorted_.end(), slot, [&](const Entry& e, std::uint32_t s) {
        return EntryBefore(e.min_x, e.slot, box.min.x, s);
    });
    sorted_.insert(at, Entry{box.min.x, box.max.x, box.min.y, box.max.y, slot});
    places_[slot] = Place::kSorted;
    // The difference of two floats in double is exact or off by far less
    // than the slack the query allows below.
    widest_ = std::max(widest_, double{box.max.x} - double{box.min.x});
}

void SortedBoxes::Clear(std::uint32_t slot) {
    Remove(slot);
}

void SortedBoxes::Query(const Bounds& query, std::vector<std::uint32_t>& slots) const {
    slots.clear();
    for (const std::uint32_t slot : unsorted_) {
        if (BoundsMayMeet(boxes_[slot], query)) slots.push_back(slot);
    }
    auto try_range = [&](auto first, auto last) {
        for (auto it = first; it != last; ++it) {
            // BoundsMayMeet's x and y tests first.
            if (query.min.x > it->max_x || it->min_y > query.max.y || query.min.y > it->max_y) continue;
            if (BoundsMayMeet(boxes_[it->slot], query)) slots.push_back(it->slot);
        }
    };
    // A non-finite query x bound leaves no usable window, so every sorted entry is tried.
    if (!std::isfinite(query.min.x) || !std::isfinite(query.max.x)) {
        try_range(sorted_.begin(), sorted_.end());
    } else {
        // A box that reaches the query's lower x bound starts at most its
        // width below it; a box that starts above the query's upper bound
        // misses it.
        double low = double{query.min.x} - widest_;
        // Widens the window downward by a relative slack of 2^-40 to cover rounding in the
        // subtraction. For example, query.min.x = 10 and widest_ = 4 give low = 6, less about
        // 9e-12.
        low -= (std::fabs(low) + widest_) * 0x1p-40;
        const auto first = std::lower_bound(sorted_.begin(), sorted_.end(), low,
                                            [](const Entry& e, double x) { return double{e.min_x} < x; });
        const auto last =
            std::upper_bound(first, sorted_.end(), query.max.x, [](float x, const Entry& e) { return x < e.min_x; });
        try_range(first, last);
    }
    // Unsorted and sorted hits arrive in separate runs, so sorting restores ascending slot order.
    // Each slot lives in one place, so no slot appears twice.
    std::sort(slots.begin(), slots.end());
}

}  // namespace quarrix::physics
