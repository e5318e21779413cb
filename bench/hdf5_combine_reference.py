#!/usr/bin/env python3
"""h5py beside the multi-file loader and the export:
  read PATH...              reads every data set the loader reads from each file into memory;
  write OUT CELLS PATH...   reads the files' compressed rows, then times building and writing the
                            export of the first CELLS cells (in file order) as the viewer writes
                            it: fixed-length strings, u8 "indptr", u2 "indices", f4 "data" and
                            the meta-data labels and colours.
Prints the seconds and the peak memory of the process."""
import resource
import sys
import time

import h5py
import numpy as np


def peak_mb():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0


def read_file(path):
    with h5py.File(path, "r") as f:
        group = f[next(iter(f.keys()))]
        out = {name: group[name][...] for name in
               ("barcodes", "genes", "gene_names", "gene_anno", "indptr", "indices")
               if name in group}
        if "data16" in group:
            out["data"] = (group["data16"][...].astype(np.uint32) << 16).view(np.float32)
        else:
            out["data"] = group["data"][...]
        out["meta"] = {name: (v["l"][...], v["c"][...]) for name, v in group["meta"].items()} \
            if "meta" in group else {}
    return out


def main():
    if sys.argv[1] == "read":
        start = time.perf_counter()
        files = [read_file(p) for p in sys.argv[2:]]
        seconds = time.perf_counter() - start
        print(f"{'h5py read (I/O floor)':<30} {seconds:8.2f} s  peak {peak_mb():8.0f} MB  "
              f"files {len(files)}", flush=True)
        return
    out, cells = sys.argv[2], int(sys.argv[3])
    files = [read_file(p) for p in sys.argv[4:]]
    start = time.perf_counter()
    barcodes, indptrs, indices, data = [], [], [], []
    meta_l, meta_c = {}, {}
    left, offset = cells, 0
    for f in files:
        take = min(left, len(f["barcodes"]))
        if take <= 0:
            break
        ptr = f["indptr"][:take + 1].astype(np.uint64)
        barcodes.append(f["barcodes"][:take])
        indptrs.append(ptr[:-1] - ptr[0] + offset)
        indices.append(f["indices"][ptr[0]:ptr[-1]].astype(np.uint16))
        data.append(f["data"][ptr[0]:ptr[-1]].astype(np.float32))
        offset += int(ptr[-1] - ptr[0])
        for name, (labels, colours) in f["meta"].items():
            meta_l.setdefault(name, []).append(labels[:take])
            meta_c.setdefault(name, []).append(colours[:3 * take])
        left -= take
    with h5py.File(out, "w") as h5:
        group = h5.create_group("label")
        group.create_dataset("barcodes", data=np.concatenate(barcodes))
        group.create_dataset("genes", data=files[0]["genes"])
        group.create_dataset("indptr", data=np.append(np.concatenate(indptrs), np.uint64(offset)))
        group.create_dataset("indices", data=np.concatenate(indices))
        group.create_dataset("data", data=np.concatenate(data))
        meta = group.create_group("meta")
        for name in meta_l:
            variable = meta.create_group(name)
            variable.create_dataset("l", data=np.concatenate(meta_l[name]))
            variable.create_dataset("c", data=np.concatenate(meta_c[name]).astype(np.uint8))
    seconds = time.perf_counter() - start
    print(f"{'h5py export write':<30} {seconds:8.2f} s  peak {peak_mb():8.0f} MB  "
          f"cells {cells - left}", flush=True)


if __name__ == "__main__":
    main()
