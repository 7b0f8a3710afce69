#include "physics/sorted_boxes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "physics/bit_hash.h"

namespace quarrix::physics {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The slots a walk over every slot would give.
std::vector<std::uint32_t> SlotsOfAWalk(const std::vector<std::optional<Bounds>>& boxes, const Bounds& query) {
    std::vector<std::uint32_t> slots;
    for (std::uint32_t k = 0; k < boxes.size(); ++k) {
        if (boxes[k] && BoundsMayMeet(*boxes[k], query)) slots.push_back(k);
    }
    return slots;
}

TEST(SortedBoxes, EdgesThatTouchMeetAndEmptiedSlotsAreGone) {
    SortedBoxes boxes(4);
    boxes.Set(0, {{0, 0, 0}, {1, 1, 1}});
    boxes.Set(1, {{-0.0f, 2, 0}, {1, 3, 1}});  // touches the query's upper y edge
    boxes.Set(2, {{-100, 0, 0}, {-1, 1, 1}});  // the widest, ends short of the query in x
    boxes.Set(3, {{1.5f, 0, 0}, {2, 1, 1}});   // starts where the query ends
    std::vector<std::uint32_t> slots;
    const Bounds query{{0.5f, 0.5f, 0.5f}, {1.5f, 2.0f, 0.5f}};
    boxes.Query(query, slots);
    EXPECT_EQ(slots, (std::vector<std::uint32_t>{0, 1, 3}));
    // The widest box grows to touch the query with its upper x edge.
    boxes.Set(2, {{-100.5f, 0, 0}, {0.5f, 1, 1}});
    boxes.Query(query, slots);
    EXPECT_EQ(slots, (std::vector<std::uint32_t>{0, 1, 2, 3}));
    // It shrinks; slot 3 moves away and slot 0 is emptied.
    boxes.Set(2, {{-1, 0, 0}, {0.5f, 1, 1}});
    boxes.Set(3, {{1.5001f, 0, 0}, {2, 1, 1}});
    boxes.Clear(0);
    boxes.Query(query, slots);
    EXPECT_EQ(slots, (std::vector<std::uint32_t>{1, 2}));
    boxes.Clear(0);  // clearing an empty slot changes nothing
    // A query whose x bounds are not numbers rules out nothing in x.
    boxes.Query({{kNaN, 0, 0}, {kNaN, 0, 0}}, slots);
    EXPECT_EQ(slots, (std::vector<std::uint32_t>{2, 3}));
}

// Random boxes, many of them sharing edges on a coarse grid, some wide,
// inverted or with bounds that are infinite or not a number, changed and
// emptied between queries of the same kinds: every query gives exactly the
// slots of the walk over every slot, in its order.
TEST(SortedBoxes, QueriesGiveWhatAWalkOverEverySlotGives) {
    testing::Inputs in(0xb0c5);
    auto coordinate = [&](float centre) {
        const double pick = in.Next(0, 1);
        if (pick < 0.02) return kNaN;
        if (pick < 0.04) return pick < 0.03 ? kInfinity : -kInfinity;
        if (pick < 0.5) return std::round(in.NextFloat(centre - 40, centre + 40) * 2) / 2;  // shared edges
        return in.NextFloat(centre - 40, centre + 40);
    };
    auto box = [&] {
        Bounds b;
        const float cx = in.NextFloat(-1e4f, 1e4f) * (in.Next(0, 1) < 0.8 ? 0.01f : 1.0f);
        b.min = {coordinate(cx), coordinate(0), coordinate(0)};
        const float w = in.Next(0, 1) < 0.1 ? in.NextFloat(0, 3000) : in.NextFloat(0, 20);
        b.max = {b.min.x + w, b.min.y + in.NextFloat(-1, 20), b.min.z + in.NextFloat(0, 20)};
        if (in.Next(0, 1) < 0.03) b.max.x = coordinate(cx);
        return b;
    };
    constexpr std::uint32_t kSlots = 150;
    SortedBoxes boxes(kSlots);
    std::vector<std::optional<Bounds>> reference(kSlots);
    std::vector<std::uint32_t> slots;
    std::size_t found = 0;
    for (int round = 0; round < 3000; ++round) {
        const auto slot = static_cast<std::uint32_t>(in.Next(0, kSlots));
        if (in.Next(0, 1) < 0.1) {
            boxes.Clear(slot);
            reference[slot].reset();
        } else {
            const Bounds b = box();
            boxes.Set(slot, b);
            reference[slot] = b;
        }
        const Bounds query = in.Next(0, 1) < 0.5 && reference[slot] ? *reference[slot] : box();
        boxes.Query(query, slots);
        ASSERT_EQ(slots, SlotsOfAWalk(reference, query)) << "round " << round;
        found += slots.size();
    }
    EXPECT_GT(found, 3000u);
}

}  // namespace
}  // namespace quarrix::physics
