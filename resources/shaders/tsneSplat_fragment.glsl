#version 330
// The kernel value at this offset; additive blending sums it into the field.
in vec2 pass_tex_coord;

uniform sampler2D tex;

out vec4 outColor;

void main()
{
    outColor = texture(tex, pass_tex_coord);
}
