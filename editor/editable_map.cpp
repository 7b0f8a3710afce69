/*
 * Reads and writes the editor's map texts and derives pointer picks and decorations from the land.
 * ReadStateToken matches a line's leading token against the MapObjectKinds table. ReadState uses
 * it to split "state" text into objects and kept lines, building both in locals and moving them in
 * only after every line has parsed. WriteState and WriteLand format through the number-writer
 * helpers. PickTerrain marches a camera ray over the height field and bisects the first crossing.
 * SeedDecorations places tufts from a fixed hash of grid coordinates, so the same land always gets
 * the same tufts.
 */
#include "editor/editable_map.h"

#include "editor/number_writer.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace quarrix::client {
namespace {

constexpr int kRefineSteps = 16;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::size_t SkipBlanks(std::string_view line, std::size_t at) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    return at;
}

std::string_view SeedKind(float slope, std::uint32_t n) {
    // n runs from 0 to 99; for example, slope 0.2 with n 70 gives "pebble", and slope 0.7 with n
    // 70 also gives "pebble".
    if (slope < 0.35f) return n < 65 ? "grass_tuft" : n < 85 ? "pebble" : "shrub";
    if (slope < 0.65f) return n < 45 ? "pebble" : n < 75 ? "boulder" : "shrub";
    return n < 55 ? "boulder" : "pebble";
}

}  // namespace

bool ReadStateToken(std::string_view line, StateToken& token) {
    std::size_t at = SkipBlanks(line, 0);
    if (at >= line.size()) return false;
    const char first = line[at++];
    char second = 0;
    // A cargo token has two characters, which may be separated by blanks.
    if (first == 'c') {
        at = SkipBlanks(line, at);
        if (at >= line.size()) return false;
        second = line[at++];
    }
    const std::vector<MapObjectKind>& kinds = MapObjectKinds();
    // The first table row whose token matches wins, and its index becomes the object's kind.
    for (std::uint32_t row = 0; row < kinds.size(); ++row) {
        const std::string_view t = kinds[row].token;
        const bool match =
            first == 'c' ? t.size() == 2 && t[0] == 'c' && t[1] == second : t.size() == 1 && t[0] == first;
        if (match) {
            token.kind = row;
            token.end = at;
            return true;
        }
    }
    return false;
}

void EditableMap::ReadState(std::string_view text) {
    std::vector<MapObject> readObjects;
    std::vector<std::string> readLines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        StateToken token;
        if (!ReadStateToken(line, token)) {
            readLines.emplace_back(line);
            continue;
        }
        // The classic locale makes '.' the decimal point whatever the global locale is.
        std::istringstream in{std::string(line.substr(token.end))};
        in.imbue(std::locale::classic());
        MapObject object;
        object.kind = token.kind;
        object.grounded = false;
        object.ground_offset = 0.0f;
        in >> object.team >> object.x >> object.y >> object.z >> object.roll >> object.pitch >> object.yaw >>
            object.active;
        // Summing the six values lets one isfinite test catch any NaN or infinity; finite values
        // whose sum overflows are rejected too.
        const float sum = object.x + object.y + object.z + object.roll + object.pitch + object.yaw;
        if (in.fail() || object.team < kTeamNeutral || object.team > kTeamAzure || !std::isfinite(sum)) {
            throw std::runtime_error("Invalid state object");
        }
        readObjects.push_back(object);
        // The check comes after the push, so the 4097th object throws, and objects are only
        // assigned below, so the map stays unchanged.
        if (readObjects.size() > kMaxMapObjects) throw std::runtime_error("Draft exceeds 4096 objects");
    }
    objects = std::move(readObjects);
    kept_lines = std::move(readLines);
}

std::string EditableMap::WriteState() const {
    std::string out;
    out.reserve(objects.size() * 64);
    for (const MapObject& object : objects) {
        // at() throws for a kind outside the table.
        const std::string_view token = MapObjectKinds().at(object.kind).token;
        out += token[0];
        out += ' ';
        // A two-character token is written as "c e" with a blank between, which ReadStateToken
        // reads back.
        if (token.size() > 1) {
            out += token[1];
            out += ' ';
        }
        AppendSigned(out, object.team);
        out += ' ';
        for (float v : {object.x, object.y, object.z, object.roll, object.pitch, object.yaw}) {
            AppendFloat9(out, v);
            out += ' ';
        }
        AppendSigned(out, object.active);
        out += '\n';
    }
    for (const std::string& line : kept_lines) {
        out += line;
        out += '\n';
    }
    return out;
}

std::string EditableMap::WriteLand() const {
    std::string out;
    out.reserve(land.heights.size() * 16 + 64);
    AppendUnsigned(out, land.width);
    out += 'x';
    AppendUnsigned(out, land.height);
    out += '\n';
    AppendFloat9(out, land.extent_x);
    out += 'x';
    AppendFloat9(out, land.extent_z);
    out += '\n';
    // cell_tags may be shorter than heights, and samples past its end are written with texture 0.
    const std::size_t cells = land.cell_tags.size();
    for (std::size_t i = 0; i < land.heights.size(); ++i) {
        AppendUnsigned(out, i < cells ? static_cast<std::uint32_t>(land.cell_tags[i]) : 0u);
        out += ' ';
        AppendFloat9(out, land.heights[i]);
        out += '\n';
    }
    return out;
}

TerrainPick EditableMap::PickTerrain(const Camera& camera, float x, float y) const {
    TerrainPick pick;
    // At least two samples per axis are needed for a cell size, and a negative far plane gives no
    // hit.
    if (land.width < 2 || land.height < 2 || camera.far_plane < 0.0f) return pick;
    // The screen point is mapped onto the camera plane, with y flipped because screen y grows
    // downward.
    const auto u = static_cast<float>((x - camera.center_x) / camera.focal);
    const auto v = static_cast<float>((camera.center_y - y) / camera.focal);
    double d[3];
    for (int k = 0; k < 3; ++k) d[k] = camera.right[k] * u + camera.forward[k] + camera.up[k] * v;
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(length > 0.0)) return pick;
    for (double& c : d) c /= length;
    const std::array<double, 3> o = camera.Eye();
    const float width = land.extent_x;
    const float height = land.extent_z;
    // With extent 1000 over 101 samples the cell is 10 and the step 2; a cell of 100 would give
    // 20, clamped to 8.
    const float cell =
        std::min(height / static_cast<float>(land.height - 1), width / static_cast<float>(land.width - 1));
    const double step = std::clamp(0.2f * cell, 0.5f, 8.0f);
    const auto at = [&](double t, float& px, float& py, float& pz) {
        px = static_cast<float>(o[0] + d[0] * t);
        py = static_cast<float>(o[1] + d[1] * t);
        pz = static_cast<float>(o[2] + d[2] * t);
    };
    const auto above = [&](double t) {
        float px, py, pz;
        at(t, px, py, pz);
        return pz - land.HeightAt(px, py) >= 0.0f;
    };
    // previousAbove starts false, so a ray that starts below ground is not a hit until it has come
    // back above.
    bool previousAbove = false;
    double previousT = 0.0;
    const double far = camera.far_plane;
    for (std::uint64_t k = 0;; ++k) {
        const double t = static_cast<double>(k) * step;
        if (t > far) break;
        float px, py, pz;
        at(t, px, py, pz);
        // Leaving the map resets previousAbove, so re-entering below ground is not taken as a
        // crossing.
        if (px < 0.0f || px > width || py < 0.0f || py > height) {
            previousAbove = false;
            continue;
        }
        const float gap = pz - land.HeightAt(px, py);
        // A sample at or below ground after one above brackets the crossing between previousT and
        // t.
        if (gap <= 0.0f && previousAbove) {
            double lo = previousT;
            double hi = t;
            for (int i = 0; i < kRefineSteps; ++i) {
                const double m = (lo + hi) / 2.0;
                (above(m) ? lo : hi) = m;
            }
            float hz;
            at((lo + hi) / 2.0, pick.x, pick.y, hz);
            // z is read from the land at the picked point rather than from the ray.
            pick.z = land.HeightAt(pick.x, pick.y);
            pick.hit = true;
            return pick;
        }
        previousAbove = gap >= 0.0f;
        previousT = t;
    }
    return pick;
}

void EditableMap::SeedDecorations() {
    const std::uint32_t nx = land.width;
    const std::uint32_t ny = land.height;
    // At least four samples per axis are needed, and r and c stop at size minus 3, so the +1
    // neighbour samples exist.
    if (ny <= 3 || nx <= 3) return;
    const float cx = land.extent_x / static_cast<float>(nx - 1);
    const float cy = land.extent_z / static_cast<float>(ny - 1);
    const auto z = [&](float px, float py) { return land.HeightAt(px, py); };
    for (std::uint32_t r = 1; r <= ny - 3; r += 3) {
        for (std::uint32_t c = 1; c <= nx - 3; c += 3) {
            // The hash depends only on row and column, so a land of the same size gets the same
            // sites.
            const std::uint32_t h = (r * 19349663u) ^ (c * 73856093u);
            if (h % 100u >= 35u) continue;
            const float x0 = static_cast<float>(c) * cx;
            const float y0 = static_cast<float>(r) * cy;
            const float z0 = z(x0, y0);
            // The slope is the gradient magnitude from forward differences; for example, a rise of
            // 0.5 over a cell of 1 along x and none along y gives 0.5.
            const float slope = std::hypot((z(static_cast<float>(c + 1) * cx, y0) - z0) / cx,
                                           (z(x0, static_cast<float>(r + 1) * cy) - z0) / cy);
            if (!(slope < 0.85f)) continue;
            FoliageTuft tuft;
            // Identifiers continue from the current decoration count and start at 1.
            tuft.identifier = static_cast<std::int32_t>(decorations.size()) + 1;
            // Separate bit slices of h choose the offset (0 to 0.99 of a cell), the scale, the yaw
            // and the kind.
            tuft.x = x0 + static_cast<float>((h >> 4) % 100u) * 0.01f * cx;
            tuft.y = y0 + static_cast<float>((h >> 12) % 100u) * 0.01f * cy;
            tuft.z = z(tuft.x, tuft.y);
            // The scale runs from 0.85 to 1.345.
            tuft.scale = static_cast<float>((h >> 8) % 100u) * 0.005f + 0.85f;
            // Whole degrees from 0 to 359 are converted to radians.
            tuft.yaw = static_cast<float>((h >> 16) % 360u) * 0.017453292f;
            tuft.kind = SeedKind(slope, (h >> 6) % 100u);
            decorations.push_back(std::move(tuft));
        }
    }
}

}  // namespace quarrix::client
