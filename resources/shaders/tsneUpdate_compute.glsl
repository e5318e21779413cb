#version 430
// One invocation per coordinate: gains, momentum and the step.
layout(local_size_x = 64) in;

layout(std430, binding = 0) buffer Positions { float positions[]; };
layout(std430, binding = 1) buffer Gradients { float gradients[]; };
layout(std430, binding = 2) buffer PrevGradients { float previous_updates[]; };
layout(std430, binding = 3) buffer Gain { float gains[]; };

uniform uint num_points;
uniform float eta;
uniform float minGain;
uniform float iter;
uniform float mom_iter;
uniform float mom;
uniform float final_mom;
uniform float mult;

void main()
{
    uint group = gl_WorkGroupID.y * gl_NumWorkGroups.x + gl_WorkGroupID.x;
    uint k = group * gl_WorkGroupSize.x + gl_LocalInvocationIndex;
    if (k >= num_points * 2u)
        return;

    float gradient = gradients[k];
    float update = previous_updates[k];
    float gain = sign(gradient) != sign(update) ? gains[k] + 0.2 : gains[k] * 0.8;
    gain = max(gain, minGain);
    float momentum = iter < mom_iter ? mom : final_mom;
    update = momentum * update - eta * gain * gradient;

    gains[k] = gain;
    previous_updates[k] = update;
    positions[k] += update * mult;
}
