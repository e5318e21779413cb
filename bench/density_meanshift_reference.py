#!/usr/bin/env python3
"""Runs scikit-learn's MeanShift on the points veltrano_density_bench wrote and compares.

    python3 bench/density_meanshift_reference.py points.csv [--bandwidth B]

The points are the map's normalised positions (unit square). The renderer's splat is a Gaussian of
standard deviation sigma / 6 = 0.025 map units; the default flat-kernel bandwidth is three times
that.
"""
import argparse
import time

import numpy as np
from sklearn.cluster import MeanShift
from sklearn.metrics import adjusted_rand_score


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("points")
    parser.add_argument("--bandwidth", type=float, default=0.075)
    args = parser.parse_args()
    data = np.loadtxt(args.points, delimiter=",", skiprows=1)
    xy, truth, ours = data[:, :2], data[:, 2].astype(int), data[:, 3].astype(int)
    start = time.perf_counter()
    peer = MeanShift(bandwidth=args.bandwidth, bin_seeding=True, n_jobs=2).fit(xy).labels_
    elapsed = time.perf_counter() - start
    clustered = ours >= 0
    print(f"points {len(xy)}: ours {len(set(ours[clustered]))} clusters "
          f"({(~clustered).sum()} points in none), ARI vs truth "
          f"{adjusted_rand_score(truth, ours):.4f}")
    print(f"MeanShift (bandwidth {args.bandwidth}, bin seeding, 2 jobs): "
          f"{len(set(peer))} clusters in {1000 * elapsed:.1f} ms, ARI vs truth "
          f"{adjusted_rand_score(truth, peer):.4f}, ARI ours vs MeanShift "
          f"{adjusted_rand_score(peer, ours):.4f}")


if __name__ == "__main__":
    main()
