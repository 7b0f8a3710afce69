#pragma once
// Presenter: puts everything two-dimensional on the game window through its
// Backend. Interface canvases are converted to RGBA and drawn as one
// textured quad each; frames of off-screen sibling backends (3-D previews,
// the world view, the map editor's view) are shown through shared images.
//
// Six backend images, keys kPresenterKeyBase + n:
//   n  filled by              viewport   Sharp upscaling   sampling        blend
//   0  PresentMain            content    Scale2x x1 or x2  by filter mode  off
//   1  PresentOverlay         content    Scale2x           by filter mode  on
//   2  CompositeShared(Full)  content / aspect  none       point           off
//   3  DrawTitleBars          side bars  Catmull-Rom 2x    by filter mode  off
//   4  PresentFullScreen      aspect     none              point           on
//   5  PresentFullOverlay     aspect     Scale2x           by filter mode  on
// An image is uploaded only when its RGBA bytes differ from the last upload
// (image 0 also when its scale changed); the comparison is on the unscaled
// pixels, so upscaling runs only on upload. The conversion compares as it
// goes (profiler zone "ui_convert"), so an unchanged canvas costs one read of the
// canvas and of the last upload's pixels.
//
// The aspect viewport is ComputeViewport(logical size, aspect mode); the
// content viewport is the aspect viewport when full width is set or the mode
// is 4:3, else the 4:3 box centred in it. Positions are in the 640 x 480
// interface space. Game thread only; the game loop writes the aspect mode and
// the full-width flag before it presents.

#include <cstdint>
#include <vector>

#include "renderer/backend.h"
#include "ui/canvas.h"
#include "ui/rect.h"
#include "ui/viewport.h"

namespace quarrix::client::ui {

class UiResources;

// The texture-filtering preference.
using TextureFiltering = std::int32_t;
inline constexpr TextureFiltering kFilteringSharp = 0;
inline constexpr TextureFiltering kFilteringClassic = 1;
inline constexpr TextureFiltering kFilteringSmooth = 2;

// 'U', 'I' in the two top bytes; image n has this key plus n.
inline constexpr std::uint64_t kPresenterKeyBase = 0x5549000000000001ull;
inline constexpr int kPresenterImageCount = 6;

// A texture rectangle: u0, v0 at the top-left corner, u1, v1 at the bottom-right.
struct TextureRect {
    float u0 = 0.0f;
    float v0 = 0.0f;
    float u1 = 1.0f;
    float v1 = 1.0f;
};

class Presenter {
public:
    // The backend must outlive the presenter.
    explicit Presenter(ge::renderer::Backend& backend);
    // Releases the six keys (unknown keys are ignored by the backend).
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // The main interface screen (image 0): clears the window to opaque black
    // and its depth, then draws the canvas opaque over the content viewport.
    void PresentMain(const Canvas& canvas);
    // A canvas over what is drawn, transparent where its mask (or, without
    // one, its index) is 0: image 1 in the content viewport, image 4 and 5 in
    // the aspect viewport (canvases as wide as the aspect layout).
    void PresentOverlay(const Canvas& canvas);
    void PresentFullScreen(const Canvas& canvas);
    void PresentFullOverlay(const Canvas& canvas);

    // The sibling's current frame in rect of the content viewport, its texture
    // from v = 0 to v1. Throws std::runtime_error when there is no sibling or
    // the backend refuses to share its frame.
    void CompositeShared(ge::renderer::Backend* sibling, const Rect& rect, float v1);
    // The sibling's current frame over the whole aspect viewport; with
    // coverBottomBand the interface rows 360..479 are then covered in opaque
    // black (the cockpit panel's band). Throws as CompositeShared.
    void CompositeSharedFull(ge::renderer::Backend* sibling, bool coverBottomBand);

    // The side bars left and right of the content viewport filled with the
    // title picture at brightness (grey min(brightness, 1) x 255). Nothing
    // when full width is set, enabled is 0, brightness is 0 or less, or the
    // content viewport spans the whole width.
    void DrawTitleBars(UiResources& resources, std::int32_t enabled, float brightness);

    // A changed mode makes the next present of every image upload again.
    void SetTextureFiltering(TextureFiltering mode);
    TextureFiltering Filtering() const { return filter_mode_; }

    void SetAspectMode(AspectMode mode) { aspect_mode_ = mode; }
    AspectMode GetAspectMode() const { return aspect_mode_; }
    void SetFullWidth(bool on) { full_width_ = on; }
    bool FullWidth() const { return full_width_; }

    Viewport AspectViewport() const;
    // Where the interface's 640 x 480 space lies in the window; the game loop
    // maps pointer positions into the interface with it.
    Viewport ContentViewport() const;

private:
    // The last upload of an interface image: its pixels and what they were
    // converted from.
    struct LastUpload {
        std::vector<std::uint32_t> pixels;
        CanvasPictureSource source;
    };

    void UploadAndDraw(const Canvas& canvas, const Viewport& viewport, std::uint64_t key, LastUpload& last);
    void DrawImage(std::uint64_t key, const Rect& rect, bool blend, float v1);
    void DrawQuad(std::uint64_t key, const Rect& rect, bool blend, const Viewport& viewport,
                  const TextureRect& uv, std::uint32_t color);
    void DrawTitleBar(const ge::renderer::ImageLevel& title, const Viewport& bar, bool left, std::uint32_t color);
    void AttachSibling(ge::renderer::Backend* sibling);
    void Upload(std::uint64_t key, const ge::renderer::ImageLevel& image);
    // std::runtime_error with the backend's last error, or the fallback when
    // the backend gave no reason.
    [[noreturn]] void ThrowBackendError(const char* fallback = "The renderer refused an interface image") const;

    ge::renderer::Backend* backend_;
    std::vector<std::uint32_t> last_main_;
    LastUpload last_overlay_;
    LastUpload last_full_screen_;
    LastUpload last_full_overlay_;
    ge::renderer::ImageLevel scratch_;
    AspectMode aspect_mode_ = 0;
    bool title_uploaded_ = false;
    bool full_width_ = false;
    std::int32_t main_scale_ = 0;
    TextureFiltering filter_mode_ = kFilteringClassic;
};

}  // namespace quarrix::client::ui
