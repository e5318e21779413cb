#!/usr/bin/env python3
"""Reads a meta-data CSV file with the csv module, maps the item names of the first column to
their lines and counts the distinct labels of every other column, and prints the seconds, for
comparison with the viewer's meta-data import."""
import csv
import sys
import time


def main():
    path = sys.argv[1]
    start = time.perf_counter()
    with open(path, newline="") as f:
        reader = csv.reader(f)
        header = next(reader)
        line_of = {}
        labels = [dict() for _ in header[1:]]
        for line, row in enumerate(reader):
            line_of.setdefault(row[0].lower(), line)
            for column, value in enumerate(row[1:]):
                counts = labels[column]
                counts[value] = counts.get(value, 0) + 1
    seconds = time.perf_counter() - start
    distinct = sum(len(counts) for counts in labels)
    print(f"{'csv module':<28} {seconds:8.2f} s  lines {len(line_of)}  distinct labels {distinct}",
          flush=True)


if __name__ == "__main__":
    main()
