#!/usr/bin/env python3
"""The peer of data_bench: Python's decimal module on the same work.

    decimal_peer.py time OPERANDS   one line: CPU nanoseconds per add, subtract,
                                    multiply, divide (18 decimals, half up)
                                    and per pi to 1,000 decimals
    decimal_peer.py product FILE    one line: CPU nanoseconds per product of the
                                    two integers on the file's two lines, exact
    decimal_peer.py sha256 FILE     the SHA-256 of the file's bytes
"""

import decimal
import hashlib
import sys
import time

from decimal import Decimal, ROUND_HALF_UP

REPEATS = 50


def mean_per_op(run, count, repeats=REPEATS):
    """The mean CPU time over all runs, as data_bench takes its own figure."""
    start = time.process_time_ns()
    for _ in range(repeats):
        run()
    return (time.process_time_ns() - start) / (repeats * count)


def pi(decimals):
    """The Bailey-Borwein-Plouffe series with every quotient kept to
    decimals + 10 decimals, until the sum shown with `decimals` decimals
    stops changing: the series data_bench runs."""
    precision = decimals + 10
    with decimal.localcontext() as ctx:
        ctx.prec = precision + 10
        ctx.rounding = ROUND_HALF_UP
        unit = Decimal(1).scaleb(-precision)
        shown_unit = Decimal(1).scaleb(-decimals)
        total, previous, power, k = Decimal(0), None, 1, 0
        while True:
            term = ((Decimal(4) / (8 * k + 1)).quantize(unit)
                    - (Decimal(2) / (8 * k + 4)).quantize(unit)
                    - (Decimal(1) / (8 * k + 5)).quantize(unit)
                    - (Decimal(1) / (8 * k + 6)).quantize(unit))
            total += (term / power).quantize(unit)
            shown = total.quantize(shown_unit)
            if shown == previous:
                return shown
            previous = shown
            power *= 16
            k += 1


def time_all(operands):
    decimal.getcontext().prec = 60
    decimal.getcontext().rounding = ROUND_HALF_UP
    with open(operands) as f:
        pairs = [tuple(Decimal(x) for x in line.split()) for line in f if line.strip()]
    q = Decimal(1).scaleb(-18)
    n = len(pairs)

    def add():
        for a, b in pairs:
            a + b

    def subtract():
        for a, b in pairs:
            a - b

    def multiply():
        for a, b in pairs:
            a * b

    def divide():
        for a, b in pairs:
            (a / b).quantize(q)

    figures = [mean_per_op(add, n), mean_per_op(subtract, n), mean_per_op(multiply, n),
               mean_per_op(divide, n), mean_per_op(lambda: pi(1000), 1, 3)]
    assert str(pi(1000)).startswith("3.14159265358979")
    print(" ".join(f"{x:.1f}" for x in figures))


def time_product(operands):
    decimal.getcontext().prec = decimal.MAX_PREC
    decimal.getcontext().Emax = decimal.MAX_EMAX
    with open(operands) as f:
        a, b = (Decimal(line) for line in f.read().split())
    digits = len(a.as_tuple().digits)
    repeats = max(3, min(1000, 3_000_000 // digits))
    print(f"{mean_per_op(lambda: a * b, 1, repeats):.1f}")


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "time":
        time_all(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "product":
        time_product(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "sha256":
        with open(sys.argv[2], "rb") as f:
            print(hashlib.sha256(f.read()).hexdigest())
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
