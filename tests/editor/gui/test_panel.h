#pragma once
// A panel of every kind of widget the kit has, for the picture test under
// Direct3D 9Ex and the benchmark: a pressed and a hovered button (the press
// began on "Save" and the mouse was dragged onto "Load", which shows its
// tooltip), a slider, a scroll region of selectable rows with text, a
// separator, rounded rectangles, a circle, lines and an outline.

#include <cstdio>
#include <cstring>

#include "editor/gui/editor_gui.h"

namespace quarrix::test {

struct TestPanel {
    float slider = 35.0f;
    float scroll = 60.0f;
    int rows = 40;
    int selected = 3;
};

inline constexpr client::GuiRect kTestPanelSave{60, 96, 120, 28};
inline constexpr client::GuiRect kTestPanelLoad{196, 96, 120, 28};

// One build of the panel on a 960 x 720 GUI with the mouse and wheel.
inline void BuildTestPanel(client::EditorGui& gui, TestPanel& panel, float mouseX, float mouseY, bool held,
                           float wheel = 0.0f) {
    client::GuiWidgets* w = &gui.widgets;
    client::GuiBeginFrame(&gui.context, gui.logical_width, gui.logical_height, {mouseX, mouseY, held ? 1 : 0});
    client::GuiWidgetsBegin(w, {wheel, 0.016f});

    client::GuiFillRoundedRect(w, {40, 40, 420, 600}, 6, w->style.background);
    client::GuiRectOutline(&gui.context, {40.5f, 40.5f, 419, 599}, 1, w->style.border);
    client::GuiLabel(w, {60, 52, 380, 20}, "MAP EDITOR  /  test panel", 25);
    client::GuiSeparator(w, {60, 76, 380, 1});
    client::GuiButton(w, 101, kTestPanelSave, "Save", 4);
    client::GuiButton(w, 102, kTestPanelLoad, "Load", 4);
    client::GuiTooltip(w, 102, "Load the selected draft", 23);
    char text[64];
    std::snprintf(text, sizeof text, "Radius: ");
    std::size_t n = std::strlen(text);
    n += client::GuiFormatNumber(text + n, sizeof text - n, panel.slider, 1);
    client::GuiLabel(w, {60, 136, 380, 22}, text, n);
    client::GuiSlider(w, 700, {60, 160, 380, 20}, 5, 500, &panel.slider);

    client::GuiScrollLayout layout;
    client::GuiBeginScroll(w, {60, 196, 380, 300}, 34.0f * static_cast<float>(panel.rows), &panel.scroll, &layout);
    for (int i = 0; i < panel.rows; ++i) {
        std::snprintf(text, sizeof text, "draft-17%02d \xC3\xA9 revision #%d", i, i);
        if (client::GuiSelectable(w, 20000 + i, {layout.x, layout.y + 34.0f * static_cast<float>(i), layout.width, 30},
                                  text, std::strlen(text), i == panel.selected)) {
            panel.selected = i;
        }
    }
    client::GuiEndScroll(w);

    client::GuiFillRoundedRect(w, {60, 516, 100, 40}, 0, client::GuiRgba(255, 179, 86, 240));
    client::GuiFillRoundedRect(w, {176, 516, 100, 40}, 12, client::GuiRgba(110, 237, 160, 240));
    client::GuiFillRoundedRect(w, {292, 516, 100, 40}, 100, client::GuiRgba(91, 216, 255, 240));
    client::GuiFillCircle(&gui.context, {110, 600}, 20, 32, client::GuiRgba(229, 235, 244, 255));
    client::GuiLine(&gui.context, {160, 580}, {400, 620}, 2, client::GuiRgba(91, 216, 255, 240));
    client::GuiLine(&gui.context, {160, 620}, {400, 580}, 1.5f, client::GuiRgba(255, 179, 86, 240));
    const char* beside = "Text beside the panel: AaBbCc 0123 _[]{}\nsecond line, W and M";
    client::GuiText(w, 480, 60, beside, std::strlen(beside), w->style.muted_text);

    client::GuiWidgetsEnd(w);
}

// The builds that lead to the picture: the mouse presses "Save", is dragged
// onto "Load" and stays there (held) long enough for the tooltip.
inline void BuildTestPanelPicture(client::EditorGui& gui, TestPanel& panel) {
    const float saveX = kTestPanelSave.x + 40, saveY = kTestPanelSave.y + 14;
    const float loadX = kTestPanelLoad.x + 60, loadY = kTestPanelLoad.y + 14;
    BuildTestPanel(gui, panel, saveX, saveY, false);
    BuildTestPanel(gui, panel, saveX, saveY, true);
    for (int i = 0; i < 40; ++i) BuildTestPanel(gui, panel, loadX, loadY, true);
}

}  // namespace quarrix::test
