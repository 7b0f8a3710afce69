// The display rules without a display: labels, the mode filter, finding a
// display, normalising a setting and planning a switch.
#include "display/display_modes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarrix::client {
namespace {

// Two displays as a two-monitor desk reports them: the primary second.
std::vector<DisplayInfo> Desk() {
    // The primary comes second, so falling back to index 0 and falling back to the primary give
    // different answers.
    DisplayInfo side{"\\\\.\\DISPLAY2", "Display 2", 1280, 1024, false, {{1024, 768}, {1280, 1024}}};
    DisplayInfo main{"\\\\.\\DISPLAY1", "Display 1 (Primary)", 1920, 1080, true, {{1280, 720}, {1920, 1080}}};
    return {side, main};
}

TEST(DisplayModesTest, LabelsTakeTheTrailingDigits) {
    // The label is "Display " plus the name's trailing digits, with " (Primary)" appended for the
    // primary. A name without trailing digits yields no number, and an empty one leaves two
    // spaces.
    EXPECT_EQ(DisplayLabel("\\\\.\\DISPLAY12", false), "Display 12");
    EXPECT_EQ(DisplayLabel("\\\\.\\DISPLAY1", true), "Display 1 (Primary)");
    EXPECT_EQ(DisplayLabel("WINE", false), "Display ");
    EXPECT_EQ(DisplayLabel("42", false), "Display 42");
    EXPECT_EQ(DisplayLabel("", true), "Display  (Primary)");
}

TEST(DisplayModesTest, TheModeListKeepsUsableProgressiveModesSortedOnce) {
    // A list as an output reports it: refresh rates and scan-line orders repeat sizes.
    const std::vector<RawDisplayMode> recorded{
        {1920, 1080, false}, {640, 480, false},  {800, 600, false},   {1920, 1080, false}, {1920, 1080, true},
        {1280, 720, false},  {639, 480, false},  {640, 479, false},   {320, 200, false},   {16384, 16384, false},
        {16385, 1080, false}, {1280, 1024, false}, {1280, 720, false}, {1024, 768, true},
    };
    // Entries flagged true are dropped: 1024x768 appears only flagged, so it is gone. Sizes under
    // 640 wide or 480 high are dropped too, and so is 16385 wide, while 16384x16384 stays.
    // Survivors are deduplicated and sorted by width, then height, so 1280x720 precedes 1280x1024.
    EXPECT_EQ(FilterDisplayModes(recorded),
              (std::vector<DisplayModeSize>{
                  {640, 480}, {800, 600}, {1280, 720}, {1280, 1024}, {1920, 1080}, {16384, 16384}}));
    EXPECT_TRUE(FilterDisplayModes({}).empty());
}

TEST(DisplayModesTest, FindDisplayFallsBackToThePrimaryThenTheFirst) {
    const std::vector<DisplayInfo> desk = Desk();
    EXPECT_EQ(FindDisplay(desk, "\\\\.\\DISPLAY2"), 0u);
    EXPECT_EQ(FindDisplay(desk, "\\\\.\\DISPLAY1"), 1u);
    // An exact device name picks its index. An empty or unknown name gives the primary at index 1.
    // Without a primary, or with no displays, the result is 0.
    EXPECT_EQ(FindDisplay(desk, ""), 1u);
    EXPECT_EQ(FindDisplay(desk, "\\\\.\\DISPLAY9"), 1u);
    std::vector<DisplayInfo> noPrimary = desk;
    noPrimary[1].primary = false;
    EXPECT_EQ(FindDisplay(noPrimary, "\\\\.\\DISPLAY9"), 0u);
    EXPECT_EQ(FindDisplay({}, "anything"), 0u);
}

TEST(DisplayModesTest, NormalizedSettings) {
    struct Case {
        DisplaySetting in;
        DisplaySetting out;
    };
    // The size check applies even when the mode is forced to windowed: mode 3 keeps 1280x1024
    // because DISPLAY2 lists it. A 1920x0 size counts as unlisted although 1920x1080 is listed.
    const Case cases[] = {
        // A listed size on a named display stays.
        {{2, "\\\\.\\DISPLAY2", 1024, 768}, {2, "\\\\.\\DISPLAY2", 1024, 768}},
        // A display that is not attached: the primary at its desktop size.
        {{2, "\\\\.\\DISPLAY7", 1024, 768}, {2, "\\\\.\\DISPLAY1", 0, 0}},
        // No display named: the primary, and its size kept when it lists it.
        {{1, "", 1280, 720}, {1, "\\\\.\\DISPLAY1", 1280, 720}},
        // A size the display does not list: 0 x 0.
        {{2, "\\\\.\\DISPLAY1", 800, 600}, {2, "\\\\.\\DISPLAY1", 0, 0}},
        {{2, "\\\\.\\DISPLAY1", 1920, 0}, {2, "\\\\.\\DISPLAY1", 0, 0}},
        // Modes above 2 and below 0 are windowed.
        {{3, "\\\\.\\DISPLAY2", 1280, 1024}, {0, "\\\\.\\DISPLAY2", 1280, 1024}},
        {{-1, "", 0, 0}, {0, "\\\\.\\DISPLAY1", 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NormalizeDisplaySetting(c.in, Desk()), c.out) << c.in.mode << " " << c.in.display_name;
    }
    // With no displays at all the setting collapses to a default-constructed DisplaySetting.
    EXPECT_EQ(NormalizeDisplaySetting({2, "\\\\.\\DISPLAY1", 1920, 1080}, {}), DisplaySetting{});
}

TEST(DisplayModesTest, SwitchPlansByPresentation) {
    const std::vector<DisplayInfo> desk = Desk();
    const DisplaySetting windowed = NormalizeDisplaySetting({}, desk);
    const DisplaySetting exclusive{2, "\\\\.\\DISPLAY1", 1280, 720};
    struct Case {
        const char* what;
        DisplaySetting requested;
        DisplaySetting current;
        PresentationKind kind;
        bool force, fullscreen;
        bool act, result;
        int targetMode;
    };
    // A hidden window reports success only for the windowed request, and without a swap chain the
    // exclusive request fails. For exclusive, d3d9 and 11-on-12 target borderless (1), while d3d11
    // and d3d12 keep exclusive (2). An unchanged setting acts only when forced or when exclusive
    // fullscreen was lost; a new size acts even while fullscreen is held.
    const Case cases[] = {
        {"hidden windowed", {}, windowed, PresentationKind::kHidden, false, false, false, true, 0},
        {"hidden borderless", {1, "", 0, 0}, windowed, PresentationKind::kHidden, false, false, false, false, 0},
        {"no swap chain", exclusive, windowed, PresentationKind::kNoSwapChain, false, false, false, false, 0},
        {"d3d9 exclusive", exclusive, windowed, PresentationKind::kD3d9, false, false, true, false, 1},
        {"11 on 12 exclusive", exclusive, windowed, PresentationKind::kD3d11On12, false, false, true, false, 1},
        {"d3d11 exclusive", exclusive, windowed, PresentationKind::kD3d11, false, false, true, false, 2},
        {"d3d12 exclusive", exclusive, windowed, PresentationKind::kD3d12, false, false, true, false, 2},
        {"same windowed", windowed, windowed, PresentationKind::kD3d11, false, false, false, true, 0},
        {"same, forced", windowed, windowed, PresentationKind::kD3d11, true, false, true, false, 0},
        {"same exclusive held", exclusive, exclusive, PresentationKind::kD3d11, false, true, false, true, 2},
        {"same exclusive lost", exclusive, exclusive, PresentationKind::kD3d11, false, false, true, false, 2},
        {"other size", {2, "\\\\.\\DISPLAY1", 1920, 1080}, exclusive, PresentationKind::kD3d11, false, true, true,
         false, 2},
    };
    for (const Case& c : cases) {
        const DisplaySwitchPlan plan = PlanDisplaySwitch(c.requested, c.current, desk, c.kind, c.force, c.fullscreen);
        EXPECT_EQ(plan.act, c.act) << c.what;
        // The result matters only when nothing is done, and the target only when acting, so each
        // is checked on its own branch.
        if (plan.act) {
            EXPECT_EQ(plan.target.mode, c.targetMode) << c.what;
        } else {
            EXPECT_EQ(plan.result, c.result) << c.what;
        }
    }
    // The plan's target is normalised: d3d9 asked for a size on a display that is gone.
    const DisplaySwitchPlan plan = PlanDisplaySwitch({2, "\\\\.\\DISPLAY5", 1024, 768}, windowed, desk,
                                                     PresentationKind::kD3d9, false, false);
    // The vanished DISPLAY5 falls back to the primary at 0x0, and d3d9 turns the exclusive request
    // into borderless.
    EXPECT_EQ(plan.target, (DisplaySetting{1, "\\\\.\\DISPLAY1", 0, 0}));
}

TEST(DisplayModesTest, PumpDecisions) {
    const std::vector<DisplayInfo> desk = Desk();
    struct Case {
        DisplaySetting current;
        DisplayChangeAction action;
    };
    const Case cases[] = {
        {{1, "\\\\.\\DISPLAY2", 0, 0}, DisplayChangeAction::kReapply},
        {{2, "\\\\.\\DISPLAY2", 0, 0}, DisplayChangeAction::kNone},
        {{0, "\\\\.\\DISPLAY2", 0, 0}, DisplayChangeAction::kNone},
        {{2, "\\\\.\\DISPLAY3", 0, 0}, DisplayChangeAction::kWindowed},  // unplugged
        {{1, "\\\\.\\DISPLAY3", 0, 0}, DisplayChangeAction::kWindowed},
        {{1, "", 0, 0}, DisplayChangeAction::kReapply},
    };
    // A change reapplies borderless and leaves exclusive and windowed alone. It drops to windowed
    // once the named display is gone, but an empty name is not treated as gone.
    for (const Case& c : cases) EXPECT_EQ(ActOnDisplayChange(c.current, desk), c.action) << c.current.display_name;

    // Toggling goes from windowed to exclusive, and from either fullscreen mode back to windowed.
    EXPECT_EQ(ToggledDisplaySetting({0, "\\\\.\\DISPLAY1", 1280, 720}).mode, 2);
    EXPECT_EQ(ToggledDisplaySetting({1, "\\\\.\\DISPLAY1", 0, 0}).mode, 0);
    EXPECT_EQ(ToggledDisplaySetting({2, "\\\\.\\DISPLAY1", 0, 0}).mode, 0);
    // An explicit size is used as is; 0x0 means the display's desktop size, 1280x1024 for
    // DISPLAY2.
    EXPECT_EQ(FullscreenClientSize({2, "\\\\.\\DISPLAY1", 1280, 720}, desk), (DisplayModeSize{1280, 720}));
    EXPECT_EQ(FullscreenClientSize({2, "\\\\.\\DISPLAY2", 0, 0}, desk), (DisplayModeSize{1280, 1024}));
}

}  // namespace
}  // namespace quarrix::client
