// Drawing of the Direct3D 9Ex backend: immediate draws through the main pixel
// program, static meshes clipped on the CPU, and the frame tint.

#include <d3dcompiler.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "renderer/d3d9/d3d9_backend.h"
#include "renderer/d3d9/d3d9_context.h"
#include "renderer/d3d9/d3d9_shaders.h"
#include "renderer/d3d9_mesh_clipper.h"
#include "renderer/draw_checks.h"
#include "renderer/widescreen.h"

namespace ge::renderer {
namespace {

using Register = std::array<float, 4>;

// Turns a flag into the 1.0 or 0.0 that a pixel-program constant register holds.
float Flag(bool on) {
    return on ? 1.0f : 0.0f;
}

// Splits an ARGB word into a red, green, blue, alpha register scaled to 0..1. For example,
// 0x80FF0000 gives {1, 0, 0, 128/255 ≈ 0.502}. Red comes from bits 16 to 23, not from the low
// byte.
Register ArgbToRegister(std::uint32_t argb) {
    return {static_cast<float>((argb >> 16) & 0xFFu) / 255.0f, static_cast<float>((argb >> 8) & 0xFFu) / 255.0f,
            static_cast<float>(argb & 0xFFu) / 255.0f, static_cast<float>(argb >> 24) / 255.0f};
}

// Sampler states take a DWORD, so a float state such as the LOD bias is passed as its raw bit
// pattern. memcpy copies the bits without an aliasing cast.
DWORD FloatBits(float value) {
    DWORD bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Turns a vertex count into the primitive count that DrawPrimitiveUP wants. For example, 9
// triangle vertices give 3 and 6 line vertices give 3. Any other kind passes the count through
// unchanged.
std::uint32_t PrimitiveCount(std::uint32_t count, std::uint32_t kind) {
    if (kind == kPrimitiveLines) return count / 2;
    if (kind == kPrimitiveTriangles) return count / 3;
    return count;
}

}  // namespace

// Converts the vertices, sets every render and sampler state the draw depends on, uploads twelve
// constant registers for the main pixel program and issues one DrawPrimitiveUP. Every failure
// throws, and the public entry points turn that into false and last_error.
void D3d9Backend::Impl::Draw(const Vertex* vertices, std::uint32_t count, std::uint64_t texture_key,
                             const DrawState& state, std::uint32_t kind) {
    // An empty draw returns before touching the device or the texture maps, so its texture key is
    // never looked up.
    if (count == 0) return;
    // Other input would make DrawPrimitiveUP read past the vertices or draw
    // a partial primitive.
    if (!PrimitiveCountValid(count, kind, false)) throw std::runtime_error("primitive vertex count");
    ContextD3D9& ctx = Device();
    IDirect3DDevice9Ex& device = *ctx.device.Get();
    // A nonzero lightmap handle selects the palette path. The texture then comes from the indexed
    // map instead of the RGBA one, and lightmap and shades are bound as well. at() throws
    // std::out_of_range for an unknown key, which Guarded reports as a failure.
    const bool palette = state.lightmap != 0;

    IDirect3DTexture9* texture = palette ? indexed.at(texture_key).Get() : rgba.at(texture_key).Get();
    IDirect3DTexture9* lightmap = nullptr;
    std::pair<std::uint32_t, std::uint32_t> lightmap_size{};
    if (palette) {
        lightmap = lightmaps.at(state.lightmap).Get();
        lightmap_size = lightmap_sizes.at(state.lightmap);
    }

    // The current buffer is bound before any state is set, so the draw lands in the buffer
    // Current() names.
    BindTarget();
    // The converted vector is a reused member, so repeated draws keep its capacity.
    ConvertVerticesD3D9(vertices, count, state, {logical_width, logical_height, aspect_mode}, converted);

    // With no vertex program, the vertices go through the fixed-format path that SetFVF describes.
    CheckD3D9(device.SetVertexShader(nullptr), "DX9 vertex program");
    CheckD3D9(device.SetFVF(kVertexFormatD3D9), "DX9 vertex format");
    CheckD3D9(device.SetPixelShader(ctx.main_program.Get()), "DX9 pixel program");

    // Each draw sets every state it relies on, including those that Tint changes (depth, blending,
    // alpha test, culling, scissor, colour mask). A previous draw's or Tint's values therefore
    // never carry over.
    ctx.SetRenderState(D3DRS_LIGHTING, FALSE);
    ctx.SetRenderState(D3DRS_FOGENABLE, FALSE);
    ctx.SetRenderState(D3DRS_ZENABLE, state.depth_enable != 0 ? D3DZB_TRUE : D3DZB_FALSE);
    ctx.SetRenderState(D3DRS_ZWRITEENABLE, state.depth_write != 0 ? TRUE : FALSE);
    ctx.SetRenderState(D3DRS_ZFUNC, state.depth_func);
    ctx.SetRenderState(D3DRS_CULLMODE, state.cull_mode);
    ctx.SetRenderState(D3DRS_ALPHABLENDENABLE, state.blend_enable != 0 ? TRUE : FALSE);
    ctx.SetRenderState(D3DRS_SRCBLEND, state.src_blend);
    ctx.SetRenderState(D3DRS_DESTBLEND, state.dest_blend);
    ctx.SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    ctx.SetRenderState(D3DRS_ALPHATESTENABLE, state.alpha_test != 0 ? TRUE : FALSE);
    ctx.SetRenderState(D3DRS_ALPHAFUNC, state.alpha_func);
    ctx.SetRenderState(D3DRS_ALPHAREF, state.alpha_ref);
    ctx.SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    // 15 sets all four colour-write bits: red, green, blue and alpha.
    ctx.SetRenderState(D3DRS_COLORWRITEENABLE, 15);

    CheckD3D9(device.SetTexture(0, texture), "DX9 texture binding");

    // Sampler 0 is the draw's texture. On the palette path the pixel program
    // fetches explicit levels itself (point-sampled, with the bias already in
    // its level), so the sampler adds no bias of its own there.
    for (DWORD sampler = 0; sampler < 3; ++sampler) {
        // Samplers 1 and 2 serve the palette path's lightmap and shade table. They are always
        // clamped, point-filtered, without mips and with no bias.
        const bool image = sampler == 0;
        ctx.SetSamplerState(sampler, D3DSAMP_ADDRESSU, image ? state.address_u : DWORD{D3DTADDRESS_CLAMP});
        ctx.SetSamplerState(sampler, D3DSAMP_ADDRESSV, image ? state.address_v : DWORD{D3DTADDRESS_CLAMP});
        const bool smooth_source = image && !palette;
        ctx.SetSamplerState(sampler, D3DSAMP_MINFILTER,
                            smooth_source && state.min_linear != 0 ? D3DTEXF_LINEAR : D3DTEXF_POINT);
        ctx.SetSamplerState(sampler, D3DSAMP_MAGFILTER,
                            smooth_source && state.mag_linear != 0 ? D3DTEXF_LINEAR : D3DTEXF_POINT);
        DWORD mip_filter = D3DTEXF_NONE;
        if (image && state.mip_enabled != 0) {
            // Mip filtering is point on the palette path even when mip_linear is set, because the
            // program chooses the levels itself.
            mip_filter = state.mip_linear == 0 || palette ? D3DTEXF_POINT : D3DTEXF_LINEAR;
        }
        ctx.SetSamplerState(sampler, D3DSAMP_MIPFILTER, mip_filter);
        // On the palette path, sampler 0 gets max mip 0 and no bias, so the sampler does not
        // restrict the levels the program fetches.
        ctx.SetSamplerState(sampler, D3DSAMP_MAXMIPLEVEL, image && !palette ? state.max_mip : 0u);
        ctx.SetSamplerState(sampler, D3DSAMP_MIPMAPLODBIAS, FloatBits(smooth_source ? state.lod_bias : 0.0f));
    }

    // The texture's size and level count go into c8, so the program can compute the levels and
    // texel positions itself.
    D3DSURFACE_DESC level0{};
    CheckD3D9(texture->GetLevelDesc(0, &level0), "DX9 texture description");
    const auto level_count = static_cast<float>(texture->GetLevelCount());
    const ProtectedRect protect = ProtectedRectForDraw(state, aspect_mode, target_width, target_height);

    // Registers c0 to c11 are uploaded in one call below. Any register that is not filled stays
    // zero.
    std::array<Register, 12> constants{};
    constants[0] = {static_cast<float>(state.color_op), static_cast<float>(state.color_arg1),
                    static_cast<float>(state.color_arg2), 0.0f};
    constants[1] = {static_cast<float>(state.alpha_op), static_cast<float>(state.alpha_arg1),
                    static_cast<float>(state.alpha_arg2), 0.0f};
    constants[2] = ArgbToRegister(state.texture_factor);
    constants[3] = ArgbToRegister(state.fog_color);
    constants[4] = {Flag(palette), Flag(state.specular_on != 0), Flag(state.use_lightmap != 0),
                    Flag(state.discard_transparent != 0)};
    // c5 holds the lightmap's size only on the palette path; otherwise it stays {0, 0, 0, 0}.
    if (palette) {
        constants[5] = {static_cast<float>(lightmap_size.first), static_cast<float>(lightmap_size.second), 0.0f, 0.0f};
    }
    constants[6] = {state.sunlight[0], state.sunlight[1], state.sunlight[2], 1.0f};
    constants[7] = {protect.left, protect.top, protect.right, protect.bottom};
    constants[8] = {static_cast<float>(level0.Width), static_cast<float>(level0.Height), level_count,
                    Flag(state.min_linear != 0)};
    constants[9] = {Flag(state.mag_linear != 0), Flag(state.mip_linear != 0), Flag(state.mip_enabled != 0),
                    state.lod_bias};
    // c10.x is the highest level the program may use: min(levels - 1, max_mip). For example, a
    // 6-level texture with max_mip 8 gives 5.
    constants[10] = {std::min(level_count - 1.0f, static_cast<float>(state.max_mip)), 0.0f, 0.0f, 0.0f};
    constants[11] = {state.camouflage[0], state.camouflage[1], state.camouflage[2], state.camouflage[3]};
    // The RGBA path leaves stages 1 and 2 bound as they were, since only the palette path sets
    // them.
    if (palette) {
        CheckD3D9(device.SetTexture(1, lightmap), "DX9 texture binding");
        CheckD3D9(device.SetTexture(2, shades.Get()), "DX9 texture binding");
    }
    CheckD3D9(device.SetPixelShaderConstantF(0, constants[0].data(), static_cast<UINT>(constants.size())),
              "DX9 shader constants");

    // The scene is opened only after all the states and constants are in place, right before the
    // draw.
    ctx.BeginScene();
    // kind is passed unchanged as the D3D primitive type, while PrimitiveCount derives the count
    // from it.
    CheckD3D9(device.DrawPrimitiveUP(static_cast<D3DPRIMITIVETYPE>(kind), PrimitiveCount(count, kind), converted.data(),
                                     sizeof(VertexD3D9)),
              "DX9 draw");
}

// Returns false with last_error set when Draw throws any standard exception.
bool D3d9Backend::DrawPrimitives(const Vertex* vertices, std::uint32_t count, std::uint64_t texture_key,
                                 const DrawState& state, std::uint32_t kind) {
    return Guarded(impl_->last_error, [&] { impl_->Draw(vertices, count, texture_key, state, kind); });
}

// Every index is checked before a handle is taken, so a rejected mesh uses no handle and the call
// returns 0. next_handle starts at 1, so 0 never names a mesh. The mesh keeps its own copy of the
// vectors.
std::uint64_t D3d9Backend::CreateStaticMesh(const std::vector<Vertex>& vertices,
                                            const std::vector<std::uint32_t>& indices) {
    Impl& self = *impl_;
    std::uint64_t handle = 0;
    Guarded(self.last_error, [&] {
        for (std::uint32_t index : indices) {
            if (index >= vertices.size()) throw std::runtime_error("DX9 mesh index");
        }
        handle = self.next_handle++;
        self.meshes[handle] = StaticMeshD3D9{vertices, indices};
    });
    return handle;
}

// Erasing a handle that is unknown or already released does nothing.
void D3d9Backend::ReleaseStaticMesh(std::uint64_t static_mesh) {
    impl_->meshes.erase(static_mesh);
}

// The camera is copied and used by every later DrawStaticMesh until it is set again.
bool D3d9Backend::SetWorldCamera(const WorldCamera& camera) {
    impl_->camera = camera;
    return true;
}

// An unknown mesh handle makes at() throw, and the call returns false. Each batch the clipper
// fills goes through Draw as triangles. If one batch fails, the batches before it have already
// been drawn. lightmap_draw makes the clipper pack the clipped lightmap coordinate into specular,
// where ConvertVertexD3D9 unpacks it.
bool D3d9Backend::DrawStaticMesh(std::uint64_t static_mesh, std::uint32_t first, std::uint32_t count,
                                 std::uint64_t texture_key, const DrawState& state) {
    Impl& self = *impl_;
    return Guarded(self.last_error, [&] {
        const StaticMeshD3D9& mesh = self.meshes.at(static_mesh);
        const MeshViewD3D9 view{&self.camera, self.logical_width, self.logical_height, state.lightmap != 0};
        ClipMeshD3D9(mesh.vertices, mesh.indices, first, count, view, self.mesh_vertices,
                     [&](std::vector<Vertex>& batch) {
                         self.Draw(batch.data(), static_cast<std::uint32_t>(batch.size()), texture_key, state,
                                   kPrimitiveTriangles);
                     });
    });
}

// Copies the current buffer into a scratch texture and redraws it over the whole target through
// the color scale program, with scale in c0 and addition in c1. The scene is closed before the
// copy and reopened before the quad.
void D3d9Backend::Impl::Tint(const environment::Vector& scale, const environment::Vector& addition) {
    ContextD3D9& ctx = Device();
    IDirect3DDevice9Ex& device = *ctx.device.Get();
    ctx.EndScene();
    // The program is compiled and created once, on the first tint, and then kept.
    if (!color_scale_program) {
        ComPtr<ID3DBlob> code;
        CheckD3D9(D3DCompile(kColorScaleProgramD3D9, std::strlen(kColorScaleProgramD3D9), "DX9 color scale", nullptr,
                             nullptr, "main", "ps_3_0", 0, 0, &code, nullptr),
                  "DX9 post shader compile");
        CheckD3D9(device.CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &color_scale_program),
                  "DX9 post shader");
    }
    // Scratch is created on first use and recreated whenever the target size differs from its own.
    // For example, it is rebuilt when the target goes from 640 x 480 to 800 x 600.
    if (!scratch.texture) {
        scratch = MakeColorBuffer(target_width, target_height);
    } else {
        D3DSURFACE_DESC desc{};
        CheckD3D9(scratch.surface->GetDesc(&desc), "DX9 color copy");
        if (desc.Width != target_width || desc.Height != target_height) {
            scratch = MakeColorBuffer(target_width, target_height);
        }
    }
    device.SetTexture(0, nullptr);
    // The program reads the frame from scratch while it writes the current buffer, so it never
    // samples the surface it renders to.
    CheckD3D9(device.StretchRect(Current().surface.Get(), nullptr, scratch.surface.Get(), nullptr, D3DTEXF_NONE),
              "DX9 color copy");

    BindTarget();
    CheckD3D9(device.SetVertexShader(nullptr), "DX9 vertex program");
    CheckD3D9(device.SetFVF(kVertexFormatD3D9), "DX9 vertex format");
    CheckD3D9(device.SetPixelShader(color_scale_program.Get()), "DX9 pixel program");
    CheckD3D9(device.SetTexture(0, scratch.texture.Get()), "DX9 texture binding");
    ctx.SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    ctx.SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    ctx.SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    ctx.SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    ctx.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ctx.SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    ctx.SetRenderState(D3DRS_COLORWRITEENABLE, 15);
    ctx.SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    ctx.SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    ctx.SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    ctx.SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    ctx.SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    ctx.SetSamplerState(0, D3DSAMP_MAXMIPLEVEL, 0);
    // The w components are unused and set to 0.
    const std::array<Register, 2> constants{Register{scale.x, scale.y, scale.z, 0.0f},
                                            Register{addition.x, addition.y, addition.z, 0.0f}};
    CheckD3D9(device.SetPixelShaderConstantF(0, constants[0].data(), 2), "DX9 shader constants");

    // Two triangles over the whole target; the half-pixel offset puts texel
    // centres on pixel centres.
    const float right = static_cast<float>(target_width) - 0.5f;
    // For a 640 x 480 target, the quad spans -0.5 to 639.5 and -0.5 to 479.5, exactly 640 x 480
    // pixels.
    const float bottom = static_cast<float>(target_height) - 0.5f;
    // Only position and texture coordinate are set; the other fields keep VertexD3D9's defaults.
    const auto corner = [](float x, float y, float u, float v) {
        VertexD3D9 vertex;
        vertex.x = x;
        vertex.y = y;
        vertex.u = u;
        vertex.v = v;
        return vertex;
    };
    const std::array<VertexD3D9, 6> quad{corner(-0.5f, -0.5f, 0.0f, 0.0f),  corner(right, -0.5f, 1.0f, 0.0f),
                                         corner(-0.5f, bottom, 0.0f, 1.0f), corner(right, -0.5f, 1.0f, 0.0f),
                                         corner(right, bottom, 1.0f, 1.0f), corner(-0.5f, bottom, 0.0f, 1.0f)};
    ctx.BeginScene();
    CheckD3D9(device.DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad.data(), sizeof(VertexD3D9)), "DX9 color scale draw");
}

bool D3d9Backend::TintFrame(const environment::Vector& scale, const environment::Vector& addition) {
    return Guarded(impl_->last_error, [&] { impl_->Tint(scale, addition); });
}

}  // namespace ge::renderer
