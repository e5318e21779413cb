#version 330
// Samples the field at a point, without the point's own kernel, and places the value in the
// point's own texel of a square target. The own kernel is taken out of each of the four texels
// the sample blends, as the point's quad wrote it there: the kernel texture at the coordinate that
// texel's centre had inside the quad, nothing where the quad did not reach. Taking out q = 1
// instead fails on a coarse grid: a point whose neighbours are many texels away samples less than
// 1 of its own kernel, and a map flown apart would measure no repulsion at all. The blend is done
// here, not by the sampler, whose fixed-point weights on most GPUs would leave a residue of the
// own kernel. What rounding still leaves is dropped where no other quad reaches the four texels
// (the fourth channel counts the quads): there the field is exactly 0, and a residue would
// become a repulsion of its own once divided by a sum_Q made of residues.
layout(location = 0) in vec2 point;

uniform sampler2D fields;
uniform sampler2D kernel;
uniform vec2 minBounds;
uniform vec2 invRange;
uniform uvec2 fboSize;
uniform float support; // embedding units covered by a kernel quad on each side of its point

flat out vec3 interpValue;

void main()
{
    ivec2 size = textureSize(fields, 0);
    vec2 u = (point - minBounds) * invRange * vec2(size) - 0.5;
    vec2 base = floor(u);
    vec2 w = u - base;
    vec3 value = vec3(0.0);
    float otherQuads = 0.0;
    for (int b = 0; b < 2; ++b)
        for (int a = 0; a < 2; ++a) {
            // Edges clamped, as the sampler would.
            ivec2 cell = clamp(ivec2(base) + ivec2(a, b), ivec2(0), size - 1);
            vec2 centre = (vec2(cell) + 0.5) / (vec2(size) * invRange) + minBounds;
            vec2 tc = 0.5 + (centre - point) / (2.0 * support);
            vec4 own = vec4(0.0);
            if (all(greaterThan(tc, vec2(0.0))) && all(lessThan(tc, vec2(1.0))))
                own = textureLod(kernel, tc, 0.0);
            vec4 texel = texelFetch(fields, cell, 0);
            float weight = (a == 1 ? w.x : 1.0 - w.x) * (b == 1 ? w.y : 1.0 - w.y);
            value += weight * (texel.xyz - own.xyz);
            otherQuads += texel.w - own.w;
        }
    interpValue = otherQuads > 0.5 ? value : vec3(0.0);

    uint id = uint(gl_VertexID);
    vec2 target = vec2(float(id % fboSize.x), float(id / fboSize.x)) + 0.5;
    gl_Position = vec4(target / vec2(fboSize) * 2.0 - 1.0, 0.0, 1.0);
}
