#version 330
// Places every point in the field grid; the rasterised point marks the texels that need a value.
layout(location = 0) in vec2 point;

uniform vec4 bounds; // minimum in xy, maximum in zw

void main()
{
    vec2 range = bounds.zw - bounds.xy;
    gl_Position = vec4((point - bounds.xy) / range * 2.0 - 1.0, 0.0, 1.0);
}
