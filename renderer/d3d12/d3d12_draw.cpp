// The Direct3D 12 backend's pipelines and draws: the root signature, the main
// programs, pipeline state objects by key, sampler sets and texture tables
// bound per draw, the constant blocks, immediate and static-mesh draws, the
// world camera, the viewport and clears.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "renderer/d3d12/d3d12_context.h"
#include "renderer/d3d12/d3d12_shaders.h"

namespace ge::renderer {
namespace {

// The typed null view of each texture table slot.
struct NullView12 {
    // Pixel format of the null view, chosen to match the type each slot is read as, as listed
    // beside each entry below.
    DXGI_FORMAT format;
    // Only BUFFER, TEXTURE2DARRAY and TEXTURE2D occur here, and BindTextures fills in the size
    // fields for exactly these three.
    D3D12_SRV_DIMENSION dimension;
};
// Indexed by table slot, so entry i describes register ti; BindTextures writes one of these for
// every slot a draw leaves empty.
constexpr std::array<NullView12, kTableSlots12> kNullViews12{{
    {DXGI_FORMAT_R8G8B8A8_UNORM, D3D12_SRV_DIMENSION_TEXTURE2D},      // t0 tex
    {DXGI_FORMAT_R8G8B8A8_UNORM, D3D12_SRV_DIMENSION_TEXTURE2D},      // t1
    {DXGI_FORMAT_R8G8B8A8_UNORM, D3D12_SRV_DIMENSION_TEXTURE2D},      // t2
    {DXGI_FORMAT_R8G8B8A8_UNORM, D3D12_SRV_DIMENSION_TEXTURE2D},      // t3
    {DXGI_FORMAT_R8G8B8A8_UNORM, D3D12_SRV_DIMENSION_TEXTURE2D},      // t4
    {DXGI_FORMAT_R8_UINT, D3D12_SRV_DIMENSION_TEXTURE2D},             // t5 indexed texture
    {DXGI_FORMAT_R32_SINT, D3D12_SRV_DIMENSION_TEXTURE2D},            // t6 lightmap
    {DXGI_FORMAT_R8G8B8A8_UNORM, D3D12_SRV_DIMENSION_TEXTURE2D},      // t7 palette shades
    {DXGI_FORMAT_R8_UINT, D3D12_SRV_DIMENSION_TEXTURE2DARRAY},        // t8 terrain materials
    {DXGI_FORMAT_R8_UINT, D3D12_SRV_DIMENSION_TEXTURE2D},             // t9 terrain cells
    {DXGI_FORMAT_R32G32B32A32_UINT, D3D12_SRV_DIMENSION_BUFFER},      // t10 material sizes
    {DXGI_FORMAT_R32_FLOAT, D3D12_SRV_DIMENSION_TEXTURE2D},           // t11 near cascade
    {DXGI_FORMAT_R32_SINT, D3D12_SRV_DIMENSION_TEXTURE2D},            // t12 shadow lightmap
    {DXGI_FORMAT_R32_FLOAT, D3D12_SRV_DIMENSION_TEXTURE2D},           // t13 far cascade
    {DXGI_FORMAT_R32G32_FLOAT, D3D12_SRV_DIMENSION_TEXTURE2D},        // t14 hill heights
    {DXGI_FORMAT_R8G8B8A8_UNORM, D3D12_SRV_DIMENSION_TEXTURE2D},      // t15
}};

// The macros of palette variant v: 4 scene-lit, 2 without lightmap shades,
// 1 without terrain materials.
std::vector<D3D_SHADER_MACRO> PaletteMacros12(std::uint32_t variant) {
    // Bits of variant drop or add features: bit 2 set removes the lightmap shades, bit 1 set
    // removes terrain materials, bit 4 set adds scene lighting. For example, variant 5 yields
    // WIDESCREEN, PALETTE_LIGHTMAP and SCENE_LIGHTING.
    std::vector<D3D_SHADER_MACRO> macros{{"WIDESCREEN", "1"}};
    if ((variant & 2u) == 0) macros.push_back({"PALETTE_LIGHTMAP", "1"});
    if ((variant & 1u) == 0) macros.push_back({"PALETTE_MATERIALS", "1"});
    if ((variant & 4u) != 0) macros.push_back({"SCENE_LIGHTING", "1"});
    return macros;
}

// Defines used for VSMain, PSMain and VSWorld; the geometry programs below also get
// GEOMETRY_PROGRAMS.
const std::vector<D3D_SHADER_MACRO> kWidescreen12{{"WIDESCREEN", "1"}};
const std::vector<D3D_SHADER_MACRO> kGeometry12{{"WIDESCREEN", "1"}, {"GEOMETRY_PROGRAMS", "1"}};

// A blob never compiled gives empty bytecode, which leaves that pipeline stage unset; this is how
// GS and PS stay absent for pipelines that do not assign them.
D3D12_SHADER_BYTECODE Code(const ComPtr<ID3DBlob>& blob) {
    if (!blob) return {nullptr, 0};
    return {blob->GetBufferPointer(), blob->GetBufferSize()};
}

// Rejects NaN and both infinities; used to screen draw state and vertex fields before anything is
// recorded.
bool Finite(float value) {
    return std::isfinite(value);
}

// Builds the D3D12_FILTER bit pattern directly: min linear adds 0x10, mag linear 0x4 and mip
// linear 0x1. For example, all three linear gives 0x15, MIN_MAG_MIP_LINEAR, and none gives 0, all
// point.
D3D12_FILTER PlainFilter(const DrawState& state) {
    return static_cast<D3D12_FILTER>((state.min_linear != 0 ? 0x10 : 0) + (state.mag_linear != 0 ? 0x4 : 0) +
                                     (state.mip_linear != 0 ? 0x1 : 0));
}

}  // namespace

void D3d12Backend::Impl::CreateRootSignature() {
    // Parameters 0 to 6 are root constant buffers at b0 to b6, 7 is the texture table and 8 the
    // sampler table; the root indices passed to BindConstants and SetGraphicsRootDescriptorTable
    // elsewhere rely on this order.
    D3D12_ROOT_PARAMETER parameters[9]{};
    // Zero-initialized RegisterSpace puts every buffer in space 0, so parameter i binds register
    // bi.
    for (UINT i = 0; i < 7; ++i) {
        parameters[i].ParameterType = D3D12_ROOT_PARAMETER_TYPE_CBV;
        parameters[i].Descriptor.ShaderRegister = i;
        parameters[i].ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
    }
    // BaseShaderRegister stays 0, so the table covers t0 up to kTableSlots12 - 1, matching the
    // slots of kNullViews12.
    D3D12_DESCRIPTOR_RANGE views{};
    views.RangeType = D3D12_DESCRIPTOR_RANGE_TYPE_SRV;
    views.NumDescriptors = kTableSlots12;
    // Covers s0 up to kSamplersPerSet12 - 1, the block that BindSamplers writes per set.
    D3D12_DESCRIPTOR_RANGE samplers{};
    samplers.RangeType = D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER;
    samplers.NumDescriptors = kSamplersPerSet12;
    parameters[7].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    parameters[7].DescriptorTable = {1, &views};
    parameters[7].ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
    parameters[8].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    parameters[8].DescriptorTable = {1, &samplers};
    parameters[8].ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
    D3D12_ROOT_SIGNATURE_DESC desc{};
    desc.NumParameters = 9;
    desc.pParameters = parameters;
    // The flag is needed because the pipelines declare an input layout and draws feed vertex
    // buffers.
    desc.Flags = D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;
    ComPtr<ID3DBlob> serialized;
    ComPtr<ID3DBlob> errors;
    // On failure the error blob is not read; ThrowIfFailed12 reports only the HRESULT with this
    // label.
    ThrowIfFailed12(D3D12SerializeRootSignature(&desc, D3D_ROOT_SIGNATURE_VERSION_1, &serialized, &errors),
                    "DX12 root signature serialize");
    ThrowIfFailed12(device->device->CreateRootSignature(0, serialized->GetBufferPointer(), serialized->GetBufferSize(),
                                                        IID_PPV_ARGS(&root_signature)),
                    "DX12 root signature");
}

void D3d12Backend::Impl::CompileMainPrograms() {
    // The geometry programs (GSWorld, GSPoint, GSLine) and VSWorld follow at
    // their first use.
    vs_main = CompileShader12(kMainSourceD3D12, "VSMain", "vs_5_0", kWidescreen12);
    // Only the programs every plain draw needs are compiled up front; the rest are built lazily in
    // GetPipeline and cached in their members.
    ps_main = CompileShader12(kMainSourceD3D12, "PSMain", "ps_5_0", kWidescreen12);
}

void D3d12Backend::Impl::BindRootAndHeaps() {
    // The root signature must be set before any root constant buffer or table below is bound, and
    // the heaps before a descriptor table from them is referenced.
    list->SetGraphicsRootSignature(root_signature.Get());
    ID3D12DescriptorHeap* heaps[] = {view_heap.Get(), sampler_heap.Get()};
    list->SetDescriptorHeaps(2, heaps);
}

void D3d12Backend::Impl::BindConstants(std::uint32_t root_index, const void* data, std::uint64_t size) {
    // The data is copied into upload memory by PushUpload and its GPU address bound directly as a
    // root buffer, so the caller's memory may change right after the call.
    list->SetGraphicsRootConstantBufferView(root_index, PushUpload(data, size));
}

void D3d12Backend::Impl::DrawFullScreen() {
    // x, y in clip space and u, v over the target: (0, 0), (2, 0), (0, 2).
    static const float kCorners[12] = {-1.0f, 1.0f, 0.0f, 0.0f, 3.0f, 1.0f, 2.0f, 0.0f, -1.0f, -3.0f, 0.0f, 2.0f};
    // Three vertices of four floats each (stride 16, 48 bytes), read through the first input
    // element only, the float4 POSITION at offset 0.
    const D3D12_VERTEX_BUFFER_VIEW view{PushUpload(kCorners, sizeof kCorners), sizeof kCorners, 16};
    list->IASetVertexBuffers(0, 1, &view);
    list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    // One oversized triangle covers the whole viewport: its corners reach x = 3 and y = -3, so the
    // clipped part is the full screen and u, v run 0 to 1 across it.
    list->DrawInstanced(3, 1, 0, 0);
}

void D3d12Backend::Impl::BindSamplers(const DrawState& state) {
    // The bias is keyed by its exact bit pattern, so two biases share a set only when bitwise
    // equal; 0.0 and -0.0 get separate sets.
    std::uint32_t bias_bits = 0;
    std::memcpy(&bias_bits, &state.lod_bias, sizeof bias_bits);
    // Every field that changes a sampler descriptor goes into the key; the three filter flags pack
    // into one value, e.g. mip 1, mag 0, min 1 gives 5.
    const std::array<std::uint32_t, 7> key{state.address_u,
                                           state.address_v,
                                           std::uint32_t{state.mip_linear} * 4u + std::uint32_t{state.mag_linear} * 2u +
                                               std::uint32_t{state.min_linear},
                                           state.mip_enabled,
                                           state.max_mip,
                                           state.anisotropy,
                                           bias_bits};
    auto found = sampler_sets.find(key);
    // A new set is written once and reused for every later draw with the same key;
    // sampler_slots_used only grows, by kSamplersPerSet12 per distinct key.
    if (found == sampler_sets.end()) {
        const std::uint32_t first = sampler_slots_used;
        sampler_slots_used += kSamplersPerSet12;
        D3D12_SAMPLER_DESC sampler{};
        sampler.AddressU = static_cast<D3D12_TEXTURE_ADDRESS_MODE>(state.address_u);
        sampler.AddressV = static_cast<D3D12_TEXTURE_ADDRESS_MODE>(state.address_v);
        sampler.AddressW = D3D12_TEXTURE_ADDRESS_MODE_CLAMP;
        sampler.MipLODBias = state.lod_bias;
        sampler.MaxAnisotropy = state.anisotropy;
        sampler.ComparisonFunc = D3D12_COMPARISON_FUNC_ALWAYS;
        // With mipmaps off MaxLOD equals MinLOD, so sampling is pinned to level max_mip; e.g.
        // max_mip 2 clamps the LOD to [2, 2], while mips on allow every level from 2 down.
        sampler.MinLOD = static_cast<float>(state.max_mip);
        sampler.MaxLOD = state.mip_enabled != 0 ? D3D12_FLOAT32_MAX : sampler.MinLOD;
        D3D12_CPU_DESCRIPTOR_HANDLE handle = sampler_heap->GetCPUDescriptorHandleForHeapStart();
        handle.ptr += static_cast<SIZE_T>(first) * sampler_increment;
        for (std::uint32_t i = 0; i < kSamplersPerSet12; ++i) {
            D3D12_SAMPLER_DESC desc = sampler;
            // Slot 0 goes anisotropic when anisotropy exceeds 1; slots 1 to 3 always use the plain
            // filter; slots from 4 on are clamped comparison samplers that pass where the
            // reference is less than or equal to the stored value.
            if (i == 0) {
                desc.Filter = state.anisotropy > 1 ? D3D12_FILTER_ANISOTROPIC : PlainFilter(state);
            } else if (i < 4) {
                desc.Filter = PlainFilter(state);
            } else {
                desc.Filter = D3D12_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT;
                desc.AddressU = desc.AddressV = D3D12_TEXTURE_ADDRESS_MODE_CLAMP;
                desc.ComparisonFunc = D3D12_COMPARISON_FUNC_LESS_EQUAL;
            }
            device->device->CreateSampler(&desc, handle);
            handle.ptr += sampler_increment;
        }
        found = sampler_sets.emplace(key, first).first;
    }
    D3D12_GPU_DESCRIPTOR_HANDLE gpu = sampler_heap->GetGPUDescriptorHandleForHeapStart();
    // Points the sampler table, root parameter 8, at the first descriptor of the found or new set.
    gpu.ptr += static_cast<UINT64>(found->second) * sampler_increment;
    list->SetGraphicsRootDescriptorTable(8, gpu);
}

void D3d12Backend::Impl::BindTextures(const std::array<TextureRef12, kTableSlots12>& table) {
    // Each call takes a fresh block of kTableSlots12 descriptors rather than rewriting an earlier
    // one, since descriptors already referenced by recorded commands must stay unchanged until the
    // GPU has run them.
    const std::uint32_t first = view_slots_used;
    D3D12_CPU_DESCRIPTOR_HANDLE handle = view_heap->GetCPUDescriptorHandleForHeapStart();
    handle.ptr += static_cast<SIZE_T>(first) * view_increment;
    for (std::uint32_t slot = 0; slot < kTableSlots12; ++slot, handle.ptr += view_increment) {
        const TextureRef12& texture = table[slot];
        if (texture) {
            // The reference stored here keeps the texture alive while the recorded draw still uses
            // it.
            keep_alive_textures.push_back(texture);
            // The transition happens only when the pixel-shader-resource bit is clear; a state
            // that already includes that bit among others is left as it is.
            if ((texture->state & D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE) == 0) {
                Transition(texture, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
            }
            // Copies the texture's view from its owner's heap into the shader-visible heap, which
            // the table must point into.
            device->device->CopyDescriptorsSimple(1, handle, texture->owner->Handle(texture->slot),
                                                  D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
            continue;
        }
        // An empty slot still needs a valid typed view, so the shader reads zeros from a null
        // resource with the format and dimension listed for that slot.
        D3D12_SHADER_RESOURCE_VIEW_DESC view{};
        view.Format = kNullViews12[slot].format;
        view.ViewDimension = kNullViews12[slot].dimension;
        view.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
        // A null view still needs sizes: one buffer element, or one mip level (and one array layer
        // for arrays).
        if (view.ViewDimension == D3D12_SRV_DIMENSION_BUFFER) {
            view.Buffer.NumElements = 1;
        } else if (view.ViewDimension == D3D12_SRV_DIMENSION_TEXTURE2DARRAY) {
            view.Texture2DArray.MipLevels = 1;
            view.Texture2DArray.ArraySize = 1;
        } else {
            view.Texture2D.MipLevels = 1;
        }
        device->device->CreateShaderResourceView(nullptr, &view, handle);
    }
    view_slots_used += kTableSlots12;
    D3D12_GPU_DESCRIPTOR_HANDLE gpu = view_heap->GetGPUDescriptorHandleForHeapStart();
    gpu.ptr += static_cast<UINT64>(first) * view_increment;
    // Points table parameter 7 at the block just filled.
    list->SetGraphicsRootDescriptorTable(7, gpu);
}

ID3D12PipelineState* D3d12Backend::Impl::GetPipeline(std::uint32_t kind, const DrawState& state,
                                                     std::uint32_t primitive, bool mesh, std::uint32_t variant) {
    // Only fields that change the compiled pipeline go in the key; sampler and texture fields do
    // not. aspect_mode is included because it selects the point and line geometry programs below.
    const std::array<std::uint32_t, 12> key{kind,
                                            mesh ? 1u : 0u,
                                            primitive,
                                            state.depth_enable,
                                            state.depth_write,
                                            state.depth_func,
                                            state.blend_enable,
                                            state.src_blend,
                                            state.dest_blend,
                                            state.cull_mode,
                                            variant,
                                            aspect_mode != 0 ? 1u : 0u};
    if (const auto found = pipelines.find(key); found != pipelines.end()) return found->second.Get();

    // Fields not set here stay zero: no stencil, no multisampling, and no geometry or pixel
    // program unless a case below assigns one.
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc{};
    desc.pRootSignature = root_signature.Get();
    desc.SampleMask = 0xFFFFFFFFu;
    desc.SampleDesc.Count = 1;
    desc.NumRenderTargets = 1;
    desc.RTVFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.DSVFormat = DXGI_FORMAT_D32_FLOAT;
    D3D12_RENDER_TARGET_BLEND_DESC& blend = desc.BlendState.RenderTarget[0];
    blend.BlendEnable = state.blend_enable != 0;
    blend.SrcBlend = static_cast<D3D12_BLEND>(state.src_blend);
    blend.DestBlend = static_cast<D3D12_BLEND>(state.dest_blend);
    blend.BlendOp = D3D12_BLEND_OP_ADD;
    // The alpha factors go through AlphaBlendFactorD3D11 rather than using the colour factors
    // directly.
    blend.SrcBlendAlpha = static_cast<D3D12_BLEND>(AlphaBlendFactorD3D11(state.src_blend));
    blend.DestBlendAlpha = static_cast<D3D12_BLEND>(AlphaBlendFactorD3D11(state.dest_blend));
    blend.BlendOpAlpha = D3D12_BLEND_OP_ADD;
    blend.LogicOp = D3D12_LOGIC_OP_NOOP;
    blend.RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
    D3D12_RASTERIZER_DESC& raster = desc.RasterizerState;
    raster.FillMode = D3D12_FILL_MODE_SOLID;
    // Any mode other than kCullNone culls back faces; FrontCounterClockwise makes kCullClockwise
    // cull clockwise triangles, and any other non-none mode culls counterclockwise ones.
    raster.CullMode = state.cull_mode == kCullNone ? D3D12_CULL_MODE_NONE : D3D12_CULL_MODE_BACK;
    raster.FrontCounterClockwise = state.cull_mode == kCullClockwise;
    raster.DepthClipEnable = TRUE;
    D3D12_DEPTH_STENCIL_DESC& depth_state = desc.DepthStencilState;
    depth_state.DepthEnable = state.depth_enable != 0;
    depth_state.DepthWriteMask = state.depth_write != 0 ? D3D12_DEPTH_WRITE_MASK_ALL : D3D12_DEPTH_WRITE_MASK_ZERO;
    // Cast directly, so state.depth_func must be a D3D12_COMPARISON_FUNC value; Draw accepts only
    // 1 to 8, NEVER through ALWAYS.
    depth_state.DepthFunc = static_cast<D3D12_COMPARISON_FUNC>(state.depth_func);
    const D3D12_DEPTH_STENCILOP_DESC keep{D3D12_STENCIL_OP_KEEP, D3D12_STENCIL_OP_KEEP, D3D12_STENCIL_OP_KEEP,
                                          D3D12_COMPARISON_FUNC_ALWAYS};
    depth_state.FrontFace = keep;
    depth_state.BackFace = keep;
    // The 32-byte vertex: float4 position at 0, two packed colours at 16 and 20, float2 texcoord
    // at 24; the 32-byte strides in Draw and the mesh buffers match this.
    static const D3D12_INPUT_ELEMENT_DESC kElements[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R32_UINT, 0, 16, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
        {"COLOR", 1, DXGI_FORMAT_R32_UINT, 0, 20, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 24, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
    };
    desc.InputLayout = {kElements, 4};
    // Anything not triangles or lines is treated as points; Draw rejects every other primitive
    // value before reaching here.
    desc.PrimitiveTopologyType = primitive == kPrimitiveTriangles ? D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE
                                 : primitive == kPrimitiveLines   ? D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE
                                                                  : D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT;

    switch (kind) {
        case kPipelineMain12:
        case kPipelinePalette12:
        case kPipelineSceneLit12: {
            if (mesh) {
                // World programs are compiled at first need and kept in their members, so later
                // pipelines reuse them.
                if (!vs_world) vs_world = CompileShader12(kMainSourceD3D12, "VSWorld", "vs_5_0", kWidescreen12);
                if (!gs_world) gs_world = CompileShader12(kMainSourceD3D12, "GSWorld", "gs_5_0", kGeometry12);
                desc.VS = Code(vs_world);
                desc.GS = Code(gs_world);
            } else {
                desc.VS = Code(vs_main);
                // Only with aspect_mode on do points and lines go through a geometry program, with
                // culling off for its output; otherwise GS stays empty.
                if (aspect_mode != 0 && primitive == kPrimitivePoints) {
                    if (!gs_point) gs_point = CompileShader12(kMainSourceD3D12, "GSPoint", "gs_5_0", kGeometry12);
                    desc.GS = Code(gs_point);
                    raster.CullMode = D3D12_CULL_MODE_NONE;
                } else if (aspect_mode != 0 && primitive == kPrimitiveLines) {
                    if (!gs_line) gs_line = CompileShader12(kMainSourceD3D12, "GSLine", "gs_5_0", kGeometry12);
                    desc.GS = Code(gs_line);
                    raster.CullMode = D3D12_CULL_MODE_NONE;
                }
            }
            if (kind == kPipelineMain12) {
                desc.PS = Code(ps_main);
            } else if (kind == kPipelineSceneLit12) {
                desc.PS = Code(ps_scene);
            } else {
                // One palette pixel program per variant, compiled once with that variant's macros
                // and cached in palette_programs.
                if (!palette_programs[variant]) {
                    palette_programs[variant] =
                        CompileShader12(kMainSourceD3D12, "PSPalette", "ps_5_0", PaletteMacros12(variant));
                }
                desc.PS = Code(palette_programs[variant]);
            }
            break;
        }
        case kPipelineSky12:
        case kPipelineClouds12:
        case kPipelineComposite12:
        case kPipelineBlit12: {
            // These passes read only POSITION, the float4 per vertex that DrawFullScreen supplies,
            // and have no depth buffer.
            desc.InputLayout = {kElements, 1};
            desc.DSVFormat = DXGI_FORMAT_UNKNOWN;
            const ComPtr<ID3DBlob>* programs[4][2] = {
                {&sky_vs, &sky_ps}, {&atmosphere_vs, &clouds_ps}, {&atmosphere_vs, &composite_ps}, {&blit_vs, &blit_ps}};
            // Indexed by kind - kPipelineSky12, so the four kinds must be consecutive in the order
            // sky, clouds, composite, blit to pick the right pair.
            desc.VS = Code(*programs[kind - kPipelineSky12][0]);
            desc.PS = Code(*programs[kind - kPipelineSky12][1]);
            break;
        }
        // Depth only: no render target and no pixel program; the slope-scaled bias pushes depth
        // back on sloped surfaces when the shadow map is written.
        case kPipelineShadow12:
            desc.VS = Code(shadow_vs);
            desc.InputLayout = {kElements, 1};
            desc.NumRenderTargets = 0;
            desc.RTVFormats[0] = DXGI_FORMAT_UNKNOWN;
            raster.SlopeScaledDepthBias = 1.5f;
            break;
        default:
            Fail12("Invalid DX12 pipeline kind");
    }
    ComPtr<ID3D12PipelineState> pipeline;
    ThrowIfFailed12(device->device->CreateGraphicsPipelineState(&desc, IID_PPV_ARGS(&pipeline)),
                    "DX12 graphics pipeline");
    ID3D12PipelineState* result = pipeline.Get();
    // Cached under the key for later calls; the map holds the reference and the raw pointer
    // returned stays valid while the entry exists.
    pipelines.emplace(key, std::move(pipeline));
    return result;
}

void D3d12Backend::Impl::Draw(const Vertex* vertices, std::uint32_t count, std::uint64_t texture_key,
                              const DrawState& state, std::uint32_t primitive, std::uint64_t mesh_handle,
                              std::uint32_t first) {
    const bool mesh_draw = mesh_handle != 0;
    // Checked first because primitive is later cast straight to a topology, which relies on the
    // kPrimitive values equalling the list topologies.
    if (primitive != kPrimitivePoints && primitive != kPrimitiveLines && primitive != kPrimitiveTriangles) {
        Fail12("Invalid DX12 primitive kind");
    }
    const std::uint32_t multiple = primitive == kPrimitiveTriangles ? 3 : primitive == kPrimitiveLines ? 2 : 1;
    // The count must be a whole number of primitives: with lines, 6 passes and 5 fails; immediate
    // draws also need vertex data.
    if (count == 0 || count % multiple != 0 || (!mesh_draw && vertices == nullptr)) Fail12("Invalid DX12 draw count");
    // The ranges match what the casts in GetPipeline and BindSamplers allow: cull 1 to 3,
    // comparison func 1 to 8, MaxAnisotropy 1 to 16.
    if (state.cull_mode < 1 || state.cull_mode > 3 || state.depth_func < 1 || state.depth_func > 8 ||
        state.anisotropy < 1 || state.anisotropy > 16 || !Finite(state.lod_bias)) {
        Fail12("Invalid DX12 draw state");
    }
    const Mesh12* mesh = nullptr;
    if (mesh_draw) {
        mesh = &meshes.at(mesh_handle);
        // Written to avoid overflow in first + count: with 300 elements, first 290 and count 12,
        // 12 > 10 fails.
        if (first > mesh->element_count || count > mesh->element_count - first) Fail12("Invalid DX12 mesh range");
    } else {
        for (std::uint32_t i = 0; i < count; ++i) {
            const Vertex& v = vertices[i];
            // The comparison rhw > 0 also fails for NaN, so each vertex needs finite fields and a
            // positive rhw.
            if (!Finite(v.x) || !Finite(v.y) || !Finite(v.z) || !Finite(v.u) || !Finite(v.v) || !Finite(v.rhw) ||
                !(v.rhw > 0.0f)) {
                Fail12("Invalid DX12 draw vertex");
            }
        }
    }

    // Room for the uploaded vertices, 32 bytes each, plus constant data; mesh draws upload no
    // vertices.
    Reserve(mesh_draw ? 8192 : std::uint64_t{32} * count + 8192);
    BindRootAndHeaps();
    BindTargets(color, depth, 0);
    BindSamplers(state);

    SurfaceD3D11 surface = Surface();
    // With a custom viewport, constants are built for the viewport's size instead of the full
    // surface.
    if (custom_viewport) {
        surface.logical_width = static_cast<std::uint32_t>(viewport.Width);
        surface.logical_height = static_cast<std::uint32_t>(viewport.Height);
    }
    // Set when anisotropy is asked for but magnification is point-filtered.
    const bool magnification = state.anisotropy >= 2 && state.mag_linear == 0;
    const ConstantsD3D11 constants = BuildConstantsD3D11(state, surface, magnification);
    BindConstants(0, &constants, sizeof constants);
    // b0 carries the per-draw constants and b4 the world camera frame set by SetWorldCamera.
    BindConstants(4, &camera, sizeof camera);

    // Scene lighting applies only to static meshes, and only after scene_lighting_set.
    const bool scene_lit = scene_lighting_set && mesh_draw;
    std::array<TextureRef12, kTableSlots12> table{};
    std::uint32_t kind = kPipelineMain12;
    std::uint32_t variant = 0;
    if (state.lightmap != 0) {
        const Lightmap12& lightmap = lightmaps.at(state.lightmap);
        // In atlas mode the terrain materials replace the indexed texture, so t5 keeps its null
        // view; otherwise texture_key must name an indexed texture or at() throws.
        const bool atlas_mode = state.use_terrain_materials != 0 && lightmap.atlas != nullptr;
        if (!atlas_mode) table[5] = indexed.at(texture_key);
        table[6] = lightmap.texture;
        table[7] = palette_shades;
        table[8] = lightmap.atlas;
        table[9] = lightmap.cells;
        table[10] = lightmap.material_sizes;
        // The shadow variant needs both a scene-lit draw and a shadow map on this lightmap.
        variant = PaletteVariantD3D11(scene_lit && lightmap.shadow != nullptr, state.use_lightmap != 0,
                                      state.use_terrain_materials != 0);
        if (scene_lit) {
            table[12] = lightmap.shadow;
            table[14] = lightmap.hill_heights;
        }
        const PaletteFrameD3D11 palette = BuildPaletteFrameD3D11(state, lightmap.width, lightmap.height,
                                                                 atlas_mode ? lightmap.material_count : 0, atlas_mode);
        // b5 carries the palette frame; material_count is passed only in atlas mode, otherwise 0.
        BindConstants(5, &palette, sizeof palette);
        kind = kPipelinePalette12;
    } else {
        // Without a lightmap, texture_key must name an RGBA texture or at() throws.
        table[0] = rgba.at(texture_key);
        if (scene_lit) {
            kind = kPipelineSceneLit12;
            table[14] = scene_hill_heights;
        }
    }
    // Both shadow cascades and the b6 lighting block are bound for every scene-lit draw, palette
    // or not.
    if (scene_lit) {
        table[11] = cascade_maps[0];
        table[13] = cascade_maps[1];
        BindConstants(6, &scene_lighting, sizeof scene_lighting);
    }
    BindTextures(table);
    list->SetPipelineState(GetPipeline(kind, state, primitive, mesh_draw, variant));
    // Valid because primitive has been checked against the three list kinds.
    list->IASetPrimitiveTopology(static_cast<D3D12_PRIMITIVE_TOPOLOGY>(primitive));

    if (mesh != nullptr) {
        // Keeps the mesh's buffers referenced while the recorded draw uses them, even if the mesh
        // is released meanwhile.
        Keep(mesh->vertices.Get());
        const D3D12_VERTEX_BUFFER_VIEW vertex_view{mesh->vertices->GetGPUVirtualAddress(), 32u * mesh->vertex_count,
                                                   32};
        list->IASetVertexBuffers(0, 1, &vertex_view);
        // With indices, first is the starting index and count the number of indices; without, they
        // are the starting vertex and vertex count.
        if (mesh->indices) {
            Keep(mesh->indices.Get());
            const D3D12_INDEX_BUFFER_VIEW index_view{mesh->indices->GetGPUVirtualAddress(), 4u * mesh->element_count,
                                                     DXGI_FORMAT_R32_UINT};
            list->IASetIndexBuffer(&index_view);
            list->DrawIndexedInstanced(count, 1, first, 0, 0);
        } else {
            list->DrawInstanced(count, 1, first, 0);
        }
        return;
    }
    const std::uint64_t bytes = std::uint64_t{32} * count;
    // Immediate vertices are copied into upload memory, so the caller's array is free to change
    // after the call.
    const D3D12_VERTEX_BUFFER_VIEW vertex_view{PushUpload(vertices, bytes), static_cast<UINT>(bytes), 32};
    list->IASetVertexBuffers(0, 1, &vertex_view);
    list->DrawInstanced(count, 1, 0, 0);
}

ComPtr<ID3D12Resource> D3d12Backend::Impl::CreateMeshBuffer(const void* data, std::uint64_t size) {
    // Mesh data stays in upload memory and the GPU reads it from there; there is no copy to a
    // default heap.
    ComPtr<ID3D12Resource> buffer = CreateBuffer(size, D3D12_HEAP_TYPE_UPLOAD);
    void* mapped = nullptr;
    // An empty read range tells the driver the CPU will not read the mapped data.
    const D3D12_RANGE nothing{0, 0};
    ThrowIfFailed12(buffer->Map(0, &nothing, &mapped), "DX12 mesh map");
    std::memcpy(mapped, data, static_cast<std::size_t>(size));
    buffer->Unmap(0, nullptr);
    return buffer;
}

bool D3d12Backend::DrawPrimitives(const Vertex* vertices, std::uint32_t count, std::uint64_t texture_key,
                                  const DrawState& state, std::uint32_t kind) {
    Impl& self = *impl_;
    // RunGuarded turns a failure inside Draw into the returned result, so nothing is recorded for
    // a rejected draw.
    return self.RunGuarded([&] { self.Draw(vertices, count, texture_key, state, kind, 0, 0); });
}

bool D3d12Backend::DrawStaticMesh(std::uint64_t static_mesh, std::uint32_t first, std::uint32_t count,
                                  std::uint64_t texture_key, const DrawState& state) {
    Impl& self = *impl_;
    return self.RunGuarded([&] {
        // A handle of 0 is no mesh: the lookup fails as for any unknown handle.
        if (static_mesh == 0) (void)self.meshes.at(0);
        // Static meshes are always drawn as triangle lists.
        self.Draw(nullptr, count, texture_key, state, kPrimitiveTriangles, static_mesh, first);
    });
}

std::uint64_t D3d12Backend::CreateStaticMesh(const std::vector<Vertex>& vertices,
                                             const std::vector<std::uint32_t>& indices) {
    Impl& self = *impl_;
    std::uint64_t handle = 0;
    self.RunGuarded([&] {
        // Sizes are checked against 32 bits because the vertex and index views take UINT byte
        // sizes; e.g. 1,000 vertices of 32 bytes take 32,000 bytes.
        const std::uint64_t vertex_bytes = std::uint64_t{sizeof(Vertex)} * vertices.size();
        const std::uint64_t index_bytes = std::uint64_t{4} * indices.size();
        if (vertices.empty() || vertex_bytes > 0xFFFFFFFFu || index_bytes > 0xFFFFFFFFu || indices.size() % 3 != 0) {
            Fail12("Invalid DX12 mesh");
        }
        // Every index must name an existing vertex, so no draw can read past the vertex buffer.
        for (std::uint32_t index : indices) {
            if (index >= vertices.size()) Fail12("Invalid DX12 mesh index");
        }
        if (!self.Ready()) Fail12("Invalid DX12 mesh");
        Mesh12 mesh;
        mesh.vertices = self.CreateMeshBuffer(vertices.data(), vertex_bytes);
        if (!indices.empty()) mesh.indices = self.CreateMeshBuffer(indices.data(), index_bytes);
        mesh.vertex_count = static_cast<std::uint32_t>(vertices.size());
        // element_count is what Draw checks ranges against: the index count, or the vertex count
        // for unindexed meshes.
        mesh.element_count = static_cast<std::uint32_t>(indices.empty() ? vertices.size() : indices.size());
        // Handles are never reused; handle stays 0 when any check above fails, and 0 is what
        // DrawStaticMesh treats as no mesh.
        const std::uint64_t next = self.next_mesh++;
        self.meshes[next] = std::move(mesh);
        handle = next;
    });
    return handle;
}

void D3d12Backend::ReleaseStaticMesh(std::uint64_t static_mesh) {
    // An unknown handle erases nothing.
    impl_->meshes.erase(static_mesh);
}

std::size_t D3d12Backend::StaticMeshCount() const {
    return impl_->meshes.size();
}

bool D3d12Backend::SetWorldCamera(const WorldCamera& camera) {
    Impl& self = *impl_;
    // Written as negated comparisons so NaN fields fail too; a rejected camera leaves the previous
    // one in place.
    if (!(camera.focal > 0.0f) || !(camera.near_plane > 0.0f) || !(camera.near_plane < camera.far_plane)) {
        self.last_error.Set("Invalid DX12 camera");
        return false;
    }
    // Stored converted; Draw binds it to b4 for every later draw.
    self.camera = BuildMeshFrameD3D11(camera);
    return true;
}

void D3d12Backend::SetViewport(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
    Impl& self = *impl_;
    self.RunGuarded([&] {
        // Nothing is stored or recorded until the backend is ready.
        if (!self.Ready()) return;
        self.Reserve(kOperationRoom12);
        self.viewport = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                         static_cast<float>(height), 0.0f, 1.0f};
        // The scissor matches the viewport rectangle, with right and bottom given as x + width and
        // y + height.
        self.scissor = {static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x + width),
                        static_cast<LONG>(y + height)};
        // Only the exact full target counts as not custom; Draw then sizes constants from the
        // viewport instead.
        self.custom_viewport = !(x == 0 && y == 0 && width == self.target_width && height == self.target_height);
        self.list->RSSetViewports(1, &self.viewport);
        self.list->RSSetScissorRects(1, &self.scissor);
    });
}

void D3d12Backend::Clear(std::uint32_t color, float depth, bool clear_color, bool clear_depth) {
    Impl& self = *impl_;
    self.RunGuarded([&] {
        if (!self.Ready()) return;
        self.Reserve(kOperationRoom12);
        // Targets are bound first so the clears go to the same colour and depth targets draws use.
        self.BindTargets(self.color, self.depth, 0);
        if (clear_color) {
            const Float4 rgba = ArgbToFloat4(color);
            // The colour target is the first descriptor of the RTV heap.
            D3D12_CPU_DESCRIPTOR_HANDLE rtv = self.rtv_heap->GetCPUDescriptorHandleForHeapStart();
            self.list->ClearRenderTargetView(rtv, rgba.data(), 0, nullptr);
        }
        if (clear_depth) {
            // Only depth is cleared; the stencil value passed is ignored under this flag.
            self.list->ClearDepthStencilView(self.dsv_heap->GetCPUDescriptorHandleForHeapStart(),
                                             D3D12_CLEAR_FLAG_DEPTH, depth, 0, 0, nullptr);
        }
    });
}

void D3d12Backend::ResetStateCache() {}

// Returns true without reading either argument.
bool D3d12Backend::UpdateDynamicLighting(const SkyCamera&, const DynamicLightingInput&) {
    return true;
}

}  // namespace ge::renderer
