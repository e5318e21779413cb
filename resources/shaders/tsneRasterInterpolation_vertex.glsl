#version 330
// Samples the field at a point and places the value in the point's own texel of a square target.
layout(location = 0) in vec2 point;

uniform sampler2D fields;
uniform vec2 minBounds;
uniform vec2 invRange;
uniform uvec2 fboSize;

flat out vec3 interpValue;

void main()
{
    interpValue = textureLod(fields, (point - minBounds) * invRange, 0.0).xyz;

    uint id = uint(gl_VertexID);
    vec2 texel = vec2(float(id % fboSize.x), float(id / fboSize.x)) + 0.5;
    gl_Position = vec4(texel / vec2(fboSize) * 2.0 - 1.0, 0.0, 1.0);
}
