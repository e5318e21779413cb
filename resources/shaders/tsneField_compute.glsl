#version 430
// One work group per field texel: sums (q, q^2 t) over all points, t being the offset from a
// point to the texel centre and q = 1 / (1 + |t|^2). Texels far from every point are skipped.
layout(local_size_x = 256) in;

layout(std430, binding = 0) buffer Positions { vec2 positions[]; };
layout(std430, binding = 1) buffer Bounds { vec2 bounds[]; };

layout(rgba32f, binding = 0) writeonly uniform image2D fields;
layout(r8, binding = 1) readonly uniform image2D stencil;

uniform uint num_points;
uniform uvec2 size;

shared vec3 partial[128];

void main()
{
    ivec2 texel = ivec2(gl_WorkGroupID.xy);
    // The whole group takes this branch together.
    if (imageLoad(stencil, texel).x == 0.0)
        return;

    uint lid = gl_LocalInvocationIndex;
    vec2 minimum = bounds[0];
    vec2 range = bounds[1] - bounds[0];
    vec2 centre = (vec2(texel) + 0.5) / vec2(size) * range + minimum;

    vec3 sum = vec3(0.0);
    for (uint j = lid; j < num_points; j += 256u) {
        vec2 t = centre - positions[j];
        float q = 1.0 / (1.0 + dot(t, t));
        sum += vec3(q, q * q * t.x, q * q * t.y);
    }

    if (lid >= 128u)
        partial[lid - 128u] = sum;
    barrier();
    if (lid < 128u)
        partial[lid] += sum;
    barrier();
    for (uint half_size = 64u; half_size > 0u; half_size >>= 1u) {
        if (lid < half_size)
            partial[lid] += partial[lid + half_size];
        barrier();
    }

    if (lid == 0u)
        imageStore(fields, texel, vec4(partial[0], 0.0));
}
