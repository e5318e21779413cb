#version 430
// One work group per point: attraction over the point's stored joint probabilities, repulsion
// from the interpolated field. A step whose field shows no point another one (sum_Q 0) has no
// repulsion and goes on with the attraction alone.
layout(local_size_x = 64) in;

layout(std430, binding = 0) buffer Positions { vec2 positions[]; };
layout(std430, binding = 1) buffer Neighbours { uint neighbours[]; };
layout(std430, binding = 2) buffer Probabilities { float probabilities[]; };
layout(std430, binding = 3) buffer Indices { ivec2 indices[]; }; // offset, count
layout(std430, binding = 4) buffer Fields { vec4 fields[]; };
layout(std430, binding = 5) buffer Gradients { vec2 gradients[]; };

uniform uint num_points;
uniform float exaggeration;
uniform float sum_Q;
uniform int repulsion; // 0 when sum_Q is 0

shared vec2 partial[32];

void main()
{
    uint i = gl_WorkGroupID.y * gl_NumWorkGroups.x + gl_WorkGroupID.x;
    // The whole group takes this branch together.
    if (i >= num_points)
        return;

    uint lid = gl_LocalInvocationIndex;
    vec2 yi = positions[i];
    ivec2 row = indices[i];
    float n = float(num_points);

    vec2 positive = vec2(0.0);
    for (int k = int(lid); k < row.y; k += 64) {
        int entry = row.x + k;
        vec2 d = yi - positions[neighbours[entry]];
        float q = 1.0 / (1.0 + dot(d, d));
        positive += probabilities[entry] * q * d / n;
    }

    if (lid >= 32u)
        partial[lid - 32u] = positive;
    barrier();
    if (lid < 32u)
        partial[lid] += positive;
    barrier();
    for (uint half_size = 16u; half_size > 0u; half_size >>= 1u) {
        if (lid < half_size)
            partial[lid] += partial[lid + half_size];
        barrier();
    }

    if (lid == 0u) {
        if (repulsion != 0)
            gradients[i] = 4.0 * (exaggeration * partial[0] - fields[i].yz / sum_Q);
        else
            gradients[i] = 4.0 * (exaggeration * partial[0]);
    }
}
