#version 330
// One square sprite per point; visParams.x is its half-size in clip units.
layout(points) in;
layout(triangle_strip, max_vertices = 4) out;

uniform vec4 visParams;

out vec2 quadCoords;

void main()
{
    vec4 centre = gl_in[0].gl_Position;
    float s = visParams.x;
    gl_Position = centre + vec4(-s, s, 0.0, 0.0);
    quadCoords = vec2(-1.0, 1.0);
    EmitVertex();
    gl_Position = centre + vec4(-s, -s, 0.0, 0.0);
    quadCoords = vec2(-1.0, -1.0);
    EmitVertex();
    gl_Position = centre + vec4(s, s, 0.0, 0.0);
    quadCoords = vec2(1.0, 1.0);
    EmitVertex();
    gl_Position = centre + vec4(s, -s, 0.0, 0.0);
    quadCoords = vec2(1.0, -1.0);
    EmitVertex();
    EndPrimitive();
}
