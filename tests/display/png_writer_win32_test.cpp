// WritePng's WIC encoder read back through WIC's own decoder, and a sample
// left for the Linux PNG reader of decode_png.py.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "base/windows_win32.h"
#include "display/png_writer.h"
#include "display/wic_reader_win32.h"
#include "support/temp_dir.h"

namespace quarrix::client {
namespace {

// Every test of this program runs with COM, as the client's threads do.
class ComEnvironment : public testing::Environment {
public:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    void TearDown() override { CoUninitialize(); }
};
const testing::Environment* const kCom = testing::AddGlobalTestEnvironment(new ComEnvironment);

// The pattern decode_png.py expects: 5 x 4, red x*40, green y*60, blue
// (x+y)*20, alpha 255 - x*10.
std::vector<std::uint32_t> SamplePixels() {
    std::vector<std::uint32_t> pixels;
    for (std::uint32_t y = 0; y < 4; ++y) {
        for (std::uint32_t x = 0; x < 5; ++x) {
            pixels.push_back((x * 40) | ((y * 60) << 8) | (((x + y) * 20) << 16) | ((255 - x * 10) << 24));
        }
    }
    return pixels;
}

TEST(WritePngWic, ReadsBackThroughWicWithTheSamePixels) {
    test::TempDir dir;
    const std::filesystem::path path = dir / "frame.png";
    const std::vector<std::uint32_t> pixels = SamplePixels();
    WritePng(path, 5, 4, pixels);
    UINT width = 0, height = 0;
    EXPECT_EQ(test::DecodeWithWic(path, width, height), pixels);
    EXPECT_EQ(width, 5u);
    EXPECT_EQ(height, 4u);

    // The same picture for the Linux reader run after this program.
    WritePng("wic_sample.png", 5, 4, pixels);
}

TEST(WritePngWic, StepFailuresNameTheStepAndTheResult) {
    test::TempDir dir;
    const std::filesystem::path path = dir / "frame.png";
    std::filesystem::create_directories(path.string() + ".partial");
    try {
        WritePng(path, 1, 1, {0});
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()).rfind("PNG file failed (HRESULT -", 0), 0u) << error.what();
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace quarrix::client
