// The one pixel program of the Direct3D 9Ex backend (ps_3_0). It runs the
// fixed-function colour and alpha operations of a draw, the palette lighting
// of indexed textures, camouflage, sunlight, specular and fog.
//
// Written for every ps_3_0 compiler the client meets: fetches at an explicit
// mip level go through tex2Dgrad with gradients of 2^level / texture size
// along each axis on a point-filtered sampler (some compilers lack tex2Dlod),
// and fixed loops are written out (some lack [loop]). Each texture coordinate
// set is declared with four components so that no compiler packs two sets
// into one input register, which some runtimes then feed from one set.

sampler2D image : register(s0);   // the draw's texture; indexed texels are (255, i, i, i)
sampler2D levels : register(s1);  // the lightmap: shade rows (R32F), point-sampled, clamped
sampler2D shades : register(s2);  // the palette shade table: 256 x 128 RGBA

float4 color_op : register(c0);      // (operation, argument 1, argument 2, 0)
float4 alpha_op : register(c1);
float4 factor : register(c2);        // texture factor, RGBA 0..1
float4 fog : register(c3);           // fog colour
float4 flags : register(c4);         // (palette path, specular on, use lightmap, discard transparent texels)
float4 light_size : register(c5);    // (lightmap width, height, 0, 0)
float4 illumination : register(c6);  // (sunlight r, g, b, 1)
float4 protect : register(c7);       // left, top, right, bottom in target pixels; 0: none
float4 texture_info : register(c8);  // (level-0 width, height, level count, min_linear)
float4 filtering : register(c9);     // (mag_linear, mip_linear, mip_enabled, lod_bias)
float4 mip_limits : register(c10);   // (first usable level, 0, 0, 0)
float4 camouflage : register(c11);   // paint (r, g, b) and strength

struct PixelInput {
    float4 diffuse : COLOR0;
    float4 specular : COLOR1;
    float4 uv : TEXCOORD0;          // (u, v) of the texture
    float4 lightmap : TEXCOORD1;    // (u, v) of the lightmap
    float4 fog_factor : TEXCOORD2;  // (factor, 0)
    float2 position : VPOS;
};

// The index texel covering uv at an explicit level, point-sampled.
float IndexAt(float2 uv, float level) {
    float2 step = exp2(level) / texture_info.xy;
    float4 texel = tex2Dgrad(image, uv, float2(step.x, 0.0), float2(0.0, step.y));
    return floor(texel.r * 255.0 + 0.5);
}

// One palette tap: the shade-table colour of the index at uv in shade row `row`.
float4 PaletteTap(float2 uv, float level, float row) {
    float index = IndexAt(uv, level);
    float2 shade = float2((index + 0.5) / 256.0, (row + 0.5) / 128.0);
    return tex2Dgrad(shades, shade, float2(0.0, 0.0), float2(0.0, 0.0));
}

// The palette colour at an integer level: one tap, or with smoothing a
// bilinear blend of the four taps around uv at that level's texel centres.
float4 PaletteColor(float2 uv, float level, float row, float smooth) {
    float4 nearest = PaletteTap(uv, level, row);
    float2 size = max(float2(1.0, 1.0), floor(texture_info.xy / exp2(level)));
    float2 position = uv * size - 0.5;
    float2 base = floor(position);
    float2 weight = position - base;
    float4 c00 = PaletteTap((base + float2(0.5, 0.5)) / size, level, row);
    float4 c10 = PaletteTap((base + float2(1.5, 0.5)) / size, level, row);
    float4 c01 = PaletteTap((base + float2(0.5, 1.5)) / size, level, row);
    float4 c11 = PaletteTap((base + float2(1.5, 1.5)) / size, level, row);
    float4 blended = lerp(lerp(c00, c10, weight.x), lerp(c01, c11, weight.x), weight.y);
    return smooth > 0.5 ? blended : nearest;
}

float LightmapTexel(float2 texel) {
    return tex2Dgrad(levels, (texel + 0.5) / light_size.xy, float2(0.0, 0.0), float2(0.0, 0.0)).r;
}

// The shade row of the pixel: the bilinear blend of the four lightmap texels
// around the coordinate, floored and clamped to 0..127; 32 without lightmap.
float ShadeRow(float2 coordinate) {
    float2 position = coordinate * (light_size.xy - 1.0);
    float2 base = floor(position);
    float2 weight = position - base;
    float top = lerp(LightmapTexel(base), LightmapTexel(base + float2(1.0, 0.0)), weight.x);
    float bottom = lerp(LightmapTexel(base + float2(0.0, 1.0)), LightmapTexel(base + float2(1.0, 1.0)), weight.x);
    float row = clamp(floor(lerp(top, bottom, weight.y)), 0.0, 127.0);
    return flags.z > 0.5 ? row : 32.0;
}

float4 Argument(float which, float4 diffuse, float4 texel) {
    if (which < 1.5) return diffuse;
    if (which < 2.5) return texel;
    return factor;
}

float4 Operate(float4 operation, float4 diffuse, float4 texel) {
    float4 a = Argument(operation.y, diffuse, texel);
    float4 b = Argument(operation.z, diffuse, texel);
    float4 result = a + b;
    if (operation.x < 2.5) result = a;
    else if (operation.x < 3.5) result = b;
    else if (operation.x < 4.5) result = a * b;
    else if (operation.x < 5.5) result = a * b * 2.0;
    else if (operation.x < 6.5) result = a * b * 4.0;
    return saturate(result);
}

float4 main(PixelInput input) : COLOR0 {
    if (input.position.x >= protect.x && input.position.x < protect.z && input.position.y >= protect.y &&
        input.position.y < protect.w) {
        discard;
    }

    float2 uv = input.uv.xy;
    float4 texel = tex2D(image, uv);
    // Cut-out RGBA textures (grass, shrubs) are transparent around the plant;
    // indexed texels carry no transparency.
    if (flags.w > 0.5 && flags.x < 0.5 && texel.a < 0.5 / 255.0) discard;
    float2 texel_uv = uv * texture_info.xy;
    float2 along_x = ddx(texel_uv);
    float2 along_y = ddy(texel_uv);
    float footprint = max(dot(along_x, along_x), dot(along_y, along_y));
    float requested = 0.5 * log2(max(footprint, 0.000001)) + filtering.w;

    if (flags.x > 0.5) {
        float row = ShadeRow(input.lightmap.xy);
        float last = texture_info.z - 1.0;
        float level = filtering.z > 0.5 ? clamp(requested, mip_limits.x, last) : 0.0;
        float smooth = footprint <= 1.0 ? filtering.x : texture_info.w;
        float whole = floor(level);
        texel = PaletteColor(uv, whole, row, smooth);
        if (filtering.y > 0.5 && whole < last) {
            texel = lerp(texel, PaletteColor(uv, whole + 1.0, row, smooth), level - whole);
        }
    }

    float3 rgb = Operate(color_op, input.diffuse, texel).rgb;
    float alpha = Operate(alpha_op, input.diffuse, texel).a;

    if (camouflage.w > 0.0) {
        float u = uv.x;
        float v = uv.y;
        float pattern = sin(31.0 * u + 2.0 * sin(19.0 * v)) + sin(27.0 * v + 3.0 * sin(13.0 * u));
        float patch = lerp(0.88, 1.08, smoothstep(-0.8, 0.8, pattern));
        float luminance = dot(rgb, float3(0.299, 0.587, 0.114));
        float marking = smoothstep(0.16, 0.38, max(rgb.r, max(rgb.g, rgb.b)) - min(rgb.r, min(rgb.g, rgb.b)));
        rgb = lerp(rgb, camouflage.rgb * patch * (0.82 + 0.3 * luminance), camouflage.w * 0.98 * (1.0 - marking));
    }

    rgb *= illumination.rgb;
    if (flags.y > 0.5) rgb += input.specular.rgb;
    rgb = lerp(fog.rgb, rgb, input.fog_factor.x);
    return saturate(float4(rgb, alpha));
}
