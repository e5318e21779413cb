#version 430
// Samples the field at every point and sums the normalisation over all pairs: each point's own
// term (q = 1 at offset 0) is taken out.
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

    float sum = 0.0;
    for (uint i = lid; i < num_points; i += 128u) {
        vec4 v = textureLod(fields, (positions[i] - minimum) / range, 0.0);
        values[i] = v;
        sum += max(v.x - 1.0, 0.0);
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
