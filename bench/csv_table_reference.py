#!/usr/bin/env python3
"""Reads a CSV data table (header row, row-name column, numbers) with numpy.loadtxt and with the
csv module, and prints the seconds and a checksum of each, for comparison with the viewer's
reader."""
import csv
import sys
import time

import numpy


def read_numpy(path, columns):
    cells = numpy.loadtxt(path, delimiter=",", skiprows=1, usecols=range(1, columns + 1),
                          dtype=numpy.float32)
    return cells.shape[0], float(cells.sum(dtype=numpy.float64))


def read_csv_module(path):
    rows = 0
    total = 0.0
    with open(path, newline="") as f:
        reader = csv.reader(f)
        next(reader)
        for row in reader:
            values = numpy.array(row[1:], dtype=numpy.float32)
            total += float(values.sum(dtype=numpy.float64))
            rows += 1
    return rows, total


def main():
    path = sys.argv[1]
    columns = int(sys.argv[2])
    readers = sys.argv[3:] or ["numpy", "csv"]
    for name in readers:
        start = time.perf_counter()
        if name == "numpy":
            rows, total = read_numpy(path, columns)
            label = "numpy.loadtxt"
        else:
            rows, total = read_csv_module(path)
            label = "csv module"
        seconds = time.perf_counter() - start
        print(f"{label:<28} {seconds:8.2f} s  rows {rows}  checksum {total:.6e}", flush=True)


if __name__ == "__main__":
    main()
