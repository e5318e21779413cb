#version 330
// Kernel density: one splat per point of a visible sample.
uniform mat4 modelViewProjectionMatrix;
uniform isampler1D activeSampleSampler;

in vec4 position;
in int sampleIdBuffer;

flat out int vertexActive;

void main()
{
    vertexActive = texelFetch(activeSampleSampler, sampleIdBuffer, 0).r;
    gl_Position = modelViewProjectionMatrix * vec4(position.xy, 0.0, 1.0);
}
