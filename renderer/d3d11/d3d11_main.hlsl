// The main programs of the Direct3D 11 backend (Shader Model 5).
//
//   VSMain, PSMain          pre-transformed vertices: logical pixels to the target
//   GSPoint, GSLine         points and lines one logical pixel wide (render scale
//                           above 1, widescreen modes)
//   VSWorld, GSWorld        static meshes: world to camera space, clipping against
//                           the view in camera space, projection
//   PSPalette               palette-indexed textures lit through the shade table
//                           (with PALETTE_LIGHTMAP, PALETTE_MATERIALS)
//
// Macros: GEOMETRY_PROGRAMS (the geometry programs are compiled with it, so
// that a compiler without geometry programs still builds every other entry),
// WIDESCREEN (the logical-to-target mapping and the retained interface
// rectangle), ENVIRONMENT and DYNAMIC_LIGHT (environment lighting with sun
// shadows and point lights), SCENE_LIGHTING (unit shadows, hills, blobs and scene
// lights), PALETTE_TERRAIN (tested only: leaves the unit brightness out).
//
// Written for every Shader Model 5 compiler the client meets: no structured
// buffers (the point lights are a typed buffer of three float4 per light), no
// bit-scan intrinsics, and the interpolated values packed into float4 registers
// by hand, one interpolation mode per register.

// ---------------------------------------------------------------------------
// Constant buffers and resources

cbuffer Constants : register(b0) {
    float2 size;  // logical width, height
    uint perspective;
    uint alpha_test;
    uint4 color_op;  // operation, argument 1, argument 2, keep point magnification
    uint4 alpha_op;  // operation, argument 1, argument 2, discard transparent texels
    uint alpha_func;
    uint alpha_ref;
    uint specular_on;
    uint fog_on;  // fog mode
    float4 factor;
    float4 fog;
    float4 fog_range;
    float4 camouflage;
#ifdef WIDESCREEN
    float4 coordinates;     // x, y scale and z, w offset of logical positions
    float4 protected_rect;  // target pixels; left, top inclusive
#endif
};

cbuffer MeshFrame : register(b4) {
    float4 mesh_right;
    float4 mesh_forward;
    float4 mesh_up;
    float4 mesh_projection;  // focal, centre x, centre y, near
    float4 mesh_range;       // far
    float4 mesh_world[3];    // model to world rows
};

#ifdef ENVIRONMENT
cbuffer SurfaceLighting : register(b1) {
    float4 illumination;
    float4 surface_plane;  // camera axes right, forward, up; distance in w
    float4 direct_light;   // w: 0 off, 1 plane lighting, 2 with terrain normals
    float4 voxel_info;     // 1, columns, rows, 0 while a voxel block is bound
};

cbuffer EnvironmentFrame : register(b2) {
    float4 camera_right;
    float4 camera_forward;
    float4 camera_up;
    float4 camera_position;
    float4 pixel_mapping;
    float4 projection;  // centre x, centre y, 1 / focal, ambient
    float4 sun_direction;
    float4 sun_color;
    float4 light_rows[9];
    float4 shadow_settings;  // on, normal offset, smooth filter
    float4 terrain_mapping;
    float4 terrain_bounds;
};

Texture2DArray<float> shadow_maps : register(t1);
SamplerComparisonState shadow_sampler : register(s1);
Texture2DArray<float4> voxel_lighting : register(t2);
Texture2D<float4> terrain_normals : register(t4);
SamplerState terrain_normal_sampler : register(s2);

#ifdef DYNAMIC_LIGHT
// Three rows per light: (position, outer radius), (colour, intensity), (inner radius, ...).
Buffer<float4> point_lights : register(t3);
cbuffer DynamicFrame : register(b3) {
    uint light_count;
    float light_strength;
    float2 light_padding;
};
#endif
#endif

#ifdef SCENE_LIGHTING
cbuffer SceneLighting : register(b6) {
    float4 scene_rows[6];     // three rows per unit cascade
    float4 scene_cascade[2];  // 1 / map size (0: none), normal offset, depth bias
    float4 scene_light;       // toward the light, cascade count
    float4 scene_unit;        // shadow keep, ambient, direct, light scale
    float4 scene_shadow;      // terrain shade keep, hill softness, hill bias, hills
    float4 scene_hill_mapping;
    float4 scene_fade_origin;  // eye, fade start
    float4 scene_fade_axis;    // view direction, fade end
    float4 scene_blob;         // darkening
    uint4 scene_counts;        // lights, blobs
    float4 scene_lights[128];  // (position, intensity), (inner, outer)
    float4 scene_blobs[64];    // centre x, y, bottom z, radius
};

Texture2D<float> scene_near_map : register(t11);
Texture2D<float> scene_far_map : register(t13);
Texture2D<float2> scene_hill_heights : register(t14);
SamplerComparisonState scene_shadow_sampler : register(s4);
#endif

Texture2D tex : register(t0);
SamplerState tex_sampler : register(s0);
SamplerState magnification_sampler : register(s3);

// ---------------------------------------------------------------------------
// Vertex records

struct Input {
    float4 p : POSITION;
    uint color : COLOR0;
    uint specular : COLOR1;
    float2 uv : TEXCOORD0;
};

struct Varying {
    float4 position : SV_Position;
    noperspective float4 color : COLOR0;
    noperspective float4 specular : COLOR1;
    float4 uv : TEXCOORD0;                   // xy: texture coordinates, zw: light_uv
    noperspective float4 affine : TEXCOORD1;  // xy: affine_uv, z: reciprocal_w
    float4 world : TEXCOORD2;                 // xyz: world position (world meshes)
    nointerpolation float4 normal : TEXCOORD3;  // xyz: face normal (world meshes)
};

float4 UnpackArgb(uint c) {
    return float4((c >> 16) & 255, (c >> 8) & 255, c & 255, c >> 24) / 255.0;
}

float2 LightUv(uint specular) {
    return float2(specular & 65535, specular >> 16) / 65535.0;
}

float2 MapLogical(float2 pixel) {
#ifdef WIDESCREEN
    return pixel * coordinates.xy + coordinates.zw;
#else
    return pixel;
#endif
}

float2 LogicalScale() {
#ifdef WIDESCREEN
    return coordinates.xy;
#else
    return float2(1.0, 1.0);
#endif
}

float2 PixelToClip(float2 pixel) {
    return (pixel / size) * float2(2.0, -2.0) + float2(-1.0, 1.0);
}

// ---------------------------------------------------------------------------
// Screen-space vertices

Varying VSMain(Input input) {
    Varying o;
    float w = 1.0 / input.p.w;
    float2 pixel = MapLogical(input.p.xy + 0.5);
    o.position = float4(PixelToClip(pixel) * w, input.p.z * w, w);
    o.color = UnpackArgb(input.color);
    o.specular = UnpackArgb(input.specular);
    o.uv = float4(input.uv, LightUv(input.specular));
    o.affine = float4(input.uv, input.p.w, 0.0);
    o.world = 0.0;
    o.normal = 0.0;
    return o;
}

#ifdef GEOMETRY_PROGRAMS
[maxvertexcount(4)]
void GSPoint(point Varying input[1], inout TriangleStream<Varying> stream) {
    float2 corners[4] = {float2(-1.0, 1.0), float2(-1.0, -1.0), float2(1.0, 1.0), float2(1.0, -1.0)};
    for (int i = 0; i < 4; ++i) {
        Varying v = input[0];
        v.position.xy += corners[i] * LogicalScale() / size * input[0].position.w;
        stream.Append(v);
    }
}

[maxvertexcount(4)]
void GSLine(line Varying input[2], inout TriangleStream<Varying> stream) {
    float2 start = input[0].position.xy / input[0].position.w;
    float2 end = input[1].position.xy / input[1].position.w;
    float2 delta = (end - start) * size / LogicalScale();
    float len = length(delta);
    if (len <= 0.0) return;
    float2 normal = float2(-delta.y, delta.x) / len / size * LogicalScale();
    Varying v = input[0];
    v.position.xy = input[0].position.xy - normal * input[0].position.w;
    stream.Append(v);
    v.position.xy = input[0].position.xy + normal * input[0].position.w;
    stream.Append(v);
    v = input[1];
    v.position.xy = input[1].position.xy - normal * input[1].position.w;
    stream.Append(v);
    v.position.xy = input[1].position.xy + normal * input[1].position.w;
    stream.Append(v);
}
#endif

// ---------------------------------------------------------------------------
// World meshes: VSWorld leaves camera-space positions (x right, y depth, z up)
// in position.xyz; GSWorld clips and projects them.

Varying VSWorld(Input input) {
    Varying o;
    float4 w = float4(input.p.xyz, 1.0);
    o.position = float4(dot(mesh_right, w), dot(mesh_forward, w), dot(mesh_up, w), 1.0);
    o.color = UnpackArgb(input.color);
    o.specular = UnpackArgb(input.specular);
    o.uv = float4(input.uv, LightUv(input.specular));
    o.affine = float4(input.uv, 1.0, 0.0);
    o.world = float4(dot(mesh_world[0], w), dot(mesh_world[1], w), dot(mesh_world[2], w), 0.0);
    o.normal = 0.0;
    return o;
}

// Plane distances of a camera-space point, inside when >= 0: near, far,
// left, right, top, bottom.
float ClipDistance(float3 p, int plane) {
    float focal = mesh_projection.x;
    float2 centre = mesh_projection.yz + 0.625;
    if (plane == 0) return p.y - mesh_projection.w;
    if (plane == 1) return mesh_range.x - p.y;
    if (plane == 2) return p.x * focal + p.y * centre.x;
    if (plane == 3) return p.y * (size.x - centre.x) - p.x * focal;
    if (plane == 4) return p.y * centre.y - p.z * focal;
    return p.y * (size.y - centre.y) + p.z * focal;
}

Varying LerpVarying(Varying a, Varying b, float t) {
    Varying o = a;
    o.position = lerp(a.position, b.position, t);
    o.color = lerp(a.color, b.color, t);
    o.specular = lerp(a.specular, b.specular, t);
    o.uv = lerp(a.uv, b.uv, t);
    o.affine = lerp(a.affine, b.affine, t);
    o.world = lerp(a.world, b.world, t);
    return o;
}

// Depth is stored as d = min(depth / 14000, 0.995), linear in camera depth,
// with w = d so that texture coordinates interpolate in perspective.
Varying ProjectWorld(Varying v, float3 normal) {
    float depth = v.position.y;
    float d = min(depth / 14000.0, 0.995);
    float2 pixel = float2(v.position.x, -v.position.z) / depth * mesh_projection.x + mesh_projection.yz + 0.625;
    pixel = MapLogical(pixel);
    Varying o = v;
    o.position = float4(PixelToClip(pixel) * d, d * d, d);
    o.affine = float4(v.uv.xy, 1.0 / d, 0.0);
    o.normal = float4(normal, 0.0);
    return o;
}

#ifdef GEOMETRY_PROGRAMS
[maxvertexcount(21)]
void GSWorld(triangle Varying input[3], inout TriangleStream<Varying> stream) {
    float3 p0 = input[0].position.xyz;
    float3 p1 = input[1].position.xyz;
    float3 p2 = input[2].position.xyz;
    float3 n = cross(input[1].world.xyz - input[0].world.xyz, input[2].world.xyz - input[0].world.xyz);
    n *= rsqrt(max(dot(n, n), 1e-20));
    if (dot(cross(p1 - p0, p2 - p0), p0) > 0.0) n = -n;

    uint outside_all = 63;
    uint outside_any = 0;
    for (int i = 0; i < 3; ++i) {
        uint code = 0;
        for (int plane = 0; plane < 6; ++plane) {
            if (ClipDistance(input[i].position.xyz, plane) < 0.0) code |= 1u << plane;
        }
        outside_all &= code;
        outside_any |= code;
    }
    if (outside_all != 0) return;
    if (outside_any == 0) {
        for (int k = 0; k < 3; ++k) stream.Append(ProjectWorld(input[k], n));
        return;
    }

    Varying polygon[9];
    Varying clipped[9];
    int count = 3;
    polygon[0] = input[0];
    polygon[1] = input[1];
    polygon[2] = input[2];
    for (int plane = 0; plane < 6; ++plane) {
        if ((outside_any & (1u << plane)) == 0) continue;
        int kept = 0;
        for (int v = 0; v < count; ++v) {
            Varying a = polygon[v];
            Varying b = polygon[(v + 1) % count];
            float da = ClipDistance(a.position.xyz, plane);
            float db = ClipDistance(b.position.xyz, plane);
            if (da >= 0.0 && kept < 9) clipped[kept++] = a;
            if ((da >= 0.0) != (db >= 0.0) && kept < 9) clipped[kept++] = LerpVarying(a, b, da / (da - db));
        }
        count = kept;
        for (int c = 0; c < count; ++c) polygon[c] = clipped[c];
        if (count < 3) return;
    }
    for (int t = 1; t + 1 < count; ++t) {
        stream.Append(ProjectWorld(polygon[0], n));
        stream.Append(ProjectWorld(polygon[t], n));
        stream.Append(ProjectWorld(polygon[t + 1], n));
        stream.RestartStrip();
    }
}
#endif

// ---------------------------------------------------------------------------
// Shared pixel steps

float2 DrawCoordinates(Varying input) {
    return perspective != 0 ? input.uv.xy : input.affine.xy;
}

void DiscardRetained(float4 position) {
#ifdef WIDESCREEN
    if (position.x >= protected_rect.x && position.x < protected_rect.z && position.y >= protected_rect.y &&
        position.y < protected_rect.w) {
        discard;
    }
#endif
}

float4 Argument(uint which, float4 diffuse, float4 texel) {
    if (which == 2) return texel;
    if (which == 3) return factor;
    return diffuse;
}

float4 Operate(uint4 operation, float4 diffuse, float4 texel) {
    float4 a = Argument(operation.y, diffuse, texel);
    float4 b = Argument(operation.z, diffuse, texel);
    float4 result = a * b;
    if (operation.x == 2) result = a;
    else if (operation.x == 3) result = b;
    else if (operation.x == 7) result = a + b;
    else if (operation.x == 5) result = a * b * 2.0;
    else if (operation.x == 6) result = a * b * 4.0;
    return saturate(result);
}

float3 Camouflage(float3 colour, float2 uv) {
    if (camouflage.w <= 0.0) return colour;
    float pattern = sin(uv.x * 31.0 + sin(uv.y * 19.0) * 2.0) + sin(uv.y * 27.0 + sin(uv.x * 13.0) * 3.0);
    float patch = lerp(0.88, 1.08, smoothstep(-0.8, 0.8, pattern));
    float luminance = dot(colour, float3(0.299, 0.587, 0.114));
    float saturation = max(colour.r, max(colour.g, colour.b)) - min(colour.r, min(colour.g, colour.b));
    float marking = smoothstep(0.16, 0.38, saturation);
    float3 paint = camouflage.rgb * patch * (0.82 + luminance * 0.3);
    return lerp(colour, paint, camouflage.w * 0.98 * (1.0 - marking));
}

void AlphaTest(float alpha) {
    if (alpha_test == 0) return;
    uint a = (uint)round(saturate(alpha) * 255.0);
    bool passes = true;
    if (alpha_func == 1) passes = false;
    else if (alpha_func == 2) passes = a < alpha_ref;
    else if (alpha_func == 3) passes = a == alpha_ref;
    else if (alpha_func == 4) passes = a <= alpha_ref;
    else if (alpha_func == 5) passes = a > alpha_ref;
    else if (alpha_func == 6) passes = a != alpha_ref;
    else if (alpha_func == 7) passes = a >= alpha_ref;
    if (!passes) discard;
}

float3 SpecularAndFog(float3 colour, Varying input) {
    if (specular_on != 0) colour = saturate(colour + input.specular.rgb);
    if (fog_on != 0) {
        float f = input.specular.a;
        if (fog_on == 2 || fog_on == 3) {
            float d = fog_on == 2 ? input.position.z : 1.0 / input.affine.z;
            f = saturate((fog_range.y - d) / (fog_range.y - fog_range.x));
        }
        colour = lerp(fog.rgb, colour, f);
    }
    return colour;
}

// ---------------------------------------------------------------------------
// Shadow filtering: a separable [1, 3, 4, 3, 1] tent as nine weighted bilinear
// comparisons whose weights and centroids follow the sub-texel position, with
// the reference depth following the receiver plane.

struct PcfSetup {
    float2 base;
    float2 phase;
    float2 gradient;
};

PcfSetup SetupPcf(float2 uv, float map_size, float3 n, float3 rx, float3 ry, float3 rz) {
    PcfSetup s;
    float2 t = uv * map_size - 0.5;
    s.phase = frac(t);
    s.base = (floor(t) + 0.5) / map_size;
    float nz = dot(n, rz);
    s.gradient = 0.0;
    if (abs(nz) > length(rz) * 0.05) {
        s.gradient = float2(-dot(n, rx), dot(n, ry)) * (2.0 * dot(rz, rz) / (dot(rx, rx) * nz));
    }
    return s;
}

float PcfWeight(float phase, int i) {
    if (i == 0) return 4.0 - 3.0 * phase;
    if (i == 1) return 7.0;
    return 1.0 + 3.0 * phase;
}

float PcfOffset(float phase, int i) {
    if (i == 0) return (3.0 - 2.0 * phase) / (4.0 - 3.0 * phase) - 2.0;
    if (i == 1) return (3.0 + phase) / 7.0;
    return phase / (1.0 + 3.0 * phase) + 2.0;
}

#ifdef ENVIRONMENT
float CascadeVisibility(float3 world, float3 normal, int k) {
    float4 w = float4(world, 1.0);
    float3 p = float3(dot(light_rows[3 * k], w), dot(light_rows[3 * k + 1], w), dot(light_rows[3 * k + 2], w));
    if (abs(p.x) > 1.0 || abs(p.y) > 1.0 || p.z < 0.0 || p.z > 1.0) return 1.0;
    float2 uv = p.xy * float2(0.5, -0.5) + 0.5;
    float sum = 0.0;
    if (shadow_settings.z == 0.0) {
        for (int y = -1; y <= 1; ++y) {
            for (int x = -1; x <= 1; ++x) {
                sum += shadow_maps.SampleCmpLevelZero(shadow_sampler, float3(uv + float2(x, y) / 2048.0, k), p.z);
            }
        }
        return sum / 9.0;
    }
    PcfSetup s = SetupPcf(uv, 2048.0, normal, light_rows[3 * k].xyz, light_rows[3 * k + 1].xyz,
                          light_rows[3 * k + 2].xyz);
    for (int iy = 0; iy < 3; ++iy) {
        for (int ix = 0; ix < 3; ++ix) {
            float2 at = s.base + float2(PcfOffset(s.phase.x, ix), PcfOffset(s.phase.y, iy)) / 2048.0;
            float depth = p.z + dot(s.gradient, at - uv);
            sum += PcfWeight(s.phase.x, ix) * PcfWeight(s.phase.y, iy) *
                   shadow_maps.SampleCmpLevelZero(shadow_sampler, float3(at, k), depth);
        }
    }
    return sum / 144.0;
}

float CascadeEdge(float3 world, int k) {
    float4 w = float4(world, 1.0);
    return max(abs(dot(light_rows[3 * k], w)), abs(dot(light_rows[3 * k + 1], w)));
}

float Visibility(float3 world, float3 normal) {
    if (shadow_settings.x == 0.0) return 1.0;
    float texels[3] = {0.5, 2.0, 8.0};
    int k = 2;
    float edge = CascadeEdge(world, 2);
    for (int c = 0; c < 2; ++c) {
        float e = CascadeEdge(world, c);
        if (e < 0.96) {
            k = c;
            edge = e;
            break;
        }
    }
    float3 receiver = world + normal * (shadow_settings.y + texels[k] * 0.65);
    float lit = CascadeVisibility(receiver, normal, k);
    if (k < 2) {
        lit = lerp(lit, CascadeVisibility(receiver, normal, k + 1), smoothstep(0.8, 0.96, edge));
    } else {
        lit = lerp(lit, 1.0, smoothstep(0.8, 1.0, edge));
    }
    return lit;
}

float3 DynamicLighting(float3 world) {
    float3 result = 0.0;
#ifdef DYNAMIC_LIGHT
    for (uint i = 0; i < light_count; ++i) {
        float4 a = point_lights.Load(3 * i);
        float4 b = point_lights.Load(3 * i + 1);
        float4 c = point_lights.Load(3 * i + 2);
        float distance = length(a.xyz - world);
        if (distance > a.w) continue;
        float falloff = distance <= c.x ? 1.0 : saturate((a.w - distance) / max(a.w - c.x, 1e-7));
        result += b.rgb * b.a * falloff * falloff;
    }
    result *= light_strength;
#endif
    return result;
}

float3 EnvironmentLighting(Varying input, float2 uv) {
    float3 lighting = illumination.rgb;
    float ambient = projection.w;
    if (direct_light.w != 0.0) {
        float2 pixel = input.position.xy * pixel_mapping.xy + pixel_mapping.zw;
        float3 ray = float3((pixel.x - projection.x) * projection.z, 1.0, (projection.y - pixel.y) * projection.z);
        float denominator = dot(surface_plane.xyz, ray);
        if (abs(denominator) <= 1e-7) denominator = 1e-7;
        float3 point_in_camera = ray * surface_plane.w / denominator;
        float3 world = camera_position.xyz + camera_right.xyz * point_in_camera.x +
                       camera_forward.xyz * point_in_camera.y + camera_up.xyz * point_in_camera.z;
        float3 normal = camera_right.xyz * surface_plane.x + camera_forward.xyz * surface_plane.y +
                        camera_up.xyz * surface_plane.z;
        float3 direct = direct_light.rgb;
        if (direct_light.w == 2.0 && terrain_mapping.x > 0.0 && world.x >= terrain_bounds.x &&
            world.y >= terrain_bounds.y && world.x <= terrain_bounds.z && world.y <= terrain_bounds.w) {
            float4 sampled = terrain_normals.SampleLevel(terrain_normal_sampler,
                                                         world.xy * terrain_mapping.xy + terrain_mapping.zw, 0.0);
            if (sampled.a > 0.99) {
                direct = sun_color.rgb * max(0.0, dot(normalize(sampled.rgb * 2.0 - 1.0), sun_direction.xyz));
            }
        }
        lighting = ambient + direct * Visibility(world, normal) + DynamicLighting(world);
    }
    if (voxel_info.x != 0.0) {
        int2 texel = clamp(int2(uv * voxel_info.yz), 0, 31);
        float4 position = voxel_lighting.Load(int4(texel, 0, 0));
        if (position.w != 0.0) {
            float3 normal = voxel_lighting.Load(int4(texel, 1, 0)).xyz;
            lighting = ambient + sun_color.rgb * max(0.0, dot(normal, sun_direction.xyz)) *
                                     Visibility(position.xyz, normal) +
                       DynamicLighting(position.xyz);
        }
    }
    return lighting;
}
#endif

// ---------------------------------------------------------------------------
// Scene lighting: unit shadows, blobs, fade, hills and scene lights.

#ifdef SCENE_LIGHTING
// Cascade 0 is the near map, cascade 1 the far one.
float SceneCompare(int k, float2 at, float depth) {
    if (k == 0) return scene_near_map.SampleCmpLevelZero(scene_shadow_sampler, at, depth);
    return scene_far_map.SampleCmpLevelZero(scene_shadow_sampler, at, depth);
}

float SceneCascade(float3 world, float3 normal, int k) {
    float4 w = float4(world, 1.0);
    float3 rx = scene_rows[3 * k].xyz;
    float3 ry = scene_rows[3 * k + 1].xyz;
    float3 rz = scene_rows[3 * k + 2].xyz;
    float3 p = float3(dot(scene_rows[3 * k], w), dot(scene_rows[3 * k + 1], w), dot(scene_rows[3 * k + 2], w));
    if (abs(p.x) > 1.0 || abs(p.y) > 1.0 || p.z < 0.0 || p.z > 1.0) return 1.0;
    float2 uv = p.xy * float2(0.5, -0.5) + 0.5;
    float map_size = 1.0 / scene_cascade[k].x;
    float z = p.z - scene_cascade[k].z;
    PcfSetup s = SetupPcf(uv, map_size, normal, rx, ry, rz);
    float sum = 0.0;
    for (int iy = 0; iy < 3; ++iy) {
        for (int ix = 0; ix < 3; ++ix) {
            float2 at = s.base + float2(PcfOffset(s.phase.x, ix), PcfOffset(s.phase.y, iy)) / map_size;
            float depth = z + dot(s.gradient, at - uv);
            sum += PcfWeight(s.phase.x, ix) * PcfWeight(s.phase.y, iy) *
                   SceneCompare(k, at, depth);
        }
    }
    return sum / 144.0;
}

float SceneUnitShadows(float3 world, float3 normal) {
    if (scene_light.w == 0.0) return 1.0;
    float4 w = float4(world, 1.0);
    float edge = max(abs(dot(scene_rows[0], w)), abs(dot(scene_rows[1], w)));
    float far_value = 1.0;
    if (scene_light.w > 1.0 && edge > 0.8) {
        far_value = SceneCascade(world + normal * scene_cascade[1].y, normal, 1);
    }
    if (edge >= 0.97) return far_value;
    float near_value = SceneCascade(world + normal * scene_cascade[0].y, normal, 0);
    return lerp(near_value, far_value, smoothstep(0.8, 0.97, edge));
}

float SceneHills(float2 uv, float height, bool terrain) {
    if (scene_shadow.w == 0.0 || uv.x < 0.0 || uv.y < 0.0 || uv.x > 1.0 || uv.y > 1.0) return 1.0;
    uint width;
    uint rows;
    scene_hill_heights.GetDimensions(width, rows);
    float2 t = uv * float2(width - 1, rows - 1);
    int2 i = min(int2(t), int2(width, rows) - 2);
    float2 f = t - i;
    float2 a = scene_hill_heights.Load(int3(i, 0));
    float2 b = scene_hill_heights.Load(int3(i + int2(1, 0), 0));
    float2 c = scene_hill_heights.Load(int3(i + int2(0, 1), 0));
    float2 d = scene_hill_heights.Load(int3(i + int2(1, 1), 0));
    float2 value = lerp(lerp(a, b, f.x), lerp(c, d, f.x), f.y);
    float softness = scene_shadow.y;
    float lit = smoothstep(-softness, softness, height + scene_shadow.z - value.x);
    return terrain ? lit * smoothstep(-0.15, 0.3, value.y) : lit;
}

float SceneVisibility(float3 world, float3 normal, bool terrain, float2 hill_uv) {
    float v = SceneUnitShadows(world, normal);
    if (terrain) {
        for (uint i = 0; i < scene_counts.y; ++i) {
            float4 blob = scene_blobs[i];
            float h = blob.z - world.z;
            float d = length(world.xy - blob.xy) / blob.w;
            float cover = (1.0 - smoothstep(0.4, 1.0, d)) * saturate(1.0 - h / (blob.w * 3.0)) *
                          (h > -blob.w * 0.5 ? 1.0 : 0.0);
            v *= 1.0 - cover * scene_blob.x;
        }
    }
    float depth = dot(world - scene_fade_origin.xyz, scene_fade_axis.xyz);
    v = lerp(v, 1.0, saturate((depth - scene_fade_origin.w) / (scene_fade_axis.w - scene_fade_origin.w)));
    return v * SceneHills(hill_uv, world.z, terrain);
}

float SceneLights(float3 world, float3 normal) {
    float sum = 0.0;
    for (uint i = 0; i < scene_counts.x; ++i) {
        float4 a = scene_lights[2 * i];
        float4 b = scene_lights[2 * i + 1];
        float3 to_light = a.xyz - world;
        float distance = length(to_light);
        float ramp = saturate((b.y - distance) / (b.y - b.x));
        float falloff = distance <= b.x ? 1.0 : ramp * ramp;
        float facing = 0.35 + 0.65 * saturate(dot(normal, to_light / max(distance, 0.001)));
        sum += a.w * falloff * facing;
    }
    return sum * 4.0;
}

float2 SceneHillUv(float3 world) {
    return world.xy * scene_hill_mapping.xy + scene_hill_mapping.zw;
}

float UnitBrightness(float3 world, float3 normal) {
    float facing = dot(normal, scene_light.xyz);
    float visibility = SceneVisibility(world, normal, false, SceneHillUv(world)) * smoothstep(-0.15, 0.3, facing);
    float brightness = scene_unit.z > 0.0 ? scene_unit.y + scene_unit.z * max(0.0, facing) * visibility
                                          : lerp(scene_unit.x, 1.0, visibility);
    return brightness + clamp(SceneLights(world, normal) * scene_unit.w, -0.5, 1.0);
}
#endif

// ---------------------------------------------------------------------------
// PSMain

float4 SampleTexture(float2 uv) {
    if (color_op.w == 0) return tex.Sample(tex_sampler, uv);
    uint width;
    uint height;
    tex.GetDimensions(width, height);
    float2 dx = ddx(uv);
    float2 dy = ddy(uv);
    float2 fx = dx * float2(width, height);
    float2 fy = dy * float2(width, height);
    if (dot(fx, fx) <= 1.0 && dot(fy, fy) <= 1.0) return tex.SampleGrad(magnification_sampler, uv, dx, dy);
    return tex.SampleGrad(tex_sampler, uv, dx, dy);
}

float4 PSMain(Varying input) : SV_Target {
    float2 uv = DrawCoordinates(input);
    float4 texel = SampleTexture(uv);
    DiscardRetained(input.position);
    // Cut-out textures (grass, shrubs) are transparent around the plant.
    if (alpha_op.w != 0 && texel.a < 0.5 / 255.0) discard;
    float3 colour = Operate(color_op, input.color, texel).rgb;
    colour = Camouflage(colour, uv);
    float alpha = Operate(alpha_op, input.color, texel).a;
    AlphaTest(alpha);
#ifdef ENVIRONMENT
    colour = saturate(colour * EnvironmentLighting(input, uv));
#endif
#if defined(SCENE_LIGHTING) && !defined(PALETTE_TERRAIN)
    colour = saturate(colour * UnitBrightness(input.world.xyz, input.normal.xyz));
#endif
    colour = SpecularAndFog(colour, input);
    return float4(colour, alpha);
}

// ---------------------------------------------------------------------------
// PSPalette: 8-bit index textures coloured through the palette shade table.
// Every filter, address and mip setting is carried out here on indices and
// looked-up colours, since an integer texture cannot be filtered.

cbuffer PaletteFrame : register(b5) {
    uint2 lightmap_size;
    uint min_linear;
    uint mag_linear;
    uint mip_linear;
    uint mip_enabled;
    uint max_mip;
    uint anisotropy;
    uint address_u;
    uint address_v;
    float palette_lod_bias;
    uint material_count;
    uint terrain_blend;
    float3 blend_padding;
};

Texture2D<uint> indexed_texture : register(t5);
Texture2D<int> palette_lightmap : register(t6);
Texture2D<float4> palette_shades : register(t7);
Texture2DArray<uint> terrain_materials : register(t8);
Texture2D<uint> terrain_cells : register(t9);
Buffer<uint4> terrain_material_sizes : register(t10);
Texture2D<int> palette_shadow_lightmap : register(t12);

// The image a sample reads: the draw's index texture, or a terrain material.
struct PaletteSource {
    bool material;
    uint slice;
    uint2 offset;  // level-0 place in the atlas slice
    uint2 extent;  // level-0 width, height
    uint levels;
};

// How the shade row of a texel is found for the pixel.
struct PaletteShading {
    int2 cell;           // lightmap cell
    float visibility;    // scene visibility, 1 without scene lighting
};

uint HighestBit(uint x) {
    uint r = 0;
    if (x >= 65536) { r += 16; x >>= 16; }
    if (x >= 256) { r += 8; x >>= 8; }
    if (x >= 16) { r += 4; x >>= 4; }
    if (x >= 4) { r += 2; x >>= 2; }
    if (x >= 2) r += 1;
    return r;
}

int AddressTexel(int t, int extent, uint mode) {
    if (mode == 3) return clamp(t, 0, extent - 1);
    int m = t % extent;
    return m < 0 ? m + extent : m;
}

uint IndexAt(PaletteSource source, int2 texel, uint level) {
    if (source.material) {
        int2 at = texel + int2(source.offset >> level);
        return terrain_materials.Load(int4(at, source.slice, level));
    }
    return indexed_texture.Load(int3(texel, level));
}

int LightmapValue(int2 at) {
    int2 clamped = clamp(at, int2(0, 0), int2(lightmap_size) - 1);
    return palette_lightmap.Load(int3(clamped, 0));
}

int ShadowLightmapValue(int2 at) {
    int2 clamped = clamp(at, int2(0, 0), int2(lightmap_size) - 1);
    return palette_shadow_lightmap.Load(int3(clamped, 0));
}

float4 Shade(uint index, uint row) {
    return palette_shades.Load(int3(index, row, 0));
}

// The colour of one texel of a level of width x height: its index looked up
// in the shade row of the lightmap value interpolated per texel.
float4 PaletteTexel(PaletteSource source, int2 texel, uint level, uint2 level_size, PaletteShading shading) {
    uint index = IndexAt(source, texel, level);
#ifdef PALETTE_LIGHTMAP
    int2 c = shading.cell;
    uint s = HighestBit(level_size.x);
    uint t = HighestBit(level_size.y);
    int l00 = LightmapValue(c);
    int l10 = LightmapValue(c + int2(1, 0));
    int l01 = LightmapValue(c + int2(0, 1));
    int l11 = LightmapValue(c + int2(1, 1));
#ifdef SCENE_LIGHTING
    if (shading.visibility < 1.0) {
        float v = shading.visibility;
        float f00 = lerp((float)ShadowLightmapValue(c), (float)l00, v);
        float f10 = lerp((float)ShadowLightmapValue(c + int2(1, 0)), (float)l10, v);
        float f01 = lerp((float)ShadowLightmapValue(c + int2(0, 1)), (float)l01, v);
        float f11 = lerp((float)ShadowLightmapValue(c + int2(1, 1)), (float)l11, v);
        float value = f00;
        if (level_size.x > 1 || level_size.y > 1) {
            float left = f01 + (f00 - f01) / (float)(1u << t) * texel.y;
            float right = f11 + (f10 - f11) / (float)(1u << t) * texel.y;
            value = left + (right - left) / (float)(1u << s) * texel.x;
        }
        float row = clamp(value / 65536.0 - 0.5, 0.0, 127.0);
        uint low = (uint)floor(row);
        return lerp(Shade(index, low), Shade(index, min(low + 1, 127u)), row - low);
    }
#endif
    int value = l00;
    if (level_size.x > 1 || level_size.y > 1) {
        int left = l01 + ((l00 - l01) >> t) * texel.y;
        int right = l11 + ((l10 - l11) >> t) * texel.y;
        value = left + ((right - left) >> s) * texel.x;
    }
    return Shade(index, (uint)clamp(value >> 16, 0, 127));
#else
#ifdef SCENE_LIGHTING
    if (shading.visibility < 1.0) {
        float k = scene_shadow.x;
        float row = clamp(32.0 * (k + shading.visibility * (1.0 - k)), 0.0, 127.0);
        uint low = (uint)floor(row);
        return lerp(Shade(index, low), Shade(index, min(low + 1, 127u)), row - low);
    }
#endif
    return Shade(index, 32);
#endif
}

// One level: the texel under the coordinates, or with smoothing the four
// texels around them mixed bilinearly. Written as one loop over the taps so
// that the texel lookup exists once in the program.
float4 SampleLevel(PaletteSource source, float2 coordinates, uint level, bool smooth, PaletteShading shading) {
    uint2 level_size = max(uint2(1, 1), source.extent >> level);
    int2 extent = int2(level_size);
    float2 p = coordinates * float2(level_size);
    float2 q = smooth ? p - 0.5 : p;
    float2 base = floor(q);
    float2 f = smooth ? q - base : float2(0.0, 0.0);
    int2 t0 = int2(base);
    uint taps = smooth ? 4 : 1;
    float4 colour = 0.0;
    [loop] for (uint i = 0; i < taps; ++i) {
        int2 step = int2(i & 1, i >> 1);
        int2 texel = int2(AddressTexel(t0.x + step.x, extent.x, address_u), AddressTexel(t0.y + step.y, extent.y, address_v));
        float weight = (step.x != 0 ? f.x : 1.0 - f.x) * (step.y != 0 ? f.y : 1.0 - f.y);
        colour += weight * PaletteTexel(source, texel, level, level_size, shading);
    }
    return colour;
}

// One source sampled with the draw's filtering: the footprint picks the
// level(s) and the anisotropic samples along the footprint's major axis.
float4 SampleSource(PaletteSource source, float2 coordinates, float2 derivative_x, float2 derivative_y,
                    PaletteShading shading) {
    float2 jx = derivative_x * float2(source.extent);
    float2 jy = derivative_y * float2(source.extent);
    float lx = length(jx);
    float ly = length(jy);
    float major = max(lx, ly);
    float minor = min(lx, ly);
    float level = log2(max(major, 1e-8)) + palette_lod_bias;
    bool smooth = major > 1.0 ? min_linear != 0 : mag_linear != 0;
    uint samples = 1;
    float2 axis = 0.0;
    if (major > 1.0 && anisotropy > 1) {
        float minor_limited = max(max(minor, major / anisotropy), 1.0);
        samples = (uint)min(ceil(major / minor_limited), (float)anisotropy);
        level = log2(minor_limited) + palette_lod_bias;
        smooth = true;
        axis = lx >= ly ? derivative_x : derivative_y;
    }
    float last = (float)source.levels - 1.0;
    float lowest = min(last, (float)max_mip);
    float highest = mip_enabled != 0 ? last : lowest;
    level = clamp(level, lowest, highest);
    float base = mip_linear != 0 ? floor(level) : floor(level + 0.5);
    float fraction = level - base;
    uint level_count = mip_linear != 0 && fraction > 0.0 && base + 1.0 <= last ? 2 : 1;

    float4 sum = 0.0;
    [loop] for (uint k = 0; k < samples * level_count; ++k) {
        uint sample_index = k / level_count;
        uint next = k % level_count;
        float2 at = coordinates + axis * ((sample_index + 0.5) / samples - 0.5);
        float weight = level_count == 1 ? 1.0 : (next != 0 ? fraction : 1.0 - fraction);
        sum += weight * SampleLevel(source, at, (uint)base + next, smooth, shading);
    }
    return sum / samples;
}

PaletteSource IndexSource() {
    PaletteSource source;
    uint width;
    uint height;
    uint levels;
    indexed_texture.GetDimensions(0, width, height, levels);
    source.material = false;
    source.slice = 0;
    source.offset = 0;
    source.extent = uint2(width, height);
    source.levels = levels;
    return source;
}

PaletteSource MaterialSource(uint m) {
    uint4 entry = terrain_material_sizes.Load(m);
    PaletteSource source;
    source.material = true;
    source.slice = m >> 4;
    source.offset = uint2(entry.w & 65535, entry.w >> 16);
    source.extent = entry.xy;
    source.levels = max(entry.z, 1u);
    return source;
}

int2 LastCell() {
    return max(int2(lightmap_size) - 2, int2(0, 0));
}

uint MaterialOfCell(int2 cell) {
#ifdef PALETTE_MATERIALS
    if (material_count == 0) return 0xFFFFFFFF;
    return terrain_cells.Load(int3(clamp(cell, int2(0, 0), LastCell()), 0));
#else
    return 0xFFFFFFFF;
#endif
}

// The pixel's colour from up to four sources with their weights: the index
// texture, the cell's own material, or the materials of the four cells around
// the sample point (measured from cell centres) when materials blend.
float4 PaletteColour(float2 uv, float2 derivative_x, float2 derivative_y, PaletteShading shading) {
    uint own = MaterialOfCell(shading.cell);
    uint materials[4];
    float totals[4];
    uint distinct = 1;
    materials[0] = own;
    totals[0] = 1.0;
    if (own < material_count && terrain_blend != 0) {
        float2 p = float2(uv.x + shading.cell.x, (1.0 - uv.y) + shading.cell.y) - 0.5;
        float2 f = p - floor(p);
        int2 first = int2(floor(p));
        float2 s = saturate((f - 0.12) / 0.76);
        s = s * s * (3.0 - 2.0 * s);
        float weights[4] = {(1.0 - s.x) * (1.0 - s.y), s.x * (1.0 - s.y), (1.0 - s.x) * s.y, s.x * s.y};
        distinct = 0;
        [loop] for (int i = 0; i < 4; ++i) {
            uint m = MaterialOfCell(first + int2(i & 1, i >> 1));
            if (m >= material_count) m = own;  // cells without a material count as the pixel's own
            int found = -1;
            for (uint d = 0; d < distinct; ++d) {
                if (materials[d] == m) found = (int)d;
            }
            if (found < 0) {
                materials[distinct] = m;
                totals[distinct] = weights[i];
                ++distinct;
            } else {
                totals[found] += weights[i];
            }
        }
    }
    float4 colour = 0.0;
    [loop] for (uint d = 0; d < distinct; ++d) {
        if (totals[d] <= 0.0) continue;
        PaletteSource source = IndexSource();
        if (materials[d] < material_count) source = MaterialSource(materials[d]);
        colour += totals[d] * SampleSource(source, uv, derivative_x, derivative_y, shading);
    }
    return colour;
}

float4 PSPalette(Varying input) : SV_Target {
    float2 uv = DrawCoordinates(input);
    float2 derivative_x = ddx_coarse(uv);
    float2 derivative_y = ddy_coarse(uv);
    DiscardRetained(input.position);

    PaletteShading shading;
    float2 corner = input.uv.zw * float2(max(int2(lightmap_size) - 1, int2(0, 0))) - float2(uv.x, 1.0 - uv.y);
    shading.cell = clamp(int2(round(corner)), int2(0, 0), LastCell());
    shading.visibility = 1.0;
#ifdef SCENE_LIGHTING
    shading.visibility = SceneVisibility(input.world.xyz, input.normal.xyz, true, SceneHillUv(input.world.xyz));
#endif

    float4 texel = PaletteColour(uv, derivative_x, derivative_y, shading);
    float alpha = Operate(alpha_op, input.color, texel).a;
    AlphaTest(alpha);
    float3 colour = Operate(color_op, input.color, texel).rgb;
    colour = Camouflage(colour, uv);
    colour = SpecularAndFog(colour, input);
    return float4(colour, alpha);
}
