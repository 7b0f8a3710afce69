/*
 * Tests the text format of static geometry. ParseStaticGeometry reads a "QUARRIX_GEOMETRY 1" or
 * "2" header followed by mesh, paint and instance records, and SerializeStaticGeometry validates a
 * scene and writes it back in the same format. The cases pin the exact error for each malformed
 * input, along with the limits on file size, mesh size, mesh count, instance count and the memory
 * charged for declared counts. The last tests check that doubles survive a write and a read bit
 * for bit. ExpectSameBits compares bit patterns, so -0.0 against 0.0 and the last bit of each
 * double both count.
 */
#include "data/static_geometry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

namespace quarrix::client {
namespace {

using ::testing::ThrowsMessage;

// A valid one-triangle mesh named m; cases append records that refer to it.
constexpr std::string_view kTriangle = "mesh m 3 1\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n";

std::string V1(std::string_view body) {
    return "QUARRIX_GEOMETRY 1\n" + std::string(body);
}
std::string V2(std::string_view body) {
    return "QUARRIX_GEOMETRY 2\n" + std::string(body);
}

// The same triangle as kTriangle, with no paint list.
GeometryMesh Triangle(std::string name) {
    return {std::move(name), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {}};
}

// Other transform fields keep their defaults, which the writer prints as "0 0 0 0 0 0 1", so the
// scale is 1.
GeometryInstance Instance(std::uint32_t id, std::string mesh) {
    GeometryInstance instance;
    instance.id = id;
    instance.mesh = std::move(mesh);
    return instance;
}

// EXPECT_EQ on doubles would treat -0.0 and 0.0 as equal; comparing the uint64 bit patterns does
// not.
void ExpectSameBits(const StaticGeometry& a, const StaticGeometry& b) {
    ASSERT_EQ(a.meshes.size(), b.meshes.size());
    for (std::size_t m = 0; m < a.meshes.size(); ++m) {
        EXPECT_EQ(a.meshes[m].name, b.meshes[m].name);
        ASSERT_EQ(a.meshes[m].vertices.size(), b.meshes[m].vertices.size());
        for (std::size_t v = 0; v < a.meshes[m].vertices.size(); ++v) {
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(std::bit_cast<std::uint64_t>(a.meshes[m].vertices[v][c]),
                          std::bit_cast<std::uint64_t>(b.meshes[m].vertices[v][c]));
            }
        }
        EXPECT_EQ(a.meshes[m].faces, b.meshes[m].faces);
        EXPECT_EQ(a.meshes[m].paint_recipes, b.meshes[m].paint_recipes);
    }
    ASSERT_EQ(a.instances.size(), b.instances.size());
    for (std::size_t i = 0; i < a.instances.size(); ++i) {
        const GeometryInstance& x = a.instances[i];
        const GeometryInstance& y = b.instances[i];
        EXPECT_EQ(x.id, y.id);
        EXPECT_EQ(x.mesh, y.mesh);
        const double xs[] = {x.position_x, x.position_y, x.position_z, x.rotation_x,
                             x.rotation_y, x.rotation_z, x.scale};
        const double ys[] = {y.position_x, y.position_y, y.position_z, y.rotation_x,
                             y.rotation_y, y.rotation_z, y.scale};
        // The seven transform fields, compared bit for bit.
        for (int k = 0; k < 7; ++k) EXPECT_EQ(std::bit_cast<std::uint64_t>(xs[k]), std::bit_cast<std::uint64_t>(ys[k]));
    }
}

TEST(StaticGeometryTest, ReadsRecordsInAnyOrderWithBlankLinesAndCrLf) {
    // Records may come in any order: the instance comes before its mesh and the paint record after
    // it. +7 is accepted, blank, whitespace-only and CRLF lines are skipped, and the last line
    // needs no newline.
    const StaticGeometry geometry = ParseStaticGeometry(
        "QUARRIX_GEOMETRY 2\r\n\r\n"
        "instance +7 b 1 2 3 0.5 -0.25 1e-3 2\r\n"
        "mesh b 4 2\r\nv 0 0 0\r\nv 1 0 0\r\nv 1 1 0\r\nv 0 1 1e1\r\nf 0 1 2\r\nf 0 2 3\r\n"
        "   \t\r\n"
        "paint b 1 65535\r\n"
        "mesh unused 3 1\nv 0 0 0\nv 0 0 1\nv 0 1 0\nf 2 1 0");
    ASSERT_EQ(geometry.meshes.size(), 2u);
    EXPECT_EQ(geometry.meshes[0].name, "b");
    EXPECT_EQ(geometry.meshes[0].vertices[3][2], 10.0);
    // "paint b 1 65535" sets face 1 only, so face 0 gets kUnpaintedFace; a mesh with no paint
    // record keeps an empty list.
    EXPECT_EQ(geometry.meshes[0].paint_recipes, (std::vector<std::uint32_t>{kUnpaintedFace, 65535}));
    EXPECT_TRUE(geometry.meshes[1].paint_recipes.empty());
    ASSERT_EQ(geometry.instances.size(), 1u);
    EXPECT_EQ(geometry.instances[0].id, 7u);
    EXPECT_EQ(geometry.instances[0].rotation_z, 1e-3);
    EXPECT_EQ(geometry.instances[0].scale, 2.0);
    // A header with no newline and no records is a valid empty scene.
    EXPECT_TRUE(ParseStaticGeometry("QUARRIX_GEOMETRY 1").meshes.empty());
}

TEST(StaticGeometryTest, NumbersTooSmallForADoubleReadAsZero) {
    const StaticGeometry geometry =
        ParseStaticGeometry(V1("mesh m 3 1\nv 0 0 1e-400\nv 1 0 -1e-330\nv 0 1 4.9e-324\nf 0 1 2\n"));
    EXPECT_EQ(geometry.meshes[0].vertices[0][2], 0.0);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(geometry.meshes[0].vertices[1][2]), std::bit_cast<std::uint64_t>(-0.0));
    EXPECT_EQ(geometry.meshes[0].vertices[2][2], std::numeric_limits<double>::denorm_min());
    EXPECT_THAT([] { ParseStaticGeometry(V1("mesh m 3 1\nv 0 0 1e400\nv 1 0 0\nv 0 1 0\nf 0 1 2\n")); },
                ThrowsMessage<std::runtime_error>("Invalid geometry vertex"));
}

TEST(StaticGeometryTest, RefusesMalformedFilesWithTheFirstFault) {
    struct Case {
        std::string text;
        const char* message;
    };
    const std::string triangle(kTriangle);
    // The header must be the first line, upper-case, with the integer 1 or 2 and nothing after it.
    // Integers allow one leading sign but no hex, fraction, suffix or value past 64 bits. A mesh
    // declares at most 65,535 vertices and 1 to 65,536 faces. Its vertex lines follow directly,
    // with no blank line between them, each "v" with exactly three finite numbers. Then come faces
    // of exactly three indices, each below the vertex count.
    const Case cases[] = {
        {"", "Missing geometry header"},
        {"\nQUARRIX_GEOMETRY 1\n", "Invalid geometry header"},
        {"QUARRIX_GEOMETRY 3\n", "Invalid geometry header"},
        {"quarrix_geometry 1\n", "Invalid geometry header"},
        {"QUARRIX_GEOMETRY\n", "Invalid geometry header"},
        {"QUARRIX_GEOMETRY 1 x\n", "Unexpected geometry tokens"},
        {"QUARRIX_GEOMETRY 1.0\n", "Unexpected geometry tokens"},
        {V1("cube 1 2\n"), "Unknown geometry record"},
        {V1("mesh m 3\n"), "Invalid mesh header"},
        {V1("mesh m 3 1 x\n"), "Unexpected geometry tokens"},
        {V1("mesh m 0x3 1\n"), "Invalid geometry integer"},
        {V1("mesh m 3 1.0\n"), "Invalid geometry integer"},
        {V1("mesh m 7x 1\n"), "Invalid geometry integer"},
        {V1("mesh m +-3 1\n"), "Invalid geometry integer"},
        {V1("mesh m 99999999999999999999 1\n"), "Invalid geometry integer"},
        {V1("mesh m 65536 1\n"), "Mesh size limit exceeded"},
        {V1("mesh m 3 0\n"), "Mesh size limit exceeded"},
        {V1("mesh m 3 65537\n"), "Mesh size limit exceeded"},
        {V1("mesh m 3 1\nv 0 0 0\n"), "Truncated geometry vertices"},
        {V1("mesh m 3 1\nv 0 0 0\n\nv 1 0 0\nv 0 1 0\nf 0 1 2\n"), "Invalid geometry vertex"},
        {V1("mesh m 3 1\nv 0 0 0\nv 1 0\nv 0 1 0\nf 0 1 2\n"), "Invalid geometry vertex"},
        {V1("mesh m 3 1\nv 0 0 0\nv 1 0 inf\nv 0 1 0\nf 0 1 2\n"), "Invalid geometry vertex"},
        {V1("mesh m 3 1\nV 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n"), "Invalid geometry vertex"},
        {V1("mesh m 3 1\nv 0 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n"), "Unexpected geometry tokens"},
        {V1("mesh m 3 1\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"), "Truncated geometry faces"},
        {V1("mesh m 3 1\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1\n"), "Invalid geometry face"},
        {V1("mesh m 3 1\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2 0\n"), "Unexpected geometry tokens"},
        {V1("mesh m 3 1\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 3\n"), "Geometry face index out of bounds"},
        {V1("mesh m 3 1\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 -1 2\n"), "Geometry face index out of bounds"},
        {V1("mesh m 3 1\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 two\n"), "Invalid geometry integer"},
        {V1(triangle + "paint m 0 1\n"), "Paint requires geometry version 2"},
        {V2(triangle + "paint m 0\n"), "Invalid geometry paint record"},
        {V2(triangle + "paint m 0 1 2\n"), "Unexpected geometry tokens"},
        {V2("paint m 0 1\n" + triangle), "Invalid geometry paint reference"},
        {V2(triangle + "paint m 1 1\n"), "Invalid geometry paint reference"},
        {V2(triangle + "paint m 0 65536\n"), "Invalid geometry paint reference"},
        {V2(triangle + "paint m 0 4294967295\n"), "Invalid geometry paint reference"},
        {V2(triangle + "paint m 0 1\npaint m +0 2\n"), "Duplicate geometry paint record"},
        {V1(triangle + "instance 1 m 0 0 0 0 0 0\n"), "Invalid geometry instance"},
        {V1(triangle + "instance 1 m 0 0 0 0 0 0 1 1\n"), "Unexpected geometry tokens"},
        {V1(triangle + "instance one m 0 0 0 0 0 0 1\n"), "Invalid geometry integer"},
        {V1(triangle + "instance -1 m 0 0 0 0 0 0 1\n"), "Invalid geometry instance ID/count"},
        {V1(triangle + "instance 4294967296 m 0 0 0 0 0 0 1\n"), "Invalid geometry instance ID/count"},
        // Checked once everything is read:
        {V1(triangle + triangle), "Duplicate geometry mesh name"},
        {V1("mesh a.b 3 1\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n"), "Invalid geometry mesh name"},
        {V1("mesh m 3 1\nv 0 0 0\nv 1 0 0\nv 2 0 0\nf 0 1 2\n"), "Degenerate geometry triangle"},
        {V1("mesh m 3 1\nv 0 0 0\nv 1 0 0\nv 0 1e7 0\nf 0 1 2\n"), "Geometry vertex outside finite coordinate bounds"},
        {V1(triangle + "instance 1 n 0 0 0 0 0 0 1\n"), "Unknown geometry instance mesh"},
        {V1(triangle + "instance 1 m 0 0 0 0 0 0 1\ninstance 1 m 0 0 0 0 0 0 1\n"), "Duplicate geometry instance ID"},
        {V1(triangle + "instance 1 m 0 0 0 0 0 0 0\n"), "Invalid geometry instance transform"},
        {V1(triangle + "instance 1 m 0 0 0 0 1e7 0 1\n"), "Invalid geometry instance transform"},
        {V1(triangle + "instance 1 m 0 0 0 0 0 0 10001\n"), "Invalid geometry instance transform"},
        {V1(triangle + "instance 1 m 1000001 0 0 0 0 0 1\n"), "Invalid geometry instance transform"},
    };
    // Paint needs version 2, must come after its mesh, must name a face of it and a recipe below
    // 65536, and may appear once per face (+0 counts as 0). Instance ids run from 0 to 4294967295.
    // The checks after reading refuse duplicate or dotted mesh names, collinear corners, vertices
    // at 1e7, unknown meshes, repeated ids, and transforms with a scale of 0 or over 10000, a
    // rotation of 1e7 or a position of 1000001.
    for (const Case& c : cases) {
        EXPECT_THAT([&] { ParseStaticGeometry(c.text); }, ThrowsMessage<std::runtime_error>(c.message)) << c.text;
    }
    // Accepted extremes of the same records.
    EXPECT_EQ(ParseStaticGeometry(V1(triangle + "instance 4294967295 m 0 0 0 0 0 0 10000\n")).instances[0].id,
              4294967295u);
    // 65535 is the largest accepted recipe, and 65536 was refused above.
    EXPECT_EQ(ParseStaticGeometry(V2(triangle + "paint m 0 65535\n")).meshes[0].paint_recipes[0], 65535u);
}

TEST(StaticGeometryTest, EnforcesTheSizeAndCountLimits) {
    // The file size, before anything else.
    std::string exact = "QUARRIX_GEOMETRY 1\n";
    // Padding with newlines up to exactly kMaxGeometryBytes is accepted; one byte more is refused
    // with the 32 MiB message.
    exact.resize(kMaxGeometryBytes, '\n');
    EXPECT_TRUE(ParseStaticGeometry(exact).meshes.empty());
    exact.push_back('\n');
    EXPECT_THAT([&] { ParseStaticGeometry(exact); }, ThrowsMessage<std::runtime_error>("Geometry file exceeds 32 MiB"));

    // The largest mesh: 65,535 vertices on a zig-zag, 65,536 faces over them.
    std::string big = "QUARRIX_GEOMETRY 1\nmesh big 65535 65536\n";
    // Vertices alternate y between 0 and 1 along x, so any three consecutive vertices form a
    // proper triangle.
    for (int v = 0; v < 65535; ++v) big += "v " + std::to_string(v) + " " + std::to_string(v % 2) + " 0\n";
    for (int f = 0; f < 65536; ++f) {
        // k = f mod 65533 is at most 65532, so k + 2 is at most 65534, the last vertex; the 65,536
        // faces wrap round and repeat.
        const int k = f % 65533;
        big += "f " + std::to_string(k) + " " + std::to_string(k + 1) + " " + std::to_string(k + 2) + "\n";
    }
    const StaticGeometry largest = ParseStaticGeometry(big);
    EXPECT_EQ(largest.meshes[0].faces.size(), 65536u);

    std::string meshes = "QUARRIX_GEOMETRY 1\n";
    // substr(6) drops "mesh m" from kTriangle, so the copies are named m0 to m127; 128 meshes
    // pass, and a 129th, named m, fails with the mesh size message.
    for (int m = 0; m < 128; ++m) meshes += "mesh m" + std::to_string(m) + std::string(kTriangle).substr(6);
    EXPECT_EQ(ParseStaticGeometry(meshes).meshes.size(), 128u);
    EXPECT_THAT([&] { ParseStaticGeometry(meshes + std::string(kTriangle)); },
                ThrowsMessage<std::runtime_error>("Mesh size limit exceeded"));

    std::string instances = V1(kTriangle);
    // Ids 0 to 1023 give 1024 instances; a 1025th gets the same message as an id out of range.
    for (int i = 0; i < 1024; ++i) instances += "instance " + std::to_string(i) + " m 0 0 0 0 0 0 1\n";
    EXPECT_EQ(ParseStaticGeometry(instances).instances.size(), 1024u);
    EXPECT_THAT([&] { ParseStaticGeometry(instances + "instance 1024 m 0 0 0 0 0 0 1\n"); },
                ThrowsMessage<std::runtime_error>("Invalid geometry instance ID/count"));

    // Declared counts are charged before anything is reserved: a mesh of
    // 65,535 vertices and 65,536 faces is estimated at 2,359,272 bytes, so the
    // header of the 15th fails (the blocks' degenerate faces are never
    // validated).
    std::string declared = "QUARRIX_GEOMETRY 1\n";
    // By the figure above, 14 meshes charge 33,029,808 bytes and the 15th header would bring the
    // total to 35,389,080. The text itself stays below the file size limit, so the memory check is
    // the one that fails.
    for (int m = 0; m < 15; ++m) {
        declared += "mesh m" + std::to_string(m) + " 65535 65536\n";
        // The loop stops after the 15th header, so the file ends there with no vertex or face
        // lines for it.
        if (m == 14) break;
        for (int v = 0; v < 65535; ++v) declared += "v 0 0 " + std::to_string(v) + "\n";
        for (int f = 0; f < 65536; ++f) declared += "f 0 1 2\n";
    }
    EXPECT_THAT([&] { ParseStaticGeometry(declared); },
                ThrowsMessage<std::runtime_error>("Geometry memory limit exceeded"));
}

TEST(StaticGeometryTest, ValidatesWhatTheWriterIsGiven) {
    struct Case {
        std::function<void(StaticGeometry&)> change;
        const char* message;
    };
    // The base scene is triangle m with instance 0 of it, and each case breaks one rule. Names
    // must be 1 to 40 characters, a mesh needs at least one face, and a paint list must have one
    // entry per face with values below 65536. Coordinates must be finite and indices must lie
    // within the vertices. An instance must name an existing mesh, have a unique id and a finite
    // transform with a positive scale, and stay within bounds once transformed.
    const Case cases[] = {
        {[](StaticGeometry& g) { g.meshes[0].name = std::string(41, 'a'); }, "Invalid geometry mesh name"},
        {[](StaticGeometry& g) { g.meshes[0].name.clear(); }, "Invalid geometry mesh name"},
        {[](StaticGeometry& g) { g.meshes[0].faces.clear(); }, "Geometry mesh limits exceeded"},
        {[](StaticGeometry& g) {
             // Two recipes for a mesh with one face.
             g.meshes[0].paint_recipes = {1, 2};
         },
         "Geometry material count mismatch"},
        {[](StaticGeometry& g) { g.meshes[0].paint_recipes = {65536}; }, "Geometry material recipe outside bounds"},
        {[](StaticGeometry& g) { g.meshes[0].vertices[1][0] = std::numeric_limits<double>::quiet_NaN(); },
         "Geometry vertex outside finite coordinate bounds"},
        {[](StaticGeometry& g) { g.meshes[0].faces[0][2] = 3; }, "Geometry triangle index out of bounds"},
        {[](StaticGeometry& g) {
             // (0,0,0), (1,0,0) and (1e-7,0,0) all lie on the x axis.
             g.meshes[0].vertices[2] = {1e-7, 0, 0};
         },
         "Degenerate geometry triangle"},
        {[](StaticGeometry& g) { g.instances[0].mesh = "n"; }, "Unknown geometry instance mesh"},
        {[](StaticGeometry& g) { g.instances[0].mesh = std::string(41, 'm'); }, "Unknown geometry instance mesh"},
        {[](StaticGeometry& g) { g.instances.push_back(g.instances[0]); }, "Duplicate geometry instance ID"},
        {[](StaticGeometry& g) { g.instances[0].rotation_y = std::numeric_limits<double>::infinity(); },
         "Invalid geometry instance transform"},
        {[](StaticGeometry& g) { g.instances[0].scale = -1; }, "Invalid geometry instance transform"},
        {[](StaticGeometry& g) {
             // In the scene, the vertex lands at 1000 × 1000 + 1 = 1,000,001 along x.
             g.meshes[0].vertices[1] = {1000, 0, 0};
             g.instances[0].scale = 1000;
             g.instances[0].position_x = 1;
         },
         "Transformed geometry exceeds coordinate bounds"},
        {[](StaticGeometry& g) { g.meshes.resize(129, Triangle("x")); }, "Geometry scene limits exceeded"},
        {[](StaticGeometry& g) {
             // 31 instances of a mesh of 65,535 vertices and 65,536 faces.
             GeometryMesh& mesh = g.meshes[0];
             // The resized vertices keep the first three of the triangle, so faces {0, 1, 2} are
             // not degenerate and the mesh stays within its own limits; the failure comes from
             // expanding it 31 times.
             mesh.vertices.resize(65535, {0, 0, 0});
             mesh.faces.resize(65536, {0, 1, 2});
             for (std::uint32_t id = 1; id <= 30; ++id) g.instances.push_back(Instance(id, "m"));
         },
         "Expanded geometry exceeds collision budget"},
    };
    for (const Case& c : cases) {
        // Aggregate order is meshes, then instances.
        StaticGeometry geometry{{Triangle("m")}, {Instance(0, "m")}};
        c.change(geometry);
        EXPECT_THAT([&] { SerializeStaticGeometry(geometry); }, ThrowsMessage<std::runtime_error>(c.message))
            << c.message;
    }
}

TEST(StaticGeometryTest, WriterTextReadsBackBitForBit) {
    StaticGeometry geometry;
    // Covers -0.0, a subnormal, and values that need 17 significant digits to read back exactly.
    GeometryMesh painted{
        "wall_A-1", {{0.1, -0.0, 1}, {1e-5, 2.5, -3}, {4.9406564584124654e-324, 1, 123456.789}}, {{0, 1, 2}}, {}};
    painted.paint_recipes = {7};
    GeometryMesh plain = Triangle("plain");
    plain.paint_recipes = {kUnpaintedFace};  // all unpainted: written as version 1 would be
    geometry.meshes = {painted, plain};
    GeometryInstance instance = Instance(4294967295u, "plain");
    instance.position_x = 1.0 / 3.0;
    instance.rotation_z = -3.141592653589793;
    instance.scale = 0.1;
    geometry.instances = {instance, Instance(3, "wall_A-1")};

    // Doubles are printed with enough digits to round-trip (0.1 as 0.10000000000000001), while
    // whole numbers and -0 stay short. The text is version 2 because wall_A-1 is painted. Paint
    // lines come after all meshes and before the instances, and only painted faces get one.
    const std::string text = SerializeStaticGeometry(geometry);
    EXPECT_EQ(text,
              "QUARRIX_GEOMETRY 2\n"
              "mesh wall_A-1 3 1\n"
              "v 0.10000000000000001 -0 1\n"
              "v 1.0000000000000001e-05 2.5 -3\n"
              "v 4.9406564584124654e-324 1 123456.789\n"
              "f 0 1 2\n"
              "mesh plain 3 1\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n"
              "paint wall_A-1 0 7\n"
              "instance 4294967295 plain 0.33333333333333331 0 0 0 0 -3.1415926535897931 0.10000000000000001\n"
              "instance 3 wall_A-1 0 0 0 0 0 0 1\n");
    const StaticGeometry back = ParseStaticGeometry(text);
    geometry.meshes[1].paint_recipes.clear();  // no paint line, so no list
    ExpectSameBits(back, geometry);
    // Writing the parsed scene again yields the same text.
    EXPECT_EQ(SerializeStaticGeometry(back), text);

    // With no face painted anywhere, the writer drops back to the version 1 header.
    geometry.meshes[0].paint_recipes = {kUnpaintedFace};
    EXPECT_TRUE(SerializeStaticGeometry(geometry).starts_with("QUARRIX_GEOMETRY 1\n"));
}

TEST(StaticGeometryTest, IntegerTokens) {
    EXPECT_EQ(ParseGeometryInteger("+7"), 7);
    // The minimum int64 is accepted, so the magnitude is handled without overflowing.
    EXPECT_EQ(ParseGeometryInteger("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    // Empty text, a bare sign, hex, suffixes, fractions, leading spaces, one past int64 max and a
    // doubled sign are all refused.
    for (const char* bad : {"", "+", "-", "0x10", "7x", "1.0", " 1", "9223372036854775808", "++1"}) {
        EXPECT_THAT([&] { ParseGeometryInteger(bad); }, ThrowsMessage<std::runtime_error>("Invalid geometry integer"))
            << bad;
    }
}

}  // namespace
}  // namespace quarrix::client
