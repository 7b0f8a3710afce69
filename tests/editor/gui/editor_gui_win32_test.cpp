// The widget kit through the Direct3D 9Ex backend: the test panel drawn over
// a dark frame, read back and compared with its reference picture.
#include <gtest/gtest.h>

#include <objbase.h>

#include <memory>
#include <vector>

#include "editor/gui/editor_gui.h"
#include "editor/gui/test_panel.h"
#include "editor/reference_picture_win32.h"
#include "renderer/backend_factory.h"
#include "renderer/d3d9/d3d9_backend.h"

namespace quarrix::client {
namespace {

TEST(EditorGuiD3d9, TheTestPanelMatchesItsReferencePicture) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    ge::renderer::RegisterD3d9Backend();
    std::unique_ptr<ge::renderer::Backend> backend = ge::renderer::CreateBackend("d3d9", 960, 720, false);
    ASSERT_NE(backend, nullptr);
    auto gui = std::make_unique<EditorGui>();
    PrepareEditorGuiTextures(*gui, *backend);
    test::TestPanel panel;
    test::BuildTestPanelPicture(*gui, panel);
    ASSERT_EQ(gui->context.error, 0);

    backend->Clear(0xFF2A3440u, 1.0f, true, true);
    // The pointer where the panel's builds had the mouse, in interface units.
    const float toInterface = 480.0f / 720.0f;
    RenderEditorGui(*gui, *backend, {0, 0, 960, 720}, (test::kTestPanelLoad.x + 60) * toInterface,
                    (test::kTestPanelLoad.y + 14) * toInterface);
    std::vector<std::uint32_t> frame;
    ASSERT_TRUE(backend->ReadFrame(frame)) << backend->LastError();
    ASSERT_EQ(backend->TargetWidth(), 960u);
    test::ExpectMatchesReference("editor_gui_panel", backend->TargetWidth(), backend->TargetHeight(), frame);
}

}  // namespace
}  // namespace quarrix::client
