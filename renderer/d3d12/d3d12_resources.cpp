// The Direct3D 12 backend's resources and targets: RGBA, indexed and mutable
// textures, shared images, the palette shade table, lightmaps with their
// terrain materials, shadow layers and hill heights, the blit, presentation
// into a swap-chain buffer, read-backs, and the target operations.

#include <algorithm>
#include <cstring>
#include <utility>

#include "renderer/d3d12/d3d12_context.h"
#include "renderer/d3d12/d3d12_shaders.h"
#include "renderer/frame_resample.h"
#include "renderer/terrain_material_atlas.h"

namespace ge::renderer {
namespace {

// The shade table holds 256 columns by 128 rows of 32-bit colors. It is uploaded as a 256x128
// RGBA8 texture with a 1024-byte row pitch.
constexpr std::size_t kShadeTableSize12 = 256 * 128;

// Checks that each level i is max(1, base >> i) in both dimensions and that its element count
// equals width * height. For a 100x40 base, level 3 must be 12x5 with 60 elements, and level 6
// must be 1x1.
template <typename Level>
bool ChainSizesHold(const std::vector<Level>& levels, std::size_t (*count)(const Level&)) {
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const std::uint32_t width = std::max(1u, levels[0].width >> i);
        const std::uint32_t height = std::max(1u, levels[0].height >> i);
        if (levels[i].width != width || levels[i].height != height ||
            count(levels[i]) != std::size_t{width} * height) {
            return false;
        }
    }
    return true;
}

std::size_t PixelCount(const ImageLevel& level) {
    return level.pixels.size();
}
std::size_t IndexCount(const IndexedImageLevel& level) {
    return level.indices.size();
}


}  // namespace

// Accepts 1 to 15 levels. Each level's row pitch is width * 4 bytes for RGBA8.
TextureRef12 D3d12Backend::Impl::TextureFromImages(const std::vector<ImageLevel>& levels) {
    if (levels.empty() || levels.size() >= 16) Fail12("Invalid DX12 mips");
    if (!ChainSizesHold(levels, PixelCount)) Fail12("Invalid DX12 mip pixels");
    std::vector<Subresource12> subresources;
    for (const ImageLevel& level : levels) subresources.push_back({level.pixels.data(), std::uint64_t{level.width} * 4});
    return CreateTextureFromLevels(levels[0].width, levels[0].height, DXGI_FORMAT_R8G8B8A8_UNORM, subresources,
                                   static_cast<std::uint32_t>(levels.size()), 1, false);
}

// A second call with the same key replaces the stored texture, and the map drops its reference to
// the old one.
bool D3d12Backend::CreateTexture(std::uint64_t texture_key, const std::vector<ImageLevel>& mip_chain) {
    Impl& self = *impl_;
    return self.RunGuarded([&] {
        TextureRef12 texture = self.TextureFromImages(mip_chain);
        self.rgba[texture_key] = std::move(texture);
    });
}

// A mutable image is stored as a single-level RGBA texture under the key, in the same map as
// ordinary textures.
bool D3d12Backend::CreateMutableImage(std::uint64_t texture_key, const ImageLevel& image) {
    return CreateTexture(texture_key, {image});
}

// Indexed textures hold one byte per texel in R8_UINT, so the row pitch equals the width. They
// live in a separate map, so one key can name both an RGBA texture and an indexed texture.
bool D3d12Backend::CreateIndexedTexture(std::uint64_t texture_key, const std::vector<IndexedImageLevel>& mip_chain) {
    Impl& self = *impl_;
    return self.RunGuarded([&] {
        if (mip_chain.empty() || mip_chain.size() >= 16) Fail12("Invalid DX12 indexed mips");
        if (!ChainSizesHold(mip_chain, IndexCount)) Fail12("Invalid DX12 indexed pixels");
        std::vector<Subresource12> subresources;
        for (const IndexedImageLevel& level : mip_chain) subresources.push_back({level.indices.data(), level.width});
        TextureRef12 texture =
            self.CreateTextureFromLevels(mip_chain[0].width, mip_chain[0].height, DXGI_FORMAT_R8_UINT, subresources,
                                         static_cast<std::uint32_t>(mip_chain.size()), 1, false);
        self.indexed[texture_key] = std::move(texture);
    });
}

void D3d12Backend::ReleaseTexture(std::uint64_t texture_key) {
    // Key 0 is never removed from the RGBA map. The indexed entry for the key is erased in every
    // case.
    if (texture_key != 0) impl_->rgba.erase(texture_key);
    impl_->indexed.erase(texture_key);
}

// Only RGBA textures are counted. Indexed textures are not.
std::size_t D3d12Backend::TextureCount() const {
    return impl_->rgba.size();
}

bool D3d12Backend::SetPaletteShades(const std::vector<std::uint32_t>& shade_table) {
    Impl& self = *impl_;
    if (shade_table.size() != kShadeTableSize12) {
        self.last_error.Set("Invalid palette dimensions");
        return false;
    }
    return self.RunGuarded([&] {
        self.palette_shades = self.CreateTextureFromLevels(256, 128, DXGI_FORMAT_R8G8B8A8_UNORM,
                                                           {{shade_table.data(), 1024}}, 1, 1, false);
    });
}

// The source must be a different D3d12Backend on the same device. Both backends are flushed, and
// then the key shares the source's current color texture. If the source later replaces or swaps
// its color target, the key keeps the texture it had at this moment.
bool D3d12Backend::AttachSharedImage(std::uint64_t texture_key, Backend& source) {
    Impl& self = *impl_;
    auto* other = dynamic_cast<D3d12Backend*>(&source);
    if (other == nullptr || other == this || !self.device || other->impl_->device != self.device) {
        self.last_error.Set("DX12 shared frame device mismatch");
        return false;
    }
    return self.RunGuarded([&] {
        self.Flush();
        other->impl_->Flush();
        self.rgba[texture_key] = other->impl_->color;
    });
}

// Lightmaps.

void D3d12Backend::Impl::BuildTerrainMaterials(Lightmap12& lightmap, const LightmapDesc& desc) {
    // There is one material cell per grid square between lightmap texels, so a 65x65 lightmap
    // needs 64 * 64 = 4096 cells. Every material key must name an indexed texture, or at() throws.
    // Every cell must be kNoMaterial or a valid material index.
    const std::size_t cell_count = std::size_t{desc.width - 1} * (desc.height - 1);
    if (desc.materials.size() > 32768 || desc.cells.size() != cell_count) Fail12("Invalid DX12 terrain material grid");
    std::vector<TextureRef12> sources;
    std::vector<MaterialImageSize> sizes;
    for (std::uint64_t key : desc.materials) {
        const TextureRef12& texture = indexed.at(key);
        sources.push_back(texture);
        sizes.push_back({texture->width, texture->height, texture->mip_levels});
    }
    for (std::uint32_t cell : desc.cells) {
        if (cell != LightmapDesc::kNoMaterial && cell >= desc.materials.size()) {
            Fail12("Invalid DX12 terrain material index");
        }
    }
    const TerrainMaterialAtlas plan = PlanTerrainMaterialAtlas(sizes);
    D3D12_RESOURCE_DESC atlas_desc{};
    atlas_desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    // Each atlas slice is four plan cells wide and four high. Slice count and level count come
    // from the plan.
    atlas_desc.Width = plan.cell_width * 4;
    atlas_desc.Height = plan.cell_height * 4;
    atlas_desc.DepthOrArraySize = static_cast<UINT16>(plan.slices);
    atlas_desc.MipLevels = static_cast<UINT16>(plan.levels);
    atlas_desc.Format = DXGI_FORMAT_R8_UINT;
    atlas_desc.SampleDesc.Count = 1;
    TextureRef12 atlas = CreateTextureResource(atlas_desc, D3D12_RESOURCE_STATE_COPY_DEST, false, true);

    // Commands are opened before the copies are recorded. Each source is kept alive and moved to
    // the copy-source state only when it is not already in it.
    BeginCommands();
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const TextureRef12& source = sources[i];
        keep_alive_textures.push_back(source);
        if ((source->state & D3D12_RESOURCE_STATE_COPY_SOURCE) == 0) {
            Transition(source, D3D12_RESOURCE_STATE_COPY_SOURCE);
        }
        const MaterialPlacement& place = plan.placements[i];
        for (std::uint32_t level = 0; level < plan.levels; ++level) {
            // SourceLevel chooses which source level feeds this atlas level, given how many levels
            // the source has.
            const std::uint32_t source_level = TerrainMaterialAtlas::SourceLevel(level, source->mip_levels);
            D3D12_TEXTURE_COPY_LOCATION to{};
            to.pResource = atlas->resource.Get();
            to.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
            // The destination index is level + slice * levels, following the D3D12 array order.
            // Offsets shrink with the level, so a placement at x = 512 lands at x = 128 on level
            // 2.
            to.SubresourceIndex = level + place.slice * plan.levels;
            D3D12_TEXTURE_COPY_LOCATION from{};
            from.pResource = source->resource.Get();
            from.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
            from.SubresourceIndex = source_level;
            list->CopyTextureRegion(&to, place.x >> level, place.y >> level, 0, &from, nullptr);
        }
    }
    // The atlas is transitioned only after every material copy has been recorded.
    Transition(atlas, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);

    // The cell grid becomes a (width-1) x (height-1) R32_UINT texture with a row pitch of
    // (width-1) * 4 bytes.
    TextureRef12 cells = CreateTextureFromLevels(desc.width - 1, desc.height - 1, DXGI_FORMAT_R32_UINT,
                                                 {{desc.cells.data(), std::uint64_t{desc.width - 1} * 4}}, 1, 1, false);

    const std::uint32_t count = static_cast<std::uint32_t>(desc.materials.size());
    auto material_sizes = std::make_shared<Texture12>();
    // The buffer holds 16 bytes, four uint32 values, per material. max(count, 1) keeps both the
    // buffer and its view non-empty.
    material_sizes->resource = CreateBuffer(std::uint64_t{16} * std::max(count, 1u), D3D12_HEAP_TYPE_UPLOAD);
    material_sizes->state = D3D12_RESOURCE_STATE_GENERIC_READ;
    material_sizes->format = DXGI_FORMAT_R32G32B32A32_UINT;
    material_sizes->width = count;
    material_sizes->height = 1;
    material_sizes->slot = cpu_views->Take();
    material_sizes->owner = cpu_views;
    void* mapped = nullptr;
    // Mapping with an empty read range tells D3D12 the CPU will not read the upload buffer. The
    // plan's size records are copied straight into it.
    const D3D12_RANGE nothing{0, 0};
    ThrowIfFailed12(material_sizes->resource->Map(0, &nothing, &mapped), "DX12 material dimensions");
    if (count > 0) std::memcpy(mapped, plan.sizes.data(), std::size_t{16} * count);
    material_sizes->resource->Unmap(0, nullptr);
    D3D12_SHADER_RESOURCE_VIEW_DESC view{};
    view.Format = DXGI_FORMAT_R32G32B32A32_UINT;
    view.ViewDimension = D3D12_SRV_DIMENSION_BUFFER;
    view.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    view.Buffer.NumElements = std::max(count, 1u);
    device->device->CreateShaderResourceView(material_sizes->resource.Get(), &view,
                                             cpu_views->Handle(material_sizes->slot));

    lightmap.atlas = std::move(atlas);
    lightmap.cells = std::move(cells);
    lightmap.material_sizes = std::move(material_sizes);
    lightmap.material_count = count;
}

std::uint64_t D3d12Backend::CreateLightmap(const LightmapDesc& desc) {
    Impl& self = *impl_;
    std::uint64_t handle = 0;
    self.RunGuarded([&] {
        // Width and height must both exceed 1, because the material grid is one smaller in each
        // direction. Texels are signed 32-bit values, one per grid point.
        if (desc.width <= 1 || desc.height <= 1 || desc.texels.size() != std::size_t{desc.width} * desc.height) {
            Fail12("Invalid DX12 lightmap");
        }
        Lightmap12 lightmap;
        lightmap.texture = self.CreateTextureFromLevels(desc.width, desc.height, DXGI_FORMAT_R32_SINT,
                                                        {{desc.texels.data(), std::uint64_t{desc.width} * 4}}, 1, 1,
                                                        false);
        if (!desc.materials.empty()) self.BuildTerrainMaterials(lightmap, desc);
        lightmap.width = desc.width;
        lightmap.height = desc.height;
        // CPU copies of texels, materials and cells are kept with the GPU textures. UpdateLightmap
        // compares against the stored texels.
        lightmap.texels = desc.texels;
        lightmap.materials = desc.materials;
        lightmap.cells_copy = desc.cells;
        // Handles come from a running counter, so a released handle is not handed out again. On
        // failure the handle stays 0.
        const std::uint64_t next = self.next_lightmap++;
        self.lightmaps[next] = std::move(lightmap);
        handle = next;
    });
    return handle;
}

bool D3d12Backend::UpdateLightmap(std::uint64_t lightmap, const std::vector<std::int32_t>& texels) {
    Impl& self = *impl_;
    return self.RunGuarded([&] {
        Lightmap12& entry = self.lightmaps.at(lightmap);
        if (texels.size() != std::size_t{entry.width} * entry.height) Fail12("Invalid DX12 lightmap update");
        // Identical texels skip the upload. Otherwise a new texture replaces the old one, and the
        // stored copy is updated to match.
        if (texels == entry.texels) return;
        entry.texture = self.CreateTextureFromLevels(entry.width, entry.height, DXGI_FORMAT_R32_SINT,
                                                     {{texels.data(), std::uint64_t{entry.width} * 4}}, 1, 1, false);
        entry.texels = texels;
    });
}

void D3d12Backend::ReleaseLightmap(std::uint64_t lightmap) {
    // Erasing an unknown handle does nothing.
    impl_->lightmaps.erase(lightmap);
}

bool D3d12Backend::SetShadowLightmap(std::uint64_t lightmap, const std::vector<std::int32_t>& shadow_texels) {
    Impl& self = *impl_;
    return self.RunGuarded([&] {
        Lightmap12& entry = self.lightmaps.at(lightmap);
        // The shadow layer must match the lightmap's size. It is replaced on each call, and no CPU
        // copy is kept.
        if (shadow_texels.size() != std::size_t{entry.width} * entry.height) Fail12("Invalid DX12 shadow lightmap");
        entry.shadow = self.CreateTextureFromLevels(entry.width, entry.height, DXGI_FORMAT_R32_SINT,
                                                    {{shadow_texels.data(), std::uint64_t{entry.width} * 4}}, 1, 1,
                                                    false);
    });
}

bool D3d12Backend::CreateHillHeights(std::uint64_t lightmap, std::uint32_t width, std::uint32_t height,
                                     const std::vector<float>& values) {
    Impl& self = *impl_;
    return self.RunGuarded([&] {
        Lightmap12& entry = self.lightmaps.at(lightmap);
        // Hill heights have their own dimensions and two floats per texel, so a 4x3 grid needs 24
        // values. The texture's row pitch is width * 8 bytes.
        if (width == 0 || height == 0 || values.size() != std::size_t{2} * width * height) {
            Fail12("Invalid DX12 hill heights");
        }
        entry.hill_heights = self.CreateTextureFromLevels(width, height, DXGI_FORMAT_R32G32_FLOAT,
                                                          {{values.data(), std::uint64_t{width} * 8}}, 1, 1, false);
    });
}

// Blit, presentation and read-back.

void D3d12Backend::Impl::Blit(const TextureRef12& source, const TextureRef12& destination,
                              const environment::Vector& scale, const environment::Vector& addition, float mapping) {
    // Draws the source over the whole destination. Color is multiplied by scale and then offset by
    // addition, with 1 and 0 in the fourth components. The mapping value rides in the third
    // constant vector. Blit itself does not guard; its callers (TintFrame, PresentTo,
    // SetAspectMode) run it inside RunGuarded.
    if (!blit_vs) blit_vs = CompileShader12(kBlitSourceD3D12, "FullScreenVS", "vs_5_0", {});
    if (!blit_ps) blit_ps = CompileShader12(kBlitSourceD3D12, "PS", "ps_5_0", {});
    Reserve(kOperationRoom12);
    BindRootAndHeaps();
    BindTargets(destination, nullptr, 2);
    const DrawState state = FullScreenState12(true, false);
    BindSamplers(state);
    std::array<TextureRef12, kTableSlots12> table{};
    table[0] = source;
    BindTextures(table);
    const BlitConstants12 constants{{scale.x, scale.y, scale.z, 1.0f},
                                    {addition.x, addition.y, addition.z, 0.0f},
                                    {mapping, 0.0f, 0.0f, 0.0f}};
    BindConstants(0, &constants, sizeof constants);
    list->SetPipelineState(GetPipeline(kPipelineBlit12, state, kPrimitiveTriangles, false, 0));
    DrawFullScreen();
}

// The swap-chain buffer is wrapped in a Texture12 whose recorded state is PRESENT. The color
// target is blitted into it with brightness as a uniform scale, so 1.0 leaves colors unchanged.
// The buffer is then returned to PRESENT, and the work is flushed.
bool D3d12Backend::PresentTo(ID3D12Resource* back_buffer, float brightness) {
    Impl& self = *impl_;
    return self.RunGuarded([&] {
        if (back_buffer == nullptr) Fail12("Missing DX12 back buffer");
        if (!self.Ready()) Fail12("Missing DX12 back buffer");
        auto wrapper = std::make_shared<Texture12>();
        wrapper->resource = back_buffer;
        const D3D12_RESOURCE_DESC desc = back_buffer->GetDesc();
        wrapper->width = static_cast<std::uint32_t>(desc.Width);
        wrapper->height = desc.Height;
        wrapper->format = desc.Format;
        wrapper->state = D3D12_RESOURCE_STATE_PRESENT;
        self.Blit(self.color, wrapper, {brightness, brightness, brightness}, {0.0f, 0.0f, 0.0f}, 1.0f);
        self.BeginCommands();
        // The wrapper is kept alive until the flush, because the recorded commands still reference
        // the back buffer through it.
        self.keep_alive_textures.push_back(wrapper);
        self.Transition(wrapper, D3D12_RESOURCE_STATE_PRESENT);
        self.Flush();
    });
}

void D3d12Backend::Impl::ReadTarget(std::vector<std::uint32_t>& out) {
    if (!Ready() || !color) Fail12("Invalid DX12 target dimensions");
    const D3D12_RESOURCE_DESC desc = color->resource->GetDesc();
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint{};
    UINT64 total = 0;
    // GetCopyableFootprints supplies the row pitch for the copy. D3D12 pads it to a 256-byte
    // multiple, so a 100-pixel row of 400 bytes gets a 512-byte pitch.
    device->device->GetCopyableFootprints(&desc, 0, 1, 0, &footprint, nullptr, nullptr, &total);
    ComPtr<ID3D12Resource> readback = CreateBuffer(total, D3D12_HEAP_TYPE_READBACK);
    Transition(color, D3D12_RESOURCE_STATE_COPY_SOURCE);
    D3D12_TEXTURE_COPY_LOCATION to{};
    to.pResource = readback.Get();
    to.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    to.PlacedFootprint = footprint;
    D3D12_TEXTURE_COPY_LOCATION from{};
    from.pResource = color->resource.Get();
    from.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    from.SubresourceIndex = 0;
    list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
    // The flush precedes the map, so the copy has been executed by the time the CPU reads the
    // readback buffer.
    Flush();
    void* mapped = nullptr;
    const D3D12_RANGE range{0, static_cast<SIZE_T>(total)};
    ThrowIfFailed12(readback->Map(0, &range, &mapped), "DX12 readback map");
    out.resize(std::size_t{target_width} * target_height);
    // Rows are copied one at a time to drop the pitch padding. This yields target_width *
    // target_height packed 32-bit pixels in row order.
    for (std::uint32_t row = 0; row < target_height; ++row) {
        std::memcpy(out.data() + std::size_t{row} * target_width,
                    static_cast<const std::uint8_t*>(mapped) + footprint.Offset +
                        std::uint64_t{row} * footprint.Footprint.RowPitch,
                    std::size_t{target_width} * 4);
    }
    const D3D12_RANGE written{0, 0};
    readback->Unmap(0, &written);
}

bool D3d12Backend::ReadFrame(std::vector<std::uint32_t>& out) {
    Impl& self = *impl_;
    return self.RunGuarded([&] { self.ReadTarget(out); });
}

bool D3d12Backend::ReadLogicalFrame(std::vector<std::uint32_t>& out) {
    Impl& self = *impl_;
    // In 4:3 mode the target already has the logical shape, so it is returned as is. Other modes
    // are resampled to the logical size.
    if (self.aspect_mode == kAspect4x3) return ReadFrame(out);
    return self.RunGuarded([&] {
        std::vector<std::uint32_t> target;
        self.ReadTarget(target);
        out = LogicalFrameFromTarget(target, self.target_width, self.target_height, self.logical_width,
                                     self.logical_height, self.aspect_mode);
    });
}

bool D3d12Backend::ReadLetterboxedFrame(std::vector<std::uint32_t>& out) {
    Impl& self = *impl_;
    // As with ReadLogicalFrame, 4:3 returns the raw target. Other modes go through
    // LetterboxedFrameFromTarget.
    if (self.aspect_mode == kAspect4x3) return ReadFrame(out);
    return self.RunGuarded([&] {
        std::vector<std::uint32_t> target;
        self.ReadTarget(target);
        out = LetterboxedFrameFromTarget(target, self.target_width, self.target_height, self.logical_width,
                                         self.logical_height, self.aspect_mode);
    });
}

// Targets.

bool D3d12Backend::SetAspectMode(std::uint32_t aspect_mode) {
    Impl& self = *impl_;
    // Modes above kAspect16x10 are rejected. Requesting the current mode returns true without
    // touching any target.
    if (aspect_mode > kAspect16x10) {
        self.last_error.Set("Invalid DX12 aspect ratio");
        return false;
    }
    if (aspect_mode == self.aspect_mode) return true;
    return self.RunGuarded([&] {
        if (!self.Ready()) Fail12("Invalid DX12 target dimensions");
        // The old color and retained targets are held in locals, so they survive CreateTargets and
        // can be blitted into the new targets. The new height comes from the logical height and
        // the new mode.
        const TextureRef12 old_color = self.color;
        const TextureRef12 old_retained = self.retained;
        const float old_factor = AspectHeightFactor(self.aspect_mode);
        self.CreateTargets(self.logical_width, AspectTargetHeight(self.logical_height, aspect_mode));
        self.aspect_mode = aspect_mode;
        // mapping is the ratio of the old to the new height factor. Blit uses it to rescale the
        // old image into the new target's height.
        const float mapping = old_factor / AspectHeightFactor(aspect_mode);
        self.Blit(old_color, self.color, {1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, mapping);
        if (old_retained && self.retained) {
            self.Blit(old_retained, self.retained, {1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, mapping);
        }
        // Depth is reset to 1.0, because the depth contents do not carry over from the old
        // targets.
        self.ClearDepth(1.0f);
    });
}

bool D3d12Backend::ResizeTarget(std::uint32_t width, std::uint32_t height) {
    Impl& self = *impl_;
    return self.RunGuarded([&] {
        if (!self.Ready()) Fail12("Invalid DX12 target dimensions");
        // Resizing requires existing valid targets. It resets the logical size to the new size and
        // the mode to 4:3, then clears color to opaque black and depth to 1.0.
        self.CreateTargets(width, height);
        self.logical_width = width;
        self.logical_height = height;
        self.aspect_mode = kAspect4x3;
        Clear(0xFF000000u, 1.0f, true, true);
    });
}

bool D3d12Backend::ExchangeTargets(Backend& other) {
    Impl& self = *impl_;
    auto* sibling = dynamic_cast<D3d12Backend*>(&other);
    // Swapping requires another D3d12Backend on the same device.
    if (sibling == nullptr || !self.device || sibling->impl_->device != self.device) {
        self.last_error.Set("DX12 target device mismatch");
        return false;
    }
    return self.RunGuarded([&] {
        Impl& them = *sibling->impl_;
        // Both command lists are flushed before anything is swapped. Swapping a backend with
        // itself only flushes. Only dimensions, aspect mode, and the color, retained and depth
        // targets change hands. Cascade maps and the half target stay with their owners.
        self.Flush();
        them.Flush();
        if (&them == &self) return;
        std::swap(self.target_width, them.target_width);
        std::swap(self.target_height, them.target_height);
        std::swap(self.logical_width, them.logical_width);
        std::swap(self.logical_height, them.logical_height);
        std::swap(self.aspect_mode, them.aspect_mode);
        std::swap(self.color, them.color);
        std::swap(self.retained, them.retained);
        std::swap(self.depth, them.depth);
    });
}

bool D3d12Backend::SetFrameRetention(bool on) {
    Impl& self = *impl_;
    return self.RunGuarded([&] {
        if (!self.Ready()) Fail12("Invalid DX12 target dimensions");
        // Turning retention off flushes first, so the retained target is released only after
        // pending work that uses it.
        if (!on) {
            self.Flush();
            self.retained.reset();
            return;
        }
        if (self.retained) return;
        // Retention is created only once. The new target is cleared to opaque black through the
        // view one increment past the RTV heap start, the slot that BindTargets filled for index
        // 1.
        TextureRef12 second = self.MakeColorTarget(self.target_width, self.target_height);
        self.Reserve(kOperationRoom12);
        self.BindTargets(second, nullptr, 1);
        D3D12_CPU_DESCRIPTOR_HANDLE rtv = self.rtv_heap->GetCPUDescriptorHandleForHeapStart();
        rtv.ptr += self.rtv_increment;
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        self.list->ClearRenderTargetView(rtv, black, 0, nullptr);
        self.retained = std::move(second);
    });
}

void D3d12Backend::EndFrame() {
    Impl& self = *impl_;
    // With retention on, color and retained trade places at each frame end. The next frame draws
    // into the other buffer, and the finished frame stays readable in retained. No GPU work is
    // recorded here.
    if (self.retained) std::swap(self.color, self.retained);
}

}  // namespace ge::renderer
