#!/usr/bin/env python3
"""Writes the binary seeds of the fuzzing harness: small valid single-cell HDF5 files in the
layouts writers produce (h5py's variable-length strings, fixed-length strings, chunked and
compressed data sets, the dense form, the newest file format), a probability matrix in its binary
form, list-mode FCS files and a t-SNE settings file. The text seeds are plain files beside them; "generated.h5" comes
from veltrano-gen-scdata (--cells 10 --genes 6 --classes 2 --subclasses 1 --types 1 --markers 1
--donors 2).

Usage: make_seeds.py SEEDS_DIR
"""
import os
import struct
import sys

import h5py
import numpy as np

CELLS = 8
GENES = 6


def matrix():
    rng = np.random.default_rng(7)
    values = rng.integers(0, 4, size=(CELLS, GENES)).astype(np.float32)
    values[values < 2] = 0
    values[2, :] = 0  # a cell without values
    return values


def bfloat16(values):
    bits = np.asarray(values, dtype=np.float32).view(np.uint32).astype(np.uint64)
    return ((bits + 0x7FFF + ((bits >> 16) & 1)) >> 16).astype(np.uint16)


def write_single_cell(path, strings="vlen", values="data16", chunks=None, compression=None,
                      dense=False, libver=None):
    m = matrix()
    barcodes = ["cell-%d" % i for i in range(CELLS)]
    genes = ["gene%d" % j for j in range(GENES)]

    def string_data(items):
        if strings == "vlen":
            return np.array(items, dtype=object), h5py.string_dtype()
        width = max(len(s) for s in items)
        return np.array([s.encode() for s in items], dtype="S%d" % width), None

    def put(group, name, data, dtype=None):
        options = {}
        if chunks and data.size > 0:
            options["chunks"] = (min(chunks, data.size),)
            if compression:
                options["compression"] = compression
        group.create_dataset(name, data=data, dtype=dtype, **options)

    kwargs = {"libver": libver} if libver else {}
    with h5py.File(path, "w", **kwargs) as f:
        g = f.create_group("data")
        for name, items in (("barcodes", barcodes), ("genes", genes),
                            ("gene_names", [s.upper() for s in genes]),
                            ("gene_anno", ["chr%d" % j for j in range(GENES)])):
            data, dtype = string_data(items)
            put(g, name, data, dtype)
        if dense:
            columns = g.create_group("column")
            for j in range(GENES):
                put(columns, str(j), m[:, j].astype(np.int32))
        else:
            indptr, indices, data = [0], [], []
            for row in m:
                nonzero = np.nonzero(row)[0]
                indices.extend(nonzero)
                data.extend(row[nonzero])
                indptr.append(len(indices))
            put(g, "indptr", np.array(indptr, dtype=np.uint64))
            put(g, "indices", np.array(indices, dtype=np.uint16))
            if values in ("data", "both"):
                put(g, "data", np.array(data, dtype=np.float32))
            if values in ("data16", "both"):
                put(g, "data16", bfloat16(data))
        meta = g.create_group("meta")
        for name, labels in (("class", ["T", "B", "T", "NK", "B", "T", "T", "B"]),
                             ("size", ["1", "2.5", "", "1", "3", "2.5", "1", "1"])):
            v = meta.create_group(name)
            data, dtype = string_data(labels)
            put(v, "l", data, dtype)
            colours = np.array([(37 * i) % 256 for i in range(3 * CELLS)], dtype=np.uint8)
            put(v, "c", colours)


def write_matrix(path):
    rows = [[(1, 0.25), (3, 0.5)], [], [(0, 0.125), (2, 1.0), (3, 0.75)], [(1, 2.0)]]
    with open(path, "wb") as out:
        out.write(struct.pack("<I", len(rows)))
        for row in rows:
            out.write(struct.pack("<I", len(row)))
            for column, value in row:
                out.write(struct.pack("<If", column, value))


def write_settings(path):
    """A t-SNE settings file: the marker list, then the probability matrix."""
    markers = [0, 2, 5]
    rows = [[(1, 0.25), (2, 0.5)], [(0, 0.125)], [(0, 1.0), (1, 0.75)]]
    with open(path, "wb") as out:
        out.write(struct.pack("<I", len(markers)))
        out.write(struct.pack("<%dI" % len(markers), *markers))
        out.write(struct.pack("<I", len(rows)))
        for row in rows:
            out.write(struct.pack("<I", len(row)))
            for column, value in row:
                out.write(struct.pack("<If", column, value))


def write_fcs(path, version="FCS3.0", datatype="F", byteorder="1,2,3,4", delimiter="/"):
    """A list-mode FCS file of four events by three parameters."""
    events = [[1.0, 20.5, 300.0], [4.0, 0.0, 6.25], [7.5, 8.0, 9.0], [0.0, 1.5, 2.0]]
    little = byteorder == "1,2,3,4"
    if datatype == "F":
        fmt, bits = ("<" if little else ">") + "f", 32
        data = b"".join(struct.pack(fmt, v) for row in events for v in row)
    else:
        fmt, bits = ("<" if little else ">") + "H", 16
        data = b"".join(struct.pack(fmt, int(v)) for row in events for v in row)
    names = [("FSC-A", "Forward"), ("SSC-A", "Side"), ("CD3", "CD3 FITC")]

    def text_for(data_start):
        pairs = [("$BYTEORD", byteorder), ("$DATATYPE", datatype), ("$MODE", "L"),
                 ("$NEXTDATA", "0"), ("$PAR", "3"), ("$TOT", str(len(events)))]
        if version == "FCS3.0":
            pairs += [("$BEGINANALYSIS", "0"), ("$ENDANALYSIS", "0"), ("$BEGINSTEXT", "0"),
                      ("$ENDSTEXT", "0"), ("$BEGINDATA", str(data_start)),
                      ("$ENDDATA", str(data_start + len(data) - 1))]
        for i, (short, long) in enumerate(names, 1):
            pairs += [("$P%dN" % i, short), ("$P%dS" % i, long), ("$P%dB" % i, str(bits)),
                      ("$P%dR" % i, "1024"), ("$P%dE" % i, "0,0")]
        return (delimiter + delimiter.join(k + delimiter + v for k, v in pairs) +
                delimiter).encode()

    text_start = 58
    data_start = text_start + len(text_for(99999999)) + 1
    text = text_for(data_start)
    header = version.encode() + b"    " + b"".join(
        b"%8d" % n for n in (text_start, text_start + len(text) - 1, data_start,
                             data_start + len(data) - 1, 0, 0))
    with open(path, "wb") as out:
        out.write(header)
        out.write(text)
        out.write(b" " * (data_start - text_start - len(text)))
        out.write(data)


def main():
    seeds = sys.argv[1]
    hdf5 = os.path.join(seeds, "hdf5")
    os.makedirs(hdf5, exist_ok=True)
    write_single_cell(os.path.join(hdf5, "vlen-data16.h5"))
    write_single_cell(os.path.join(hdf5, "fixed-data.h5"), strings="fixed", values="data")
    write_single_cell(os.path.join(hdf5, "chunked-gzip.h5"), values="both", chunks=4,
                      compression="gzip")
    write_single_cell(os.path.join(hdf5, "dense-fixed.h5"), strings="fixed", dense=True)
    write_single_cell(os.path.join(hdf5, "latest-format.h5"), libver="latest", chunks=5)
    matrices = os.path.join(seeds, "probability-matrix")
    os.makedirs(matrices, exist_ok=True)
    write_matrix(os.path.join(matrices, "four-rows.bin"))
    fcs = os.path.join(seeds, "fcs")
    os.makedirs(fcs, exist_ok=True)
    write_fcs(os.path.join(fcs, "floats-3.0.fcs"))
    write_fcs(os.path.join(fcs, "integers-big-endian-3.0.fcs"), datatype="I",
              byteorder="4,3,2,1", delimiter="|")
    write_fcs(os.path.join(fcs, "floats-2.0.fcs"), version="FCS2.0")
    settings = os.path.join(seeds, "tsne-settings")
    os.makedirs(settings, exist_ok=True)
    write_settings(os.path.join(settings, "three-points.vts"))


if __name__ == "__main__":
    main()
