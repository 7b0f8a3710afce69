// The dynamic atmosphere: Clouds ray-marches a cloud layer (or paints the
// night sky or the galaxy) at half resolution, Composite scales it up and adds
// the star field and the beacon at full resolution. Colours are gamma 2.2
// encoded in the half-resolution image; its alpha is the sky's visibility
// through the clouds, which the stars need.

cbuffer Atmosphere : register(b0) {
    float4 right;
    float4 forward;
    float4 up;
    float4 projection;  // centre x, centre y, 1 / focal, wind time
    float4 dimensions;  // logical width, height, half-resolution width, height
    float4 horizon;     // r, g, b, mode (0 day, 1 night, 2 galaxy)
};

Texture2D half_image : register(t0);
SamplerState atmosphere_sampler : register(s0);

struct Sky {
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

Sky VS(uint id : SV_VertexID) {
    Sky o;
    o.uv = float2(id == 1 ? 2.0 : 0.0, id == 2 ? 2.0 : 0.0);
    o.position = float4(o.uv.x * 2.0 - 1.0, 1.0 - o.uv.y * 2.0, 0.0, 1.0);
    return o;
}

float WindTime() {
    return projection.w;
}

float Hash(float3 p) {
    p = frac(p * 0.1031);
    p += dot(p, p.yzx + 33.33);
    return frac((p.x + p.y) * p.z);
}

float Noise(float3 p) {
    float3 i = floor(p);
    float3 f = frac(p);
    float3 u = f * f * f * (f * (f * 6.0 - 15.0) + 10.0);
    float a = Hash(i);
    float b = Hash(i + float3(1.0, 0.0, 0.0));
    float c = Hash(i + float3(0.0, 1.0, 0.0));
    float d = Hash(i + float3(1.0, 1.0, 0.0));
    float e = Hash(i + float3(0.0, 0.0, 1.0));
    float g = Hash(i + float3(1.0, 0.0, 1.0));
    float h = Hash(i + float3(0.0, 1.0, 1.0));
    float k = Hash(i + float3(1.0, 1.0, 1.0));
    return lerp(lerp(lerp(a, b, u.x), lerp(c, d, u.x), u.y), lerp(lerp(e, g, u.x), lerp(h, k, u.x), u.y), u.z);
}

float3 Direction(float2 uv) {
    float2 pixel = uv * dimensions.xy;
    return normalize(right.xyz * ((pixel.x - projection.x) * projection.z) + forward.xyz +
                     up.xyz * ((projection.y - pixel.y) * projection.z));
}

float NebulaNoise(float3 p) {
    float sum = 0.0;
    float weight = 0.52;
    [loop] for (int octave = 0; octave < 6; ++octave) {
        sum += Noise(p) * weight;
        weight *= 0.49;
        p = p.yzx * 2.03 + float3(7.1, 13.7, 3.2);
    }
    return sum;
}

float3 Galaxy(float3 ray, float3 fog) {
    float t = WindTime();
    float3 p = ray * 4.8 + float3(t * 0.0015, 0.0, t * 0.0007);
    float3 warp = float3(NebulaNoise(p + 13.0), NebulaNoise(p + 29.0), NebulaNoise(p + 47.0));
    float cloud = NebulaNoise(p + warp * 2.4);
    float plane = dot(ray, normalize(float3(0.3, -0.3, 0.9)));
    float band_arg = (plane + (cloud - 0.5) * 0.7) / 0.38;
    float band = exp(-band_arg * band_arg);
    float edge = cloud - 0.49 + plane * 0.12;
    float ridge = exp(-abs(edge) * 48.0) * band;
    float filaments = smoothstep(0.25, 0.7, NebulaNoise(p * 3.0 + warp));
    float haze = smoothstep(0.30, 0.66, cloud) * band;
    float3 cool = lerp(float3(0.008, 0.16, 0.25), float3(0.24, 0.008, 0.15),
                       smoothstep(0.3, 0.7, Noise(ray * 3.0 + 9.0)));
    float3 sky = float3(0.0007, 0.0016, 0.005) + cool * haze * (0.12 + filaments * 0.9);
    float n = Noise(p * 0.6 + 31.0);
    float illumination = 0.35 + 2.8 * n * n * n;
    sky += float3(1.6, 0.55, 0.16) * ridge * (0.25 + filaments) * illumination;
    sky += float3(0.12, 0.025, 0.012) * exp(-abs(edge) * 13.0) * band;
    sky *= 1.0 - smoothstep(0.015, 0.09, -edge) * band * 0.93;
    sky += float3(0.002, 0.006, 0.018) * NebulaNoise(p * 2.0) * band;
    return lerp(fog, sky, smoothstep(-0.03, 0.19, ray.z));
}

float3 NightCelestial(float3 ray, float3 moon, float3 fog) {
    float e = saturate(ray.z);
    float3 sky = lerp(fog, float3(0.0012, 0.0025, 0.009), pow(e, 0.35));
    float band_arg = dot(ray, normalize(float3(0.3, -0.65, 0.7))) / 0.16;
    float band = exp(-band_arg * band_arg);
    float dust = Noise(ray * 18.0 + 4.0) * 0.65 + Noise(ray * 41.0) * 0.35;
    sky += float3(0.012, 0.009, 0.022) * band * smoothstep(0.28, 0.75, dust) * smoothstep(0.0, 0.3, e);
    float a = saturate(dot(ray, moon));
    sky += float3(0.025, 0.036, 0.065) * pow(a, 70.0) + float3(0.035, 0.045, 0.065) * pow(a, 600.0);
    float3 tangent = normalize(cross(moon, float3(0.0, 0.0, 1.0)));
    float3 vertical = cross(tangent, moon);
    float2 uv = float2(dot(ray, tangent), dot(ray, vertical)) / 0.035;
    float r = dot(uv, uv);
    float edge = 1.0 - smoothstep(0.97, 1.03, r);
    if (a > 0.99 && r < 1.03) {
        float3 normal = float3(uv, sqrt(saturate(1.0 - r)));
        float light = saturate(dot(normal, normalize(float3(-0.55, 0.1, 0.83))));
        float craters = Noise(float3(uv * 18.0, 3.0)) * 0.28 + Noise(float3(uv * 40.0, 7.0)) * 0.12;
        float maria = smoothstep(0.32, 0.65, Noise(float3(uv * 4.0, 9.0)));
        float surface = (0.80 - craters - maria * 0.24) * (0.12 + 0.88 * light);
        sky = lerp(sky, float3(0.78, 0.84, 0.95) * surface, edge);
    }
    return sky;
}

float3 Stars(float3 ray) {
    float2 angular = float2(atan2(ray.y, ray.x) / 6.2831853 + 0.5, acos(clamp(ray.z, -1.0, 1.0)) / 3.14159265);
    float2 grid = angular * float2(900.0, 450.0);
    float2 cell = floor(grid);
    float random = Hash(float3(cell, 11.0));
    float2 centre = 0.2 + 0.6 * float2(Hash(float3(cell, 3.0)), Hash(float3(cell, 7.0)));
    float radius = lerp(0.045, 0.13, pow(random, 8.0));
    float footprint = max(length(fwidth(grid)), 0.015);
    float star = (1.0 - smoothstep(radius, radius + footprint * 0.5, length(frac(grid) - centre))) *
                 step(0.975, random) * smoothstep(0.02, 0.25, ray.z);
    float flicker = 0.92 + 0.08 * sin(WindTime() * (0.7 + random) + random * 600.0);
    return lerp(float3(0.55, 0.70, 1.0), float3(1.0, 0.78, 0.55), Hash(float3(cell, 21.0))) * star * flicker * 0.7;
}

float Density(float3 p, float mode) {
    float t = WindTime();
    float altitude = (p.z - 1.0) / 0.85;
    float profile = smoothstep(0.0, 0.15, altitude) * (1.0 - smoothstep(0.45, 1.0, altitude));
    p.xy += float2(t * 0.013, t * 0.004);
    float3 q = p * 3.2;
    // Octave 0 is the weather map, 1..4 the shape: noise(q) x 0.50 +
    // noise(q x 2.03 + 17.1) x 0.27 + noise(q x 4.11 + 7.3) x 0.16 + noise(q x 8.21 + 3.8) x 0.07.
    float4 scales = float4(1.0, 2.03, 4.11, 8.21);
    float4 offsets = float4(0.0, 17.1, 7.3, 3.8);
    float4 weights = float4(0.50, 0.27, 0.16, 0.07);
    float weather = 0.0;
    float shape = 0.0;
    [loop] for (int octave = 0; octave < 5; ++octave) {
        if (octave == 0) {
            weather = Noise(float3(p.xy * 0.7, 2.7));
        } else {
            shape += Noise(q * scales[octave - 1] + offsets[octave - 1]) * weights[octave - 1];
        }
    }
    return saturate((shape + weather * 0.24 - lerp(0.64, 0.72, mode)) * 5.0) * profile;
}

float4 Clouds(Sky input) : SV_Target {
    float3 ray = Direction(input.uv);
    float mode = horizon.w;
    float3 fog = pow(horizon.rgb, 2.2);
    if (mode > 1.5) return float4(pow(saturate(Galaxy(ray, fog)), 1.0 / 2.2), 1.0);

    float3 sun = normalize(lerp(float3(0.6, 0.48, 0.64), float3(0.25, 0.83, 0.50), mode));
    float a = saturate(dot(ray, sun));
    float3 sky = lerp(fog, float3(0.035, 0.16, 0.38), pow(saturate(ray.z), 0.45)) +
                 float3(1.0, 0.72, 0.40) * pow(a, 24.0) * 0.18 +
                 float3(5.0, 4.3, 3.1) * smoothstep(0.99965, 0.9999, a);
    if (mode > 0.5) sky = NightCelestial(ray, sun, fog);

    float visibility = 1.0;
    if (ray.z > 0.025) {
        float start = 1.0 / ray.z;
        float end = min(1.85 / ray.z, 32.0);
        float step_length = (end - start) / 48.0;
        uint2 pixel = uint2(input.position.xy);
        uint seed = pixel.x * 1973u + pixel.y * 9277u + 89173u;
        seed = (seed ^ (seed >> 13)) * 1274126177u;
        float jitter = ((seed ^ (seed >> 16)) & 65535u) / 65536.0;
        float transmittance = 1.0;
        float3 scattered = 0.0;
        [loop] for (int i = 0; i < 48 && transmittance > 0.015; ++i) {
            float distance = start + (i + jitter) * step_length;
            float3 p = ray * distance;
            // The density at p, then toward the sun at 0.13 and 0.35 for the
            // shadow, which only a visible sample needs.
            float d = 0.0;
            float shadow = 0.0;
            [loop] for (int j = 0; j < 3; ++j) {
                float offset = j == 0 ? 0.0 : (j == 1 ? 0.13 : 0.35);
                float value = Density(p + sun * offset, mode);
                if (j == 0) {
                    d = value;
                    if (d <= 0.005) break;
                } else {
                    shadow += value * (j == 1 ? 0.13 : 0.22);
                }
            }
            if (d > 0.005) {
                float sunlight = exp(-shadow * 12.0);
                float phase = 0.5 + pow(a, 12.0) * 1.8;
                float height = saturate((p.z - 1.0) / 0.85);
                float3 light = lerp(float3(0.22, 0.28, 0.37), float3(0.40, 0.48, 0.60), height) +
                               float3(1.0, 0.91, 0.78) * sunlight * phase;
                if (mode > 0.5) {
                    light = lerp(float3(0.006, 0.010, 0.023), float3(0.018, 0.027, 0.052), height) +
                            float3(0.075, 0.105, 0.18) * sunlight * phase;
                }
                float alpha = 1.0 - exp(-d * step_length * 14.0);
                light = lerp(light, fog, saturate((distance - 3.0) / 25.0) * 0.8);
                scattered += transmittance * alpha * light;
                transmittance *= 1.0 - alpha;
            }
        }
        float fade = smoothstep(0.06, 0.20, ray.z);
        sky = lerp(sky, scattered + sky * transmittance, fade);
        visibility = lerp(1.0, transmittance, fade);
    }
    return float4(pow(saturate(sky), 1.0 / 2.2), visibility);
}

float4 Composite(Sky input) : SV_Target {
    float4 colour = half_image.SampleLevel(atmosphere_sampler, input.uv, 0.0);
    float mode = horizon.w;
    if (mode > 0.5) {
        float3 ray = Direction(input.uv);
        float moon_mask = mode > 1.5 ? 1.0
                                     : 1.0 - smoothstep(0.9992, 0.9995, dot(ray, normalize(float3(0.25, 0.83, 0.50))));
        colour.rgb += Stars(ray) * colour.a * moon_mask * (mode > 1.5 ? 1.5 : 1.0);
        if (mode > 1.5) {
            float d = length(ray - normalize(float3(0.28, 0.85, 0.44)));
            colour.rgb += float3(0.3, 0.65, 1.0) * (0.15 * exp(-d * 110.0) + 0.8 * exp(-d * 1300.0));
        }
    }
    return float4(saturate(colour.rgb), 1.0);
}
