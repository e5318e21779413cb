#pragma once
// Symmetrisation of the conditional probabilities p(j|i) into joint probabilities (p_ij + p_ji) / 2.
class AlgorithmLogger;
struct SparseMatrix;

// S gets P's row count; S[i][j] = S[j][i] = (p_ij + p_ji) / 2 for every pair stored in either
// direction. Not divided by the row count: S sums to N when every row of P sums to 1.
// Throws std::out_of_range for a column at or beyond P's row count.
void symmetrizeProbabilities(const SparseMatrix& P, SparseMatrix& S,
                             AlgorithmLogger* logger = nullptr);
