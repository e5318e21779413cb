#version 330
// Mean shift: from every texel with a gradient, climb it in steps of renderParams.x texels and
// write where the walk ends. renderParams: x step in texels, z and w one texel.
uniform vec4 renderParams;
uniform sampler2D gradientSampler;

in vec4 vertexPosition;

out vec4 fragColor;

const int maxSteps = 10000;

void main()
{
    vec2 p = vertexPosition.xy;
    vec2 g = texture(gradientSampler, p).xy;
    if (g.x == 0.0 && g.y == 0.0) {
        fragColor = vec4(0.0);
        return;
    }
    vec2 texel = renderParams.zw * renderParams.x;
    vec2 step = normalize(g) * texel;
    int i = 0;
    for (; i < maxSteps; ++i) {
        p += step;
        g = texture(gradientSampler, p).xy;
        // A flat spot has no direction: the walk stays there.
        step = (g.x == 0.0 && g.y == 0.0) ? vec2(0.0) : normalize(g) * texel;
    }
    fragColor = vec4(p, float(i - 1) / float(maxSteps - 1), 1.0);
}
