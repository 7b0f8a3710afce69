#pragma once
// The offline viewer's JSON report and summary line.
//
// The report states a run's inputs, the data it loaded, the final camera and
// vehicle pose, the movement state and a checksum of the last frame, so that
// tools can compare two runs exactly. Its layout is fixed: keys in a fixed
// order, no white space but the line breaks shown below, numbers as plain
// decimal integers or with 17 significant digits (floats widened to double),
// texts quoted by QuoteReportText, booleans as true or false.
//
//   {
//   "map":..,"shape":..,"width":..,"height":..,"frames":..,"warp":..,"movement":..,
//     "physics_ticks":..,"texture_seed":..,"color_bias":[r,g,b],"image_crc32":..,"opened_files":[..],
//   "loaded_modules":[..],
//   "camera_matrix":[12 values],"focal":..,"center":[x,y],"vehicle":[x,y,z],"euler":[r,p,y]
//     (with movement: ,"configuration_identity":..,"simulation_ms":..,"velocity":[x,y,z],"fuel":..),
//   "materials":[..],"primary":MESH,"linked":MESH,"hierarchy_nodes":..,"auxiliary_records":..,
//   "terrain":{"width":..,"height":..,"extent":[x,y],"heights":[..],"tags":[..]},
//   "textures":{NAME:{"source_crc32":..,"mips":[[w,h,crc],..]},..},
//   "composites":[{"tag":..,"base_layer":..,"template_family":..,"layers":[{"texture":..,"mask":..}]},..],
//   "terrain_triangles":..,"border_triangles":..,"vehicle_triangles":..,"submitted_triangles":..,
//     "culled_triangles":..
//   }
//
// A float or double that is not finite (a physics blow-up) is written as
// null, so the report stays valid JSON.

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"
#include "data/shape.h"
#include "data/world_assets.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "scene/scene_renderer.h"

namespace quarrix::client {

// What the report shows of the movement sandbox after the last frame.
struct ViewerMovementReport {
    std::uint64_t physics_ticks = 0;
    std::string configuration_identity;  // the world's parameter-set id
    std::uint64_t simulation_ms = 0;
    std::array<float, 3> velocity{};  // the owned body's
    float fuel = 0.0f;                // the owned body's (the first of the world's snapshot)
};

// Everything one report is made of. options supplies the report path, the map
// and shape names as asked, width, height, warp, seed and the final vehicle
// pose; movement is empty when the run had no movement sandbox.
struct ViewerReportInputs {
    const CommandLineOptions& options;
    const assets::WorldAssets& world;
    const Scene& scene;
    const Camera& camera;
    const SceneDrawStats& stats;
    std::uint32_t frames_rendered = 0;
    const std::vector<std::uint32_t>& pixels;  // the read-back frame as the backend returned it
    std::optional<ViewerMovementReport> movement;
};

// Writes the report to options.report_path; nothing (and no module list)
// without a path. Creates missing parent folders (std::filesystem's error on
// failure), then throws std::runtime_error "Cannot write report" when the file
// cannot be opened, "Report write failed" when writing fails, and "Module
// enumeration failed" from ListLoadedModules. A partly written file stays.
void WriteViewerReport(const ViewerReportInputs& inputs);

// The body of the report without the opening path handling: what
// WriteViewerReport writes, with the module list given.
void WriteViewerReportJson(std::ostream& out, const ViewerReportInputs& inputs,
                           const std::vector<std::filesystem::path>& modules);

// {"vertices":[[x,y,z],..],"faces":[{"material":m,"corners":[[i,u,v],..]},..],
//  "points":[{"name":..,"position":[x,y,z]},..]}
void WriteMeshJson(std::ostream& out, const assets::ShapeMesh& mesh);

// The JSON string literal of a byte string: bytes below 32 as \u00XX, a
// backslash before '"' and '\', every other byte as it is.
std::string QuoteReportText(std::string_view text);

// The two summary lines printed after the report.
std::string ViewerSummary(std::string_view map, std::string_view shape, std::uint64_t terrainTriangles,
                          std::uint64_t vehicleTriangles, std::size_t sourceTextures, std::uint32_t frames,
                          double seconds);

}  // namespace quarrix::client
