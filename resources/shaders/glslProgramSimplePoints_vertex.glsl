#version 150
// Point pass: one vertex per map point. Hands on to the geometry stage whether the point's sample
// is visible, its sprite scale (the highlighted cluster is drawn larger), the value that the
// fragment stage turns into a colour, the selection code and the picking id.
uniform mat4 modelViewProjectionMatrix;
// x clusters, y active marker (-1 none), z samples, w highlighted cluster (-1 none)
uniform ivec4 dataParams;
// x 1 flips y (offscreen images read top-down), y 1 in the picking pass
uniform ivec4 screenParams;
uniform isampler2D clusterIdSampler;
uniform isampler1D activeSampleSampler;

in vec4 position;
in float markerBuffer;
in int selectionBuffer;
in int sampleIdBuffer;

flat out int vertexActive;
flat out float vertexScale;
flat out float vertexValue;
flat out int vertexSelection;
flat out int vertexPointId;
flat out vec2 vertexCentre;

void main()
{
    vertexActive = texelFetch(activeSampleSampler, sampleIdBuffer, 0).r;
    vertexScale = 1.0;
    vertexValue = 0.0;
    vertexSelection = 0;
    vertexPointId = 0;
    vertexCentre = position.xy;
    if (vertexActive <= 0) {
        gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    vertexPointId = gl_VertexID + 1;
    // Texels outside every cluster hold -1, which must not match "no highlight".
    if (dataParams.w >= 0 && texture(clusterIdSampler, position.xy).r == dataParams.w)
        vertexScale = 1.35;
    vertexValue = markerBuffer;
    if (dataParams.y == -1) // sample colours: address the sample's own texel
        vertexValue = (float(sampleIdBuffer) + 0.5) / float(max(dataParams.z, 1));
    vertexSelection = selectionBuffer;
    vec4 p = vec4(position.xy, 0.0, 1.0);
    if (screenParams.x > 0)
        p.y = 1.0 - p.y;
    gl_Position = modelViewProjectionMatrix * p;
}
