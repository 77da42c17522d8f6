#!/usr/bin/env python3
"""The peer of data_bench's Ratio_Csv: Python's csv module on the same file.

    csv_peer.py time FILE OUT   one line: CPU nanoseconds to read FILE
                                (cp1252, newline='') into a list of rows and
                                to write those rows to OUT, each the mean of
                                a few runs
"""

import csv
import sys
import time

REPEATS = 3


def read(path):
    with open(path, encoding="cp1252", newline="") as f:
        return list(csv.reader(f))


def write(path, rows):
    with open(path, "w", encoding="cp1252", newline="") as f:
        csv.writer(f).writerows(rows)


def mean_ns(run):
    start = time.process_time_ns()
    for _ in range(REPEATS):
        run()
    return (time.process_time_ns() - start) / REPEATS


def main():
    if len(sys.argv) != 4 or sys.argv[1] != "time":
        sys.exit(__doc__)
    rows = read(sys.argv[2])
    assert len(rows) == 200001 and all(len(r) == 8 for r in rows)
    print(f"{mean_ns(lambda: read(sys.argv[2])):.1f} {mean_ns(lambda: write(sys.argv[3], rows)):.1f}")


if __name__ == "__main__":
    main()
