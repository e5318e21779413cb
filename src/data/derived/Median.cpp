#include "data/derived/Median.h"

#include <utility>

float medianInPlace(float* a, size_t n)
{
    const size_t k = (n - 1) / 2;
    size_t left = 0;
    size_t right = n - 1;
    for (;;) {
        if (right <= left + 1) {
            if (right == left + 1 && a[right] < a[left])
                std::swap(a[left], a[right]);
            return a[k];
        }
        // Median of three: order left, middle and right, and park the middle next to the left end
        // as the pivot; a[left] and a[right] then act as sentinels for the scans.
        const size_t middle = left + (right - left) / 2;
        std::swap(a[middle], a[left + 1]);
        if (a[left] > a[right])
            std::swap(a[left], a[right]);
        if (a[left + 1] > a[right])
            std::swap(a[left + 1], a[right]);
        if (a[left] > a[left + 1])
            std::swap(a[left], a[left + 1]);
        size_t i = left + 1;
        size_t j = right;
        const float pivot = a[left + 1];
        for (;;) {
            do
                ++i;
            while (a[i] < pivot);
            do
                --j;
            while (a[j] > pivot);
            if (j < i)
                break;
            std::swap(a[i], a[j]);
        }
        a[left + 1] = a[j];
        a[j] = pivot;
        if (j >= k)
            right = j - 1;
        if (j <= k)
            left = i;
    }
}
