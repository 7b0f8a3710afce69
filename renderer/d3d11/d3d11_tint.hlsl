// The frame tint: every pixel becomes saturate(colour x scale + addition) with
// its alpha kept. PS reads a copy of the frame; PSAdd writes the addition for
// fixed-function blending (colour = addition + destination x blend factor).

cbuffer Tint : register(b0) {
    float4 scale;     // r, g, b, 1
    float4 addition;  // r, g, b, 0
};

Texture2D frame : register(t0);

float4 VS(uint id : SV_VertexID) : SV_Position {
    float2 uv = float2((id << 1) & 2, id & 2);
    return float4(uv * float2(2.0, -2.0) + float2(-1.0, 1.0), 0.0, 1.0);
}

float4 PS(float4 position : SV_Position) : SV_Target {
    float4 c = frame.Load(int3(int2(position.xy), 0));
    return float4(saturate(c.rgb * scale.rgb + addition.rgb), c.a);
}

float4 PSAdd(float4 position : SV_Position) : SV_Target {
    return float4(addition.rgb, 0.0);
}
