#version 150
// Point pass: the value colour of a point with its selection ring, or its cluster colour, or (in
// the picking pass) its id. Selection codes: 0 none, 1 selection 1, 2 selection 2, 3 both, -1
// hidden (neither drawn nor picked).
uniform ivec4 dataParams;
// x point size, y opacity, z halo (negative: selection display off), w advanced mode
uniform vec4 visParams;
// x > 0: eleven-step colour map
uniform vec4 colormapParams;
// x low, y high, z high - low
uniform vec4 markerRange;
uniform ivec4 screenParams;
uniform sampler1D colormapSampler;
uniform isampler2D clusterIdSampler;

in vec2 quadCoords;
flat in float pointValue;
flat in int pointSelection;
flat in int pointId;
flat in vec2 pointCentre;

out vec4 fragColor;

vec3 hsvToRgb(float h, float s, float v)
{
    vec3 rgb = clamp(vec3(abs(6.0 * h - 3.0) - 1.0, 2.0 - abs(6.0 * h - 2.0),
                          2.0 - abs(6.0 * h - 4.0)),
                     0.0, 1.0);
    return ((rgb - 1.0) * s + 1.0) * v;
}

void main()
{
    int code = pointSelection;
    if (code < 0) {
        fragColor = vec4(0.0);
        return;
    }
    int showSelection = code;
    float halo = visParams.z;
    if (halo < 0.0) {
        showSelection = -1;
        halo = -halo;
    }
    float dist = length(quadCoords);
    float alpha = 1.0 - smoothstep(0.98, 1.0, dist);
    if (alpha <= 0.0)
        discard;
    if (screenParams.y == 1) {
        fragColor = vec4(float(pointId), 0.0, 0.0, 1.0);
        return;
    }
    bool core = dist < 1.0 - halo;
    if (visParams.w < -0.5) {
        if (core) {
            // A zero range (every value equal) shows the low end instead of dividing by zero.
            float t = markerRange.z != 0.0
                          ? clamp((pointValue - markerRange.x) / markerRange.z, 0.0, 1.0)
                          : (pointValue > markerRange.x ? 1.0 : 0.0);
            // Sample and label colours are looked up by their texel, never in steps.
            if (colormapParams.x > 0.0 && dataParams.y != -1)
                t = clamp(min(floor(t * 11.0), 10.0) / 10.0, 0.0, 1.0);
            vec4 color = vec4(texture(colormapSampler, t).rgb, visParams.y * alpha);
            if (showSelection < 0 && code < 1) {
                float l = 0.3 * color.r + 0.6 * color.g + 0.1 * color.b;
                color.rgb += 0.7 * (vec3(l) - color.rgb);
                color.a *= 0.09;
            }
            fragColor = color;
        } else if (showSelection > 0) {
            vec3 ring = code == 1 ? vec3(0.235, 0.588, 0.98)
                                  : (code == 2 ? vec3(0.98, 0.588, 0.235) : vec3(0.235));
            fragColor = vec4(ring, 0.75 * alpha);
        } else {
            fragColor = vec4(0.0);
        }
    } else {
        int id = texture(clusterIdSampler, pointCentre).r;
        float hue = float(id) / float(max(dataParams.x, 1));
        fragColor = vec4(hsvToRgb(hue, 0.5, 1.0), (core ? visParams.y : 0.9) * alpha);
    }
}
