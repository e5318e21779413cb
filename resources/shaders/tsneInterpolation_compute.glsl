#version 430
// Samples the field at every point without the point's own kernel, and sums the normalisation
// over all pairs. The own kernel is taken out of each of the four texels the sample blends, as
// the field pass wrote it there. Taking out q = 1 instead fails on a coarse grid: a point whose
// neighbours are many texels away samples less than 1 of its own kernel, and a map flown apart
// would measure no repulsion at all. The blend is done here, not by the sampler, whose
// fixed-point weights on most GPUs would leave more of the own kernel than distant points add.
layout(local_size_x = 128) in;

layout(std430, binding = 0) buffer Positions { vec2 positions[]; };
layout(std430, binding = 1) buffer Values { vec4 values[]; };
layout(std430, binding = 2) buffer Sum { float sum_q[]; };
layout(std430, binding = 3) buffer Bounds { vec2 bounds[]; };

uniform sampler2D fields;
uniform uint num_points;

shared float partial[64];

void main()
{
    uint lid = gl_LocalInvocationIndex;
    vec2 minimum = bounds[0];
    vec2 range = bounds[1] - bounds[0];
    ivec2 size = textureSize(fields, 0);

    float sum = 0.0;
    for (uint i = lid; i < num_points; i += 128u) {
        vec2 p = positions[i];
        vec2 u = (p - minimum) / range * vec2(size) - 0.5;
        vec2 base = floor(u);
        vec2 w = u - base;
        vec3 v = vec3(0.0);
        for (int b = 0; b < 2; ++b)
            for (int a = 0; a < 2; ++a) {
                // Edges clamped, as the sampler would.
                ivec2 texel = clamp(ivec2(base) + ivec2(a, b), ivec2(0), size - 1);
                vec2 t = (vec2(texel) + 0.5) / vec2(size) * range + minimum - p;
                float q = 1.0 / (1.0 + dot(t, t));
                float weight = (a == 1 ? w.x : 1.0 - w.x) * (b == 1 ? w.y : 1.0 - w.y);
                v += weight * (texelFetch(fields, texel, 0).xyz - vec3(q, q * q * t));
            }
        values[i] = vec4(v, 0.0);
        sum += max(v.x, 0.0);
    }

    if (lid >= 64u)
        partial[lid - 64u] = sum;
    barrier();
    if (lid < 64u)
        partial[lid] += sum;
    barrier();
    for (uint half_size = 32u; half_size > 0u; half_size >>= 1u) {
        if (lid < half_size)
            partial[lid] += partial[lid + half_size];
        barrier();
    }

    if (lid == 0u)
        sum_q[0] = partial[0];
}
