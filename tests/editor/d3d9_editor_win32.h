#pragma once
// The map editor on the demo map over a Direct3D 9Ex backend, for the
// editor's reference pictures under Wine.

#include <gtest/gtest.h>

#include <objbase.h>

#include <memory>

#include "editor/editor_fixtures.h"
#include "editor/map_editor.h"
#include "renderer/backend_factory.h"
#include "renderer/d3d9/d3d9_backend.h"

namespace quarrix::client::test {

class D3d9EditorTest : public ::testing::Test {
protected:
    // A backend of width x height logical pixels with the editor entered on "melee".
    void Start(std::uint32_t width, std::uint32_t height) {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ge::renderer::RegisterD3d9Backend();
        backend_ = ge::renderer::CreateBackend("d3d9", width, height, false);
        ASSERT_NE(backend_, nullptr);
        shapes_ = std::make_unique<assets::ShapeLibrary>(EditorDemoDataFolder());
        editor_ = std::make_unique<MapEditor>(*backend_, data_.Path(), player_.Path());
        editor_->Enter(DemoWorld(), "melee", *shapes_);
    }
    // An object of the kind and team on the ground at (x, y).
    MapObject Grounded(std::uint32_t kind, std::int32_t team, float x, float y) {
        MapObject object;
        object.kind = kind;
        object.team = team;
        object.x = x;
        object.y = y;
        object.Ground(editor_->map.land, editor_->ObjectModel(object));
        return object;
    }
    // Draws the editor's view with a fixed sky and reads the frame back.
    std::vector<std::uint32_t> DrawSceneAndRead(const Camera& camera) {
        SceneDrawOptions options;
        options.sky_time = 1.0;
        editor_->DrawScene(camera, options, 1);
        return Read();
    }
    std::vector<std::uint32_t> Read() {
        std::vector<std::uint32_t> frame;
        EXPECT_TRUE(backend_->ReadFrame(frame)) << backend_->LastError();
        return frame;
    }

    quarrix::test::TempDir data_;
    quarrix::test::TempDir player_;
    std::unique_ptr<ge::renderer::Backend> backend_;
    std::unique_ptr<assets::ShapeLibrary> shapes_;
    std::unique_ptr<MapEditor> editor_;
};

}  // namespace quarrix::client::test
