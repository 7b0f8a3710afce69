#include "renderer/widescreen.h"

#include <gtest/gtest.h>

namespace ge::renderer {
namespace {

TEST(Widescreen, ProtectedRectangleOnlyForWorldDrawsInWidescreen) {
    DrawState world;
    world.widescreen_world = 1;
    world.protected_top = 0.5f;
    EXPECT_EQ(ProtectedRectForDraw(world, 1, 640, 360), (ProtectedRect{80.0f, 180.0f, 560.0f, 360.0f}));
    EXPECT_EQ(ProtectedRectForDraw(world, 0, 640, 480), ProtectedRect{});
    EXPECT_EQ(ProtectedRectForDraw(DrawState{}, 1, 640, 360), ProtectedRect{});
    world.protected_top = 1.0f;  // nothing retained: an empty band at the bottom edge
    const ProtectedRect none = ProtectedRectForDraw(world, 1, 640, 360);
    EXPECT_EQ(none.top, none.bottom);
}

TEST(Widescreen, CoordinatesPillarBoxTheInterfaceAndStretchTheView) {
    DrawState interface_draw;
    EXPECT_EQ(WidescreenCoordinatesForDraw(interface_draw, 0, 640, 480), WidescreenCoordinates{});
    const WidescreenCoordinates boxed = WidescreenCoordinatesForDraw(interface_draw, 1, 640, 480);
    EXPECT_EQ(boxed, (WidescreenCoordinates{0.75f, 1.0f, 80.0f, 0.0f}));
    // The vertex programs shift by half a pixel first: x = 0 lands on
    // 0.5 x 0.75 + 80 = 80.375 and x = 639 on 639.5 x 0.75 + 80 = 559.625.
    EXPECT_EQ(0.5f * boxed.scale_x + boxed.offset_x, 80.375f);
    EXPECT_EQ(639.5f * boxed.scale_x + boxed.offset_x, 559.625f);
    EXPECT_FLOAT_EQ(WidescreenCoordinatesForDraw(interface_draw, 2, 640, 480).offset_x, 640.0f / 12.0f);

    // A 3-D draw anchored at 0.5 in mode 1 keeps row 240: 240 x 4/3 - 480 x 0.5 x 1/3 = 240.
    DrawState view;
    view.widescreen_world = 1;
    const WidescreenCoordinates stretched = WidescreenCoordinatesForDraw(view, 1, 640, 480);
    EXPECT_EQ(stretched.scale_x, 1.0f);
    EXPECT_FLOAT_EQ(stretched.scale_y, 4.0f / 3.0f);
    EXPECT_FLOAT_EQ(stretched.offset_y, -80.0f);
    EXPECT_FLOAT_EQ(240.0f * stretched.scale_y + stretched.offset_y, 240.0f);
    view.widescreen_anchor = 0.0f;  // the top row stays
    EXPECT_EQ(WidescreenCoordinatesForDraw(view, 1, 640, 480).offset_y, 0.0f);
}

}  // namespace
}  // namespace ge::renderer
