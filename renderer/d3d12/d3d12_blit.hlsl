// The full-screen passes of the Direct3D 12 backend: the vertex programs of
// its blit, sky and atmosphere passes, and the blit itself.
//
// The full-screen triangle comes from three vertices (x, y, u, v) that the
// backend uploads, not from the vertex index: some Vulkan drivers under
// Direct3D 12 translation fail to build index-only pipelines of these passes.
// The triangle covers the target with (u, v) running 0..1 over it.
//
// The blit copies a texture into the bound target with each colour channel
// scaled and offset, alpha kept. mapping.x stretches the picture horizontally
// about the centre (an aspect switch carries the old picture into the new
// target); what falls outside the source is opaque black.

cbuffer Blit : register(b0) {
    float4 scale;    // r, g, b, 1
    float4 add;      // r, g, b, 0
    float4 mapping;  // x: horizontal factor
};

Texture2D source : register(t0);
SamplerState source_sampler : register(s0);

struct Varying {
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

// Blit and atmosphere: position at depth 0 and the target coordinates.
Varying FullScreenVS(float4 corner : POSITION) {
    Varying output;
    output.position = float4(corner.xy, 0.0, 1.0);
    output.uv = corner.zw;
    return output;
}

// Sky: position only, at the far plane.
float4 FarScreenVS(float4 corner : POSITION) : SV_Position {
    return float4(corner.xy, 1.0, 1.0);
}

float4 PS(Varying input) : SV_Target {
    float2 uv = float2((input.uv.x - 0.5) * mapping.x + 0.5, input.uv.y);
    if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) return float4(0.0, 0.0, 0.0, 1.0);
    float4 c = source.SampleLevel(source_sampler, uv, 0.0);
    return float4(saturate(c.rgb * scale.rgb + add.rgb), c.a);
}
