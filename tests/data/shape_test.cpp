/*
 * Round-trips shapes through demo_data::EncodeShape and ParseShapeHierarchy. SampleShape gives a
 * known mesh, and ShapeFileLayout describes the hierarchy nodes and auxiliary records written with
 * it. Each failing test damages the shape or the layout before encoding and checks the exact
 * error. FixedToFloat is checked on 16.16 fixed-point values, where 0x00010000 reads as 1.0.
 */
#include "data/shape.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "tools/demo_data/model_builder.h"
#include "tools/demo_data/shape_writer.h"

namespace quarrix::client::assets {
namespace {

using demo_data::EncodeShape;
using demo_data::ShapeFileLayout;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;

// Two textures, a primary mesh of one quad and one triangle, one point; the
// linked mesh holds three faces.
Shape SampleShape() {
    demo_data::ModelBuilder builder("sample");
    builder.Quad("metal", {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0});
    // The triangle's first corner equals the quad's first, and the reader reports six vertices,
    // with the triangle's second corner at index 4.
    builder.Polygon("glass", {{0, 0, 0}, {0, 0, -1.5f}, {0.5f, 0, 2}}, {{0, 0}, {0.5f, 0.25f}, {1, 1}});
    builder.Point("gun", {2, -0.5f, 0.25f});
    Shape shape = builder.Finish();
    // The extra copy of face 0 gives the linked mesh one more face than the primary mesh, and the
    // hierarchy tests depend on that difference.
    shape.linked_mesh.faces.push_back(shape.linked_mesh.faces[0]);
    return shape;
}

// One root node. Both link fields at 0xFFFF are accepted on their own, while a link of 1 in a
// one-node layout is refused as pointing past the nodes. The default faces {0, 1} reference both
// primary faces.
ShapeFileLayout OneNode(std::vector<std::uint16_t> faces = {0, 1}) {
    ShapeFileLayout layout;
    layout.nodes.push_back({0xFFFF, 0xFFFF, std::move(faces), {}});
    return layout;
}

TEST(ShapeTest, ReadsWhatTheWriterWrote) {
    const Shape original = SampleShape();
    ShapeFileLayout layout = OneNode({0});
    layout.nodes.push_back({0, 1, {}, {1}});  // links to the root and to itself
    // Two auxiliary records, reported back as auxiliary_record_count.
    layout.auxiliary = {{0, 0, 0}, {2, 1, 3}};
    const Shape shape = ParseShapeHierarchy(EncodeShape(original, layout));
    EXPECT_EQ(shape.name, "sample");
    EXPECT_EQ(shape.texture_names, (std::vector<std::string>{"metal", "glass"}));
    EXPECT_EQ(shape.hierarchy_node_count, 2u);
    EXPECT_EQ(shape.auxiliary_record_count, 2u);
    EXPECT_EQ(shape.linked_mesh.faces.size(), 3u);
    const ShapeMesh& mesh = shape.primary_mesh;
    ASSERT_EQ(mesh.vertices.size(), 6u);
    EXPECT_EQ(mesh.vertices[4].z, -1.5f);
    ASSERT_EQ(mesh.faces.size(), 2u);
    EXPECT_EQ(mesh.faces[1].texture_index, 1);
    ASSERT_EQ(mesh.faces[1].corners.size(), 3u);
    EXPECT_EQ(mesh.faces[1].corners[1].vertex_index, 4);
    EXPECT_EQ(mesh.faces[1].corners[1].u, 0.5f);
    EXPECT_EQ(mesh.faces[1].corners[1].v, 0.25f);
    ASSERT_EQ(mesh.points.size(), 1u);
    EXPECT_EQ(mesh.points[0].name, "gun");
    EXPECT_EQ(mesh.points[0].y, -0.5f);
    // The parser fills in no geometry; that stays null.
    EXPECT_EQ(shape.geometry, nullptr);
}

TEST(ShapeTest, FixedPointValues) {
    // 0xFFFF0000 as a signed value is -65536, which is -1 in 16.16.
    EXPECT_EQ(FixedToFloat(static_cast<std::int32_t>(0xFFFF0000u)), -1.0f);
    EXPECT_EQ(FixedToFloat(0x00008000), 0.5f);
    EXPECT_EQ(FixedToFloat(0x00010000), 1.0f);
    EXPECT_EQ(FixedToFloat(0x7FFFFFFF), 32768.0f);  // rounded to single precision
}

TEST(ShapeTest, SmallestShapeHasOneBareNode) {
    Shape empty;
    empty.name = "x";
    // A nameless, meshless shape still needs a root node with no faces.
    const Shape shape = ParseShapeHierarchy(EncodeShape(empty, OneNode({})));
    EXPECT_EQ(shape.hierarchy_node_count, 1u);
    EXPECT_TRUE(shape.primary_mesh.vertices.empty());
}

struct BadShape {
    const char* what;
    std::function<void(Shape&, ShapeFileLayout&)> damage;
    const char* message;
};

TEST(ShapeTest, RefusesInconsistentShapes) {
    const BadShape cases[] = {
        {"no textures", [](Shape& s, ShapeFileLayout&) { s.texture_names.clear(); }, "Invalid shape polygon"},
        {"texture index", [](Shape& s, ShapeFileLayout&) { s.primary_mesh.faces[1].texture_index = 2; },
         "Invalid shape polygon"},
        {"two corners", [](Shape& s, ShapeFileLayout&) { s.linked_mesh.faces[1].corners.pop_back(); },
         "Invalid shape polygon"},
        {"vertex index", [](Shape& s, ShapeFileLayout&) { s.primary_mesh.faces[0].corners[2].vertex_index = 6; },
         "Shape vertex index is out of range"},
        {"no root", [](Shape&, ShapeFileLayout& l) { l.nodes.clear(); }, "Shape hierarchy has no root"},
        {"child past the nodes", [](Shape&, ShapeFileLayout& l) { l.nodes[0].second_link = 1; },
         "Invalid shape hierarchy child"},
        // The linked mesh has a third face; references count against the primary.
        {"face of the linked mesh only", [](Shape&, ShapeFileLayout& l) { l.nodes[0].faces_b = {2}; },
         "Invalid shape hierarchy face"},
        {"reference total", [](Shape&, ShapeFileLayout& l) { l.reference_total = 3; },
         "Shape hierarchy reference count mismatch"},
    };
    for (const BadShape& bad : cases) {
        SCOPED_TRACE(bad.what);
        // A fresh shape and layout per case, so each case damages only one thing.
        Shape shape = SampleShape();
        ShapeFileLayout layout = OneNode();
        bad.damage(shape, layout);
        const Bytes file = EncodeShape(shape, layout);
        EXPECT_THAT([&] { ParseShapeHierarchy(file); }, ThrowsMessage<std::runtime_error>(bad.message));
    }
}

TEST(ShapeTest, EveryCutFailsCleanlyAndExtraBytesAreRefused) {
    ShapeFileLayout layout = OneNode();
    layout.auxiliary = {{1, 2, 3}};
    Bytes file = EncodeShape(SampleShape(), layout);
    // Every proper prefix, including the empty one, must fail with a truncation error and never
    // read past the end.
    for (std::size_t size = 0; size < file.size(); ++size) {
        const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_THAT([&] { ParseShapeHierarchy(cut); },
                    ThrowsMessage<std::runtime_error>(StartsWith("Truncated binary asset at byte ")))
            << size;
    }
    // A payload that does not fit is reported at its start.
    const std::size_t payload = file.size() - (6 + 12 + 21);
    const Bytes shortPayload(file.begin(), file.end() - 1);
    EXPECT_THAT([&] { ParseShapeHierarchy(shortPayload); },
                ThrowsMessage<std::runtime_error>("Truncated binary asset at byte " + std::to_string(payload)));
    // One byte past a complete file is refused.
    file.push_back(0);
    EXPECT_THAT([&] { ParseShapeHierarchy(file); }, ThrowsMessage<std::runtime_error>("Unparsed trailing asset bytes"));
}

}  // namespace
}  // namespace quarrix::client::assets
