// Textures of the Direct3D 11 backend: immutable RGBA mip chains, mutable
// images re-uploaded every frame, 8-bit palette-index textures, and the
// palette shade table with the palette programs that light them.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "renderer/d3d11/d3d11_backend.h"
#include "renderer/d3d11/d3d11_context.h"
#include "renderer/d3d11/d3d11_shaders.h"
#include "renderer/image_checks.h"

namespace ge::renderer {
namespace {

// 256 columns by 128 rows of 32-bit entries, matching the 256x128 shade texture with its 1024-byte
// rows.
constexpr std::uint32_t kShadeTableSize = 256 * 128;

// The macros of palette variant v: 4 scene-lit, 2 without lightmap shades,
// 1 without terrain materials.
std::vector<D3D_SHADER_MACRO> PaletteMacros(std::uint32_t variant) {
    // WIDESCREEN is always defined. For example, variant 5 (binary 101) gives WIDESCREEN,
    // PALETTE_LIGHTMAP and SCENE_LIGHTING, but no PALETTE_MATERIALS.
    std::vector<D3D_SHADER_MACRO> macros{{"WIDESCREEN", "1"}};
    if ((variant & 2u) == 0) macros.push_back({"PALETTE_LIGHTMAP", "1"});
    if ((variant & 1u) == 0) macros.push_back({"PALETTE_MATERIALS", "1"});
    if ((variant & 4u) != 0) macros.push_back({"SCENE_LIGHTING", "1"});
    // D3D compilation stops at this null pair, so it must stay last.
    macros.push_back({nullptr, nullptr});
    return macros;
}

}  // namespace

// Any view already stored under the key is replaced, and that texture is released once nothing
// else holds it.
void D3d11Backend::Impl::PutTexture(std::uint64_t key, const std::vector<ImageLevel>& levels) {
    if (!device) RefuseD3D11("mip count");
    if (const char* failure = RgbaMipChainFailure(levels)) RefuseD3D11(failure);
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = levels[0].width;
    desc.Height = levels[0].height;
    desc.MipLevels = static_cast<UINT>(levels.size());
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_IMMUTABLE;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    std::vector<D3D11_SUBRESOURCE_DATA> data;
    data.reserve(levels.size());
    // RGBA8 rows are width x 4 bytes for each level.
    for (const ImageLevel& level : levels) data.push_back({level.pixels.data(), level.width * 4, 0});
    ComPtr<ID3D11Texture2D> texture;
    CheckD3D11(device->CreateTexture2D(&desc, data.data(), &texture), "upload texture");
    ComPtr<ID3D11ShaderResourceView> view;
    CheckD3D11(device->CreateShaderResourceView(texture.Get(), nullptr, &view), "create texture view");
    rgba[key] = std::move(view);
}

// Upload bytes are counted in 64 bits as width x height x 4 per level. A 256x256 chain with 9
// levels counts 87381 texels, or 349524 bytes.
bool D3d11Backend::CreateTexture(std::uint64_t texture_key, const std::vector<ImageLevel>& mip_chain) {
    Impl& self = *impl_;
    const quarrix::client::ProfileScope zone(quarrix::client::CpuZone::kTextureGpuUpload);
    return self.Run("texture allocation", [&] {
        self.PutTexture(texture_key, mip_chain);
        std::uint64_t bytes = 0;
        for (const ImageLevel& level : mip_chain) bytes += std::uint64_t{level.width} * level.height * 4;
        ProfileUploadD3D11(bytes);
    });
}

// Palette-index textures are R8_UINT, one byte per texel, so each row pitch equals the width. They
// live in the indexed map, which is separate from rgba.
bool D3d11Backend::CreateIndexedTexture(std::uint64_t texture_key, const std::vector<IndexedImageLevel>& mip_chain) {
    Impl& self = *impl_;
    const quarrix::client::ProfileScope zone(quarrix::client::CpuZone::kTextureGpuUpload);
    return self.Run("indexed texture allocation", [&] {
        if (const char* failure = IndexedMipChainFailure(mip_chain)) RefuseD3D11(failure);
        if (!self.device) RefuseD3D11("indexed mip dimensions");
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = mip_chain[0].width;
        desc.Height = mip_chain[0].height;
        desc.MipLevels = static_cast<UINT>(mip_chain.size());
        desc.ArraySize = 1;
        desc.Format = DXGI_FORMAT_R8_UINT;
        desc.SampleDesc.Count = 1;
        desc.Usage = D3D11_USAGE_IMMUTABLE;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        std::vector<D3D11_SUBRESOURCE_DATA> data;
        for (const IndexedImageLevel& level : mip_chain) data.push_back({level.indices.data(), level.width, 0});
        ComPtr<ID3D11Texture2D> texture;
        CheckD3D11(self.device->CreateTexture2D(&desc, data.data(), &texture), "indexed texture");
        ComPtr<ID3D11ShaderResourceView> view;
        CheckD3D11(self.device->CreateShaderResourceView(texture.Get(), nullptr, &view), "indexed texture view");
        self.DropStateCache();
        self.indexed[texture_key] = std::move(view);
        std::uint64_t bytes = 0;
        // One byte per texel, so no factor of 4 here.
        for (const IndexedImageLevel& level : mip_chain) bytes += std::uint64_t{level.width} * level.height;
        ProfileUploadD3D11(bytes);
    });
}

// The table must be exactly kShadeTableSize entries. Each call creates a new immutable shade
// texture and replaces the previous view.
bool D3d11Backend::SetPaletteShades(const std::vector<std::uint32_t>& shade_table) {
    Impl& self = *impl_;
    return self.Run("palette allocation", [&] {
        if (shade_table.size() != kShadeTableSize || !self.device) RefuseD3D11("palette shade table dimensions");
        // The programs are built on the first call; those made before a
        // failure stay, the others are built by the next call.
        for (std::uint32_t variant = 0; variant < self.palette_programs.size(); ++variant) {
            if (self.palette_programs[variant]) continue;
            // palette_programs is indexed by variant number, so each slot holds the program built
            // with that variant's macros.
            const std::vector<D3D_SHADER_MACRO> macros = PaletteMacros(variant);
            const ComPtr<ID3DBlob> code =
                CompileProgramD3D11(kMainSourceD3D11, "palette terrain", "PSPalette", "ps_5_0",
                                    kOptimizationLevel3D3D11, macros.data(), "palette terrain shader", nullptr);
            CheckD3D11(self.device->CreatePixelShader(code->GetBufferPointer(), code->GetBufferSize(), nullptr,
                                                      &self.palette_programs[variant]),
                       "palette terrain shader");
        }
        // The palette constant buffer is created once and kept across calls.
        if (!self.palette_constants) {
            D3D11_BUFFER_DESC buffer{};
            buffer.ByteWidth = sizeof(PaletteFrameD3D11);
            buffer.Usage = D3D11_USAGE_DEFAULT;
            buffer.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
            CheckD3D11(self.device->CreateBuffer(&buffer, nullptr, &self.palette_constants), "palette constants");
        }
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = 256;
        desc.Height = 128;
        desc.MipLevels = 1;
        desc.ArraySize = 1;
        desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.SampleDesc.Count = 1;
        desc.Usage = D3D11_USAGE_IMMUTABLE;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        // 256 entries x 4 bytes make each 1024-byte row.
        const D3D11_SUBRESOURCE_DATA data{shade_table.data(), 1024, 0};
        ComPtr<ID3D11Texture2D> texture;
        CheckD3D11(self.device->CreateTexture2D(&desc, &data, &texture), "palette shade texture");
        ComPtr<ID3D11ShaderResourceView> view;
        CheckD3D11(self.device->CreateShaderResourceView(texture.Get(), nullptr, &view), "palette shade view");
        self.DropStateCache();
        self.palette_shades = std::move(view);
    });
}

// Images are uploaded on every call. A matching texture already under the key is written in place,
// and otherwise a new texture and view replace the map entry.
bool D3d11Backend::CreateMutableImage(std::uint64_t texture_key, const ImageLevel& image) {
    Impl& self = *impl_;
    const quarrix::client::ProfileScope zone(quarrix::client::CpuZone::kTextureGpuUpload);
    return self.Run("mutable image map allocation", [&] {
        if (!self.device || !MutableImageValid(image)) RefuseD3D11("mutable image dimensions / data");
        ComPtr<ID3D11Texture2D> texture;
        const auto found = self.rgba.find(texture_key);
        if (found != self.rgba.end()) {
            // Only an image this backend made for uploads is reused: a shared
            // image is another backend's frame and must never be written.
            ComPtr<ID3D11Resource> resource;
            found->second->GetResource(&resource);
            ComPtr<ID3D11Texture2D> existing;
            // The conversion fails when the view's resource is not a 2D texture, and the entry is
            // then replaced.
            if (SUCCEEDED(resource.As(&existing))) {
                D3D11_TEXTURE2D_DESC desc{};
                existing->GetDesc(&desc);
                // Only a DEFAULT-usage, single-level texture of the same size, bound only as a
                // shader input, counts as one made here for uploads.
                if (desc.Usage == D3D11_USAGE_DEFAULT && desc.MipLevels == 1 && desc.Width == image.width &&
                    desc.Height == image.height && desc.BindFlags == D3D11_BIND_SHADER_RESOURCE) {
                    texture = existing;
                }
            }
        }
        if (!texture) {
            D3D11_TEXTURE2D_DESC desc{};
            desc.Width = image.width;
            desc.Height = image.height;
            desc.MipLevels = 1;
            desc.ArraySize = 1;
            desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
            desc.SampleDesc.Count = 1;
            desc.Usage = D3D11_USAGE_DEFAULT;
            desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
            CheckD3D11(self.device->CreateTexture2D(&desc, nullptr, &texture), "create mutable image");
            ComPtr<ID3D11ShaderResourceView> view;
            CheckD3D11(self.device->CreateShaderResourceView(texture.Get(), nullptr, &view),
                       "create mutable image view");
            self.rgba[texture_key] = std::move(view);
        }
        // A null box writes all of level 0, with rows width x 4 bytes apart.
        self.context->UpdateSubresource(texture.Get(), 0, nullptr, image.pixels.data(), image.width * 4, 0);
        ProfileUploadD3D11(std::uint64_t{image.width} * image.height * 4);
    });
}

// Erasing a key that is missing from a map does nothing. Key 0 is erased from indexed but never
// from rgba.
void D3d11Backend::ReleaseTexture(std::uint64_t texture_key) {
    Impl& self = *impl_;
    ProfileBarrierD3D11(quarrix::client::BarrierKind::kResource);
    self.indexed.erase(texture_key);
    if (texture_key != 0) self.rgba.erase(texture_key);
}

// Counts only RGBA entries. Indexed textures are not included.
std::size_t D3d11Backend::TextureCount() const {
    return impl_->rgba.size();
}

}  // namespace ge::renderer
