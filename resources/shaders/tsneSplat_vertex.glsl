#version 330
// One kernel quad per point (instanced), spanning the kernel's support around the point.
layout(location = 0) in vec2 vertex;
layout(location = 1) in vec2 tex_coord;
layout(location = 2) in vec2 position;

uniform mat4 view_matrix;
uniform vec2 support;

out vec2 pass_tex_coord;

void main()
{
    pass_tex_coord = tex_coord;
    gl_Position = view_matrix * vec4(position, 0.0, 1.0) + vec4(support * vertex, 0.0, 0.0);
}
