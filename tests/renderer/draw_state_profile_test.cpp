// Each draw state field the profiler's batch classification compares belongs
// to exactly one group, and the fields outside the groups change none.

#include "renderer/draw_state_profile.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ge::renderer {
namespace {

using quarrix::client::ProfileDrawState;

// kNone marks a change that leaves all five compared groups equal.
enum Group { kPipeline, kSampler, kConstants, kLighting, kVoxel, kNone };

// Compares the five groups of two profile states and returns the one that differs; when several
// differ it adds a test failure and returns the first in enum order, so every case also proves its
// field lies in only one group.
Group ChangedGroup(const ProfileDrawState& a, const ProfileDrawState& b) {
    std::vector<Group> changed;
    if (a.pipeline != b.pipeline) changed.push_back(kPipeline);
    if (a.sampler != b.sampler) changed.push_back(kSampler);
    if (a.constants != b.constants) changed.push_back(kConstants);
    if (a.lighting != b.lighting) changed.push_back(kLighting);
    if (a.voxel != b.voxel) changed.push_back(kVoxel);
    if (changed.size() > 1) ADD_FAILURE() << "several groups changed";
    return changed.empty() ? kNone : changed.front();
}

// Pipeline covers the depth, specular, cull and blend fields; sampler the addressing, lod bias and
// anisotropy; constants the fog, argument, camouflage and terrain blend fields; lighting the
// sunlight, surface plane and terrain normals.
TEST(DrawStateProfile, EveryComparedFieldHasOneGroup) {
    // Static so the address kept in voxel_lighting stays valid through the whole test, giving the
    // voxel group a value other than the default's.
    static const VoxelLightingBlock voxels{};
    struct Case {
        const char* field;
        std::function<void(DrawState&)> change;
        Group group;
    };
    const std::vector<Case> cases = {
        {"depth_enable", [](DrawState& s) { s.depth_enable = 0; }, kPipeline},
        {"specular_on", [](DrawState& s) { s.specular_on = 1; }, kPipeline},
        {"cull_mode", [](DrawState& s) { s.cull_mode = kCullClockwise; }, kPipeline},
        {"dest_blend", [](DrawState& s) { s.dest_blend = kBlendOne; }, kPipeline},
        {"address_v", [](DrawState& s) { s.address_v = kAddressClamp; }, kSampler},
        {"lod_bias", [](DrawState& s) { s.lod_bias = 0.5f; }, kSampler},
        {"anisotropy", [](DrawState& s) { s.anisotropy = 8; }, kSampler},
        {"fog_end", [](DrawState& s) { s.fog_end = 0.4f; }, kConstants},
        {"alpha_arg2", [](DrawState& s) { s.alpha_arg2 = kArgTexture; }, kConstants},
        {"camouflage", [](DrawState& s) { s.camouflage[3] = 0.5f; }, kConstants},
        {"fog_color", [](DrawState& s) { s.fog_color = 0x102030; }, kConstants},
        {"blend_terrain_materials", [](DrawState& s) { s.blend_terrain_materials = 1; }, kConstants},
        {"sunlight", [](DrawState& s) { s.sunlight[1] = 2.0f; }, kLighting},
        {"surface_plane", [](DrawState& s) { s.surface_plane[3] = 7.0f; }, kLighting},
        {"terrain_normals_on", [](DrawState& s) { s.terrain_normals_on = 1; }, kLighting},
        {"voxel_lighting", [](DrawState& s) { s.voxel_lighting = &voxels; }, kVoxel},
        {"lightmap", [](DrawState& s) { s.lightmap = 5; }, kNone},
        {"widescreen_anchor", [](DrawState& s) { s.widescreen_anchor = 0.25f; }, kNone},
    };
    // The default state's voxel group is zero, so pointing voxel_lighting at the block must change
    // it.
    const ProfileDrawState plain = ProfileDrawStateOf(DrawState{});
    EXPECT_EQ(plain.voxel, 0u);
    for (const Case& c : cases) {
        // A fresh state per case keeps earlier changes out of the comparison.
        DrawState state;
        c.change(state);
        EXPECT_EQ(ChangedGroup(plain, ProfileDrawStateOf(state)), c.group) << c.field;
    }
}

}  // namespace
}  // namespace ge::renderer
