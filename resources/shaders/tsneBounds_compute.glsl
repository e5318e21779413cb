#version 430
// Box of all positions, padded on every side by padding / 2 of its extent.
layout(local_size_x = 128) in;

layout(std430, binding = 0) buffer Positions { vec2 positions[]; };
layout(std430, binding = 1) buffer Bounds { vec2 bounds[]; };

uniform uint num_points;
uniform float padding;

shared vec2 minima[64];
shared vec2 maxima[64];

void main()
{
    uint lid = gl_LocalInvocationIndex;

    vec2 lo = vec2(1e38);
    vec2 hi = vec2(-1e38);
    for (uint i = lid; i < num_points; i += 128u) {
        lo = min(lo, positions[i]);
        hi = max(hi, positions[i]);
    }

    if (lid >= 64u) {
        minima[lid - 64u] = lo;
        maxima[lid - 64u] = hi;
    }
    barrier();
    if (lid < 64u) {
        minima[lid] = min(minima[lid], lo);
        maxima[lid] = max(maxima[lid], hi);
    }
    barrier();
    for (uint half_size = 32u; half_size > 0u; half_size >>= 1u) {
        if (lid < half_size) {
            minima[lid] = min(minima[lid], minima[lid + half_size]);
            maxima[lid] = max(maxima[lid], maxima[lid + half_size]);
        }
        barrier();
    }

    if (lid == 0u) {
        vec2 pad = (maxima[0] - minima[0]) * padding * 0.5;
        bounds[0] = minima[0] - pad;
        bounds[1] = maxima[0] + pad;
    }
}
