#pragma once
// Squared Euclidean distance of two float ranges: differences in single, sums in double precision.
#include <cstddef>

inline float squaredEuclideanDistance(const float* a, const float* aEnd, const float* b)
{
    double sum = 0;
    for (; a != aEnd; ++a, ++b) {
        const float difference = *a - *b;
        sum += double(difference) * double(difference);
    }
    return float(sum);
}
