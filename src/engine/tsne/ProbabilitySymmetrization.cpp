#include "engine/tsne/ProbabilitySymmetrization.h"

#include "engine/util/AlgorithmLogger.h"
#include "engine/util/ParallelThreshold.h"
#include "engine/tsne/SparseMatrix.h"

#include <stdexcept>

void symmetrizeProbabilities(const SparseMatrix& P, SparseMatrix& S, AlgorithmLogger* logger)
{
    reportText(logger, "Computing high-dimensional joint probability distribution...");
    const size_t n = P.size();
    // The transpose of P, whose rows come out sorted because the rows of P are visited in order.
    std::vector<std::vector<std::pair<uint32_t, float>>> transposed(n);
    for (size_t i = 0; i < n; ++i)
        for (const auto& [j, p] : P[i].entries) {
            if (j >= n)
                throw std::out_of_range("probability matrix column " + std::to_string(j) +
                                        " beyond its " + std::to_string(n) + " rows");
            transposed[j].emplace_back(uint32_t(i), p);
        }

    S.clear();
    S.resize(n);
    // Row i of S merges row i of P (p_ij) with row i of the transpose (p_ji); each pair gets the
    // same value from either side because the single-precision sum commutes.
#pragma omp parallel for schedule(static) if (int64_t(n) >= parallelPointThreshold)
    for (int64_t i = 0; i < int64_t(n); ++i) {
        const auto& direct = P[size_t(i)].entries;
        const auto& reverse = transposed[size_t(i)];
        auto& out = S[size_t(i)].entries;
        out.reserve(direct.size() + reverse.size());
        size_t a = 0, b = 0;
        while (a < direct.size() || b < reverse.size()) {
            uint32_t column;
            float pij = 0.f, pji = 0.f;
            if (b == reverse.size() || (a < direct.size() && direct[a].first < reverse[b].first)) {
                column = direct[a].first;
                pij = direct[a++].second;
            } else if (a == direct.size() || reverse[b].first < direct[a].first) {
                column = reverse[b].first;
                pji = reverse[b++].second;
            } else {
                column = direct[a].first;
                pij = direct[a++].second;
                pji = reverse[b++].second;
            }
            out.emplace_back(column, float(double(pij + pji) / 2.0));
        }
    }
}
