#version 330
// Density landscape: the density through the colour map, in eleven bands with iso contours when
// discrete, or one of three diagnostic views.
// renderParams: x 1 / maximum density, y > 0 discrete, z transparency threshold, w one screen pixel.
// advancedParams.w: 1 mean-shift targets, 2 inverted density, 3 gradient.
uniform vec4 renderParams;
uniform vec4 advancedParams;
uniform sampler1D colormapSampler;
uniform sampler2D pdfSampler;
uniform sampler2D msSampler;

in vec4 vertexPosition;

out vec4 fragColor;

float band(float density)
{
    return min(floor(density * 11.0), 10.0);
}

void main()
{
    vec2 p = vertexPosition.xy;
    float d = texture(pdfSampler, p).r * renderParams.x;
    float alpha = d < renderParams.z ? 0.0 : 1.0;
    float t = d;
    bool contour = false;
    vec3 diagnostic = vec3(1.0);
    if (renderParams.y > 0.0) {
        float h = renderParams.w / 2.0;
        float right = texture(pdfSampler, p + vec2(h, 0.0)).r;
        float left = texture(pdfSampler, p - vec2(h, 0.0)).r;
        float top = texture(pdfSampler, p + vec2(0.0, h)).r;
        float bottom = texture(pdfSampler, p - vec2(0.0, h)).r;
        float r = band(right * renderParams.x);
        contour = r != band(left * renderParams.x) || r != band(top * renderParams.x) ||
                  r != band(bottom * renderParams.x);
        t = clamp(band(d) / 10.0, 0.0, 1.0);
        if (advancedParams.w > 2.5) {
            diagnostic = vec3(1.0 - abs(top - bottom) * renderParams.x * 50.0,
                              1.0 - abs(right - left) * renderParams.x * 50.0, 1.0);
        } else if (advancedParams.w > 1.5) {
            diagnostic = vec3(1.0 - d);
        } else if (advancedParams.w > 0.5) {
            vec2 target = texture(msSampler, p).xy;
            if (target.x != 0.0 || target.y != 0.0) {
                vec3 topEdge = mix(vec3(1.0, 0.0, 0.0), vec3(0.0, 1.0, 0.0), target.x);
                vec3 bottomEdge = mix(vec3(0.0, 0.0, 1.0), vec3(1.0), target.x);
                diagnostic = mix(bottomEdge, topEdge, target.y);
            }
        }
    }
    vec3 color = texture(colormapSampler, t).rgb;
    if (contour) {
        color *= 0.75;
        alpha = 1.0;
    }
    fragColor = advancedParams.w < 0.5 ? vec4(color, alpha) : vec4(diagnostic, alpha);
}
