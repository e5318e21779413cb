#version 330
// One constant colour (the selection rectangle).
uniform vec4 color;

out vec4 fragColor;

void main()
{
    fragColor = color;
}
