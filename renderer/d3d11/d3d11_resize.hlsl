// Carries a picture from the old colour target into a new one when the aspect
// mode changes: a full-screen triangle whose horizontal coordinate is scaled
// about the centre by mapping.x (old height factor / new height factor), with
// opaque black where it falls outside the old picture.

cbuffer Resize : register(b0) {
    float4 mapping;
};

Texture2D source : register(t0);
SamplerState linear_clamp : register(s0);

struct Transfer {
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

Transfer VS(uint id : SV_VertexID) {
    Transfer o;
    float2 uv = float2((id << 1) & 2, id & 2);
    o.position = float4(uv * float2(2.0, -2.0) + float2(-1.0, 1.0), 0.0, 1.0);
    o.uv = float2((uv.x - 0.5) * mapping.x + 0.5, uv.y);
    return o;
}

float4 PS(Transfer input) : SV_Target {
    if (input.uv.x < 0.0 || input.uv.x > 1.0 || input.uv.y < 0.0 || input.uv.y > 1.0) return float4(0.0, 0.0, 0.0, 1.0);
    return source.SampleLevel(linear_clamp, input.uv, 0.0);
}
