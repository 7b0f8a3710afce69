// Terrain lightmaps of the Direct3D 11 backend: the per-vertex shades, the
// material atlas with its cell grid and sizes, and hill heights.

#include <vector>

#include "renderer/d3d11/d3d11_backend.h"
#include "renderer/d3d11/d3d11_context.h"
#include "renderer/environment_checks.h"
#include "renderer/terrain_material_atlas.h"

namespace ge::renderer {
namespace {

// The 2-D texture behind an indexed texture's view.
ComPtr<ID3D11Texture2D> TextureOf(ID3D11ShaderResourceView& view) {
    // GetResource adds a reference that the ComPtr holds. As asks for the 2-D interface, and its
    // result goes to CheckD3D11 under the material step name.
    ComPtr<ID3D11Resource> resource;
    view.GetResource(&resource);
    ComPtr<ID3D11Texture2D> texture;
    CheckD3D11(resource.As(&texture), "terrain material texture");
    return texture;
}

// Gathers each material's indexed texture and its width, height and mip count, and asks
// PlanTerrainMaterialAtlas for a layout. It then writes three views to record: an R8_UINT texture
// array with every material copied into its cell at each atlas level, an R32_UINT grid of per-cell
// values, and a buffer of the atlas sizes. textures, sizes and atlas.placements are all indexed by
// the same material position.
void BuildMaterials(D3d11Backend::Impl& self, const LightmapDesc& desc, LightmapD3D11& record) {
    std::vector<ComPtr<ID3D11Texture2D>> textures;
    std::vector<MaterialImageSize> sizes;
    for (std::uint64_t key : desc.materials) {
        const auto found = self.indexed.find(key);
        // A key with no indexed texture refuses the whole lightmap, so no partial record is
        // stored.
        if (found == self.indexed.end()) RefuseD3D11("missing indexed terrain material");
        ComPtr<ID3D11Texture2D> texture = TextureOf(*found->second.Get());
        D3D11_TEXTURE2D_DESC texture_desc{};
        texture->GetDesc(&texture_desc);
        // sizes and textures grow in step, so entry i of each and placement i of the atlas
        // describe the same material.
        sizes.push_back({texture_desc.Width, texture_desc.Height, texture_desc.MipLevels});
        textures.push_back(std::move(texture));
    }
    const TerrainMaterialAtlas atlas = PlanTerrainMaterialAtlas(sizes);

    D3D11_TEXTURE2D_DESC array_desc{};
    // Each slice is sized for a four by four grid of cells. For example, a cell_width of 256 gives
    // a slice 1024 texels wide.
    array_desc.Width = 4 * atlas.cell_width;
    array_desc.Height = 4 * atlas.cell_height;
    array_desc.MipLevels = atlas.levels;
    array_desc.ArraySize = atlas.slices;
    // CopySubresourceRegion requires each source texture to have a format compatible with this
    // R8_UINT array.
    array_desc.Format = DXGI_FORMAT_R8_UINT;
    array_desc.SampleDesc.Count = 1;
    array_desc.Usage = D3D11_USAGE_DEFAULT;
    array_desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    ComPtr<ID3D11Texture2D> array;
    CheckD3D11(self.device->CreateTexture2D(&array_desc, nullptr, &array), "terrain material array");
    for (std::size_t i = 0; i < textures.size(); ++i) {
        const MaterialPlacement& place = atlas.placements[i];
        for (std::uint32_t level = 0; level < atlas.levels; ++level) {
            // The destination subresource is level + slice * levels, the usual mip-then-slice
            // order. The cell offset halves at each level: an x of 512 lands at 128 on level 2. A
            // null box copies the whole source level chosen by SourceLevel.
            const std::uint32_t source_level = TerrainMaterialAtlas::SourceLevel(level, sizes[i].levels);
            self.context->CopySubresourceRegion(array.Get(), level + place.slice * atlas.levels, place.x >> level,
                                                place.y >> level, 0, textures[i].Get(), source_level, nullptr);
        }
    }
    // An explicit array view: with one slice the default view would be a plain
    // 2-D one, which the programs' Texture2DArray cannot read.
    D3D11_SHADER_RESOURCE_VIEW_DESC array_view{};
    array_view.Format = DXGI_FORMAT_R8_UINT;
    array_view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
    array_view.Texture2DArray.MostDetailedMip = 0;
    // The view covers every level and slice that the copies above filled.
    array_view.Texture2DArray.MipLevels = atlas.levels;
    array_view.Texture2DArray.FirstArraySlice = 0;
    array_view.Texture2DArray.ArraySize = atlas.slices;
    CheckD3D11(self.device->CreateShaderResourceView(array.Get(), &array_view, &record.material_array),
               "terrain material array view");

    D3D11_TEXTURE2D_DESC cells_desc{};
    // The cell grid is one smaller than the lightmap in each direction. A width of 129 gives 128
    // cells, each row 128 * 4 bytes long.
    cells_desc.Width = desc.width - 1;
    cells_desc.Height = desc.height - 1;
    cells_desc.MipLevels = 1;
    cells_desc.ArraySize = 1;
    cells_desc.Format = DXGI_FORMAT_R32_UINT;
    cells_desc.SampleDesc.Count = 1;
    // An immutable texture takes its contents only here, from desc.cells, and cannot be changed
    // later.
    cells_desc.Usage = D3D11_USAGE_IMMUTABLE;
    cells_desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    const D3D11_SUBRESOURCE_DATA cells_data{desc.cells.data(), (desc.width - 1) * 4, 0};
    ComPtr<ID3D11Texture2D> cells;
    CheckD3D11(self.device->CreateTexture2D(&cells_desc, &cells_data, &cells), "terrain material cells");
    CheckD3D11(self.device->CreateShaderResourceView(cells.Get(), nullptr, &record.material_cells),
               "terrain material cells view");

    D3D11_BUFFER_DESC sizes_desc{};
    // The buffer has one entry per atlas.sizes element. The view reads each entry as four 32-bit
    // unsigned values.
    sizes_desc.ByteWidth = static_cast<UINT>(atlas.sizes.size() * sizeof(atlas.sizes[0]));
    sizes_desc.Usage = D3D11_USAGE_IMMUTABLE;
    sizes_desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    const D3D11_SUBRESOURCE_DATA sizes_data{atlas.sizes.data(), 0, 0};
    ComPtr<ID3D11Buffer> sizes_buffer;
    CheckD3D11(self.device->CreateBuffer(&sizes_desc, &sizes_data, &sizes_buffer), "terrain material sizes");
    D3D11_SHADER_RESOURCE_VIEW_DESC view{};
    view.Format = DXGI_FORMAT_R32G32B32A32_UINT;
    view.ViewDimension = D3D11_SRV_DIMENSION_BUFFER;
    view.Buffer.FirstElement = 0;
    view.Buffer.NumElements = static_cast<UINT>(atlas.sizes.size());
    CheckD3D11(self.device->CreateShaderResourceView(sizes_buffer.Get(), &view, &record.material_sizes),
               "terrain material sizes view");
}

// Clears count pixel-shader slots starting at first, using a zeroed array of ten views. count must
// therefore be at most ten.
void UnbindPixelResources(ID3D11DeviceContext& context, UINT first, UINT count) {
    ID3D11ShaderResourceView* none[10] = {};
    context.PSSetShaderResources(first, count, none);
}

}  // namespace

// Validates the description, keeps CPU copies of its data, and creates a width by height R32_SINT
// texture with its view. Material resources are built only when materials are listed. The record
// is stored under next_lightmap. If Run's lambda refuses, nothing is stored and the returned
// handle stays 0.
std::uint64_t D3d11Backend::CreateLightmap(const LightmapDesc& lightmap) {
    Impl& self = *impl_;
    std::uint64_t handle = 0;
    self.Run("lightmap allocation", [&] {
        if (const char* failure = LightmapDescFailure(lightmap)) RefuseD3D11(failure);
        // A missing device is refused under the dimensions message, before any resource is made.
        if (!self.device) RefuseD3D11("lightmap dimensions");
        LightmapD3D11 record;
        record.width = lightmap.width;
        record.height = lightmap.height;
        // The texels are kept so that UpdateLightmap can check sizes and skip uploads that change
        // nothing.
        record.texels = lightmap.texels;
        record.materials = lightmap.materials;
        record.cells = lightmap.cells;
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = lightmap.width;
        desc.Height = lightmap.height;
        desc.MipLevels = 1;
        desc.ArraySize = 1;
        desc.Format = DXGI_FORMAT_R32_SINT;
        desc.SampleDesc.Count = 1;
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        // Row pitch is four bytes per 32-bit texel.
        const D3D11_SUBRESOURCE_DATA data{lightmap.texels.data(), lightmap.width * 4, 0};
        CheckD3D11(self.device->CreateTexture2D(&desc, &data, &record.texture), "terrain lightmap");
        CheckD3D11(self.device->CreateShaderResourceView(record.texture.Get(), nullptr, &record.view),
                   "terrain lightmap view");
        if (!lightmap.materials.empty()) BuildMaterials(self, lightmap, record);
        self.lightmaps.emplace(self.next_lightmap, std::move(record));
        // The handle is the key used just above. With next_lightmap at 7, the record goes in at 7,
        // 7 is returned, and the counter moves to 8.
        handle = self.next_lightmap++;
    });
    return handle;
}

// Replaces every texel of an existing lightmap. The bool comes from Run. An unknown handle or a
// different texel count is refused. Identical contents return with no GPU work.
bool D3d11Backend::UpdateLightmap(std::uint64_t lightmap, const std::vector<std::int32_t>& texels) {
    Impl& self = *impl_;
    return self.Run("lightmap allocation", [&] {
        const auto found = self.lightmaps.find(lightmap);
        if (found == self.lightmaps.end() || found->second.texels.size() != texels.size()) {
            RefuseD3D11("lightmap update dimensions");
        }
        LightmapD3D11& record = found->second;
        if (record.texels == texels) return;
        self.DropStateCache();
        // Slot 6 is cleared before the texture changes. DropStateCache runs first, since the
        // bindings are changed outside the backend's own cache.
        UnbindPixelResources(*self.context.Get(), 6, 1);
        record.texels = texels;
        // The stored copy is the upload source, so record.texels and the texture stay equal.
        self.context->UpdateSubresource(record.texture.Get(), 0, nullptr, record.texels.data(), record.width * 4, 0);
        // The figure is the full texture size: 129 by 129 texels counts as 16641 * 4 = 66564
        // bytes.
        ProfileUploadD3D11(std::uint64_t{record.texels.size()} * sizeof(std::int32_t));
    });
}

// Works outside Run and erasing an unknown handle does nothing. Slots 5 through 14, all ten
// entries of the zero array, are cleared first so the context holds none of the views that the
// erase drops.
void D3d11Backend::ReleaseLightmap(std::uint64_t lightmap) {
    Impl& self = *impl_;
    self.DropStateCache();
    if (self.context) UnbindPixelResources(*self.context.Get(), 5, 10);
    self.lightmaps.erase(lightmap);
}

// Attaches a hill height texture to an existing lightmap and replaces any earlier hill_view.
// Texels are R32G32_FLOAT, two floats each, so each row is width * 8 bytes. The lightmap must
// exist before values are checked. Slot 14 is cleared before the view is swapped.
bool D3d11Backend::CreateHillHeights(std::uint64_t lightmap, std::uint32_t width, std::uint32_t height,
                                     const std::vector<float>& values) {
    Impl& self = *impl_;
    return self.Run("hill height allocation", [&] {
        const auto found = self.lightmaps.find(lightmap);
        if (found == self.lightmaps.end()) RefuseD3D11("hill height dimensions");
        if (const char* failure = HillHeightsFailure(width, height, values)) RefuseD3D11(failure);
        self.DropStateCache();
        UnbindPixelResources(*self.context.Get(), 14, 1);
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = width;
        desc.Height = height;
        desc.MipLevels = 1;
        desc.ArraySize = 1;
        desc.Format = DXGI_FORMAT_R32G32_FLOAT;
        desc.SampleDesc.Count = 1;
        desc.Usage = D3D11_USAGE_IMMUTABLE;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        const D3D11_SUBRESOURCE_DATA data{values.data(), width * 8, 0};
        ComPtr<ID3D11Texture2D> texture;
        CheckD3D11(self.device->CreateTexture2D(&desc, &data, &texture), "create hill heights");
        ComPtr<ID3D11ShaderResourceView> view;
        CheckD3D11(self.device->CreateShaderResourceView(texture.Get(), nullptr, &view), "create hill height view");
        found->second.hill_view = std::move(view);
    });
}

}  // namespace ge::renderer
