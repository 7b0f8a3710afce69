/*
 * Tests the scene clipping stage. It checks the view planes built from a camera with a guard band,
 * the clipping of triangles against those planes into per-texture vertex batches with screen
 * position, depth and lightmap coordinates, and the per-instance path of culling, level-of-detail
 * choice, mesh upload and team texture variants. A fixture owns a RecordingBackend that logs
 * backend calls, a flat 2 x 2 world holding a 1 x 1 "plain" bitmap, a scene and a renderer drawing
 * to that backend. BatchContext bundles these with a stats object and a pass number for each call.
 * The stats are running totals across every call that shares them, so expectations are cumulative.
 */
#include "scene/scene_clip.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "scene_fixtures.h"
#include "support/recording_backend.h"

namespace quarrix::client {
namespace {

using quarrix::test::RecordingBackend;
namespace rec = quarrix::test;

// Looking from the origin along +x: right is -y, up is +z; 640 x 480.
Camera AlongX(float far = 10000.0f) {
    Camera camera = Camera::LookAt({0, 0, 0}, {1, 0, 0}, 640, 480);
    camera.far_plane = far;
    return camera;
}

// The second corner always carries u = 1 and the third v = 1, which later checks use to tell
// corners apart after clipping.
SceneTriangle Triangle(Vec3f a, Vec3f b, Vec3f c, std::string texture = "plain", std::int32_t grid = 0) {
    SceneTriangle t;
    t.positions = {a, b, c};
    t.uvs = {std::array<float, 2>{0, 0}, {1, 0}, {0, 1}};
    t.texture = std::move(texture);
    t.lighting_grid = grid;
    return t;
}

class SceneClipTest : public testing::Test {
protected:
    SceneClipTest() {
        world_ = test::FlatWorld(2, 2, 100);
        // The "plain" bitmap lets texture lookups for the helper triangle's default name resolve.
        world_.bitmaps.Insert("plain", test::UniformBitmap(1, 1, world_.palette));
    }
    // Pass 1 is the world pass; pass 0, used by the sky, behaves differently at the far plane.
    BatchContext Context(const Camera& camera, std::uint32_t pass = 1) {
        return BatchContext{camera, scene_, world_, renderer_, stats_, pass, {}, {}, {}};
    }

    RecordingBackend backend_;
    assets::WorldAssets world_;
    Scene scene_;
    // Members are built in declaration order, so backend_ exists before renderer_ takes its
    // address.
    SceneRenderer renderer_{&backend_};
    SceneDrawStats stats_;
};

TEST_F(SceneClipTest, ViewPlanesBoundTheScreenWithAGuardBand) {
    const Camera camera = AlongX();
    const ViewPlanes planes = BuildViewPlanes(camera, 640, 480);
    // Plane 0 is the near plane: normal along forward and offset -0.25, so a point's distance is
    // its depth minus 0.25. Plane 1 is the far plane, reversed, at 10000.
    EXPECT_EQ(planes.planes[0], (std::array<double, 4>{1, 0, 0, -0.25}));
    EXPECT_EQ(planes.planes[1], (std::array<double, 4>{-1, 0, 0, 10000}));
    // Left: f R + a F with a = 320.625, normalised.
    const double length = std::hypot(480.0, 320.625);
    EXPECT_DOUBLE_EQ(planes.planes[2][0], 320.625 / length);
    EXPECT_DOUBLE_EQ(planes.planes[2][1], -480.0 / length);
    // A point on the screen's left guard edge (-0.625) at depth 10 lies on the plane.
    const double y = 320.625 / 480.0 * 10.0;  // camera x = -y
    // A point on the left guard edge at depth 10 must lie on the plane in double precision, and,
    // through ClipPlaneDistance, within 1e-3 in float.
    EXPECT_NEAR(planes.planes[2][0] * 10 + planes.planes[2][1] * y + planes.planes[2][3], 0.0, 1e-12);
    const ClipVertex onEdge{static_cast<float>(-y), 10, 0, 0, 0, 0, 0};
    EXPECT_NEAR(ClipPlaneDistance(onEdge, 2, camera, 640, 480), 0.0f, 1e-3f);
    // At depth 10 the near distance is 10 - 0.25 = 9.75, and the far distance is 10000 - 10 =
    // 9990.
    EXPECT_EQ(ClipPlaneDistance({0, 10, 0, 0, 0, 0, 0}, 0, camera, 640, 480), 9.75f);
    EXPECT_EQ(ClipPlaneDistance({0, 10, 0, 0, 0, 0, 0}, 1, camera, 640, 480), 9990.0f);
}

TEST_F(SceneClipTest, TrianglesAreClippedCountedAndBatched) {
    const Camera camera = AlongX();
    BatchContext context = Context(camera);
    // Wholly behind the eye.
    ClipAndBatchTriangle(context, Triangle({-5, 0, 0}, {-5, 1, 0}, {-5, 0, 1}), 1);
    EXPECT_EQ(stats_.rejected_triangles, 1u);
    EXPECT_EQ(stats_.triangles, 0u);
    // Inside the view: one triangle, no clipping.
    ClipAndBatchTriangle(context, Triangle({10, 0, 0}, {10, -1, 0}, {10, 0, 1}), 1);
    EXPECT_EQ(stats_.triangles, 1u);
    EXPECT_EQ(stats_.clipped_triangles, 0u);
    // Crossing the right edge (camera x = -y): a quadrilateral, two triangles.
    ClipAndBatchTriangle(context, Triangle({10, 0, 0}, {10, -20, 0}, {10, 0, 1}), 1);
    EXPECT_EQ(stats_.triangles, 3u);
    EXPECT_EQ(stats_.clipped_triangles, 1u);
    // Degenerate: rejected after clipping.
    ClipAndBatchTriangle(context, Triangle({10, 0, 0}, {10, -1, 0}, {10, -2, 0}), 1);
    EXPECT_EQ(stats_.rejected_triangles, 2u);

    // All three surviving triangles share texture, grid 0 and fog, so they land in a single batch.
    ASSERT_EQ(context.batches.size(), 1u);
    const auto& [key, vertices] = *context.batches.begin();
    EXPECT_EQ(key.fogged, 1);
    EXPECT_EQ(key.lighting_grid, 0u);
    EXPECT_EQ(key.texture, renderer_.texture_cache.at("plain").key);  // made on first use
    // Three triangles of three vertices each.
    ASSERT_EQ(vertices.size(), 9u);
    // The point straight ahead lands on the centre plus an eighth of a pixel.
    EXPECT_EQ(vertices[0].x, 320.125f);
    EXPECT_EQ(vertices[0].y, 240.125f);
    // z is depth / 14000 here, and in the next test too (7000 / 14000 = 0.5), although the far
    // planes differ.
    EXPECT_EQ(vertices[0].z, 10.0f / 14000.0f);
    // With focal 480, one unit at depth 10 covers 48 pixels: 320.125 + 48. Up is 48 pixels the
    // other way in y.
    EXPECT_EQ(vertices[1].x, 368.125f);  // 1 to the right at depth 10: 48 pixels
    EXPECT_EQ(vertices[2].y, 192.125f);  // 1 up
    EXPECT_EQ(vertices[0].diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(vertices[1].u, 1.0f);
}

TEST_F(SceneClipTest, DepthMapsToZAndFarAwayClampsAt0995) {
    const Camera camera = AlongX(20000.0f);
    BatchContext context = Context(camera);
    ClipAndBatchTriangle(context, Triangle({7000, 0, 0}, {7000, -100, 0}, {7000, 0, 100}), 0);
    ClipAndBatchTriangle(context, Triangle({15000, 0, 0}, {15000, -100, 0}, {15000, 0, 100}), 0);
    const auto& vertices = context.batches.begin()->second;
    ASSERT_EQ(vertices.size(), 6u);
    EXPECT_EQ(vertices[0].z, 0.5f);
    // rhw is 2 here, the reciprocal of z = 0.5.
    EXPECT_EQ(vertices[0].rhw, 2.0f);
    // 15000 / 14000 is above 1, so z is clamped to 0.995.
    EXPECT_EQ(vertices[3].z, 0.995f);

    // The sky pass lifts the far limit: the same far triangle survives a near far plane.
    const Camera shortSight = AlongX(100.0f);
    BatchContext world = Context(shortSight, 1);
    // In the world pass the triangle at depth 500 lies beyond the far plane of 100 and nothing is
    // batched.
    ClipAndBatchTriangle(world, Triangle({500, 0, 0}, {500, -10, 0}, {500, 0, 10}), 0);
    EXPECT_TRUE(world.batches.empty());
    BatchContext sky = Context(shortSight, 0);
    // In pass 0 the same triangle keeps all three vertices, since the far limit is lifted.
    ClipAndBatchTriangle(sky, Triangle({500, 0, 0}, {500, -10, 0}, {500, 0, 10}), 0);
    EXPECT_EQ(sky.batches.begin()->second.size(), 3u);
}

TEST_F(SceneClipTest, EdgesCuttingScreenCornersAddCorners) {
    const Camera camera = AlongX();
    // At depth 10 the screen spans x -6.68..6.65 and up -4.99..5.01: this
    // triangle cuts three of its corners (seven corners, five triangles); with
    // its top behind the eye it also crosses the near plane (five corners).
    struct Row {
        std::vector<ClipVertex> polygon;
        std::size_t corners;
    };
    // Each row gives a triangle in camera terms (x, depth, up, then the remaining attributes) and
    // the corner count expected after clipping. The second row's top corner has depth -10.
    const Row rows[] = {
        {{{0, 10, 9, 0, 0, 0, 0}, {-12, 10, -6.5f, 1, 0, 0, 0}, {12, 10, -4, 0, 1, 0, 0}}, 7},
        {{{0, -10, 9, 0, 0, 0, 0}, {-12, 10, -6.5f, 1, 0, 0, 0}, {12, 10, -4, 0, 1, 0, 0}}, 5},
    };
    for (const Row& row : rows) {
        // In world space camera x = -y, depth = x, up = z.
        SceneDrawStats stats;
        BatchContext context{camera, scene_, world_, renderer_, stats, 1, {}, {}, {}};
        std::array<Vec3f, 3> corners;
        for (std::size_t i = 0; i < 3; ++i) {
            // Camera space maps to world as world x = depth, world y = -camera x, world z = up.
            corners[i] = {row.polygon[i].depth, -row.polygon[i].x, row.polygon[i].up};
        }
        ClipAndBatchTriangle(context, Triangle(corners[0], corners[1], corners[2]), 0);
        // A clipped polygon of n corners is drawn as n - 2 triangles.
        EXPECT_EQ(stats.triangles, row.corners - 2);
        EXPECT_EQ(stats.clipped_triangles, 1u);
    }
}

TEST_F(SceneClipTest, CornersExactlyOnAPlaneAreKept) {
    const Camera camera = AlongX();  // focal 480, centre (320, 240), near 0.25, far 10000
    // Corner a lies exactly on the plane (its distance is exactly 0 in float
    // and double); b and c lie inside every plane. The triangle stays whole,
    // a first, landing on the plane's screen edge (-0.625 + 0.125 on the left).
    struct Row {
        const char* plane;
        ClipVertex a, b, c;        // camera x, depth, up
        float screen_x, screen_y;  // where a lands
    };
    // Screen positions follow 320 + x * 480 / depth + 0.125 and 240 - up * 480 / depth + 0.125.
    // For left, 320 - 320.625 + 0.125 = -0.5; for top, 240 - 240.625 + 0.125 = -0.5.
    const Row rows[] = {
        {"near", {0, 0.25f, 0}, {0.1f, 1, 0}, {0, 1, 0.1f}, 320.125f, 240.125f},
        {"far", {0, 10000, 0}, {0, 9000, 0}, {0, 9000, 100}, 320.125f, 240.125f},
        {"left", {-320.625f, 480, 0}, {0, 480, 0}, {0, 480, 10}, -0.5f, 240.125f},
        {"right", {319.375f, 480, 0}, {0, 480, 0}, {0, 480, 10}, 639.5f, 240.125f},
        {"top", {0, 480, 240.625f}, {0, 480, 0}, {10, 480, 0}, 320.125f, -0.5f},
        {"bottom", {0, 480, -239.375f}, {0, 480, 0}, {10, 480, 0}, 320.125f, 479.5f},
    };
    // Same camera-to-world mapping as in the previous test.
    const auto world = [](const ClipVertex& v) { return Vec3f{v.depth, -v.x, v.up}; };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.plane);
        SceneDrawStats stats;
        BatchContext context{camera, scene_, world_, renderer_, stats, 1, {}, {}, {}};
        ClipAndBatchTriangle(context, Triangle(world(row.a), world(row.b), world(row.c)), 0);
        EXPECT_EQ(stats.triangles, 1u);
        EXPECT_EQ(stats.rejected_triangles, 0u);
        EXPECT_EQ(stats.clipped_triangles, 0u);
        ASSERT_EQ(context.batches.size(), 1u);
        const std::vector<ge::renderer::Vertex>& vertices = context.batches.begin()->second;
        ASSERT_EQ(vertices.size(), 3u);
        EXPECT_NEAR(vertices[0].x, row.screen_x, 1e-3f);
        EXPECT_NEAR(vertices[0].y, row.screen_y, 1e-3f);
        // Vertex order is kept: a stays first with u 0, and b follows with u 1.
        EXPECT_EQ(vertices[0].u, 0.0f);
        EXPECT_EQ(vertices[1].u, 1.0f);
    }
}

TEST_F(SceneClipTest, LitTrianglesCarryLightmapCoordinatesAndNeedTheirTexture) {
    scene_.lighting_grids.push_back(BuildTerrainLightingGrid(world_.land, 0, 0));  // 100 x 100
    // The camera sits above the ground looking almost straight down at the lit triangle.
    const Camera camera = Camera::LookAt({50, 50, 100}, {50, 51, 0}, 640, 480);
    BatchContext context = Context(camera);
    // Lighting grid numbers start at 1, so 1 names the grid just pushed; unlit triangles use 0, as
    // the batch key in an earlier test shows.
    const SceneTriangle lit = Triangle({25, 50, 0}, {75, 50, 0}, {50, 75, 0}, "@terrain/0", 1);
    // The texture "@terrain/0" is not in the renderer's texture cache, and the lookup throws
    // std::out_of_range.
    EXPECT_THROW(ClipAndBatchTriangle(context, lit, 1), std::out_of_range);  // not uploaded
    // A cache entry with key 7 stands in for an uploaded terrain texture.
    renderer_.texture_cache["@terrain/0"] = {7, false};
    ClipAndBatchTriangle(context, lit, 1);
    const auto& [key, vertices] = *context.batches.begin();
    EXPECT_EQ(key.lighting_grid, 1u);
    EXPECT_EQ(key.texture, 7u);
    // (0.25, 0.5) -> 16384, 32768 (half away from zero: 16383.75 and 32767.5).
    EXPECT_EQ(vertices[0].specular, 16384u | 32768u << 16);
    // Only one grid exists, so grid 2 is out of range.
    EXPECT_THROW(ClipAndBatchTriangle(context, Triangle({25, 50, 0}, {75, 50, 0}, {50, 75, 0}, "plain", 2), 1),
                 std::out_of_range);
}

// A bumpy 16 x 16 grid of quads (512 triangles) over 16 x 16 units.
constexpr std::uint32_t kGridTriangles = 512;
// Builds 17 x 17 vertices at integer x and y (index row * 17 + column), with heights of 0, 0.1 or
// 0.2 from (r * c) % 3. Each cell becomes one four-corner face with uvs from (0, 0) to (1, 1).
assets::Shape GridShape(std::vector<std::string> textures = {"panel"}) {
    assets::Shape shape;
    shape.name = "grid";
    shape.texture_names = std::move(textures);
    for (int r = 0; r <= 16; ++r) {
        for (int c = 0; c <= 16; ++c) {
            shape.primary_mesh.vertices.push_back(
                {static_cast<float>(c), static_cast<float>(r), 0.1f * static_cast<float>((r * c) % 3)});
        }
    }
    for (int r = 0; r < 16; ++r) {
        for (int c = 0; c < 16; ++c) {
            const auto v = [](int row, int column) { return static_cast<std::uint16_t>(row * 17 + column); };
            shape.primary_mesh.faces.push_back(
                {0, {{v(r, c), 0, 0}, {v(r, c + 1), 1, 0}, {v(r + 1, c + 1), 1, 1}, {v(r + 1, c), 0, 1}}});
        }
    }
    return shape;
}

TEST_F(SceneClipTest, InstancesAreCulledSimplifiedAndDrawnAsMeshes) {
    const Camera camera = AlongX();
    const ViewPlanes planes = BuildViewPlanes(camera, 640, 480);
    assets::Shape shape = GridShape();
    // Distances along the view axis decide level of detail: 30 is drawn in full, 3000 coarse, -100
    // lies behind the eye, and the last instance is flagged as a unit.
    scene_.AddModelInstance(shape, {30, 0, 0, 0, 0, 0}, -1, false, true);     // near: full
    scene_.AddModelInstance(shape, {3000, 0, 0, 0, 0, 0}, -1, false, true);   // far: coarse
    scene_.AddModelInstance(shape, {-100, 0, 0, 0, 0, 0}, -1, false, true);   // behind: culled
    scene_.AddModelInstance(shape, {3000, 0, 0, 0, 0, 0}, -1, true, true);    // a unit: never simplified
    renderer_.model_lod = 1;
    BatchContext context = Context(camera);
    // Mode 2 draws through meshes; the final true admits units, which the later call turns off.
    for (const ModelInstance& instance : scene_.instances) ProcessInstance(context, instance, planes, 2, true);

    // AddModelInstance filled in the shape's geometry, which every instance shares.
    const ModelGeometry& full = *shape.geometry;
    ASSERT_EQ(full.triangle_count, kGridTriangles);
    // The simplified geometries are built once, and both the coarse and the fine level exist.
    ASSERT_EQ(full.simplified_built, 1);
    ASSERT_TRUE(full.simplified_coarse);
    ASSERT_TRUE(full.simplified_fine);
    EXPECT_LT(full.simplified_coarse->triangle_count, full.simplified_fine->triangle_count);
    EXPECT_LT(full.simplified_fine->triangle_count, kGridTriangles);
    EXPECT_EQ(stats_.model_instances, 4u);
    EXPECT_EQ(stats_.models_rejected, 1u);
    // The culled instance's 512 triangles count as rejected.
    EXPECT_EQ(stats_.rejected_triangles, kGridTriangles);
    // The near instance and the unit are drawn in full, and the far instance uses the coarse
    // level.
    EXPECT_EQ(stats_.model_triangles, kGridTriangles + full.simplified_coarse->triangle_count + kGridTriangles);
    // One mesh per geometry drawn: the full one and the coarse one.
    EXPECT_EQ(stats_.model_mesh_uploads, 2u);
    EXPECT_EQ(backend_.CallsOf<rec::CreateStaticMeshCall>().size(), 2u);
    EXPECT_EQ(context.drawn.size(), 3u);
    EXPECT_EQ(context.drawn[0].depth, 30.0f);
    EXPECT_EQ(stats_.triangles, stats_.model_triangles);

    // Without objects, units are culled untested; the map's models stay.
    SceneDrawStats quiet;
    BatchContext second{camera, scene_, world_, renderer_, quiet, 1, {}, {}, {}};
    // With false, the unit instance is rejected without a view test and uploads nothing.
    ProcessInstance(second, scene_.instances[3], planes, 2, false);
    EXPECT_EQ(quiet.models_rejected, 1u);
    EXPECT_EQ(quiet.model_mesh_uploads, 0u);
}

// The placement an instance keeps follows every change of its pose and its
// model's box, to the bit (a turn from 0 to -0 included), and so does culling.
TEST_F(SceneClipTest, KeptPlacementFollowsThePoseAndTheModel) {
    assets::Shape shape = GridShape();
    scene_.AddModelInstance(shape, {30, 0, 0, 0, 0, 0}, -1, false, true);
    ModelInstance& instance = scene_.instances.back();
    // A copy of the geometry with a smaller box, swapped in by the "other model" change.
    ModelGeometry smaller = *instance.geometry;
    smaller.bounds.max = {8, 8, 0.2f};
    const auto smallerGeometry = std::make_shared<const ModelGeometry>(smaller);
    // Comparing raw bit patterns makes 0 and -0 differ, so a stale placement cannot pass by equal
    // value.
    const auto bits = [](const InstancePlacement& p) {
        std::vector<std::uint32_t> out;
        for (float v : p.rotation.m) out.push_back(std::bit_cast<std::uint32_t>(v));
        for (float v : {p.box.min.x, p.box.min.y, p.box.min.z, p.box.max.x, p.box.max.y, p.box.max.z}) {
            out.push_back(std::bit_cast<std::uint32_t>(v));
        }
        return out;
    };
    const std::vector<std::pair<const char*, std::function<void(ModelInstance&)>>> changes = {
        {"as added", [](ModelInstance&) {}},
        {"moved", [](ModelInstance& i) { i.position.y = 5.5f; }},
        {"turned", [](ModelInstance& i) { i.rotation.z = 0.75f; }},
        {"rolled", [](ModelInstance& i) { i.rotation.x = -0.25f; }},
        {"yaw 0", [](ModelInstance& i) { i.rotation.x = i.rotation.z = 0.0f; }},
        {"yaw -0", [](ModelInstance& i) { i.rotation.z = -0.0f; }},
        {"other model", [&](ModelInstance& i) { i.geometry = smallerGeometry; }},
        {"behind", [](ModelInstance& i) { i.position.x = -100.0f; }},
    };
    const ViewPlanes planes = BuildViewPlanes(AlongX(), 640, 480);
    // The changes apply one after another to the same instance, each building on the last.
    for (const auto& [name, change] : changes) {
        change(instance);
        InstancePlacement fresh;
        fresh.rotation = ge::renderer::EulerRotation({instance.rotation.x, instance.rotation.y, instance.rotation.z});
        fresh.box = InstanceWorldBounds(instance, fresh.rotation);
        EXPECT_EQ(bits(PlacementOf(instance)), bits(fresh)) << name;
        // Asking again checks that the kept placement stays unchanged without further changes.
        EXPECT_EQ(bits(PlacementOf(instance)), bits(fresh)) << name << ", asked again";
        SceneDrawStats stats;
        BatchContext context{AlongX(), scene_, world_, renderer_, stats, 1, {}, {}, {}};
        ProcessInstance(context, instance, planes, 2, true);
        EXPECT_EQ(stats.models_rejected, IsOutsideView(instance, fresh.rotation, planes) ? 1u : 0u) << name;
    }
    // The last change left the instance behind the eye, so it ends outside the view.
    EXPECT_TRUE(IsOutsideView(instance, PlacementOf(instance).rotation, planes));
}

TEST_F(SceneClipTest, LevelOfDetailSparesFlatModelsAndShields) {
    // Largest extent 0: no simplified geometry at all.
    ModelGeometry point;
    point.positions = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    point.faces = {{0, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}}};
    FinishModelGeometry(point);
    // All positions coincide, so the largest extent is 0 and no simplified geometry is built.
    EXPECT_EQ(BuildLodGeometry(point, 8), nullptr);

    const Camera camera = AlongX();
    const ViewPlanes planes = BuildViewPlanes(camera, 640, 480);
    assets::Shape shield = GridShape({"@shield/field"});
    scene_.AddModelInstance(shield, {3000, 0, 0, 0, 0, 0}, -1, false, true);
    // Even at the highest level and at a far distance, the shield texture keeps the model at full
    // detail.
    renderer_.model_lod = 2;
    BatchContext context = Context(camera);
    ProcessInstance(context, scene_.instances[0], planes, 2, true);
    EXPECT_EQ(shield.geometry->simplified_built, 0);
    EXPECT_EQ(stats_.model_triangles, kGridTriangles);
}

TEST_F(SceneClipTest, TeamsPickTheirTextureVariants) {
    for (const char* name : {"ventpannel", "ventpannelR", "ventpannelG"}) {
        world_.bitmaps.Insert(name, test::UniformBitmap(1, 2, world_.palette));
    }
    const Camera camera = AlongX();
    const ViewPlanes planes = BuildViewPlanes(camera, 640, 480);
    assets::Shape shape = GridShape({"ventpannel"});
    const auto key = [&](const char* name) { return renderer_.TextureKey(world_, scene_, name); };
    struct Row {
        std::int32_t team;
        const char* texture;
    };
    // Among these teams, 1 picks the R variant, 2 and -1 keep the base name, and 0, 3 and 7 pick
    // G.
    for (const Row& row : {Row{-1, "ventpannel"}, Row{0, "ventpannelG"}, Row{1, "ventpannelR"},
                           Row{2, "ventpannel"}, Row{3, "ventpannelG"}, Row{7, "ventpannelG"}}) {
        scene_.instances.clear();
        scene_.AddModelInstance(shape, {30, 0, 0, 0, 0, 0}, row.team, false, true);
        // Mesh path: the ranges of the team's variant.
        BatchContext meshes = Context(camera);
        // Mode 2 fills mesh_draws, while mode 0 expands into triangle batches.
        ProcessInstance(meshes, scene_.instances[0], planes, 2, true);
        ASSERT_EQ(meshes.mesh_draws.size(), 1u) << row.team;
        EXPECT_EQ(meshes.mesh_draws.begin()->first.texture, key(row.texture)) << row.team;
        // Expanded path: the triangles' own texture names.
        BatchContext expanded = Context(camera);
        ProcessInstance(expanded, scene_.instances[0], planes, 0, true);
        ASSERT_EQ(expanded.batches.size(), 1u) << row.team;
        EXPECT_EQ(expanded.batches.begin()->first.texture, key(row.texture)) << row.team;
    }
    // The six mode-0 passes each expand all 512 triangles.
    EXPECT_EQ(stats_.model_triangles_expanded, 6u * kGridTriangles);
    EXPECT_EQ(stats_.model_mesh_uploads, 1u);  // one mesh, four range lists
}

TEST_F(SceneClipTest, InstanceWorldCameraMapsModelToCameraSpace) {
    const Camera camera = Camera::LookAt({5, 6, 7}, {5, 16, 7}, 640, 480);
    const ge::renderer::Matrix3 quarter = ge::renderer::EulerRotation({0, 0, 0});
    // The zero angles give the identity rotation, and the model is placed at (10, 20, 30).
    const ge::renderer::WorldCamera placed = MakeInstanceWorldCamera(camera, {10, 20, 30}, quarter);
    // Looking along +y, right is +x: 10 - 5 = 5. Forward gives 20 - 6 = 14, and up gives 30 - 7 =
    // 23.
    EXPECT_EQ(placed.camera[0], (std::array<float, 4>{1, 0, 0, 5}));    // right . p - 5
    EXPECT_EQ(placed.camera[1], (std::array<float, 4>{0, 1, 0, 14}));   // forward . p - 6
    EXPECT_EQ(placed.camera[2], (std::array<float, 4>{0, 0, 1, 23}));
    EXPECT_EQ(placed.placement[1], (std::array<float, 4>{0, 1, 0, 20}));
    EXPECT_EQ(placed.focal, 480.0f);
    EXPECT_EQ(placed.far_plane, 10000.0f);
}

TEST_F(SceneClipTest, TerrainBatchStateAppliesTheLightmapAndClamping) {
    renderer_.lightmaps = {41, 42};
    renderer_.clamped_textures = {9};
    renderer_.terrain_shading = 0;
    renderer_.material_blending = 1;
    ge::renderer::DrawState pass;
    pass.fog_mode = ge::renderer::kFogLinearDepth;
    // Texture 9 is in the clamped set, and grid 2 selects lightmap 42, the second entry, since
    // grid numbers start at 1.
    const ge::renderer::DrawState lit = MakeTerrainBatchState(renderer_, pass, 9, 2, 0);
    EXPECT_EQ(lit.fog_mode, ge::renderer::kFogOff);
    EXPECT_EQ(lit.lightmap, 42u);
    EXPECT_EQ(lit.use_lightmap, 0);
    EXPECT_EQ(lit.use_terrain_materials, 1);
    EXPECT_EQ(lit.blend_terrain_materials, 1);
    EXPECT_EQ(lit.address_u, ge::renderer::kAddressClamp);
    // Texture 8, which is not clamped, with grid 0 and a final argument of 1 leaves the pass state
    // untouched.
    const ge::renderer::DrawState plain = MakeTerrainBatchState(renderer_, pass, 8, 0, 1);
    EXPECT_EQ(plain, pass);
    renderer_.texture_filter = 1;
    // With texture_filter 1 the clamped texture 9 is addressed with wrap.
    EXPECT_EQ(MakeTerrainBatchState(renderer_, pass, 9, 0, 1).address_u, ge::renderer::kAddressWrap);
    // Grid 3 is past the two lightmaps and throws std::out_of_range.
    EXPECT_THROW(MakeTerrainBatchState(renderer_, pass, 9, 3, 1), std::out_of_range);
}

}  // namespace
}  // namespace quarrix::client
