#include "data/derived/ValueCountHistogram.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr size_t kTypicalBins = 500;
// A record that receives values grows from here; records without any value (most of a large,
// sparse cluster set) hold no memory at all.
constexpr size_t kFirstBins = 16;

} // namespace

int64_t ValueCountHistogram::findBin(float x) const
{
    if (std::isnan(x))
        return notFound;
    const auto after = std::upper_bound(
        bins.begin(), bins.end(), x, [](float value, const Bin& bin) { return value < bin.value; });
    if (after == bins.begin())
        return notFound;
    return int64_t(after - bins.begin()) - 1;
}

void ValueCountHistogram::add(float x, uint64_t n)
{
    // A NaN bin would break the order every search relies on.
    if (std::isnan(x))
        return;
    total += n;
    if (bins.capacity() == 0)
        bins.reserve(kFirstBins);
    const int64_t i = findBin(x);
    if (i == notFound) {
        bins.insert(bins.begin(), Bin{x, n});
    } else if (bins[size_t(i)].value == x) {
        bins[size_t(i)].count += n;
    } else {
        bins.insert(bins.begin() + i + 1, Bin{x, n});
    }
}

void ValueCountHistogram::removeCounts(const ValueCountHistogram& other)
{
    size_t i = 0;
    for (const Bin& theirs : other.bins) {
        while (i < bins.size() && bins[i].value < theirs.value)
            ++i;
        if (i == bins.size())
            break;
        Bin& ours = bins[i];
        if (ours.value != theirs.value)
            continue;
        if (ours.count < theirs.count) {
            total -= ours.count;
            bins.erase(bins.begin() + i);
            // Resume at the bin before the removed one.
            if (i > 0)
                --i;
        } else {
            ours.count -= theirs.count;
            total -= theirs.count;
        }
    }
}

void ValueCountHistogram::reserve()
{
    bins.reserve(kTypicalBins);
}

void ValueCountHistogram::clear()
{
    bins.clear();
    total = 0;
}
