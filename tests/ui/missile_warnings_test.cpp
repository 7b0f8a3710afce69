// The incoming-missile arrows: on each border of the box around the view's
// centre toward a missile off the view, mirrored along their length for one
// in the view, none for a missile straight ahead, and only for missiles that
// home on the viewed vehicle.

#include "ui/missile_warnings.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ui/ui_fixture.h"

namespace quarrix::client::ui {
namespace {

class MissileWarnings : public ::testing::Test {
protected:
    UiResources resources{test::DemoDataFolder()};

    // The viewed vehicle at the origin looking along +y (right +x, up +z)
    // over a view of 640 x 360, and one missile of the kind at the point.
    static HudSnapshot Homing(std::int32_t kind, float x, float y, float z, std::int32_t target = 1) {
        HudSnapshot s;
        s.viewedEntity = 1;
        s.camera = Camera::LookAt({0.0f, 0.0f, 0.0f}, {0.0f, 100.0f, 0.0f}, 640, 360);
        HudEntity missile;
        missile.id = 50;
        missile.unitKind = kind;
        missile.team = 2;
        missile.position = {x, y, z};
        missile.extraValue = target;
        s.entities.push_back(missile);
        return s;
    }
    Canvas Draw(const HudSnapshot& s) {
        Canvas canvas(resources.Palette(), 640, 480, false);
        DrawMissileWarnings(canvas, resources, s);
        return canvas;
    }
    // The bounding box of the drawn pixels (empty when none).
    static Rect Drawn(const Canvas& canvas) {
        Rect box{640, 480, -1, -1};
        for (std::int32_t y = 0; y < 480; ++y) {
            for (std::int32_t x = 0; x < 640; ++x) {
                if (canvas.PixelAt(x, y) == 0) continue;
                box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x), std::max(box.y1, y)};
            }
        }
        return box;
    }
};

TEST_F(MissileWarnings, ArrowsOnTheBordersOfTheBox) {
    struct Case {
        const char* where;
        std::int32_t kind;
        float x, y, z;
        Rect within;  // the arrow's quad: its tip on the border, g long, f wide
    };
    const std::vector<Case> cases = {
        {"right of the view", 8, 1000.0f, 100.0f, 0.0f, {580, 165, 620, 180}},  // missile: 40 x 15
        {"left of the view", 11, -1000.0f, 100.0f, 0.0f, {20, 164, 58, 180}},   // piercer: 38 x 16
        {"above the view", 12, 0.0f, 100.0f, 1000.0f, {312, 12, 328, 47}},      // thumper: 35 x 16, tip at y 20
        {"below the view", 8, 0.0f, 100.0f, -1000.0f, {312, 277, 328, 318}},    // tip at y 325 - 7.5
    };
    for (const Case& c : cases) {
        const Rect box = Drawn(Draw(Homing(c.kind, c.x, c.y, c.z)));
        ASSERT_FALSE(box.Empty()) << c.where;
        EXPECT_GE(box.x0, c.within.x0) << c.where;
        EXPECT_LE(box.x1, c.within.x1) << c.where;
        EXPECT_GE(box.y0, c.within.y0) << c.where;
        EXPECT_LE(box.y1, c.within.y1) << c.where;
        EXPECT_GT(box.x1 - box.x0 + box.y1 - box.y0, 30) << c.where;
    }
    // Straight ahead, of another kind, homing on someone else, or dead: nothing.
    EXPECT_TRUE(Drawn(Draw(Homing(8, 0.0f, 100.0f, 0.0f))).Empty());
    EXPECT_TRUE(Drawn(Draw(Homing(9, 1000.0f, 100.0f, 0.0f))).Empty());
    EXPECT_TRUE(Drawn(Draw(Homing(8, 1000.0f, 100.0f, 0.0f, 7))).Empty());
    HudSnapshot dead = Homing(8, 1000.0f, 100.0f, 0.0f);
    dead.entities[0].health = 0.0f;
    EXPECT_TRUE(Drawn(Draw(dead)).Empty());
}

TEST_F(MissileWarnings, AMissileInViewTurnsItsArrowAround) {
    // Both to the right, straight across: the same quad from x 580 to 620,
    // the picture's columns running the other way (up to a pixel where the
    // quad's coordinates round to the neighbouring column).
    const Canvas outside = Draw(Homing(8, 1000.0f, 100.0f, 0.0f));
    const Canvas inside = Draw(Homing(8, 10.0f, 100.0f, 0.0f));
    std::int32_t drawn = 0;
    std::int32_t mirrored = 0;
    std::int32_t same = 0;
    for (std::int32_t y = 160; y < 185; ++y) {
        for (std::int32_t x = 581; x <= 619; ++x) {
            if (outside.PixelAt(x, y) == 0) continue;
            ++drawn;
            mirrored += outside.PixelAt(x, y) == inside.PixelAt(1200 - x, y) ? 1 : 0;
            same += outside.PixelAt(x, y) == inside.PixelAt(x, y) ? 1 : 0;
        }
    }
    EXPECT_GT(drawn, 100);
    EXPECT_GT(mirrored, drawn * 9 / 10);
    EXPECT_LT(same, drawn / 2);
}

}  // namespace
}  // namespace quarrix::client::ui
