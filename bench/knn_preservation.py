#!/usr/bin/python3
"""10-NN preservation of embeddings: the share of each point's 10 nearest neighbours in the
input space that are also among its 10 nearest neighbours in the embedding.

    knn_preservation.py INPUT.f32 DIMS POINTS EMBEDDING.csv [EMBEDDING.csv ...]

Exact neighbours in both spaces, for a fixed random sample of query points (all points when
there are at most 10,000).
"""
import sys

import numpy as np

K = 10


def neighbours(data, queries, k):
    norms = (data * data).sum(axis=1)
    result = np.empty((len(queries), k), dtype=np.int64)
    for start in range(0, len(queries), 1000):
        q = queries[start:start + 1000]
        d = norms[q][:, None] - 2.0 * data[q] @ data.T + norms[None, :]
        d[np.arange(len(q)), q] = np.inf  # not the point itself
        part = np.argpartition(d, k, axis=1)[:, :k]
        result[start:start + len(q)] = part
    return result


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    path, dims, points = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    data = np.fromfile(path, dtype=np.float32, count=dims * points).reshape(points, dims)
    data = data.astype(np.float64)
    rng = np.random.default_rng(0)
    queries = np.arange(points) if points <= 10000 else rng.choice(points, 10000, replace=False)
    high = neighbours(data, queries, K)
    for csv in sys.argv[4:]:
        y = np.loadtxt(csv, delimiter=",", dtype=np.float64)
        low = neighbours(y, queries, K)
        kept = np.mean([len(np.intersect1d(a, b)) / K for a, b in zip(high, low)])
        print(f"{csv}: 10-NN preservation {kept:.4f}")


if __name__ == "__main__":
    main()
