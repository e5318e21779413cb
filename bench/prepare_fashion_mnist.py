#!/usr/bin/python3
"""Turns Debian's Fashion-MNIST (70,000 images of 28 x 28 pixels) into the benchmark's input.

The data set is not a build dependency; install it by hand for benchmarking:
    apt-get install dataset-fashion-mnist
Writes OUT/fashion-mnist-pca50.f32 (float32, row-major, 50 principal components per image, the
training images first, then the test images), OUT/fashion-mnist-pixels.f32 (784 raw pixels
scaled to [0, 1]) and OUT/fashion-mnist-labels.txt (one class per line).
"""
import argparse
import gzip
import os
import sys

import numpy as np

SOURCE = "/usr/share/datasets/fashion-mnist"


def read_idx(path):
    with gzip.open(path, "rb") as f:
        data = f.read()
    magic = int.from_bytes(data[0:4], "big")
    rank = magic & 0xFF
    shape = [int.from_bytes(data[4 + 4 * i: 8 + 4 * i], "big") for i in range(rank)]
    return np.frombuffer(data, dtype=np.uint8, offset=4 + 4 * rank).reshape(shape)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out", help="output folder")
    parser.add_argument("--components", type=int, default=50)
    args = parser.parse_args()
    if not os.path.isdir(SOURCE):
        sys.exit(f"{SOURCE} is missing: apt-get install dataset-fashion-mnist")
    os.makedirs(args.out, exist_ok=True)

    images = np.concatenate([read_idx(f"{SOURCE}/train-images-idx3-ubyte.gz"),
                             read_idx(f"{SOURCE}/t10k-images-idx3-ubyte.gz")])
    labels = np.concatenate([read_idx(f"{SOURCE}/train-labels-idx1-ubyte.gz"),
                             read_idx(f"{SOURCE}/t10k-labels-idx1-ubyte.gz")])
    pixels = images.reshape(len(images), -1).astype(np.float64) / 255.0
    pixels.astype(np.float32).tofile(os.path.join(args.out, "fashion-mnist-pixels.f32"))

    centred = pixels - pixels.mean(axis=0)
    # Principal axes from the 784 x 784 covariance: cheaper than an SVD of the whole matrix.
    eigenvalues, eigenvectors = np.linalg.eigh(centred.T @ centred)
    axes = eigenvectors[:, np.argsort(eigenvalues)[::-1][: args.components]]
    scores = (centred @ axes).astype(np.float32)
    scores.tofile(os.path.join(args.out, f"fashion-mnist-pca{args.components}.f32"))
    np.savetxt(os.path.join(args.out, "fashion-mnist-labels.txt"), labels, fmt="%d")
    print(f"{len(scores)} points: {scores.shape[1]} components, {pixels.shape[1]} pixels "
          f"-> {args.out}")


if __name__ == "__main__":
    main()
