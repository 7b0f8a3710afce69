/*
 * Implements the frame helpers. The terrain pick marches a ray along the view and bisects where it
 * crosses the ground. The range ring projects points that follow the terrain onto the upper
 * canvas. PrepareWorld keeps the game scene, the renderers and the map images in step with the
 * session's world generation and terrain revision. It compares these against the values last seen,
 * stored on the GameScreen, so it can run every frame and does work only when they change. The
 * canvas helpers reuse a canvas the caller owns and clear it before returning it. The picture
 * helpers turn a backend failure into std::runtime_error carrying the backend's last error.
 */
#include "app/frame_helpers.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "app/frame_handlers.h"
#include "app/game_screen.h"
#include "app/ui_event.h"
#include "display/png_writer.h"
#include "lobby/discord_presence.h"
#include "renderer/backend.h"
#include "session/unit_kinds.h"
#include "ui/canvas.h"
#include "ui/hud.h"
#include "ui/shaded_palette.h"

namespace quarrix::client {
namespace {

// A sample on the view ray, in double precision: x and y are the map's horizontal axes (y is
// checked against extent_z) and z is the height.
struct RayPoint {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// The bounds are inclusive, so a point exactly on the map's edge counts as over it.
bool OverMap(const assets::LandGrid& land, const RayPoint& p) {
    return p.x >= 0.0 && p.y >= 0.0 && p.x <= land.extent_x && p.y <= land.extent_z;
}

// The sample is narrowed to float for the land grid's height lookup.
double GroundAt(const assets::LandGrid& land, const RayPoint& p) {
    return land.HeightAt(static_cast<float>(p.x), static_cast<float>(p.y));
}

}  // namespace

TerrainAimPoint PickTerrainAlongView(const assets::LandGrid& land, const Camera& camera, float maxDistance) {
    const std::array<double, 3> eye = camera.Eye();
    // The ray point at parameter t from the eye, with camera.forward used as given, so t is
    // measured in multiples of forward's length.
    const auto at = [&](double t) {
        return RayPoint{eye[0] + t * camera.forward[0], eye[1] + t * camera.forward[1], eye[2] + t * camera.forward[2]};
    };
    bool previousAbove = false;  // the previous sample was over the map and above the ground
    // t takes the values 0, 1, 2, ... while t <= maxDistance. With maxDistance 3.5 the samples are
    // t = 0..3, so a crossing between t = 3 and 3.5 is not found.
    for (double t = 0.0; t <= maxDistance; t += 1.0) {
        const RayPoint p = at(t);
        if (!OverMap(land, p)) {
            previousAbove = false;
            continue;
        }
        // A sample exactly at ground height counts as not above, so touching the surface ends a
        // run above it.
        const bool above = p.z > GroundAt(land, p);
        // A hit needs two consecutive samples over the map, the first above the ground and the
        // second at or below it. A ray that starts below the ground, or enters the map already
        // below it, finds nothing until it rises and falls again.
        if (!above && previousAbove) {
            double low = t - 1.0;  // above the ground
            double high = t;       // at or below it
            // Sixteen halvings shrink the one-unit bracket to 1/65536 of a unit. Throughout, low
            // stays above the ground and high stays at or below it.
            for (int step = 0; step < 16; ++step) {
                const double middle = (low + high) * 0.5;
                const RayPoint m = at(middle);
                if (GroundAt(land, m) < m.z) {
                    low = middle;
                } else {
                    high = middle;
                }
            }
            // The midpoint of the final bracket. The returned height is the ground under that
            // point, not the ray's z, so the point lies on the surface.
            const RayPoint hit = at((low + high) * 0.5);
            return {static_cast<float>(hit.x), static_cast<float>(hit.y), static_cast<float>(GroundAt(land, hit)),
                    true};
        }
        previousAbove = above;
    }
    // A default TerrainAimPoint: valid is false and every coordinate is zero.
    return {};
}

void DrawRangeRing(ui::Canvas& canvas, const assets::LandGrid& land, const Camera& camera, float centreX, float centreY,
                   float radius) {
    const std::uint8_t color = ui::RampColor(19, 1.0);
    for (int i = 0; i < 720; ++i) {
        // Half a degree per step: 720 samples cover 2π radians.
        const double angle = i * 2.0 * std::numbers::pi / 720.0;
        const auto x = static_cast<float>(centreX + radius * std::cos(angle));
        const auto y = static_cast<float>(centreY + radius * std::sin(angle));
        // Each point off the map is skipped on its own, so a ring that reaches past the map edge
        // is drawn as separate arcs.
        if (x < 0.0f || y < 0.0f || x > land.extent_x || y > land.extent_z) continue;
        const ProjectedPoint p = Camera::Project({x, y, land.HeightAt(x, y) + 0.5f}, camera);
        // The negated comparison also drops a NaN depth.
        if (!(p.depth > camera.near_plane)) continue;
        // Only rows 0..359 are drawn, even when the canvas is taller.
        if (!(p.screen_x >= 0.0f && p.screen_x < static_cast<float>(canvas.Width()) && p.screen_y >= 0.0f &&
              p.screen_y < 360.0f)) {
            continue;
        }
        // The coordinates here are non-negative, so truncation picks the pixel that contains the
        // point.
        canvas.SetPixel({static_cast<std::int32_t>(p.screen_x), static_cast<std::int32_t>(p.screen_y)}, color);
    }
}

std::string FormatFixed(double value, int decimals) {
    std::ostringstream text;
    // The classic locale keeps '.' as the decimal point whatever the global locale is.
    text.imbue(std::locale::classic());
    text << std::fixed << std::setprecision(decimals) << value;
    return text.str();
}

void CreateParentDirectories(const std::filesystem::path& path) {
    // An empty path or a bare file name has no folder to create. create_directories returns false
    // without an error when the folders already exist.
    if (path.empty() || !path.has_parent_path()) return;
    std::filesystem::create_directories(path.parent_path());
}

ImageSize BugReportScreenshotSize(std::uint32_t width, std::uint32_t height) {
    // A zero side would divide by zero below, so the result is 0x0.
    if (width == 0 || height == 0) return {};
    // Worked example: 1920x1080 gives w = 640 and h = 640*1080/1920 = 360. 1080x1920 gives h =
    // 1137, which is clamped to 360, and then w = 1080*360/1920 = 202.
    std::uint64_t w = std::min<std::uint32_t>(width, 640);
    std::uint64_t h = w * height / width;
    if (h > 360) {
        h = 360;
        w = std::uint64_t{width} * 360 / height;
    }
    // Very wide frames can round a side down to 0 (2000x1 gives h = 640*1/2000 = 0), so each side
    // is raised to at least 1.
    return {static_cast<std::uint32_t>(std::max<std::uint64_t>(w, 1)),
            static_cast<std::uint32_t>(std::max<std::uint64_t>(h, 1))};
}

void PrepareWorld(GameScreen& screen) {
    GameSession& session = *screen.session;
    const assets::WorldAssets& world = *std::as_const(session).Assets();
    const std::int32_t generation = session.ConnectionOf().WorldGeneration();
    // The world is unchanged and its scene is already built, so only a new terrain revision needs
    // work.
    if (screen.scene_ready && generation == screen.world_generation_seen) {
        if (session.TerrainRevision() == screen.terrain_revision_seen) return;
        // The same map, edited.
        screen.scene->RebuildTerrain(world);
        // The world renderer and the map image are refreshed after the scene that they read.
        screen.world_renderer->UpdateAfterEdit(world, *screen.scene);
        screen.entry_renderer->BuildMapImage(world, *screen.scene, *screen.world_renderer);
        screen.terrain_revision_seen = session.TerrainRevision();
        return;
    }

    // This point is reached for a new world generation or a scene not yet built, and the full
    // rebuild follows.
    screen.terrain_revision_seen = session.TerrainRevision();
    // The editor is switched off for the new world. Held input is released at the previous frame's
    // time so that no key stays down across the change.
    if (screen.map_editor->active) {
        screen.map_editor->Deactivate();
        ReleaseAllInput(screen, screen.previous_frame_time);
    }

    // The terrain, sky, scatter and map geometry; the world's own vehicle
    // shape is not part of the game's scene (units are added per frame).
    Scene scene(world, ScenePose{});
    // Only the first terrain_triangle_count triangles that the Scene constructor built are kept.
    scene.triangles.resize(scene.terrain_triangle_count);
    scene.instances.insert(scene.instances.end(), scene.map_geometry_instances.begin(),
                           scene.map_geometry_instances.end());
    *screen.scene = std::move(scene);
    // Records how many instances the static scene holds.
    screen.scene_base_instances = screen.scene->instances.size();

    screen.world_generation_seen = generation;
    screen.scene_ready = true;
    screen.tactical_map->Reset();
    screen.targeting->Reset();

    // The camera starts 200 and 260 units back from the map's centre on the two horizontal axes
    // and 210 above the ground there, looking at the centre.
    const float centreX = world.land.extent_x * 0.5f;
    const float centreY = world.land.extent_z * 0.5f;
    const float h = world.land.HeightAt(centreX, centreY);
    // The view is 360 tall only with an own vehicle, the HUD preference on and free flight off;
    // otherwise it is 480.
    const bool hudView = session.OwnVehicleId() != 0 && screen.preferences->hud && !screen.free_flight->Active();
    screen.game_camera = Camera::LookAt({centreX - 200.0f, centreY - 260.0f, h + 210.0f}, {centreX, centreY, h}, 640,
                                        hudView ? 360 : 480);

    // The setting is copied before Upload so that the upload uses it.
    screen.world_renderer->terrain_seam_blending = screen.preferences->settings.terrain_seam_blending;
    screen.world_renderer->Upload(world, *screen.scene, true, false);
    screen.entry_renderer->BuildMapImage(world, *screen.scene, *screen.world_renderer);
    // Previews are rendered only when the session has a shape library: teams 1..2, unit kinds 0..1
    // for each.
    if (assets::ShapeLibrary* shapes = session.Shapes()) {
        assets::WorldAssets& shapeWorld = *session.Assets();
        for (std::int32_t team = 1; team <= 2; ++team) {
            for (std::int32_t kind = 0; kind <= 1; ++kind) {
                assets::Shape& shape = shapes->Find(UnitShapeName(kind, team), shapeWorld);
                screen.entry_renderer->RenderPreview(shapeWorld, shape, team, 0, 170, 87, "entry_grid", 0, 0);
            }
        }
    }
    screen.world_backend->ResetStateCache();
}

ui::GameMenuContext GameMenuContextOf(const GameScreen& screen) {
    const GameSession& session = *screen.session;
    const net::ConnectionState state = session.ConnectionOf().GetState();
    // Only Ready counts as in game, while every state other than Disconnected or Failed counts as
    // an active connection.
    const bool inGame = state == net::ConnectionState::Ready;
    ui::GameMenuContext context;
    context.advancedGraphics = screen.options->renderer != "d3d9";
    context.d3d11 = screen.options->renderer == "d3d11";
    context.inGame = inGame;
    // A team switch under way counts as not being on a team.
    context.onTeam = session.OwnTeam() > 0 && !screen.team_switch;
    context.joinLinkAvailable =
        inGame && EnvironmentForServer(screen.connect->host, static_cast<std::uint16_t>(screen.connect->port));
    // An update is offered only while the monitor is enabled, and then for a detected update or a
    // refused connection.
    context.updateReady = screen.update_monitor->IsEnabled() &&
                          (screen.update_monitor->HasUpdate() || session.ConnectionOf().IsRefused());
    context.connectionActive = state != net::ConnectionState::Disconnected && state != net::ConnectionState::Failed;
    context.audioOutput = "XAudio2";
    context.displays = screen.window->Displays();
    return context;
}

std::vector<std::uint32_t> ScaleNearest(const std::vector<std::uint32_t>& pixels, std::uint32_t width,
                                        std::uint32_t height, std::uint32_t newWidth, std::uint32_t newHeight) {
    // Each output pixel reads source = index * old size / new size, truncated, so 640 to 320 takes
    // columns 0, 2, 4, .... pixels must hold width*height entries. A new side of 0 gives an empty
    // vector.
    std::vector<std::uint32_t> scaled(std::size_t{newWidth} * newHeight);
    for (std::uint32_t y = 0; y < newHeight; ++y) {
        const std::uint64_t sourceY = std::uint64_t{y} * height / newHeight;
        for (std::uint32_t x = 0; x < newWidth; ++x) {
            const std::uint64_t sourceX = std::uint64_t{x} * width / newWidth;
            scaled[std::size_t{y} * newWidth + x] = pixels[sourceY * width + sourceX];
        }
    }
    return scaled;
}

bool LobbyHasTextFocus(const ui::LobbyMenu& lobby) {
    return lobby.screen >= ui::LobbyMenu::kTeams && (lobby.logBox.Typing() || lobby.pages.HasTextInput());
}

void ShadeFrame(ge::renderer::Backend& backend, float level) {
    if (!backend.TintFrame({level, level, level}, {0.0f, 0.0f, 0.0f})) throw std::runtime_error(backend.LastError());
}

void WriteFramePicture(ge::renderer::Backend& backend, const std::filesystem::path& path) {
    std::vector<std::uint32_t> pixels;
    if (!backend.ReadFrame(pixels)) throw std::runtime_error(backend.LastError());
    // Blended draws (plants, smoke) leave their alpha in the target; the
    // picture itself has no transparency.
    MakeOpaque(pixels);
    WritePng(path, backend.TargetWidth(), backend.TargetHeight(), pixels);
}

ui::Canvas& ClearedCanvas(ui::Canvas& canvas) {
    // The clip covers the whole canvas, with the corners at Width()-1 and Height()-1 inclusive.
    canvas.SetClip({0, 0, static_cast<std::int32_t>(canvas.Width()) - 1, static_cast<std::int32_t>(canvas.Height()) - 1});
    canvas.Clear(0);
    return canvas;
}

ui::Canvas& WideCanvas(GameScreen& screen, std::unique_ptr<ui::Canvas>& canvas, bool mask) {
    const auto width = static_cast<std::uint32_t>(InterfaceWidth(screen.preferences->settings.aspect_ratio));
    // Only the width is compared, so an existing canvas of the same width is kept even when mask
    // differs.
    if (!canvas || canvas->Width() != width) {
        canvas = std::make_unique<ui::Canvas>(screen.ui_resources->Palette(), width, ui::kInterfaceHeight, mask);
    }
    return ClearedCanvas(*canvas);
}

Camera CanvasCamera(const Camera& view, std::uint32_t canvasWidth) {
    Camera camera = view;
    // The centre moves by half the extra width. For a canvas 214 wider than kInterfaceWidth,
    // center_x moves by 107.
    camera.center_x += (static_cast<double>(canvasWidth) - ui::kInterfaceWidth) / 2.0;
    return camera;
}

const assets::Bitmap* GameMapImage(GameScreen& screen) {
    GameSession& session = *screen.session;
    // Only a missing terrain image triggers the build, and only when assets and a ready scene
    // exist. Otherwise the lookup below can return null.
    if (screen.entry_renderer->MapImage(ui::kMapImageTerrain) == nullptr && session.Assets() != nullptr &&
        screen.scene_ready) {
        screen.entry_renderer->BuildMapImage(*session.Assets(), *screen.scene, *screen.world_renderer);
    }
    return screen.entry_renderer->MapImage(screen.hud->MapDisplayType());
}

bool ObserverCockpit(const GameScreen& screen) {
    // All three replay conditions must hold first, then first-person mode following a nonzero
    // entity.
    if (!ReplayPlaying(screen) || !screen.replay_view.cinematic || !screen.replay_view.cinema_hud) return false;
    return screen.observer->FirstPerson() && screen.observer->FollowedEntity(*screen.session) != 0;
}

void ResetMessageInput(ui::Hud& hud) {
    hud.Panel().Reset();
}

}  // namespace quarrix::client

