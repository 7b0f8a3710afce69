// The target overlay: what is known about a target (who tracks it, who drives
// it, what it carries, when there is nothing to show), its text lines and
// colours, and the drawing: brackets or a pointer, the size limits, meters,
// tracker pips, and the label and text blocks of wide canvases. Expected
// colours are the palette indices the ramps give at the stated depths.

#include "ui/target_overlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/protected_text.h"
#include "session/game_session.h"
#include "session/targeting.h"
#include "session/unit_kinds.h"
#include "tools/ui_canvas_png/observer_scene.h"
#include "ui/ui_fixture.h"

namespace quarrix::client::ui {
namespace {

namespace protocol = server::protocol;
using tools::AddPlayer;
using tools::AddVehicle;

constexpr std::uint8_t kBackdrop = 16;

// A live game seen by player 1 of team 1, who has no vehicle: azure1 drives
// 201, which crimson2 and crimson3 target; crimson4 targets something else
// and crimson5's vehicle is wrecked.
std::unique_ptr<GameSession> MakeGame() {
    auto session = tools::MakeQuietSession();
    session->HandleMessage({23, protocol::OwnPlayer{1, false}}, 0);
    AddPlayer(*session, 1, "crimson1", 1);
    const std::int32_t targets[] = {201, 201, 999, 201};
    for (std::uint32_t p = 2; p <= 5; ++p) {
        AddPlayer(*session, p, "crimson" + std::to_string(p), 1);
        Entity& vehicle = AddVehicle(*session, p, 100 + static_cast<std::int32_t>(p), p == 3 ? 1 : 0, 1, 1.0f);
        vehicle.stack_value = targets[p - 2];
    }
    session->World().Find(105)->health = 0.0f;
    AddPlayer(*session, 21, "azure1", 2);
    AddVehicle(*session, 21, 201, 1, 2, 0.5f);
    session->HandleMessage({41, protocol::EntityStatus{21, true, 2, 4}}, 0);
    return session;
}

HudSnapshot Snapshot(GameSession& session) {
    HudSnapshot snapshot;
    BuildHudSnapshot(snapshot, session, ControlState{}, 0.0f, 1000, true, false, nullptr, 0);
    return snapshot;
}

TEST(TargetInfo, WhatIsKnownOfATarget) {
    const auto session = MakeGame();
    session->HandleMessage({42, protocol::TeamRecord{1, 201, 4}}, 0);  // it holds our uplink
    HudSnapshot snapshot = Snapshot(*session);
    ASSERT_EQ(snapshot.team, 1u);
    TargetInfo::Update(snapshot, *session, 201, 1000);
    ASSERT_TRUE(snapshot.target.has_value());
    const TargetInfo& info = *snapshot.target;
    EXPECT_EQ(info.id, 201);
    EXPECT_EQ(info.team, 2);
    EXPECT_EQ(info.trackerCount, 2u);
    EXPECT_EQ(info.name, "azure1");
    EXPECT_EQ(info.nameSuffix, "[QX]");
    EXPECT_EQ(info.extraLine, "");  // an enemy's cargo stays hidden
    EXPECT_EQ(info.description, UnitDisplayName(1));
    EXPECT_EQ(info.uplinkStatus, ProtectedTextString(325) + ProtectedTextString(324));
    EXPECT_EQ(info.uplinkTeam, 1);
    EXPECT_FLOAT_EQ(info.distance, std::sqrt(301.0f * 301.0f + 200.0f * 200.0f + 20.0f * 20.0f));
    EXPECT_TRUE(info.showsHitPoints);
    EXPECT_EQ(info.hitPoints, -1);
    EXPECT_FALSE(info.lineOfSight);  // nothing to cast through
    EXPECT_EQ(info.radius, 1.0f);    // no shapes loaded

    // A friend's cargo shows, and so does an own cargo unit's content.
    TargetInfo::Update(snapshot, *session, 103, 1000);
    EXPECT_EQ(snapshot.target->trackerCount, 0u);  // friends are not tracked
    session->HandleMessage({41, protocol::EntityStatus{3, true, 1, 13}}, 0);
    TargetInfo::Update(snapshot, *session, 103, 1000);
    EXPECT_EQ(snapshot.target->extraLine, ProtectedTextString(291));
    AddVehicle(*session, 0, 300, 19, 1, 1.0f).cargo_value = 3;
    TargetInfo::Update(snapshot, *session, 300, 1000);
    EXPECT_EQ(snapshot.target->description, ProtectedTextString(140));
    EXPECT_EQ(snapshot.target->extraLine, ProtectedTextString(330) + ObjectTypeName(3));

    // Uplinks and kinds 21..24 never show hit points; an uplink names its state.
    for (const std::int32_t kind : {20, 21, 22, 23, 24}) {
        AddVehicle(*session, 0, 400, kind, 2, 1.0f);
        TargetInfo::Update(snapshot, *session, 400, 1000);
        ASSERT_TRUE(snapshot.target.has_value()) << kind;
        EXPECT_FALSE(snapshot.target->showsHitPoints) << kind;
    }
    AddVehicle(*session, 0, 400, 20, 2, 1.0f);
    TargetInfo::Update(snapshot, *session, 400, 1000);
    EXPECT_EQ(snapshot.target->description, ProtectedTextString(326) + ProtectedTextString(322));

    // Nothing to show: dead, not present, gone. The old record goes too.
    struct Case {
        const char* what;
        void (*spoil)(GameSession&);
    };
    const Case gone[] = {
        {"dead", [](GameSession& s) { s.World().Find(201)->health = 0.0f; }},
        {"not present", [](GameSession& s) { s.World().Find(201)->written_mask = 0; }},
        {"missing", [](GameSession& s) { s.World().Entities().erase(201); }},
    };
    for (const Case& c : gone) {
        const auto spoiled = MakeGame();
        HudSnapshot view = Snapshot(*spoiled);
        TargetInfo::Update(view, *spoiled, 201, 1000);
        ASSERT_TRUE(view.target.has_value()) << c.what;
        c.spoil(*spoiled);
        TargetInfo::Update(view, *spoiled, 201, 1000);
        EXPECT_FALSE(view.target.has_value()) << c.what;
    }
}

TEST(TargetInfo, RangeLineAndUplinkWords) {
    struct Case {
        std::int32_t kind;
        float distance;
        std::int32_t hitPoints;
        std::int32_t extra;
        bool showsHitPoints;
        std::string text;
    };
    const std::string stack = ProtectedTextString(327);
    const std::vector<Case> cases = {
        {1, 1999.9f, -1, 0, true, "1999m"},
        {1, 2000.0f, -1, 0, true, "2.00km"},
        {1, 12346.0f, 7, 0, true, "12.35km 7hp"},
        {0, 350.0f, 42, 0, true, "350m 42hp"},
        {28, 350.0f, 42, 0x53000000 | 2500, true, "350m 2500" + stack + "3/3"},
        {28, 350.0f, 42, 0x53000000 | 1000, true, "350m 1000" + stack + "1/3"},
        {28, 350.0f, 42, 0x52000000 | 2500, true, "350m 42hp"},  // not tagged
        {21, 350.0f, 42, 0, false, "350m"},
    };
    for (const Case& c : cases) {
        TargetInfo info;
        info.unitKind = c.kind;
        info.distance = c.distance;
        info.hitPoints = c.hitPoints;
        info.extraValue = c.extra;
        info.showsHitPoints = c.showsHitPoints;
        EXPECT_EQ(FormatTargetText(info), c.text);
    }

    const std::string ours = ProtectedTextString(325);
    const std::string theirs = ProtectedTextString(326);
    struct Uplink {
        std::int32_t owner;
        std::int32_t state;
        std::string text;
    };
    for (const Uplink& u : {Uplink{1, 0, ours + ProtectedTextString(322)}, Uplink{1, 1, ours + ProtectedTextString(323)},
                            Uplink{2, 2, theirs + "Idle"}, Uplink{2, 3, theirs + "Active"},
                            Uplink{1, 4, ours + ProtectedTextString(324)}, Uplink{2, 4, theirs + "Stolen"},
                            Uplink{1, 5, ours + "Idle"}, Uplink{2, 9, theirs + ProtectedTextString(322)}}) {
        EXPECT_EQ(UplinkStatusText({u.owner, 7, u.state}, 1), u.text) << u.owner << " " << u.state;
    }
}

TEST(TargetInfo, LinesAndTheirColours) {
    TargetInfo info;
    info.team = 1;
    info.name = "name";
    info.nameSuffix = "[QX]";
    info.description = "what";
    info.uplinkStatus = "uplink";
    info.uplinkTeam = 2;
    info.extraLine = "extra";
    info.lineOfSight = true;
    info.distance = 10.0f;
    const std::vector<TargetLine> full = BuildTargetLines(info);
    EXPECT_EQ(full, (std::vector<TargetLine>{
                        {"name", 1, "[QX]"}, {"what", 193, ""}, {"uplink", 127, ""}, {"extra", 179, ""}, {"10m", 75, ""}}));

    TargetInfo plain;
    plain.team = 2;
    plain.description = "what";
    plain.uplinkStatus = "uplink";
    EXPECT_EQ(BuildTargetLines(plain),
              (std::vector<TargetLine>{{"what", 127, ""}, {"uplink", 3, ""}, {"0m", 5, ""}}));
    plain.team = 0;
    EXPECT_EQ(BuildTargetLines(plain).front().color, 1);
}

TEST(TargetOverlay, MeterBars) {
    struct Case {
        float fraction;
        bool horizontal;
        Rect filled;
        std::uint8_t color;  // of the filled part
    };
    const Rect vertical{10, 10, 14, 30};
    const Rect across{10, 10, 30, 14};
    for (const Case c : {Case{0.8f, false, {11, 14, 13, 30}, 75}, Case{0.5f, false, {11, 20, 13, 30}, 246},
                         Case{0.2f, false, {11, 26, 13, 30}, 194}, Case{1.5f, false, {11, 10, 13, 30}, 75},
                         Case{0.5f, true, {10, 11, 20, 13}, 246}}) {
        Canvas canvas(test::DemoShadedPalette(), 40, 40, false);
        canvas.Clear(kBackdrop);
        Rect rect = c.horizontal ? across : vertical;
        DrawMeterBar(canvas, rect, c.fraction, c.horizontal);
        EXPECT_EQ(rect, c.filled) << c.fraction;
        const Rect outer = c.horizontal ? across : vertical;
        for (std::int32_t y = outer.y0; y <= outer.y1; ++y) {
            for (std::int32_t x = outer.x0; x <= outer.x1; ++x) {
                const bool inside = x >= rect.x0 && x <= rect.x1 && y >= rect.y0 && y <= rect.y1;
                ASSERT_EQ(canvas.PixelAt(x, y), inside ? c.color : 14) << c.fraction << " at " << x << "," << y;
            }
        }
    }
    Canvas empty(test::DemoShadedPalette(), 40, 40, false);
    Rect rect = vertical;
    DrawMeterBar(empty, rect, 0.0f, false);
    EXPECT_EQ(rect, vertical);
    EXPECT_EQ(empty.PixelAt(12, 30), 14);
}

class TargetDrawing : public ::testing::Test {
protected:
    // A camera at the origin looking along +y: a point (dx, 100, dz) lands at
    // (320 + 4.8 dx, 240 - 4.8 dz).
    static Camera AlongY() {
        Camera camera;
        camera.right = {1, 0, 0, 0};
        camera.forward = {0, 1, 0, 0};
        camera.up = {0, 0, 1, 0};
        return camera;
    }
    static HudSnapshot WithTarget(float dx, float dy, float radius, float distance) {
        HudSnapshot snapshot;
        snapshot.team = 1;
        snapshot.camera = AlongY();
        TargetInfo info;
        info.team = 2;
        info.position = {dx, dy, 0.0f};
        info.radius = radius;
        info.distance = distance;
        info.description = "tank";
        snapshot.target = info;
        return snapshot;
    }
    Canvas Draw(const HudSnapshot& snapshot, std::uint32_t width = 640, std::int32_t viewHeight = 480) {
        Canvas canvas(resources_.Palette(), width, 480, false);
        canvas.Clear(kBackdrop);
        DrawRadarPanel(canvas, resources_, snapshot, viewHeight);
        EXPECT_EQ(canvas.Clip(), (Rect{0, 0, static_cast<std::int32_t>(width) - 1, 479}));
        return canvas;
    }
    // Leftmost column holding colour in rows y0..y1, -1 for none.
    static std::int32_t Leftmost(const Canvas& canvas, std::uint8_t color, std::int32_t y0, std::int32_t y1) {
        for (std::int32_t x = 0; x < static_cast<std::int32_t>(canvas.Width()); ++x) {
            for (std::int32_t y = y0; y <= y1; ++y) {
                if (canvas.PixelAt(x, y) == color) return x;
            }
        }
        return -1;
    }

    UiResources resources_{test::DemoDataFolder()};
};

constexpr std::uint8_t kBracket = 132;  // team 2 without line of sight: ramp 10 at 0.5

TEST_F(TargetDrawing, BracketsOrPointer) {
    struct Case {
        const char* what;
        float dx, dy, radius, distance;
        Point corner;      // top-left bracket corner, or (-1, -1)
        std::int32_t arm;  // top-left corner's horizontal arm length
        Point pointer;     // a pixel of the pointer, or (-1, -1)
    };
    const std::vector<Case> cases = {
        // s = 480 x 1 / 100.8 = 4.76: at least 8, arms ceil(17 x 0.155) = 3.
        {"small and far", 0.0f, 100.0f, 1.0f, 100.0f, {312, 232}, 3, {-1, -1}},
        // s = 480 x 10 / 20.8 = 230: at most 60, arms ceil(121 x 0.155) = 19.
        {"large and near", 0.0f, 100.0f, 10.0f, 20.0f, {260, 180}, 19, {-1, -1}},
        // x = 644, x - s = 636: partly inside.
        {"partly inside", 67.5f, 100.0f, 1.0f, 100.0f, {636, 232}, 3, {-1, -1}},
        // x = 650, x - s = 642: off the view; pointer at angle 0 from (464, 240) to (560, 240).
        {"off the right", 68.75f, 100.0f, 1.0f, 100.0f, {-1, -1}, 0, {500, 240}},
        // Behind the eye straight ahead: camera x is 0, so the angle is the
        // float of 1.5707963270715, whose cosine is just below 0: x = 319.
        {"behind", 0.0f, -100.0f, 1.0f, 100.0f, {-1, -1}, 0, {319, 50}},
    };
    for (const Case& c : cases) {
        const Canvas canvas = Draw(WithTarget(c.dx, c.dy, c.radius, c.distance));
        if (c.corner.x >= 0) {
            EXPECT_EQ(canvas.PixelAt(c.corner.x, c.corner.y), kBracket) << c.what;
            EXPECT_EQ(canvas.PixelAt(c.corner.x + c.arm, c.corner.y), kBracket) << c.what;
            if (c.corner.x + c.arm + 1 < 640) {
                EXPECT_NE(canvas.PixelAt(c.corner.x + c.arm + 1, c.corner.y), kBracket) << c.what;
            }
            EXPECT_EQ(canvas.PixelAt(c.corner.x, c.corner.y + c.arm), kBracket) << c.what;
            // The health bar left of the box: full, so the bright fill over the dark frame.
            EXPECT_EQ(canvas.PixelAt(c.corner.x - 6, c.corner.y + 1), 14) << c.what;
            EXPECT_EQ(canvas.PixelAt(c.corner.x - 4, c.corner.y + 1), 75) << c.what;
            EXPECT_NE(canvas.PixelAt(500, 240), kBracket) << c.what;
        } else {
            EXPECT_EQ(canvas.PixelAt(c.pointer.x, c.pointer.y), kBracket) << c.what;
            EXPECT_EQ(canvas.PixelAt(312, 232), kBackdrop) << c.what;
        }
    }

    // The pointer at angle 0: tip (560, 240), inner end (464, 240), arms to
    // (548, 243) and (548, 236); the two lines (W = 24, H = 20) end at the
    // inner end, centred on it vertically.
    const Canvas pointer = Draw(WithTarget(68.75f, 100.0f, 1.0f, 100.0f));
    for (const Point p : {Point{464, 240}, Point{560, 240}, Point{548, 243}, Point{548, 236}}) {
        EXPECT_EQ(pointer.PixelAt(p.x, p.y), kBracket) << p.x << "," << p.y;
    }
    EXPECT_NE(pointer.PixelAt(463, 240), kBracket);
    const std::int32_t text = Leftmost(pointer, 127, 230, 249);
    EXPECT_GE(text, 440);
    EXPECT_LT(text, 446);
    EXPECT_EQ(Leftmost(pointer, 127, 200, 229), -1);
}

TEST_F(TargetDrawing, TrackerPipsAndEnergy) {
    HudSnapshot snapshot = WithTarget(0.0f, 100.0f, 1.0f, 100.0f);  // box 312..328 x 232..248
    snapshot.target->trackerCount = 4;
    const Canvas four = Draw(snapshot);
    EXPECT_EQ(four.PixelAt(313, 233), 45);  // the inner brackets
    for (const Point p : {Point{330, 233}, Point{330, 238}, Point{330, 243}, Point{335, 233}}) {
        EXPECT_EQ(four.PixelAt(p.x, p.y), 45) << p.x << "," << p.y;
        EXPECT_EQ(four.PixelAt(p.x + 3, p.y + 3), 0) << p.x << "," << p.y;
    }
    EXPECT_EQ(four.PixelAt(335, 238), kBackdrop);  // three per column

    // At the right edge: the first column shows, cut by the canvas; the
    // second would start off it.
    HudSnapshot edge = WithTarget(64.17f, 100.0f, 1.0f, 100.0f);  // x = 628: box 620..636
    edge.target->trackerCount = 9;
    const Canvas cut = Draw(edge);
    for (const Point p : {Point{638, 233}, Point{639, 233}, Point{639, 238}, Point{639, 243}}) {
        EXPECT_EQ(cut.PixelAt(p.x, p.y), 45) << p.x << "," << p.y;
    }

    // An own energy unit gets its energy bar under the box, the text below it.
    HudSnapshot own = WithTarget(0.0f, 100.0f, 1.0f, 100.0f);
    own.target->team = 1;
    own.target->unitKind = 25;
    own.target->energy = 0.5f;
    const Canvas energy = Draw(own);
    EXPECT_EQ(energy.PixelAt(312, 250), 14);
    EXPECT_EQ(energy.PixelAt(312, 251), 246);
    EXPECT_EQ(energy.PixelAt(320, 251), 246);
    EXPECT_EQ(energy.PixelAt(321, 251), 14);
    EXPECT_EQ(Leftmost(energy, 193, 249, 256), -1);
    EXPECT_NE(Leftmost(energy, 193, 257, 267), -1);
}

TEST_F(TargetDrawing, LabelAndTextOnWideCanvases) {
    HudSnapshot labelled;
    labelled.caption = "tank";
    labelled.captionAgeMs = 0;
    // Cell height 10: the label's row starts at 480 - 10 - 12 = 458.
    const std::int32_t narrow = Leftmost(Draw(labelled), 1, 458, 467);
    const std::int32_t wide = Leftmost(Draw(labelled, 854), 1, 458, 467);
    ASSERT_GE(narrow, 126);
    EXPECT_EQ(wide, narrow + 107);
    HudSnapshot upper = labelled;
    upper.caption = "TANK";
    EXPECT_EQ(Draw(upper).Pixels().size(), Draw(labelled).Pixels().size());
    {
        const Canvas a = Draw(upper);
        const Canvas b = Draw(labelled);
        EXPECT_TRUE(std::equal(a.Pixels().begin(), a.Pixels().end(), b.Pixels().begin()));
    }
    labelled.captionAgeMs = 400;
    EXPECT_EQ(Leftmost(Draw(labelled), 1, 458, 467), -1);
    EXPECT_EQ(Leftmost(Draw(labelled), 5, 458, 467), narrow);

    // A target at the right edge with a long name: on the wide canvas the
    // block moves left into the clip, on the 640 one it runs off.
    HudSnapshot named = WithTarget(108.75f, 100.0f, 1.0f, 100.0f);  // x = 842: box 834..850
    named.target->name = "a_rather_long_name";
    const Canvas wideTarget = Draw(named, 854);
    const std::int32_t moved = Leftmost(wideTarget, 1, 249, 259);
    EXPECT_GE(moved, 853 - 18 * 6);
    EXPECT_LT(moved, 834);
    HudSnapshot narrowNamed = WithTarget(64.75f, 100.0f, 1.0f, 100.0f);  // x = 630: box 622..638
    narrowNamed.target->name = "a_rather_long_name";
    EXPECT_GE(Leftmost(Draw(narrowNamed), 1, 249, 259), 622);
}

}  // namespace
}  // namespace quarrix::client::ui
