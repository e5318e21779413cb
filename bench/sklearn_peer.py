#!/usr/bin/python3
"""Runs scikit-learn's t-SNE (Barnes-Hut, angle 0.5, perplexity 30, random start) on a float32
row-major matrix with the given thread and iteration counts and prints its seconds and KL
divergence: the peer for small maps beside the engine's benchmark.
    sklearn_peer.py INPUT.f32 DIMS POINTS ITERATIONS THREADS
Debian: apt-get install python3-sklearn
"""
import sys
import time

import numpy as np
from sklearn.manifold import TSNE


def main():
    path, dims, points, iterations, threads = sys.argv[1:6]
    dims, points, iterations, threads = int(dims), int(points), int(iterations), int(threads)
    x = np.fromfile(path, dtype=np.float32, count=dims * points).reshape(points, dims)
    tsne = TSNE(n_components=2, perplexity=30.0, angle=0.5, method="barnes_hut", init="random",
                learning_rate=200.0, n_iter=iterations, n_jobs=threads, random_state=1)
    start = time.perf_counter()
    tsne.fit_transform(x)
    seconds = time.perf_counter() - start
    print(f"sklearn seconds {seconds:.3f}")
    print(f"sklearn KL divergence {tsne.kl_divergence_:.4f}")


if __name__ == "__main__":
    main()
