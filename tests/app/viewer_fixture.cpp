/*
 * Helpers for the offline viewer tests: the demo data folder is located relative to the
 * app_viewer_tests program through a relative path fixed at build time, pixel words get a CRC-32
 * from a local lookup table, and a raw value is cut out of report text by its key.
 */
#include "viewer_fixture.h"

#include <array>

#include "support/process.h"
#include "support/temp_dir.h"

namespace quarrix::test {

std::filesystem::path ViewerDemoData() {
    return (HelperProgram("app_viewer_tests").parent_path() / QUARRIX_DEMO_DATA_RELATIVE).lexically_normal();
}

std::uint32_t PixelsCrc32(const std::vector<std::uint32_t>& pixels) {
    // The 256-entry table is built once, on first use, by shifting each byte value through eight
    // reflected steps.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint32_t pixel : pixels) {
        // Each pixel is fed low byte first: 0x64636261 gives the bytes 61, 62, 63, 64 in that
        // order. The register starts all ones and is inverted at the end.
        for (int b = 0; b < 4; ++b) crc = table[(crc ^ (pixel >> (8 * b))) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

std::string ReportValue(const std::string& report, const std::string& key) {
    const std::size_t at = report.find("\"" + key + "\":");
    if (at == std::string::npos) return "<missing>";
    // Skips the quoted key and its colon, three characters besides the key itself. For
    // {"width":64, the value is "64"; a string value keeps its quotes, and a missing key gives
    // "<missing>".
    const std::size_t start = at + key.size() + 3;
    return report.substr(start, report.find_first_of(",]}\r\n", start) - start);
}

}  // namespace quarrix::test
