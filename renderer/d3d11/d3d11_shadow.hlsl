// Depth-only shadow casting: world (or, with a placement folded into the
// rows, model) positions to shadow-map space, x and y in -1..1, depth 0..1.

cbuffer Shadow : register(b0) {
    float4 rows[3];
};

float4 ShadowVS(float3 p : POSITION) : SV_Position {
    float4 w = float4(p, 1.0);
    return float4(dot(rows[0], w), dot(rows[1], w), dot(rows[2], w), 1.0);
}
