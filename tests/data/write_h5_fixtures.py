#!/usr/bin/env python3
"""Writes HDF5 fixture files with h5py, an HDF5 writer independent of the viewer's own code.

Usage: write_h5_fixtures.py DESCRIPTION.json

The description is {"files": [{"path": ..., "objects": [node, ...]}, ...]}; each node is one of
  {"kind": "group", "name": ..., "children": [node, ...]}
  {"kind": "strings", "name": ..., "values": [...]}    fixed-length, sized to the longest value
  {"kind": "vstrings", "name": ..., "values": [...], "encoding": "utf-8" | "ascii"}
  {"kind": "numbers", "name": ..., "dtype": numpy dtype, "values": [...], "shape": [...],
   "chunks": n}
  {"kind": "bfloat16", "name": ..., "values": [...]}   16-bit patterns of the values, rounded to
                                                        nearest even as float32 -> bfloat16
  {"kind": "unwritten", "name": ..., "dtype": ..., "extent": n, "compressed": bool,
   "external": file name}                               a data set that claims n elements but
                                                        holds none (gzip-chunked when compressed,
                                                        its values in another file when external)
"""
import json
import sys

import h5py
import numpy as np


def bfloat16_patterns(values):
    bits = np.asarray(values, dtype=np.float32).view(np.uint32).astype(np.uint64)
    rounded = (bits + 0x7FFF + ((bits >> 16) & 1)) >> 16
    return rounded.astype(np.uint16)


def write(parent, node):
    name = node["name"]
    kind = node["kind"]
    if kind == "group":
        group = parent.create_group(name)
        for child in node.get("children", []):
            write(group, child)
        return
    if kind == "strings":
        encoded = [v.encode("utf-8") for v in node["values"]]
        width = max([len(b) for b in encoded] + [1])
        data = np.array(encoded, dtype="S%d" % width)
    elif kind == "vstrings":
        dtype = h5py.string_dtype(encoding=node.get("encoding", "utf-8"))
        data = np.array(node["values"], dtype=object)
        parent.create_dataset(name, data=data, dtype=dtype)
        return
    elif kind == "unwritten":
        options = {}
        if node.get("compressed"):
            options = {"chunks": (1024,), "compression": "gzip"}
        if node.get("external"):
            options = {"external": [(node["external"], 0, h5py.h5f.UNLIMITED)]}
        parent.create_dataset(name, shape=(int(node["extent"]),), dtype=node["dtype"], **options)
        return
    elif kind == "bfloat16":
        data = bfloat16_patterns(node["values"])
    elif kind == "numbers":
        data = np.array(node["values"], dtype=node["dtype"])
    else:
        raise ValueError("unknown node kind " + kind)
    if "shape" in node:
        data = data.reshape(node["shape"])
    chunks = node.get("chunks")
    if chunks is not None and data.size > 0:
        parent.create_dataset(name, data=data, chunks=(min(chunks, data.size),))
    else:
        parent.create_dataset(name, data=data)


def main():
    with open(sys.argv[1], encoding="utf-8") as stream:
        description = json.load(stream)
    for entry in description["files"]:
        with h5py.File(entry["path"], "w") as output:
            for node in entry["objects"]:
                write(output, node)


if __name__ == "__main__":
    main()
