#!/usr/bin/env python3
"""Two-sided asymptotic Mann-Whitney p-values with continuity correction (scipy), one per pair of
lines of blank-separated values; "nan" for a pair with an empty side."""
import sys

import numpy as np
from scipy.stats import mannwhitneyu


def main(path):
    with open(path) as f:
        lines = f.read().split("\n")
    for i in range(0, len(lines) - 1, 2):
        a = np.array(lines[i].split(), dtype=np.float64)
        b = np.array(lines[i + 1].split(), dtype=np.float64)
        if len(a) == 0 or len(b) == 0:
            print("nan")
            continue
        result = mannwhitneyu(a, b, use_continuity=True, alternative="two-sided",
                              method="asymptotic")
        print(repr(float(result.pvalue)))


if __name__ == "__main__":
    main(sys.argv[1])
