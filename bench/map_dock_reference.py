#!/usr/bin/env python3
"""The map dock's two bulk jobs in numpy, for comparison with veltrano_mapdock_bench: converting
the first line of a ".map" file into float32 values, and flagging the points of a map that a
selection holds (np.isin over (file, row) keys), on arrays of the same shape."""
import sys
import time

import numpy as np


def main():
    path, points = sys.argv[1], int(sys.argv[2])
    start = time.perf_counter()
    with open(path, "rb") as f:
        line = f.readline()
    values = np.array(line.split(b","), dtype=np.float32)
    print(f"{'numpy read .map':<28} {time.perf_counter() - start:8.3f} s  values {values.size}",
          flush=True)

    rows = [points * 3 // 5, points - points * 3 // 5]
    rng = np.random.default_rng(5)
    keys = np.concatenate([(np.int64(f) << 48) | np.arange(n, dtype=np.int64)
                           for f, n in enumerate(rows)])
    map_keys = rng.permutation(keys)
    selection = rng.permutation(map_keys[(map_keys & 1) == 0])
    best = float("inf")
    for _ in range(5):
        start = time.perf_counter()
        flags = np.where(np.isin(map_keys, selection), np.int16(32767), np.int16(0))
        best = min(best, time.perf_counter() - start)
    print(f"{'numpy isin flags':<28} {best:8.3f} s  selected {int((flags != 0).sum())} of "
          f"{flags.size} (best of 5)", flush=True)


if __name__ == "__main__":
    main()
