#version 330
// The kernel's value, summed into the density grid by additive blending.
uniform sampler2D gaussSampler;

in vec2 kernelCoords;

out vec4 fragColor;

void main()
{
    fragColor = vec4(texture(gaussSampler, kernelCoords).r);
}
