#!/usr/bin/env python3
"""Reads the data sets of a single-cell HDF5 file that the viewer's loader reads (names, the
sparse matrix or dense columns, meta-data) into memory with h5py, and prints the seconds and the
peak memory: the I/O floor for the viewer's loader."""
import resource
import sys
import time

import h5py


def read_all(path):
    """Every array stays in memory until the end, as the loader's arrays do."""
    arrays = []
    with h5py.File(path, "r") as f:
        group = f[next(iter(f.keys()))]
        names = ["barcodes", "genes", "gene", "gene_names", "gene_anno",
                 "indptr", "indices", "data16" if "data16" in group else "data"]
        for name in names:
            if name in group:
                arrays.append(group[name][...])
        if "indptr" not in group and "column" in group:
            for column in group["column"].values():
                arrays.append(column[...])
        if "meta" in group:
            for variable in group["meta"].values():
                arrays.append(variable["l"][...])
                arrays.append(variable["c"][...])
    return sum(a.size for a in arrays)


def main():
    path = sys.argv[1]
    start = time.perf_counter()
    elements = read_all(path)
    seconds = time.perf_counter() - start
    peak_mb = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
    print(f"{'h5py (I/O floor)':<28} {seconds:8.2f} s  peak {peak_mb:8.0f} MB  "
          f"elements {elements}", flush=True)


if __name__ == "__main__":
    main()
