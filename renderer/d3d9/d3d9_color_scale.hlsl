// The frame tint of the Direct3D 9Ex backend (ps_3_0): every pixel of a copy
// of the frame becomes saturate(colour * scale + add), alpha unchanged.

sampler2D image : register(s0);
float4 scale : register(c0);
float4 add : register(c1);

float4 main(float2 uv : TEXCOORD0) : COLOR0 {
    float4 c = tex2D(image, uv);
    return float4(saturate(c.rgb * scale.rgb + add.rgb), c.a);
}
