#version 330
// A quad of half-size sigma (clip units) around every counting point, addressing the kernel.
layout(points) in;
layout(triangle_strip, max_vertices = 4) out;

uniform float sigma;

flat in int vertexActive[];

out vec2 kernelCoords;

void main()
{
    if (vertexActive[0] <= 0)
        return;
    vec4 centre = gl_in[0].gl_Position;
    gl_Position = centre + vec4(-sigma, sigma, 0.0, 0.0);
    kernelCoords = vec2(0.0, 1.0);
    EmitVertex();
    gl_Position = centre + vec4(-sigma, -sigma, 0.0, 0.0);
    kernelCoords = vec2(0.0, 0.0);
    EmitVertex();
    gl_Position = centre + vec4(sigma, sigma, 0.0, 0.0);
    kernelCoords = vec2(1.0, 1.0);
    EmitVertex();
    gl_Position = centre + vec4(sigma, -sigma, 0.0, 0.0);
    kernelCoords = vec2(1.0, 0.0);
    EmitVertex();
    EndPrimitive();
}
