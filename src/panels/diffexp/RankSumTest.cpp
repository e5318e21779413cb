#include "panels/diffexp/RankSumTest.h"

#include <cmath>
#include <cstdint>

double normalTailProbability(double x)
{
    const double a = std::fabs(x) / std::sqrt(2.0);
    const double t = 1.0 / (1.0 + 0.3275911 * a);
    const double e =
        t *
        (0.254829592 +
         t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + t * 1.061405429)))) *
        std::exp(-a * a);
    // Zero (of either sign) is the tail itself: 2 - E(0) would put a p-value above 1.
    return x <= 0 ? e : 2.0 - e;
}

double rankSumTest(const ValueCountHistogram& a, const ValueCountHistogram& b)
{
    // S is the smaller sample; on equal totals the first one.
    const bool aIsSmall = a.total <= b.total;
    const ValueCountHistogram& s = aIsSmall ? a : b;
    const ValueCountHistogram& l = aIsSmall ? b : a;
    const double nS = double(s.total);
    const double nL = double(l.total);
    const double n = nS + nL;

    // One merge pass over the bins: each distinct pooled value is a group of ties.
    double rankSum = 0;  // R, ranks of S's values
    double tieTerm = 0;  // K, sum of t^3 - t over the groups
    uint64_t before = 0; // values below the current group
    size_t i = 0, j = 0;
    while (i < s.bins.size() || j < l.bins.size()) {
        float value;
        if (j >= l.bins.size() || (i < s.bins.size() && s.bins[i].value < l.bins[j].value))
            value = s.bins[i].value;
        else
            value = l.bins[j].value;
        uint64_t inS = 0, inL = 0;
        if (i < s.bins.size() && s.bins[i].value == value)
            inS = s.bins[i++].count;
        if (j < l.bins.size() && l.bins[j].value == value)
            inL = l.bins[j++].count;
        const uint64_t t = inS + inL;
        const double averageRank = double(before) + 1.0 + (double(t) - 1.0) / 2.0;
        rankSum += double(inS) * averageRank;
        const double td = double(t);
        tieTerm += td * td * td - td;
        before += t;
    }

    if (n < 2)
        return 1.0;
    const double variance = nS * nL / 12.0 * ((n + 1.0) - tieTerm / (n * (n - 1.0)));
    // Without spread the statistic has no z; such samples give no evidence of a difference.
    if (!(variance > 0))
        return 1.0;
    const double d = rankSum - nS * (n + 1.0) / 2.0;
    const double sign = d > 0 ? 1.0 : (d < 0 ? -1.0 : 0.0);
    const double z = (d - sign * 0.5) / std::sqrt(variance);
    return normalTailProbability(-std::fabs(z));
}
