// The presenter's per-frame cost with unchanged canvases against the 16.7 ms
// frame; Scale2x of a whole canvas; the title picture's Catmull-Rom doubling
// against stb's resizer with its Catmull-Rom filter (both must agree closely
// on a smooth picture, checked before timing); and the CPU side of the
// entry screen's map image in Sharp mode (a 2560 x 1920 render turned into
// 11 palette levels).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>

#include "support/recording_backend.h"
#include "tools/demo_data/demo_palette.h"
#include "ui/canvas.h"
#include "ui/entry_screen_renderer.h"
#include "ui/image_upscale.h"
#include "ui/presenter.h"

namespace {

using namespace quarrix::client::ui;
namespace gr = ge::renderer;

const ShadedPalette& Palette() {
    static const ShadedPalette palette = ShadedPalette::FromPalette(quarrix::demo_data::DemoPalette());
    return palette;
}

// A canvas with something on it: bands of ramp colours and a panel.
Canvas BusyCanvas(bool withMask) {
    Canvas canvas(Palette(), 640, 480, withMask);
    canvas.Clear(0);
    for (int y = 0; y < 480; y += 12) canvas.FillRect({0, y, 639, y + 5}, RampColor((y / 12) % 20, 0.7));
    canvas.FillRect({100, 100, 300, 200}, RampColor(15, 0.4));
    return canvas;
}

// A smooth RGB picture: gentle gradients in every channel.
gr::ImageLevel SmoothPicture(std::uint32_t width, std::uint32_t height) {
    gr::ImageLevel image{width, height, std::vector<std::uint32_t>(std::size_t{width} * height)};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const auto r = static_cast<std::uint32_t>(127.5 + 127.5 * std::sin(x * 0.02));
            const auto g = static_cast<std::uint32_t>(127.5 + 127.5 * std::cos(y * 0.015));
            const auto b = static_cast<std::uint32_t>((x + y) * 255 / (width + height));
            image.pixels[std::size_t{y} * width + x] = 0xFF000000u | b << 16 | g << 8 | r;
        }
    }
    return image;
}

// The recording backend with clears and draws that cost nothing, so that the
// presenter's own work is what is timed (the recording backend fills its
// whole frame on a clear).
class DrawlessBackend : public quarrix::test::RecordingBackend {
public:
    using RecordingBackend::RecordingBackend;
    void Clear(std::uint32_t, float, bool, bool) override {}
    bool DrawPrimitives(const gr::Vertex*, std::uint32_t, std::uint64_t, const gr::DrawState&,
                        std::uint32_t) override {
        return true;
    }
};

void BM_PresentUnchangedCanvases(benchmark::State& state) {
    DrawlessBackend backend(1280, 960);
    Presenter presenter(backend);
    presenter.SetTextureFiltering(static_cast<TextureFiltering>(state.range(0)));
    const Canvas main = BusyCanvas(false);
    const Canvas overlay = BusyCanvas(true);
    presenter.PresentMain(main);
    presenter.PresentOverlay(overlay);
    for (auto _ : state) {
        presenter.PresentMain(main);
        presenter.PresentOverlay(overlay);
    }
    // Time per iteration over the 16.7 ms frame.
    state.counters["frame_share"] = benchmark::Counter(static_cast<double>(state.iterations()) * 0.0167,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PresentUnchangedCanvases)->Arg(kFilteringSharp)->Arg(kFilteringClassic)->Unit(benchmark::kMicrosecond);

void BM_Scale2x(benchmark::State& state) {
    gr::ImageLevel image;
    BusyCanvas(false).ToRgba(image, false);
    for (auto _ : state) {
        gr::ImageLevel out = Scale2x(image);
        if (state.range(0) == 2) out = Scale2x(out);
        benchmark::DoNotOptimize(out.pixels.data());
    }
}
BENCHMARK(BM_Scale2x)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

gr::ImageLevel StbCatmullRom2x(const gr::ImageLevel& in) {
    gr::ImageLevel out{in.width * 2, in.height * 2, std::vector<std::uint32_t>(std::size_t{in.width} * in.height * 4)};
    stbir_resize_uint8_generic(reinterpret_cast<const unsigned char*>(in.pixels.data()), static_cast<int>(in.width),
                               static_cast<int>(in.height), 0, reinterpret_cast<unsigned char*>(out.pixels.data()),
                               static_cast<int>(out.width), static_cast<int>(out.height), 0, 4,
                               STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_CATMULLROM,
                               STBIR_COLORSPACE_LINEAR, nullptr);
    return out;
}

// The largest difference of any channel between the two doublings.
int LargestDifference(const gr::ImageLevel& a, const gr::ImageLevel& b) {
    int largest = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        for (int shift = 0; shift < 32; shift += 8) {
            const int d = static_cast<int>((a.pixels[i] >> shift) & 0xFFu) - static_cast<int>((b.pixels[i] >> shift) & 0xFFu);
            largest = std::max(largest, std::abs(d));
        }
    }
    return largest;
}

void BM_CatmullRomTitle(benchmark::State& state) {
    const gr::ImageLevel title = SmoothPicture(640, 480);
    const bool stb = state.range(0) == 1;
    const int difference = LargestDifference(UpscaleCatmullRom2x(title), StbCatmullRom2x(title));
    if (difference > 2) state.SkipWithError("the two doublings disagree");
    for (auto _ : state) {
        gr::ImageLevel out = stb ? StbCatmullRom2x(title) : UpscaleCatmullRom2x(title);
        benchmark::DoNotOptimize(out.pixels.data());
    }
    state.SetLabel(stb ? "stb_image_resize" : "UpscaleCatmullRom2x");
    state.counters["largest_channel_difference"] = difference;
}
BENCHMARK(BM_CatmullRomTitle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MapImageSharp(benchmark::State& state) {
    const quarrix::client::assets::Palette palette = quarrix::demo_data::DemoPalette();
    const gr::ImageLevel render = SmoothPicture(2560, 1920);
    for (auto _ : state) {
        const auto image = MapImageFromRender(render.pixels, 4, palette, Palette());
        benchmark::DoNotOptimize(image.levels.data());
    }
}
BENCHMARK(BM_MapImageSharp)->Unit(benchmark::kMillisecond);

}  // namespace
