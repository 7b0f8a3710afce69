/*
 * Reads and writes a line-based text format of static geometry. It has a "QUARRIX_GEOMETRY" header
 * with version 1 or 2, then mesh blocks of "v" and "f" lines, "paint" lines giving per-face
 * recipes and "instance" lines placing meshes. GeometryReader walks the lines once, checking
 * limits and a running memory estimate, then runs ValidateStaticGeometry on the result.
 * SerializeStaticGeometry runs the same validation before writing, so parsed and written geometry
 * pass the same checks. The writer emits version 2, and paint lines after all meshes, only when
 * some face is painted.
 */
#include "data/static_geometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

#include "data/asset_file.h"
#include "data/text_cursor.h"

namespace quarrix::client {

namespace {

using assets::LineReader;
using assets::TextCursor;

constexpr std::string_view kGeometryMagic = "QUARRIX_GEOMETRY";

// ASCII letters, digits, hyphen and underscore only; dots and spaces are rejected.
bool IsNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool IsGeometryName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxGeometryNameLength &&
           std::all_of(name.begin(), name.end(), IsNameCharacter);
}

// NaN and infinity fail. Otherwise the largest absolute component is compared to the limit: (3,
// -7, 2) compares 7.
bool WithinCoordinateBounds(double x, double y, double z) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return false;
    return std::max({std::fabs(x), std::fabs(y), std::fabs(z)}) <= kMaxGeometryCoordinate;
}

std::uint64_t MeshMemoryEstimate(std::uint64_t vertices, std::uint64_t faces) {
    // 24 bytes per vertex (three doubles) and 12 per face (three u32 indices): 100 vertices and 50
    // faces give 3000.
    return 24 * vertices + 12 * faces;
}

void AddToMemoryEstimate(std::uint64_t& estimate, std::uint64_t bytes) {
    estimate += bytes;
    // The total is cumulative over all meshes and paint arrays of one read or one validation, and
    // throws as soon as it passes the limit.
    if (estimate > kMaxGeometryBytes) assets::ThrowAssetError("Geometry memory limit exceeded");
}

// A whole-line field: the next token, or false.
bool ReadFields(TextCursor& line, std::string_view* fields, std::size_t count) {
    // Stops at the first missing token; every caller then throws.
    for (std::size_t i = 0; i < count; ++i) {
        if (!line.ReadToken(fields[i])) return false;
    }
    return true;
}

// The record readers share the line position, the geometry built so far, the header version, the
// memory estimate and the set of painted faces, while Read dispatches each line by its first
// token.
class GeometryReader {
public:
    explicit GeometryReader(std::string_view text) : lines_(text) {}

    StaticGeometry Read() {
        ReadHeader();
        std::string_view line;
        while (lines_.Next(line)) {
            TextCursor cursor(line);
            std::string_view record;
            // A line with no token is skipped between records; inside a mesh block, the vertex and
            // face readers would reject it.
            if (!cursor.ReadToken(record)) continue;
            if (record == "mesh") {
                ReadMesh(cursor);
            } else if (record == "paint") {
                ReadPaint(cursor);
            } else if (record == "instance") {
                ReadInstance(cursor);
            } else {
                assets::ThrowAssetError("Unknown geometry record");
            }
        }
        // Instances are not matched to meshes while reading, so an instance line may come before
        // its mesh; this validation resolves them.
        ValidateStaticGeometry(geometry_);
        return std::move(geometry_);
    }

private:
    void ReadHeader() {
        std::string_view line;
        if (!lines_.Next(line)) assets::ThrowAssetError("Missing geometry header");
        TextCursor cursor(line);
        std::string_view magic;
        std::int32_t version = 0;
        // Magic and version must both parse. ExpectGeometryLineEnd below then requires that
        // nothing else follows on the line.
        if (!cursor.ReadToken(magic) || !cursor.ReadInt(version) || magic != kGeometryMagic ||
            (version != 1 && version != 2)) {
            assets::ThrowAssetError("Invalid geometry header");
        }
        ExpectGeometryLineEnd(cursor);
        // Kept so that ReadPaint can refuse paint records in version 1.
        version_ = version;
    }

    void ReadMesh(TextCursor& header) {
        std::string_view fields[3];
        if (!ReadFields(header, fields, 3)) assets::ThrowAssetError("Invalid mesh header");
        ExpectGeometryLineEnd(header);
        const std::int64_t vertexCount = ParseGeometryInteger(fields[1]);
        const std::int64_t faceCount = ParseGeometryInteger(fields[2]);
        // Counts are checked before anything is reserved, and the mesh limit counts the meshes
        // already read.
        if (vertexCount < 1 || vertexCount > static_cast<std::int64_t>(kMaxGeometryMeshVertices) || faceCount < 1 ||
            faceCount > static_cast<std::int64_t>(kMaxGeometryMeshFaces) ||
            geometry_.meshes.size() >= kMaxGeometryMeshes) {
            assets::ThrowAssetError("Mesh size limit exceeded");
        }
        // The memory estimate is charged before any vertex line is read.
        AddToMemoryEstimate(memoryEstimate_, MeshMemoryEstimate(static_cast<std::uint64_t>(vertexCount),
                                                                static_cast<std::uint64_t>(faceCount)));
        GeometryMesh mesh;
        // The name's characters and uniqueness are checked only in the final validation.
        mesh.name = std::string(fields[0]);
        mesh.vertices.reserve(static_cast<std::size_t>(vertexCount));
        mesh.faces.reserve(static_cast<std::size_t>(faceCount));

        std::string_view line;
        for (std::int64_t v = 0; v < vertexCount; ++v) {
            if (!lines_.Next(line)) assets::ThrowAssetError("Truncated geometry vertices");
            TextCursor cursor(line);
            std::string_view keyword;
            std::array<double, 3> vertex{};
            if (!cursor.ReadToken(keyword) || !cursor.ReadDouble(vertex[0]) || !cursor.ReadDouble(vertex[1]) ||
                !cursor.ReadDouble(vertex[2]) || keyword != "v") {
                assets::ThrowAssetError("Invalid geometry vertex");
            }
            ExpectGeometryLineEnd(cursor);
            mesh.vertices.push_back(vertex);
        }
        for (std::int64_t f = 0; f < faceCount; ++f) {
            if (!lines_.Next(line)) assets::ThrowAssetError("Truncated geometry faces");
            TextCursor cursor(line);
            std::string_view tokens[4];
            // Faces are triangles: exactly the keyword and three indices.
            if (!ReadFields(cursor, tokens, 4) || tokens[0] != "f") assets::ThrowAssetError("Invalid geometry face");
            ExpectGeometryLineEnd(cursor);
            std::array<std::uint32_t, 3> face{};
            for (std::size_t k = 0; k < 3; ++k) {
                const std::int64_t index = ParseGeometryInteger(tokens[k + 1]);
                // Indices are zero-based and must be below this mesh's vertex count.
                if (index < 0 || index >= vertexCount) assets::ThrowAssetError("Geometry face index out of bounds");
                face[k] = static_cast<std::uint32_t>(index);
            }
            mesh.faces.push_back(face);
        }
        geometry_.meshes.push_back(std::move(mesh));
    }

    void ReadPaint(TextCursor& line) {
        if (version_ != 2) assets::ThrowAssetError("Paint requires geometry version 2");
        std::string_view fields[3];
        if (!ReadFields(line, fields, 3)) assets::ThrowAssetError("Invalid geometry paint record");
        ExpectGeometryLineEnd(line);
        const std::int64_t face = ParseGeometryInteger(fields[1]);
        const std::int64_t recipe = ParseGeometryInteger(fields[2]);
        // Searches only the meshes read so far, so a paint line before its mesh fails; with
        // duplicate names the first mesh is found.
        const auto mesh = std::find_if(geometry_.meshes.begin(), geometry_.meshes.end(),
                                       [&](const GeometryMesh& m) { return m.name == fields[0]; });
        if (mesh == geometry_.meshes.end() || face < 0 || face >= static_cast<std::int64_t>(mesh->faces.size()) ||
            recipe < 0 || recipe > static_cast<std::int64_t>(kMaxPaintRecipe)) {
            assets::ThrowAssetError("Invalid geometry paint reference");
        }
        // A second paint for the same mesh name and face is rejected.
        if (!painted_.emplace(mesh->name, static_cast<std::uint32_t>(face)).second) {
            assets::ThrowAssetError("Duplicate geometry paint record");
        }
        // The recipe array is created on the first paint for a mesh, filled with kUnpaintedFace
        // and charged 4 bytes per face.
        if (mesh->paint_recipes.empty()) {
            AddToMemoryEstimate(memoryEstimate_, 4 * std::uint64_t{mesh->faces.size()});
            mesh->paint_recipes.assign(mesh->faces.size(), kUnpaintedFace);
        }
        mesh->paint_recipes[static_cast<std::size_t>(face)] = static_cast<std::uint32_t>(recipe);
    }

    void ReadInstance(TextCursor& line) {
        std::string_view id;
        std::string_view mesh;
        GeometryInstance instance;
        if (!line.ReadToken(id) || !line.ReadToken(mesh) || !line.ReadDouble(instance.position_x) ||
            !line.ReadDouble(instance.position_y) || !line.ReadDouble(instance.position_z) ||
            !line.ReadDouble(instance.rotation_x) || !line.ReadDouble(instance.rotation_y) ||
            !line.ReadDouble(instance.rotation_z) || !line.ReadDouble(instance.scale)) {
            assets::ThrowAssetError("Invalid geometry instance");
        }
        ExpectGeometryLineEnd(line);
        const std::int64_t value = ParseGeometryInteger(id);
        // The id must fit 32 bits; mesh existence and id uniqueness are checked in validation.
        if (value < 0 || value > 0xFFFFFFFFll || geometry_.instances.size() >= kMaxGeometryInstances) {
            assets::ThrowAssetError("Invalid geometry instance ID/count");
        }
        instance.id = static_cast<std::uint32_t>(value);
        instance.mesh = std::string(mesh);
        geometry_.instances.push_back(std::move(instance));
    }

    LineReader lines_;
    StaticGeometry geometry_;
    // Stays 1 until ReadHeader sets it.
    int version_ = 1;
    std::uint64_t memoryEstimate_ = 0;
    // Painted (mesh name, face) pairs: byte-wise name order, then face.
    std::set<std::pair<std::string, std::uint32_t>> painted_;
};

// printf's "%.17g" in the classic locale: enough digits to read back the same bits.
void AppendDouble(std::string& out, double value) {
    char digits[40];
    // 40 characters hold 17 significant digits with sign, point and exponent, such as
    // "-1.2345678901234567e-308" (24 characters).
    const std::to_chars_result result =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 17);
    out.append(digits, result.ptr);
}

void AppendInteger(std::string& out, std::uint64_t value) {
    char digits[24];
    // 24 characters hold any 64-bit value (at most 20 digits).
    const std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

}  // namespace

std::int64_t ParseGeometryInteger(std::string_view token) {
    std::string_view digits = token;
    // from_chars rejects a leading '+', so one '+' is stripped. "+-5" is then emptied so that it
    // fails instead of reading as -5, and "+" alone becomes empty and fails.
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        if (!digits.empty() && digits.front() == '-') digits = {};
    }
    std::int64_t value = 0;
    const char* last = digits.data() + digits.size();
    const std::from_chars_result result = std::from_chars(digits.data(), last, value, 10);
    // The whole token must be consumed: "12x" fails, and a value beyond 64 bits fails through ec.
    if (digits.empty() || result.ec != std::errc() || result.ptr != last)
        assets::ThrowAssetError("Invalid geometry integer");
    return value;
}

void ExpectGeometryLineEnd(TextCursor& line) {
    if (!line.AtEnd()) assets::ThrowAssetError("Unexpected geometry tokens");
}

StaticGeometry ParseStaticGeometry(std::string_view text) {
    // The text size is checked before any line is parsed.
    if (text.size() > kMaxGeometryBytes) assets::ThrowAssetError("Geometry file exceeds 32 MiB");
    return GeometryReader(text).Read();
}

void ValidateGeometryMesh(const GeometryMesh& mesh) {
    if (!IsGeometryName(mesh.name)) assets::ThrowAssetError("Invalid geometry mesh name");
    if (mesh.vertices.empty() || mesh.vertices.size() > kMaxGeometryMeshVertices || mesh.faces.empty() ||
        mesh.faces.size() > kMaxGeometryMeshFaces) {
        assets::ThrowAssetError("Geometry mesh limits exceeded");
    }
    if (!mesh.paint_recipes.empty()) {
        // A mesh's recipe array is either empty or holds exactly one entry per face.
        if (mesh.paint_recipes.size() != mesh.faces.size()) assets::ThrowAssetError("Geometry material count mismatch");
        for (std::uint32_t recipe : mesh.paint_recipes) {
            // kUnpaintedFace is allowed alongside recipes 0 to kMaxPaintRecipe.
            if (recipe > kMaxPaintRecipe && recipe != kUnpaintedFace)
                assets::ThrowAssetError("Geometry material recipe outside bounds");
        }
    }
    for (const auto& v : mesh.vertices) {
        if (!WithinCoordinateBounds(v[0], v[1], v[2]))
            assets::ThrowAssetError("Geometry vertex outside finite coordinate bounds");
    }
    for (const auto& face : mesh.faces) {
        for (std::uint32_t index : face) {
            // Indices are checked before vertices are read, since this also validates geometry not
            // built by the reader.
            if (index >= mesh.vertices.size()) assets::ThrowAssetError("Geometry triangle index out of bounds");
        }
        const auto& p0 = mesh.vertices[face[0]];
        const auto& p1 = mesh.vertices[face[1]];
        const auto& p2 = mesh.vertices[face[2]];
        // The cross product of two edges has a squared length of four times the squared triangle
        // area. Collinear points (0,0,0), (1,0,0), (2,0,0) give 0 and throw.
        const double ax = p1[0] - p0[0], ay = p1[1] - p0[1], az = p1[2] - p0[2];
        const double bx = p2[0] - p0[0], by = p2[1] - p0[1], bz = p2[2] - p0[2];
        const double cx = ay * bz - az * by;
        const double cy = az * bx - ax * bz;
        const double cz = ax * by - ay * bx;
        const double squared = cx * cx + cy * cy + cz * cz;
        if (!std::isfinite(squared) || squared < 1e-12) assets::ThrowAssetError("Degenerate geometry triangle");
    }
}

void ValidateStaticGeometry(const StaticGeometry& geometry) {
    if (geometry.meshes.size() > kMaxGeometryMeshes || geometry.instances.size() > kMaxGeometryInstances) {
        assets::ThrowAssetError("Geometry scene limits exceeded");
    }
    // Keys view the meshes' own names and stay valid while the geometry lives.
    std::map<std::string_view, const GeometryMesh*> meshByName;
    std::uint64_t memoryEstimate = 0;
    for (const GeometryMesh& mesh : geometry.meshes) {
        ValidateGeometryMesh(mesh);
        if (!meshByName.emplace(mesh.name, &mesh).second) assets::ThrowAssetError("Duplicate geometry mesh name");
        // Paint arrays add 4 bytes per entry to the estimate.
        AddToMemoryEstimate(memoryEstimate, MeshMemoryEstimate(mesh.vertices.size(), mesh.faces.size()) +
                                                4 * std::uint64_t{mesh.paint_recipes.size()});
    }
    std::set<std::uint32_t> ids;
    std::uint64_t collisionItems = 0;
    for (const GeometryInstance& instance : geometry.instances) {
        // A malformed name is reported as an unknown mesh without a lookup.
        const auto found = IsGeometryName(instance.mesh) ? meshByName.find(instance.mesh) : meshByName.end();
        if (found == meshByName.end()) assets::ThrowAssetError("Unknown geometry instance mesh");
        if (!ids.insert(instance.id).second) assets::ThrowAssetError("Duplicate geometry instance ID");
        if (!WithinCoordinateBounds(instance.position_x, instance.position_y, instance.position_z) ||
            !WithinCoordinateBounds(instance.rotation_x, instance.rotation_y, instance.rotation_z) ||
            !std::isfinite(instance.scale) || !(instance.scale > 0.0) || instance.scale > kMaxGeometryScale) {
            assets::ThrowAssetError("Invalid geometry instance transform");
        }
        const GeometryMesh& mesh = *found->second;
        // Counts each instance's mesh again: 10 instances of a mesh with 100 vertices and 196
        // faces add 2960.
        collisionItems += mesh.vertices.size() + mesh.faces.size();
        if (collisionItems > kMaxGeometryCollisionItems)
            assets::ThrowAssetError("Expanded geometry exceeds collision budget");
        // Bounds every transformed vertex by its length times scale plus the largest absolute
        // position component, since rotation keeps length. A vertex of length 5, scale 2 and
        // position (100, -300, 0) gives 310.
        const double reach =
            std::max({std::fabs(instance.position_x), std::fabs(instance.position_y), std::fabs(instance.position_z)});
        for (const auto& v : mesh.vertices) {
            const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            if (length * instance.scale + reach > kMaxGeometryCoordinate) {
                assets::ThrowAssetError("Transformed geometry exceeds coordinate bounds");
            }
        }
    }
}

std::string SerializeStaticGeometry(const StaticGeometry& geometry) {
    // Geometry that fails validation is never written.
    ValidateStaticGeometry(geometry);
    bool painted = false;
    for (const GeometryMesh& mesh : geometry.meshes) {
        // Version 1 unless some face has a real recipe. A paint array holding only kUnpaintedFace
        // writes no paint lines and reads back empty.
        for (std::uint32_t recipe : mesh.paint_recipes) painted = painted || recipe != kUnpaintedFace;
    }
    std::string out;
    out.append(kGeometryMagic).append(painted ? " 2\n" : " 1\n");
    for (const GeometryMesh& mesh : geometry.meshes) {
        out.append("mesh ").append(mesh.name).push_back(' ');
        AppendInteger(out, mesh.vertices.size());
        out.push_back(' ');
        AppendInteger(out, mesh.faces.size());
        out.push_back('\n');
        for (const auto& v : mesh.vertices) {
            out.append("v");
            for (double c : v) {
                out.push_back(' ');
                AppendDouble(out, c);
            }
            out.push_back('\n');
        }
        for (const auto& face : mesh.faces) {
            out.append("f");
            for (std::uint32_t index : face) {
                out.push_back(' ');
                AppendInteger(out, index);
            }
            out.push_back('\n');
        }
        // Checked after each mesh so that an oversized output stops early.
        if (out.size() > kMaxGeometryBytes) assets::ThrowAssetError("Serialized geometry exceeds 32 MiB");
    }
    // Paint lines follow all meshes, so each one names a mesh the reader has already seen.
    for (const GeometryMesh& mesh : geometry.meshes) {
        for (std::size_t face = 0; face < mesh.paint_recipes.size(); ++face) {
            if (mesh.paint_recipes[face] == kUnpaintedFace) continue;
            out.append("paint ").append(mesh.name).push_back(' ');
            AppendInteger(out, face);
            out.push_back(' ');
            AppendInteger(out, mesh.paint_recipes[face]);
            out.push_back('\n');
        }
    }
    for (const GeometryInstance& instance : geometry.instances) {
        out.append("instance ");
        AppendInteger(out, instance.id);
        out.append(" ").append(instance.mesh);
        for (double value : {instance.position_x, instance.position_y, instance.position_z, instance.rotation_x,
                             instance.rotation_y, instance.rotation_z, instance.scale}) {
            out.push_back(' ');
            AppendDouble(out, value);
        }
        out.push_back('\n');
    }
    // Paint and instance lines can still push the total past the limit.
    if (out.size() > kMaxGeometryBytes) assets::ThrowAssetError("Serialized geometry exceeds 32 MiB");
    return out;
}

}  // namespace quarrix::client
