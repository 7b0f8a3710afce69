// The lobby pages' reference pictures drawn from the demo data, compared by a
// checksum of their RGBA conversion; both builds must agree. ui_canvas_png
// writes the same pictures as PNG files (target ui_reference_pngs).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "lobby/lobby_test_support.h"
#include "tools/ui_canvas_png/lobby_scenes.h"

namespace quarrix::client::ui {
namespace {

// Every scene that LobbyScenes returns must have an entry in this map. Each value is the checksum
// of that scene drawn with the demo resources.
TEST(LobbyPagesReference, ScenesMatchTheirChecksums) {
    const std::map<std::string, std::uint32_t> expected{
        {"squads-headquarters", 920500485u},
        {"squads-invitations", 2925742638u},
        {"squads-create", 3389904780u},
        {"squads-members", 4081228177u},
        {"squads-directory", 580212136u},
        {"squads-detail", 3571623704u},
        {"squads-settings", 1798576534u},
        {"squads-applications", 3150464360u},
        {"squads-loading", 3162352269u},
        {"squads-no-token", 3603608295u},
        {"ranked-no-token", 142619204u},
        {"ranked-queued-closed", 2695567534u},
        {"ranked-ready-check", 4138950480u},
        {"ranked-match", 798390063u},
        {"ranked-void-history", 3575554552u},
        {"ranked-long-notice", 2971868400u},
        {"stats-page", 569174886u},
        {"stats-timeout", 1447985924u},
        {"team-stats-no-session", 3507046674u},
        {"team-stats-own-team", 2678314443u},
        {"units-tank-link", 754427386u},
        {"units-scrolled", 3515141270u},
        {"units-no-previous", 2239789563u},
        {"bug-report-dialog", 1115858582u},
        {"menu-server-prompt", 1094547644u},
        {"menu-password-prompt", 1864673119u},
        {"menu-replay-browser", 2415971179u},
        {"menu-teams", 134637267u},
        {"menu-entry", 4131228636u},
        {"menu-ranked-banner", 2066934040u},
    };
    for (const auto& scene : tools::LobbyScenes()) {
        const auto found = expected.find(std::string(scene.name));
        // An unknown scene name stops the test at this ASSERT. Names in the map with no matching
        // scene are not checked.
        ASSERT_NE(found, expected.end()) << scene.name;
        // Any change to how a scene is drawn, or to the demo data, changes its checksum, so an
        // intended change needs its value updated in the map above.
        EXPECT_EQ(test::SceneChecksum(scene, test::DemoResources()), found->second) << scene.name;
    }
}

}  // namespace
}  // namespace quarrix::client::ui
