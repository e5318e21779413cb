#version 330
flat in vec3 interpValue;

out vec4 fragColor;

void main()
{
    fragColor = vec4(interpValue, 1.0);
}
