/*
 * Writes an editable map as one project JSON text. Entities turns the map's objects and its kept
 * raw lines into a single entity array. WriteProjectJson places that array twice, at the top level
 * and in the only base layout, "draft", so both copies always match. The project also carries the
 * terrain grid, a fixed validation block, and the geometry and caves texts as quoted strings.
 * JsonLineArray and UploadInstructions are helpers for the tag maps and for the text shown after
 * saving.
 */
#include "editor/map_project.h"

#include "data/static_geometry.h"
#include "editor/editable_map.h"
#include "editor/number_writer.h"

namespace quarrix::client {
namespace {

// This exact literal goes both into the top level and into the draft layout.
constexpr std::string_view kValidation =
    R"({"serviceRadius":300,"backupRadius":80,"maxSlopeDegrees":22,"minSpacing":20})";

// The values are comma-separated with no spaces; a count of zero gives "[]".
void AppendFloats(std::string& out, const float* values, std::size_t count) {
    out += '[';
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += ',';
        AppendFloat9(out, values[i]);
    }
    out += ']';
}

std::string Entities(const EditableMap& map) {
    std::string out = "[";
    // Objects and raw lines share one counter. Two objects and one kept line therefore get ids
    // "object-1", "object-2" and "raw-3".
    std::uint64_t n = 0;
    const auto next = [&](std::string_view prefix) {
        if (n > 0) out += ',';
        ++n;
        out += "{\"id\":\"";
        out += prefix;
        AppendUnsigned(out, n);
        out += "\"";
    };
    for (const MapObject& object : map.objects) {
        // at() throws on an object whose kind is past the table rather than writing a bad token.
        const std::string_view token = MapObjectKinds().at(object.kind).token;
        next("object-");
        out += ",\"token\":";
        // A two-character token is split into token and subtype: "ce" becomes token "c" with
        // subtype "e".
        out += JsonQuote(token.substr(0, 1));
        if (token.size() > 1) {
            out += ",\"subtype\":";
            out += JsonQuote(token.substr(1, 1));
        }
        out += ",\"team\":";
        AppendSigned(out, object.team);
        const float position[3] = {object.x, object.y, object.z};
        const float rotation[3] = {object.roll, object.pitch, object.yaw};
        out += ",\"position\":";
        AppendFloats(out, position, 3);
        out += ",\"rotation\":";
        AppendFloats(out, rotation, 3);
        out += ",\"active\":";
        AppendSigned(out, object.active);
        out += '}';
    }
    for (const std::string& line : map.kept_lines) {
        // Blank lines and lines starting with '#' are dropped and use no id.
        if (line.empty() || line[0] == '#') continue;
        next("raw-");
        // Raw lines get placeholder fields so every entity has the same keys. The line itself
        // travels in "raw".
        out += R"(,"token":"*","team":0,"position":[0,0,0],"rotation":[0,0,0],"active":1,"raw":)";
        out += JsonQuote(line);
        out += '}';
    }
    out += ']';
    return out;
}

}  // namespace

// Splits on '\n' and drops one trailing '\r' per line. "a\r\nb\n" gives ["a","b"] because a final
// newline adds no empty element, "a\n\nb" keeps the empty middle line, and empty text gives [].
std::string JsonLineArray(std::string_view text) {
    std::string out = "[";
    std::size_t start = 0;
    bool first = true;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!first) out += ',';
        first = false;
        out += JsonQuote(line);
        start = end + 1;
    }
    out += ']';
    return out;
}

std::string UploadInstructions(std::string_view draftName, const StaticGeometry& geometry) {
    // Any mesh in the static geometry switches to the geometry message and leaves out the upload
    // page.
    if (!geometry.meshes.empty()) {
        return "This map includes geometry.qfg. Keep the complete saved folder together. Legacy website upload is "
               "unsupported for static geometry maps; use geometry-aware deployment.\n";
    }
    std::string text = "Upload ";
    text += draftName;
    text += ".quarrix-map.json at ";
    text += kMapUploadPage;
    text +=
        "\nThe saved name becomes the new map name. Sign in with a map administrator account. Existing maps are "
        "not overwritten.\n";
    return text;
}

std::string EditableMap::WriteProjectJson(std::string_view draftName, std::string_view skyName, std::string_view tagmap,
                                          std::string_view tagmap2) const {
    // The entities are built once, and the same text is used for both arrays.
    const std::string entities = Entities(*this);
    const std::string geometryText = SerializeStaticGeometry(geometry);
    const std::size_t samples = land.heights.size();
    const std::size_t cells = land.cell_tags.size();

    std::string out;
    // Reserves about 24 bytes per height sample plus room for the other texts. This is only an
    // estimate, and the string still grows if it is exceeded.
    out.reserve(samples * 24 + entities.size() * 2 + geometryText.size() + caves.size() + 1024);
    out += R"({"format":"quarrix-map-project","version":1,"name":)";
    out += JsonQuote(draftName);
    out += R"(,"terrain":{"width":)";
    AppendUnsigned(out, land.width);
    out += R"(,"height":)";
    AppendUnsigned(out, land.height);
    out += R"(,"worldWidth":)";
    AppendFloat9(out, land.extent_x);
    out += R"(,"worldHeight":)";
    AppendFloat9(out, land.extent_z);
    out += R"(,"skyName":)";
    out += JsonQuote(skyName);
    out += R"(,"textureIds":[)";
    for (std::size_t i = 0; i < samples; ++i) {
        if (i > 0) out += ',';
        // One texture id is written per height sample. Samples past the end of cell_tags write 0,
        // so 4 samples with 3 tags end with a 0.
        AppendUnsigned(out, i < cells ? static_cast<std::uint32_t>(land.cell_tags[i]) : 0u);
    }
    out += R"(],"heights":)";
    AppendFloats(out, land.heights.data(), samples);
    out += R"(,"tagmap":)";
    out += JsonLineArray(tagmap);
    out += R"(,"tagmap2":)";
    out += JsonLineArray(tagmap2);
    out += R"(},"entities":)";
    out += entities;
    out += R"(,"validation":)";
    out += kValidation;
    out += R"(,"baseLayouts":[{"id":"draft","name":)";
    out += JsonQuote(draftName);
    out += R"(,"metadata":{},"entities":)";
    out += entities;
    out += R"(,"validation":)";
    out += kValidation;
    // The timestamps are written empty, and the only layout is also named as the active one.
    out += R"(,"updatedAt":""}],"activeBaseLayoutId":"draft","updatedAt":"","geometryQfg":)";
    out += JsonQuote(geometryText);
    out += R"(,"cavesQfd":)";
    out += JsonQuote(caves);
    out += '}';
    return out;
}

}  // namespace quarrix::client
