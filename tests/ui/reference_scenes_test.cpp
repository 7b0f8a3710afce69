// The interface's reference pictures drawn from the demo data, compared by a
// checksum of their RGBA conversion: any change in what the widgets draw, in
// the demo pictures or in rounding changes the sum. Both builds must agree.
// ui_canvas_png writes the same pictures as PNG files (target
// ui_reference_pngs) for a person to look at.

#include "tools/ui_canvas_png/reference_scenes.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ui/strip_map.h"
#include "ui/ui_fixture.h"

namespace quarrix::client::ui {
namespace {

TEST(ReferenceScenesTest, DemoDataHoldsTheScreenFrames) {
    UiResources resources(test::DemoDataFolder());
    for (const char* name : {"zodedadade_cockpit", "blankscreen_skeleton", "team_resources_skeleton",
                             "squads_skeleton", "units_briefing_skeleton"}) {
        const StripMap& frame = resources.GetStripMap(name);
        EXPECT_EQ(frame.width, 640) << name;
        EXPECT_EQ(frame.height, 480) << name;
    }
    // The squads frame leaves the lobby's message log and its side bars open.
    const StripMap& squads = resources.GetStripMap("squads_skeleton");
    for (const StripSpan& span : squads.spans) {
        if (span.y < 357 || span.y > 458) continue;
        EXPECT_TRUE(span.x + span.length <= 21 || span.x > 619) << span.x << "," << span.y;
    }
}

TEST(ReferenceScenesTest, ScenesMatchTheirChecksums) {
    const std::map<std::string, std::uint32_t> expected{
        {"showcase", 3757671260u},
        {"message-panel", 457671219u},
        {"command-dialogue", 2428222826u},
        {"radar-long", 128912844u},
        {"radar-short", 2295320761u},
        {"player-list", 1585687553u},
        {"carrying-list", 749647937u},
        {"cockpit-640", 1603617338u},
        {"cockpit-640-dimmed", 1991778692u},
        {"cockpit-640-map", 2484009646u},
        {"cockpit-640-busy", 2119339335u},
        {"cockpit-854", 1341162026u},
        {"cockpit-854-dimmed", 3360502172u},
        {"cockpit-854-map", 237747874u},
        {"cockpit-854-busy", 189907021u},
        {"cockpit-768", 1936886074u},
        {"cockpit-768-dimmed", 165614212u},
        {"cockpit-768-map", 708090286u},
        {"cockpit-768-busy", 323937299u},
        {"tactical-map-480", 3285019682u},
        {"tactical-map-360-zoomed", 41602439u},
        {"tactical-map-uplink", 3269987715u},
        {"tactical-map-ship", 2039730348u},
        {"tactical-map-build", 1663945539u},
        {"tactical-map-marker-dialog", 238998062u},
        {"tactical-map-marker-hover", 440859490u},
        {"tactical-map-embedded", 3196850215u},
        {"radar-markers", 3824887453u},
        {"game-menu-main", 2761004084u},
        {"game-menu-options", 3611797378u},
        {"game-menu-display", 1201827154u},
        {"game-menu-audio", 2043248348u},
        {"game-menu-controls", 280575206u},
        {"game-menu-graphics", 2832432240u},
        {"help-topics", 247061437u},
        {"help-message-of-the-day", 3646687814u},
        {"load-select-own-pad", 1359141611u},
        {"load-select-enemy-pad", 3732923743u},
    };
    UiResources resources(test::DemoDataFolder());
    for (const auto& scene : tools::ReferenceScenes()) {
        const auto found = expected.find(std::string(scene.name));
        ASSERT_NE(found, expected.end()) << scene.name;
        EXPECT_EQ(test::SceneChecksum(scene, resources), found->second) << scene.name;
    }
}

}  // namespace
}  // namespace quarrix::client::ui
