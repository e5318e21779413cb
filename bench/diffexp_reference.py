#!/usr/bin/env python3
"""Reference for veltrano_diffexp_bench: scipy's vectorised two-sided Mann-Whitney test
(asymptotic, continuity correction) over every gene of two selections of the same shape, with
10% non-zero counts. The genes are tested in blocks of --block rows, one vectorised call each, to
bound the memory of the rank computation; scipy ranks all values, zeros included.

    python3 bench/diffexp_reference.py [--genes 20000] [--cells 10000] [--density 0.1]
"""
import argparse
import time

import numpy as np
from scipy.stats import mannwhitneyu


def counts(rng, genes, cells, density):
    values = np.zeros((genes, cells), dtype=np.float32)
    mask = rng.random((genes, cells)) < density
    values[mask] = 1 + rng.poisson(2.0, size=int(mask.sum()))
    return values


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--genes", type=int, default=20000)
    parser.add_argument("--cells", type=int, default=10000)
    parser.add_argument("--density", type=float, default=0.1)
    parser.add_argument("--block", type=int, default=1000)
    args = parser.parse_args()

    rng = np.random.default_rng(23)
    elapsed = 0.0
    significant = 0
    for start in range(0, args.genes, args.block):
        n = min(args.block, args.genes - start)
        a = counts(rng, n, args.cells, args.density)
        b = counts(rng, n, args.cells, args.density)
        t0 = time.perf_counter()
        result = mannwhitneyu(a, b, use_continuity=True, alternative="two-sided",
                              method="asymptotic", axis=1)
        p = np.minimum(result.pvalue * args.genes, 1.0)
        elapsed += time.perf_counter() - t0
        significant += int((p < 0.05).sum())
    print(f"scipy {args.genes} genes x 2 x {args.cells} cells: {elapsed:.3f} s "
          f"({significant} below 0.05 after correction)")


if __name__ == "__main__":
    main()
