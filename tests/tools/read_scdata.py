"""Reads a single-cell HDF5 file with h5py and prints a JSON summary, as an independent check of
the generator's files."""
import json
import sys

import h5py
import numpy as np


def strings(dataset):
    return [s.decode() if isinstance(s, bytes) else str(s) for s in dataset[()]]


def main(path):
    with h5py.File(path, "r") as f:
        root = list(f.keys())
        g = f[root[0]]
        barcodes = strings(g["barcodes"])
        genes = strings(g["genes"])
        matrix = np.zeros((len(barcodes), len(genes)), dtype=np.float64)
        if "indptr" in g:
            indptr = g["indptr"][()]
            indices = g["indices"][()]
            if "data16" in g:
                values = (g["data16"][()].astype(np.uint32) << 16).view(np.float32)
            else:
                values = g["data"][()]
            for r in range(len(barcodes)):
                s, e = int(indptr[r]), int(indptr[r + 1])
                matrix[r, indices[s:e]] = values[s:e]
        else:
            for j in range(len(genes)):
                matrix[:, j] = g["column"][str(j)][()]
        meta = {}
        for name in g["meta"]:
            labels = strings(g["meta"][name]["l"])
            colours = g["meta"][name]["c"][()].reshape(-1, 3)
            pairs = sorted({(l, tuple(int(x) for x in c)) for l, c in zip(labels, colours)})
            meta[name] = [[l, list(c)] for l, c in pairs]
        print(json.dumps({
            "root": root,
            "barcodes": barcodes,
            "gene_names": strings(g["gene_names"]),
            "nonzero": int((matrix != 0).sum()),
            "column_sums": matrix.sum(axis=0).tolist(),
            "meta": meta,
        }))


if __name__ == "__main__":
    main(sys.argv[1])
