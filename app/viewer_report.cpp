/*
 * Writes the viewer's JSON report by hand through ReportWriter, which appends literal fragments
 * and formatted values to a stream. Keys, brackets and commas come from the literals; values come
 * from the writer's methods, and List puts commas only between items. Section writers for meshes,
 * terrain, textures and composites build on these pieces. Terrain, textures and composites open
 * with ",\n", so each must follow another member. WriteViewerReport opens the file and hands it to
 * WriteViewerReportJson, which fixes the key order; ViewerSummary builds the console text
 * separately.
 */
#include "app/viewer_report.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <stdexcept>

#include "app/loaded_modules.h"
#include "app/platform.h"
#include "base/json_string.h"
#include "base/number_text.h"
#include "data/crc32.h"

namespace quarrix::client {
namespace {

// The report's value writers. Numbers go through to_chars, which is
// locale-free and as exact as printf's "%.17g".
class ReportWriter {
public:
    // Holds a reference only, so the stream must outlive the writer.
    explicit ReportWriter(std::ostream& out) : out_(out) {}

    // Writes bytes unescaped; it is meant for the report's fixed structural text, and user text
    // goes through Text.
    ReportWriter& operator<<(std::string_view literal) {
        out_.write(literal.data(), static_cast<std::streamsize>(literal.size()));
        return *this;
    }

    // Seventeen significant digits in general format, like "%.17g", with trailing zeros dropped:
    // 1.0 prints as "1", and 0.1f widened to double prints as "0.10000000149011612".
    void Real(double value) {
        // NaN and infinities have no JSON form, so they become null.
        if (!std::isfinite(value)) {
            *this << "null";
            return;
        }
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
        *this << std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer));
    }

    template <typename Int>
    void Integer(Int value) {
        char buffer[32];
        // Plain decimal; 32 bytes hold any 64-bit value with its sign.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        *this << std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer));
    }

    void Bool(bool value) { *this << (value ? "true" : "false"); }
    void Text(std::string_view text) { *this << QuoteReportText(text); }

    // The items written by `each`, separated by commas.
    template <typename Range, typename Each>
    void List(const Range& items, Each each) {
        // Commas go only between items, so an empty range writes nothing and the caller's brackets
        // give [].
        bool first = true;
        for (const auto& item : items) {
            if (!first) *this << ",";
            first = false;
            each(item);
        }
    }

    // [a,b,c] of reals.
    template <typename Range>
    void Reals(const Range& values) {
        *this << "[";
        // The lambda takes double, so float ranges are widened before formatting.
        List(values, [this](double value) { Real(value); });
        *this << "]";
    }

    void Point(float x, float y, float z) { Reals(std::array<float, 3>{x, y, z}); }

private:
    std::ostream& out_;
};

// Empty pixels give the CRC of zero bytes.
std::uint32_t PixelCrc(const std::vector<std::uint32_t>& pixels) {
    // The words' bytes as they lie in memory: little-endian on every target.
    return assets::Crc32(reinterpret_cast<const std::uint8_t*>(pixels.data()), pixels.size() * sizeof(std::uint32_t));
}

// Each face is its material index and its corners as [vertex index, u, v]; each point is its name
// and its position.
void WriteMesh(ReportWriter& w, const assets::ShapeMesh& mesh) {
    w << "{\"vertices\":[";
    w.List(mesh.vertices, [&](const assets::Vec3f& v) { w.Point(v.x, v.y, v.z); });
    w << "],\"faces\":[";
    w.List(mesh.faces, [&](const assets::ShapeFace& face) {
        w << "{\"material\":";
        w.Integer(face.texture_index);
        w << ",\"corners\":[";
        w.List(face.corners, [&](const auto& corner) {
            w << "[";
            w.Integer(corner.vertex_index);
            w << ",";
            w.Real(corner.u);
            w << ",";
            w.Real(corner.v);
            w << "]";
        });
        w << "]}";
    });
    w << "],\"points\":[";
    w.List(mesh.points, [&](const assets::ShapePoint& point) {
        w << "{\"name\":";
        w.Text(point.name);
        w << ",\"position\":";
        w.Point(point.x, point.y, point.z);
        w << "}";
    });
    w << "]}";
}

void WriteTexts(ReportWriter& w, const std::vector<std::string>& texts) {
    w.List(texts, [&](const std::string& text) { w.Text(text); });
}

void WritePaths(ReportWriter& w, const std::vector<std::filesystem::path>& paths) {
    // Paths are written as UTF-8 text via PathToUtf8, so they quote the same way as any other
    // text.
    w.List(paths, [&](const std::filesystem::path& path) { w.Text(PathToUtf8(path)); });
}

// The leading ",\n" assumes a member was written before this one.
void WriteTerrain(ReportWriter& w, const assets::LandGrid& land) {
    w << ",\n\"terrain\":{\"width\":";
    w.Integer(land.width);
    w << ",\"height\":";
    w.Integer(land.height);
    w << ",\"extent\":[";
    w.Real(land.extent_x);
    w << ",";
    w.Real(land.extent_z);
    w << "],\"heights\":";
    w.Reals(land.heights);
    w << ",\"tags\":[";
    w.List(land.cell_tags, [&](std::int32_t tag) { w.Integer(tag); });
    w << "]}";
}

void WriteTextures(ReportWriter& w, const assets::BitmapLibrary& bitmaps) {
    w << ",\n\"textures\":{";
    // Keys come in ByName's order, and each mip level is [width, height, pixel CRC].
    w.List(bitmaps.ByName(), [&](const auto& entry) {
        const auto& [name, bitmap] = entry;
        w.Text(name);
        w << ":{\"source_crc32\":";
        w.Integer(bitmap.source_crc32);
        w << ",\"mips\":[";
        w.List(bitmap.levels, [&](const assets::BitmapLevel& level) {
            w << "[";
            w.Integer(level.width);
            w << ",";
            w.Integer(level.height);
            w << ",";
            w.Integer(PixelCrc(level.pixels));
            w << "]";
        });
        w << "]}";
    });
    w << "}";
}

// The comma is tracked by hand because List cannot skip items. Only tags with more than one layer
// are written, and "tag" is the index in the full list. Example: tags with 1, 3, 1 and 2 layers
// write entries for tags 1 and 3.
void WriteComposites(ReportWriter& w, const std::vector<assets::TerrainTag>& tags) {
    w << ",\n\"composites\":[";
    bool first = true;
    for (std::size_t tag = 0; tag < tags.size(); ++tag) {
        const assets::TerrainTag& composite = tags[tag];
        if (composite.layers.size() <= 1) continue;  // a plain texture; its index still counts
        if (!first) w << ",";
        first = false;
        w << "{\"tag\":";
        w.Integer(tag);
        w << ",\"base_layer\":";
        w.Integer(composite.base_layer);
        w << ",\"template_family\":";
        w.Integer(composite.template_family);
        w << ",\"layers\":[";
        w.List(composite.layers, [&](const auto& layer) {
            w << "{\"texture\":";
            w.Text(layer.texture);
            w << ",\"mask\":";
            w.Integer(layer.mask);
            w << "}";
        });
        w << "]}";
    }
    w << "]";
}

}  // namespace

std::string QuoteReportText(std::string_view text) {
    return JsonString(text);
}

void WriteMeshJson(std::ostream& out, const assets::ShapeMesh& mesh) {
    ReportWriter w(out);
    WriteMesh(w, mesh);
}

// The key order here defines the report layout that tools compare, so a key must not be moved,
// renamed or made conditional without changing those tools.
void WriteViewerReportJson(std::ostream& out, const ViewerReportInputs& inputs,
                           const std::vector<std::filesystem::path>& modules) {
    const CommandLineOptions& options = inputs.options;
    const assets::WorldAssets& world = inputs.world;
    const Camera& camera = inputs.camera;
    ReportWriter w(out);

    w << "{\n\"map\":";
    w.Text(options.map);
    w << ",\"shape\":";
    w.Text(world.shape.name);
    w << ",\"width\":";
    w.Integer(options.width);
    w << ",\"height\":";
    w.Integer(options.height);
    w << ",\"frames\":";
    w.Integer(inputs.frames_rendered);
    w << ",\"warp\":";
    // warp is stored as an integer but reported as a boolean: any nonzero value is true.
    w.Bool(options.warp != 0);
    w << ",\"movement\":";
    w.Bool(inputs.movement.has_value());
    w << ",\"physics_ticks\":";
    // Without a movement sandbox physics_ticks is written as 0, so the key is always present.
    w.Integer(inputs.movement ? inputs.movement->physics_ticks : 0);
    w << ",\"texture_seed\":";
    w.Integer(options.seed);
    w << ",\"color_bias\":";
    w.Reals(world.color_bias);
    w << ",\"image_crc32\":";
    w.Integer(PixelCrc(inputs.pixels));
    w << ",\"opened_files\":[";
    WritePaths(w, world.opened_files);
    w << "],\n\"loaded_modules\":[";
    WritePaths(w, modules);
    w << "],\n\"camera_matrix\":";
    const std::array<double, 4>& r = camera.right;
    const std::array<double, 4>& f = camera.forward;
    const std::array<double, 4>& u = camera.up;
    // Written flattened as right, forward, up, four values each, all 12 in one array.
    w.Reals(std::array<double, 12>{r[0], r[1], r[2], r[3], f[0], f[1], f[2], f[3], u[0], u[1], u[2], u[3]});
    w << ",\"focal\":";
    w.Real(camera.focal);
    w << ",\"center\":";
    w.Reals(std::array<double, 2>{camera.center_x, camera.center_y});
    w << ",\"vehicle\":";
    w.Reals(options.vehicle_position);
    w << ",\"euler\":";
    w.Reals(options.vehicle_euler);
    // These keys appear only with movement, between "euler" and "materials".
    if (inputs.movement) {
        const ViewerMovementReport& movement = *inputs.movement;
        w << ",\"configuration_identity\":";
        w.Text(movement.configuration_identity);
        w << ",\"simulation_ms\":";
        w.Integer(movement.simulation_ms);
        w << ",\"velocity\":";
        w.Reals(movement.velocity);
        w << ",\"fuel\":";
        w.Real(movement.fuel);
    }
    w << ",\n\"materials\":[";
    WriteTexts(w, world.shape.texture_names);
    w << "],\"primary\":";
    WriteMesh(w, world.shape.primary_mesh);
    w << ",\"linked\":";
    WriteMesh(w, world.shape.linked_mesh);
    w << ",\"hierarchy_nodes\":";
    w.Integer(world.shape.hierarchy_node_count);
    w << ",\"auxiliary_records\":";
    w.Integer(world.shape.auxiliary_record_count);
    // Each of the three section writers opens with its own comma.
    WriteTerrain(w, world.land);
    WriteTextures(w, world.bitmaps);
    WriteComposites(w, world.land.terrain_tags);
    w << ",\n\"terrain_triangles\":";
    w.Integer(inputs.scene.terrain_triangle_count);
    w << ",\"border_triangles\":";
    w.Integer(inputs.scene.border_triangle_count);
    w << ",\"vehicle_triangles\":";
    w.Integer(inputs.scene.shape_triangle_count);
    w << ",\"submitted_triangles\":";
    w.Integer(inputs.stats.triangles);
    w << ",\"culled_triangles\":";
    w.Integer(inputs.stats.rejected_triangles);
    w << "\n}\n";
}

void WriteViewerReport(const ViewerReportInputs& inputs) {
    const std::filesystem::path& path = inputs.options.report_path;
    // Without a report path nothing is written, and the loaded modules are not enumerated either.
    if (path.empty()) return;
    // A bare file name has no parent path, so no folder is created for it.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    // Text mode, as the other reports of the client: line feeds become CR LF
    // on Windows.
    std::ofstream file(path, std::ios::out | std::ios::trunc);
    if (!file) throw std::runtime_error("Cannot write report");
    WriteViewerReportJson(file, inputs, ListLoadedModules());
    // The flush comes before the state check so that buffered write errors show up here and not in
    // the destructor.
    file.flush();
    if (!file) throw std::runtime_error("Report write failed");
}

// seconds goes through FormatDoubleGeneral with 6 significant digits, so 1.23456789 reads
// "1.23457".
std::string ViewerSummary(std::string_view map, std::string_view shape, std::uint64_t terrainTriangles,
                          std::uint64_t vehicleTriangles, std::size_t sourceTextures, std::uint32_t frames,
                          double seconds) {
    std::string text = "Loaded ";
    text.append(map).append(" and ").append(shape).append(": ");
    text += std::to_string(terrainTriangles) + " terrain triangles, " + std::to_string(vehicleTriangles) +
            " vehicle triangles, " + std::to_string(sourceTextures) + " source textures.\n";
    text += "Rendered " + std::to_string(frames) + " frame(s) in " + FormatDoubleGeneral(seconds, 6) +
            " s. Clean shutdown.\n";
    return text;
}

}  // namespace quarrix::client
