#version 430
// Re-centres the embedding on the origin; while scaling, instead enlarges an embedding whose x
// extent is below the diameter to exactly that extent around its centre.
layout(local_size_x = 128) in;

layout(std430, binding = 0) buffer Positions { vec2 positions[]; };
layout(std430, binding = 1) buffer Bounds { vec2 bounds[]; };

uniform uint num_points;
uniform bool scale;
uniform float diameter;

void main()
{
    uint group = gl_WorkGroupID.y * gl_NumWorkGroups.x + gl_WorkGroupID.x;
    uint i = group * gl_WorkGroupSize.x + gl_LocalInvocationIndex;
    if (i >= num_points)
        return;

    vec2 centre = (bounds[0] + bounds[1]) * 0.5;
    if (scale) {
        float x_range = bounds[1].x - bounds[0].x;
        if (x_range < diameter)
            positions[i] = (positions[i] - centre) * diameter / x_range;
    } else {
        positions[i] -= centre;
    }
}
