// The observer overlay's texts and places for a scripted replay (a long
// roster paged to its followed player, players waiting for a vehicle, a cut
// name, energy not yet known), its reference picture by checksum on both
// builds, and the percentage format.

#include "ui/observer_overlay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "renderer/records.h"
#include "session/unit_kinds.h"
#include "tools/ui_canvas_png/observer_scene.h"
#include "ui/shaded_palette.h"
#include "ui/ui_fixture.h"

namespace quarrix::client {
namespace {

using Text = ObserverOverlay::Text;

TEST(FormatPercent, RoundsHalfUpWithinZeroToOneHundred) {
    struct Case {
        float value;
        const char* text;
    };
    for (const Case c : {Case{0.126f, "13%"}, Case{0.004f, "0%"}, Case{1.7f, "100%"}, Case{-3.0f, "0%"},
                         Case{0.995f, "100%"}, Case{0.5f, "50%"}}) {
        EXPECT_EQ(FormatPercent(c.value), c.text) << c.value;
    }
}

TEST(ObserverOverlay, TextsAndPlacesOfAFollowedPlayer) {
    const auto match = tools::MakeObserverMatch();
    const ObserverOverlay::Layout layout = ObserverOverlay::Arrange(*match->session, match->observer, 640, 10);
    const std::uint8_t crimson = ui::RampColor(15, 0.85);
    const std::uint8_t azure = ui::RampColor(11, 0.85);
    const std::vector<Text> expected = {
        {10, 8, "OBSERVER | THIRD PERSON | BOTH TEAMS", 1},
        {10, 20, "PgUp/PgDn: player   F2: first/third person   Backspace: free flight", 1},
        {10, 32, "F1: teams  Shift 1-9: save  1-9: follow  Wheel: speed  F10: cinema", 1},
        // Twelve crimson players, the ninth followed: the second page.
        {10, 60, "CRIMSON (12)", crimson},
        {10, 70, "> Ninth_of_the_t 72%", crimson},
        {10, 80, "  crimson10 80%", crimson},
        {10, 90, "  crimson11 88%", crimson},
        {10, 100, "  crimson12 96%", crimson},
        {10, 168, "Players 9-12 / 12", 1},
        {460, 60, "AZURE (3)", azure},
        {460, 70, "  azure1 50%", azure},
        {460, 80, "  azure2 waiting", azure},  // destroyed
        {460, 90, "  azure3 waiting", azure},  // never had one
        {14, 412, "Ninth_of_the_twelve_ [QX] | CRIMSON", crimson},
        {14, 422, "Kills 9  Deaths 3  Score 96", 1},
        {14, 432, UnitDisplayName(0) + " | Hull 72% | Energy -- | Speed 5 m/s", 1},
        {14, 452, "Mouse/arrows: orbit   PgUp/PgDn/F: chase behind vehicle.", 1},
    };
    EXPECT_EQ(layout.texts, expected);
    ASSERT_EQ(layout.fills.size(), 1u);
    EXPECT_EQ(layout.fills[0], (ui::Rect{8, 408, 631, 479}));

    // Wider screens move the azure roster; its energy known, the tank shows it.
    match->session->World().Find(109)->written_mask |= 0x80;
    match->session->World().Find(109)->energy = 0.25f;
    const ObserverOverlay::Layout wide = ObserverOverlay::Arrange(*match->session, match->observer, 1024, 10);
    EXPECT_EQ(wide.texts[9], (Text{844, 60, "AZURE (3)", azure}));
    EXPECT_EQ(wide.texts[15].text, UnitDisplayName(0) + " | Hull 72% | Energy 25% | Speed 5 m/s");

    // The vehicle lost: the panel waits for it; nothing followed: free flight, no panel.
    match->session->World().Find(109)->health = 0.0f;
    const ObserverOverlay::Layout lost = ObserverOverlay::Arrange(*match->session, match->observer, 640, 10);
    EXPECT_EQ(lost.texts.back(), (Text{14, 432, "Waiting for spawn / vehicle data", 1}));
    EXPECT_EQ(lost.texts[4].text, "> Ninth_of_the_t waiting");
    ObserverCamera idle;
    idle.SetTeamFilter(2);
    const ObserverOverlay::Layout free = ObserverOverlay::Arrange(*match->session, idle, 640, 10);
    EXPECT_EQ(free.texts.front().text, "OBSERVER | FREE FLIGHT | AZURE");
    EXPECT_EQ(free.texts[4].text, "  crimson1 8%");  // the first page
    EXPECT_TRUE(free.fills.empty());
    idle.SetOverlayShown(false);
    EXPECT_TRUE(ObserverOverlay::Arrange(*match->session, idle, 640, 10).texts.empty());
}

TEST(ObserverOverlay, PlayerAtFindsTheDrawnRow) {
    // Crimson's page holds players 9 to 12 (the ninth is followed); azure's
    // column starts at x 460 on a 640 canvas and at 674 on an 854 one.
    const auto match = tools::MakeObserverMatch();
    const GameSession& session = *match->session;
    struct Case {
        std::int32_t x, y, width, player;
    };
    const Case cases[] = {
        {10, 70, 640, 9},   {189, 79, 640, 9},  {20, 100, 640, 12}, {20, 110, 640, 0},  {20, 69, 640, 0},
        {190, 70, 640, 0},  {460, 70, 640, 21}, {639, 90, 640, 23}, {459, 70, 640, 0},  {460, 100, 640, 0},
        {674, 80, 854, 22}, {500, 80, 854, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ObserverOverlay::PlayerAt(session, match->observer, c.x, c.y, c.width, 10), c.player)
            << c.x << "," << c.y << " on " << c.width;
    }
    match->observer.SetOverlayShown(false);
    EXPECT_EQ(ObserverOverlay::PlayerAt(session, match->observer, 10, 70, 640, 10), 0);
}

TEST(ObserverOverlay, PanelNamesTheUnitsTarget) {
    const auto match = tools::MakeObserverMatch();
    ui::TargetInfo target;
    target.distance = 350.0f;
    target.hitPoints = 42;
    target.description = "Scout";
    target.extraLine = "cargo";
    const ObserverOverlay::Layout layout = ObserverOverlay::Arrange(*match->session, match->observer, 640, 10, &target);
    ASSERT_EQ(layout.panelStart, 13u);  // the rosters come first, the labels go between
    EXPECT_EQ(layout.texts[layout.panelStart].text, "Ninth_of_the_twelve_ [QX] | CRIMSON");
    // On its own row after the unit line, before the key help: range, then the description lines.
    EXPECT_EQ(layout.texts[16], (Text{14, 442, "350m 42hp  Scout  cargo", 1}));
    EXPECT_EQ(layout.texts[17].text, "Mouse/arrows: orbit   PgUp/PgDn/F: chase behind vehicle.");
}

TEST(ObserverOverlay, ReferencePicture) {
    ui::UiResources resources(ui::test::DemoDataFolder());
    ui::Canvas canvas(resources.Palette(), 640, 480, false);
    tools::DrawObserverOverlayScene(canvas, resources);
    ge::renderer::ImageLevel image;
    canvas.ToRgba(image, false);
    EXPECT_EQ(ui::test::Fnv1a(image.pixels), 1100837648u);
}

}  // namespace
}  // namespace quarrix::client
