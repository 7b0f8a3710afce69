// The environment sky and the skybox: a full-screen triangle at the far plane
// whose pixels look up the cube along their view ray, with an optional sun
// disc and glow.

cbuffer SkyConstants : register(b0) {
    float4 right;
    float4 forward;
    float4 up;
    float4 pixel_mapping;   // target pixel to logical pixel: xy scale, zw offset
    float4 projection;      // centre x, centre y, 1 / focal
    float4 protected_rect;  // target pixels left alone: x0, y0 inclusive, x1, y1 exclusive
    float4 sun_direction;   // w: disc radius in radians, 0 without a disc
    float4 sun_color;
};

TextureCube sky : register(t0);
SamplerState sky_sampler : register(s0);

float4 SkyVS(uint id : SV_VertexID) : SV_Position {
    float2 corner = float2(-1.0, 1.0);
    if (id == 1) corner = float2(3.0, 1.0);
    if (id == 2) corner = float2(-1.0, -3.0);
    return float4(corner, 1.0, 1.0);
}

float4 SkyPS(float4 position : SV_Position) : SV_Target {
    if (position.x >= protected_rect.x && position.x < protected_rect.z && position.y >= protected_rect.y &&
        position.y < protected_rect.w) {
        discard;
    }
    float2 pixel = position.xy * pixel_mapping.xy + pixel_mapping.zw;
    float3 ray = right.xyz * ((pixel.x - projection.x) * projection.z) + forward.xyz +
                 up.xyz * ((projection.y - pixel.y) * projection.z);
    float3 colour = sky.Sample(sky_sampler, ray).rgb;
    if (sun_direction.w > 0.0) {
        float a = dot(normalize(ray), sun_direction.xyz);
        float disc = smoothstep(cos(sun_direction.w * 1.1), cos(sun_direction.w * 0.9), a);
        float glow = pow(saturate(a), 128.0) * 0.13;
        colour = lerp(saturate(colour + sun_color.rgb * glow), sun_color.rgb, disc);
    }
    return float4(colour, 1.0);
}
