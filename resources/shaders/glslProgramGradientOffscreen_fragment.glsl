#version 330
// Central differences of the density, scaled by its maximum; flat below an absolute threshold.
// renderParams: x 1 / maximum density, y threshold, z and w one texel.
uniform vec4 renderParams;
uniform sampler2D pdfSampler;

in vec4 vertexPosition;

out vec4 fragColor;

void main()
{
    vec2 p = vertexPosition.xy;
    if (texture(pdfSampler, p).r < renderParams.y) {
        fragColor = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    vec2 dx = vec2(renderParams.z, 0.0);
    vec2 dy = vec2(0.0, renderParams.w);
    float gx = (texture(pdfSampler, p + dx).r - texture(pdfSampler, p - dx).r) * renderParams.x;
    float gy = (texture(pdfSampler, p + dy).r - texture(pdfSampler, p - dy).r) * renderParams.x;
    fragColor = vec4(gx, gy, 0.0, 1.0);
}
