#version 330
// Unit-square geometry (quads, the selection rectangle, cluster centres) placed by the map matrix.
// The full-screen passes read the untransformed position as their texture coordinate.
uniform mat4 modelViewProjectionMatrix;

in vec4 position;

out vec4 vertexPosition;

void main()
{
    vertexPosition = position;
    gl_Position = modelViewProjectionMatrix * position;
}
