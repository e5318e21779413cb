#!/usr/bin/env python3
"""Reads a single-cell HDF5 export with h5py and prints what it holds as JSON: the data group's
name, every data set's dtype and shape, the strings, the matrix rebuilt densely from the
compressed rows, and the meta-data. The tests compare it with what the viewer exported."""
import json
import sys

import h5py
import numpy as np


def strings(dataset):
    return [bytes(v).decode("utf-8") for v in dataset[...]]


def main():
    out = {}
    with h5py.File(sys.argv[1], "r") as f:
        names = list(f.keys())
        out["root"] = names
        group = f[names[0]]
        out["group"] = names[0]
        layout = {}
        group.visititems(lambda name, obj: layout.__setitem__(
            name, [obj.dtype.str, list(obj.shape)] if isinstance(obj, h5py.Dataset) else "group"))
        out["layout"] = layout
        for name in ("barcodes", "genes", "gene_names", "gene_anno"):
            if name in group:
                out[name] = strings(group[name])
        indptr = group["indptr"][...].astype(np.int64)
        indices = group["indices"][...].astype(np.int64)
        if "data16" in group:
            values = (group["data16"][...].astype(np.uint32) << 16).view(np.float32)
        else:
            values = group["data"][...]
        columns = len(out["genes"])
        dense = np.zeros((len(indptr) - 1, columns), dtype=np.float64)
        for r in range(len(indptr) - 1):
            for k in range(indptr[r], indptr[r + 1]):
                dense[r, indices[k]] = values[k]
        out["matrix"] = [[None if np.isnan(v) else float(v) for v in row] for row in dense]
        out["nan"] = [[bool(np.isnan(v)) for v in row] for row in dense]
        meta = {}
        if "meta" in group:
            for name, variable in group["meta"].items():
                meta[name] = {"l": strings(variable["l"]) if "l" in variable else None,
                              "c": variable["c"][...].astype(int).tolist()}
        out["meta"] = meta
    print(json.dumps(out))


if __name__ == "__main__":
    main()
