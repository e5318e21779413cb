#version 330
// One sprite per visible point, carrying the point's value, selection code, id and centre.
layout(points) in;
layout(triangle_strip, max_vertices = 4) out;

uniform vec4 visParams;

flat in int vertexActive[];
flat in float vertexScale[];
flat in float vertexValue[];
flat in int vertexSelection[];
flat in int vertexPointId[];
flat in vec2 vertexCentre[];

out vec2 quadCoords;
flat out float pointValue;
flat out int pointSelection;
flat out int pointId;
flat out vec2 pointCentre;

void emitCorner(vec4 centre, vec2 corner, float s)
{
    gl_Position = centre + vec4(corner * s, 0.0, 0.0);
    quadCoords = corner;
    pointValue = vertexValue[0];
    pointSelection = vertexSelection[0];
    pointId = vertexPointId[0];
    pointCentre = vertexCentre[0];
    EmitVertex();
}

void main()
{
    if (vertexActive[0] <= 0)
        return;
    vec4 centre = gl_in[0].gl_Position;
    float s = visParams.x * vertexScale[0];
    emitCorner(centre, vec2(-1.0, 1.0), s);
    emitCorner(centre, vec2(-1.0, -1.0), s);
    emitCorner(centre, vec2(1.0, 1.0), s);
    emitCorner(centre, vec2(1.0, -1.0), s);
    EndPrimitive();
}
