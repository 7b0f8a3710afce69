#pragma once
// A map's static geometry: named triangle meshes and placed instances of them,
// with an optional terrain recipe (tag index) per face. Stored as the text
// file "geometry.qfg" in a map folder and in every draft.
//
//   QUARRIX_GEOMETRY 2                      header, version 1 or 2 (paint needs 2)
//   mesh wall 8 12                          name, vertex count, face count,
//   v -10 -1 0                              followed at once by exactly that many
//   ...                                     "v x y z" lines
//   f 0 1 2                                 and "f a b c" lines (zero-based)
//   ...
//   paint wall 3 7                          mesh defined earlier, face, recipe 0..65535
//   instance 1 wall 100 200 0 0 0 1.5 2     id, mesh, position x y z, rotation
//                                           about x y z (radians), uniform scale
//
// Tokens are separated by any blanks (a carriage return before the line feed
// is one); blank lines may stand between records but not inside a mesh block;
// no line holds a token after its last field. Integers are whole base-10
// tokens; floating values are decimal with '.' whatever the locale. Every
// count and size is bounded before anything is allocated for it. The writer's
// text reads back to the same geometry bit for bit.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarrix::client {

namespace assets {
class TextCursor;
}  // namespace assets

inline constexpr std::uint32_t kUnpaintedFace = 0xFFFFFFFFu;
inline constexpr std::uint32_t kMaxPaintRecipe = 65535;
inline constexpr std::size_t kMaxGeometryMeshes = 128;
inline constexpr std::size_t kMaxGeometryInstances = 1024;
inline constexpr std::size_t kMaxGeometryMeshVertices = 65535;
inline constexpr std::size_t kMaxGeometryMeshFaces = 65536;
inline constexpr std::size_t kMaxGeometryNameLength = 40;
inline constexpr std::uint64_t kMaxGeometryBytes = 33554432;          // file, text and memory estimate: 32 MiB
inline constexpr std::uint64_t kMaxGeometryCollisionItems = 4000000;  // instanced vertices + faces
inline constexpr double kMaxGeometryCoordinate = 1000000.0;
inline constexpr double kMaxGeometryScale = 10000.0;

struct GeometryMesh {
    std::string name;  // 1..40 of A-Z a-z 0-9 - _, unique in the geometry
    std::vector<std::array<double, 3>> vertices;
    std::vector<std::array<std::uint32_t, 3>> faces;
    // Empty (unpainted), or one entry per face: a recipe 0..65535 or kUnpaintedFace.
    std::vector<std::uint32_t> paint_recipes;
};

struct GeometryInstance {
    std::uint32_t id = 0;  // unique in the geometry
    std::string mesh;
    double position_x = 0;
    double position_y = 0;
    double position_z = 0;
    double rotation_x = 0;  // radians; composed as Rz * Ry * Rx
    double rotation_y = 0;
    double rotation_z = 0;
    double scale = 1;
};

struct StaticGeometry {
    std::vector<GeometryMesh> meshes;         // file order, at most 128
    std::vector<GeometryInstance> instances;  // file order, at most 1024
};

// Reads and validates a whole "geometry.qfg". Throws std::runtime_error with
// the message of the first fault (see the writer's and validators' lists and
// "Geometry file exceeds 32 MiB", "Missing geometry header", "Invalid geometry
// header", "Unexpected geometry tokens", "Invalid mesh header", "Mesh size
// limit exceeded", "Truncated geometry vertices", "Truncated geometry faces",
// "Invalid geometry vertex", "Invalid geometry face", "Geometry face index out
// of bounds", "Paint requires geometry version 2", "Invalid geometry paint
// record", "Invalid geometry paint reference", "Duplicate geometry paint
// record", "Invalid geometry instance", "Invalid geometry instance ID/count",
// "Unknown geometry record").
StaticGeometry ParseStaticGeometry(std::string_view text);

// Validates, then writes the text: version 2 only when some face is painted;
// meshes with their blocks, then paint lines, then instances; doubles as
// "%.17g" in the classic locale. Throws the validators' messages or
// "Serialized geometry exceeds 32 MiB".
std::string SerializeStaticGeometry(const StaticGeometry& geometry);

// Scene limits, every mesh, unique names, the memory estimate and every
// instance (mesh, unique id, transform, collision budget, transformed bounds).
void ValidateStaticGeometry(const StaticGeometry& geometry);
// Name, counts, paint list, vertex bounds, face indices, degenerate faces.
void ValidateGeometryMesh(const GeometryMesh& mesh);

// A whole token as a base-10 signed 64-bit integer with an optional sign;
// anything else throws "Invalid geometry integer".
std::int64_t ParseGeometryInteger(std::string_view token);
// Throws "Unexpected geometry tokens" when another token can be read.
void ExpectGeometryLineEnd(assets::TextCursor& line);

}  // namespace quarrix::client
