#include "physics/pair_contacts.h"

#include <gtest/gtest.h>

#include <cmath>

#include "physics/contact_fixtures.h"
#include "physics/tree_walk.h"

namespace quarrix::physics {
namespace {

using testing::BoxShape;
using testing::BspBox;
using testing::BspQuadY;
using testing::Posed;

BodyState Tank(const Vec3& position, const Vec3& euler = {}, std::int32_t unit_kind = 0) {
    BodyState state = Posed(position, euler);
    state.unit_kind = unit_kind;
    return state;
}

bool HasStackingContact(const std::vector<ContactPoint>& list) {
    for (const ContactPoint& c : list) {
        if (c.feature_first == kStackingFeature) return true;
    }
    return false;
}

TEST(PairContacts, StackedTanksGiveOneSyntheticContact) {
    // Hulls 6 × 4 × 6 centred on their positions: the lower top is at z = 3.
    const CollisionShape lower_shape = BoxShape({-3, -2, -3}, {3, 2, 3}, "tank_1");
    const CollisionShape upper_shape = BoxShape({-3, -2, -3}, {3, 2, 3}, "tank_2");
    const BodyState lower = Tank({0, 0, 0});
    const BodyState upper = Tank({0.5f, 0.25f, 6.0625f});  // 0.0625 above the lower top

    std::vector<ContactPoint> list;
    ASSERT_TRUE(CollectPairContacts(upper, upper_shape, lower, lower_shape, false, list));
    ASSERT_EQ(list.size(), 1u);
    ContactPoint expected;
    expected.point = {0, 0, 3};
    expected.normal = {0, 0, 1};
    expected.normal_alt = {0, 0, 1};
    expected.normal_first = {0, 0, -1};
    expected.feature_first = -33;
    expected.list_index = 0;
    EXPECT_EQ(list[0], expected);

    // Asked the other way round, the lower tank is pushed down.
    list.clear();
    ASSERT_TRUE(CollectPairContacts(lower, lower_shape, upper, upper_shape, false, list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].normal, (Vec3{0, 0, -1}));
    EXPECT_EQ(list[0].normal_alt, (Vec3{0, 0, -1}));
    EXPECT_EQ(list[0].normal_first, (Vec3{0, 0, 1}));
    EXPECT_EQ(list[0].point, (Vec3{0, 0, 3}));
}

TEST(PairContacts, StackingRuleAcceptAndRejectTable) {
    const CollisionShape tank = BoxShape({-3, -2, -3}, {3, 2, 3}, "tank_1");
    struct Case {
        const char* name;
        BodyState upper;
        BodyState lower;
        std::string upper_name;
        bool stacked;
    };
    const std::string t = "tank_2";
    const Case cases[] = {
        {"resting on top", Tank({0.5f, 0.25f, 6.0625f}), Tank({}), t, true},
        {"sunk 1.5 into the lower one", Tank({0, 0, 4.5f}), Tank({}), t, true},
        {"0.25 above the top", Tank({0, 0, 6.25f}), Tank({}), t, false},
        {"sunk 2.5 into the lower one", Tank({0, 0, 3.5f}), Tank({}), t, false},
        // The gap between the upper bottom and the lower top lies in -2 .. 0.1.
        {"0.09 above the top", Tank({0, 0, 6.09f}), Tank({}), t, true},
        {"0.15 above the top", Tank({0, 0, 6.15f}), Tank({}), t, false},
        {"sunk 1.9 into the lower one", Tank({0, 0, 4.1f}), Tank({}), t, true},
        {"sunk 2.1 into the lower one", Tank({0, 0, 3.9f}), Tank({}), t, false},
        {"upper tilted", Tank({0, 0, 6.0625f}, {0.7f, 0, 0}), Tank({}), t, false},
        {"lower tilted", Tank({0, 0, 6.0625f}), Tank({}, {0, 0.7f, 0}), t, false},
        {"off by 2 in x", Tank({2, 0, 6.0625f}), Tank({}), t, false},
        {"off by 1.5 in x", Tank({1.5f, 0, 6.0625f}), Tank({}), t, true},
        {"off by 1.25 in y", Tank({0, 1.25f, 6.0625f}), Tank({}), t, false},
        {"not a tank", Tank({0, 0, 6.0625f}), Tank({}), "scout_1", false},
        {"name too short", Tank({0, 0, 6.0625f}), Tank({}), "tank", false},
        {"unit kind 1", Tank({0, 0, 6.0625f}, {}, 1), Tank({}), t, false},
        {"same height", Tank({0, 0, 0}), Tank({}), t, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CollisionShape upper_shape = tank;
        upper_shape.name = c.upper_name;
        std::vector<ContactPoint> list;
        CollectPairContacts(c.upper, upper_shape, c.lower, tank, false, list);
        EXPECT_EQ(HasStackingContact(list), c.stacked);
        if (c.stacked) {
            EXPECT_EQ(list.size(), 1u);
        }
    }
}

TEST(PairContacts, TreePathRecordsEveryCrossingTrianglePair) {
    // A fin (one triangle in the plane y = 0) piercing the top of a cube of
    // side 4: its edges cross the top face's two triangles at (±0.25, 0, 2).
    const CollisionShape cube = BoxShape({-2, -2, -2}, {2, 2, 2});
    const CollisionShape fin =
        BuildCollisionMesh({{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0, 0, 0.5f}}, {{0, 1, 2}}, "fin");
    const BodyState cube_state = Posed({});
    const BodyState fin_state = Posed({0, 0, 2});

    // The cube is the bigger body: `normal` comes from the fin's surface.
    std::vector<ContactPoint> list;
    ASSERT_TRUE(CollectPairContacts(cube_state, cube, fin_state, fin, false, list));
    ASSERT_EQ(list.size(), 2u);
    const Vec3 points[2] = {{0.25f, 0, 2}, {-0.25f, 0, 2}};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(list[k].point, points[k]);
        EXPECT_EQ(list[k].normal, (Vec3{0, -1, 0}));
        EXPECT_EQ(list[k].normal_alt, (Vec3{0, 0, -1}));
        EXPECT_EQ(list[k].normal_first, (Vec3{0, 0, 1}));
        EXPECT_EQ(list[k].feature_first, 2 + k);  // the top face's triangles
        EXPECT_EQ(list[k].feature_second, 0);
        EXPECT_EQ(list[k].crossing_kind, -1);
        EXPECT_EQ(list[k].list_index, k);
    }

    // The fin asked against the cube: the fin is the first object now.
    list.clear();
    ASSERT_TRUE(CollectPairContacts(fin_state, fin, cube_state, cube, false, list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].normal, (Vec3{0, 1, 0}));
    EXPECT_EQ(list[0].normal_alt, (Vec3{0, 0, 1}));
    EXPECT_EQ(list[0].normal_first, (Vec3{0, -1, 0}));
    EXPECT_EQ(list[0].feature_first, 0);
    EXPECT_EQ(list[0].feature_second, 2);

    // First only: one record, and the single-contact form of it.
    list.clear();
    ASSERT_TRUE(CollectPairContacts(cube_state, cube, fin_state, fin, true, list));
    EXPECT_EQ(list.size(), 1u);
    ContactPoint contact;
    ASSERT_TRUE(FindPairContact(cube_state, cube, fin_state, fin, contact));
    EXPECT_EQ(contact.point, points[0]);
    EXPECT_EQ(contact.feature_first, 2);
    EXPECT_EQ(contact.list_index, -1);

    // Apart: no contact, and the contact is left as it was.
    ContactPoint untouched;
    EXPECT_FALSE(FindPairContact(cube_state, cube, Posed({0, 0, 4}), fin, untouched));
    EXPECT_EQ(untouched, ContactPoint{});
}

TEST(PairContacts, OnEqualBoxSizesTheNormalComesFromTheFirstBody) {
    const CollisionShape cube = BoxShape({-1, -1, -1}, {1, 1, 1});
    const BodyState a = Posed({0.5f, 0.25f, 1.5f});
    std::vector<ContactPoint> list;
    ASSERT_TRUE(CollectPairContacts(a, cube, Posed({}), cube, false, list));
    for (const ContactPoint& c : list) {
        SCOPED_TRACE(c.list_index);
        const Vec3 own = ShapeTriangle(cube, static_cast<std::uint32_t>(c.feature_first)).normal;
        EXPECT_EQ(c.normal_first, own);
        EXPECT_EQ(c.normal, Negate(own));
    }
}

TEST(PairContacts, BspTreesAgainstEachOther) {
    // A square of side 1 in the plane y = 0 (one BSP node) standing across the
    // top of a BSP cube of side 4. Both triangles of the square are cut by the
    // top face's plane at (0.75, 0.25, 2), inside the top face's triangle 2;
    // each gives one record and ends that node.
    const CollisionShape cube = BspBox({-2, -2, -2}, {2, 2, 2});
    const CollisionShape quad = BspQuadY(0.5f);
    ASSERT_EQ(cube.bsp_nodes.size(), 6u);
    const BodyState quad_state = Posed({0.75f, 0.25f, 2});
    std::vector<ContactPoint> list;
    ASSERT_TRUE(CollectPairContacts(quad_state, quad, Posed({}), cube, false, list));
    ASSERT_EQ(list.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(list[k].point, (Vec3{0.75f, 0.25f, 2}));
        EXPECT_EQ(list[k].normal, (Vec3{0, 1, 0}));
        EXPECT_EQ(list[k].normal_alt, (Vec3{0, 0, 1}));
        EXPECT_EQ(list[k].normal_first, (Vec3{0, -1, 0}));
        EXPECT_EQ(list[k].feature_first, k);
        EXPECT_EQ(list[k].feature_second, 2);
        EXPECT_EQ(list[k].list_index, k);
    }
    list.clear();
    EXPECT_TRUE(CollectPairContacts(quad_state, quad, Posed({}), cube, true, list));
    EXPECT_EQ(list.size(), 1u);
    // Lifted clear of the cube, the node spheres no longer meet.
    list.clear();
    EXPECT_FALSE(CollectPairContacts(Posed({0.75f, 0.25f, 3}), quad, Posed({}), cube, false, list));
}

TEST(PairContacts, ACutPointOfTwoZeroDistancesLiesInNoTriangle) {
    // The partition-tree walk passes over parts of the big tree whose boxes
    // the small triangle's reach misses, which holds only if a cut point made
    // from distances +0 and -0 (0/0) is rejected by the inside test: the
    // default NaN of x86-64 has its sign bit set. The distances are read at
    // run time, as the walk forms them.
    volatile float zero = 0.0f;
    const float plus = zero, minus = -zero;
    const PlaneCut cut = CutByPlane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, plus, minus, 1.0f);
    ASSERT_EQ(cut.count, 2);
    ASSERT_TRUE(std::isnan(cut.points[0].x));
    const TrianglePlane triangles[] = {
        MakeTrianglePlane({-5, -5, 0}, {5, -5, 0}, {0, 5, 0}, 0),
        MakeTrianglePlane({-5, -5, 0}, {0, 5, 0}, {5, -5, 0}, 1),
        MakeTrianglePlane({-5, 0, -5}, {5, 0, -5}, {0, 0, 5}, 2),
        MakeTrianglePlane({0, -5, -5}, {0, 5, -5}, {0, 0, 5}, 3),
    };
    for (const TrianglePlane& t : triangles) {
        EXPECT_FALSE(PointInTriangle(cut.points[0], t)) << t.index;
    }
}

}  // namespace
}  // namespace quarrix::physics
