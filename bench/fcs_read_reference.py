#!/usr/bin/env python3
"""Reads the DATA segment of an FCS file of little-endian 32-bit floats with np.fromfile and
prints the seconds and MB/s: the I/O floor for the viewer's FCS reader.
    fcs_read_reference.py path data_offset value_count"""
import sys
import time

import numpy as np


def main():
    path, offset, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    start = time.perf_counter()
    values = np.fromfile(path, dtype="<f4", count=count, offset=offset)
    seconds = time.perf_counter() - start
    megabytes = values.nbytes / 1e6
    print(f"{'np.fromfile (DATA segment)':<30} {seconds:8.3f} s  {megabytes / seconds:8.0f} MB/s  "
          f"checksum {float(values[::1009].sum(dtype=np.float64)):.6e}", flush=True)


if __name__ == "__main__":
    main()
