#!/usr/bin/env python3
"""Writes the fixtures of the decimal number tests with Python's decimal:
arithmetic.txt (random cases of add, subtract, multiply, divide and round)
and pi.txt / e.txt (the constants to 1,000 decimals). Run it from any folder;
the files land beside it. The seed is fixed, so the output never changes."""

import decimal
import hashlib
import os
import random

from decimal import Decimal, ROUND_DOWN, ROUND_HALF_UP

HERE = os.path.dirname(os.path.abspath(__file__))
decimal.getcontext().prec = 400
decimal.getcontext().Emax = 999999
decimal.getcontext().Emin = -999999


def text(d):
    """Normal form: no exponent, no trailing decimal zeros, 0 unsigned."""
    s = format(d, "f")
    if "." in s:
        s = s.rstrip("0").rstrip(".")
    if s in ("-0", ""):
        s = "0"
    return s


def random_number(rng):
    integer_digits = rng.choice([0, 1, 1, 2, 3, 5, 9, 12, 20, 30])
    decimals = rng.choice([0, 0, 1, 2, 3, 5, 9, 12, 18, 25, 40])
    digits = "".join(rng.choice("0123456789") for _ in range(integer_digits + decimals))
    if rng.random() < 0.15:  # runs of nines and zeros reach the carries
        digits = "".join(rng.choice("09") for _ in digits)
    s = (digits[:integer_digits] or "0") + ("." + digits[integer_digits:] if decimals else "")
    value = Decimal(s)
    if rng.random() < 0.4:
        value = -value
    return value


def quotient(a, b, precision):
    # Cut after precision + 1 decimals, then round half away from zero: the
    # quotient cut at 400 digits rounds the same.
    with decimal.localcontext() as ctx:
        ctx.prec = 400
        ctx.rounding = ROUND_DOWN
        exact = a / b
    return exact.quantize(Decimal(1).scaleb(-precision), rounding=ROUND_HALF_UP)


def arithmetic(rng, count):
    lines = []
    for _ in range(count):
        a, b = random_number(rng), random_number(rng)
        precision = rng.randint(0, 40)
        lines.append(f"add {text(a)} {text(b)} - {text(a + b)}")
        lines.append(f"sub {text(a)} {text(b)} - {text(a - b)}")
        lines.append(f"mul {text(a)} {text(b)} - {text(a * b)}")
        if b != 0:
            lines.append(f"div {text(a)} {text(b)} {precision} {text(quotient(a, b, precision))}")
        rounded = a.quantize(Decimal(1).scaleb(-precision), rounding=ROUND_HALF_UP)
        lines.append(f"round {text(a)} - {precision} {text(rounded)}")
    return lines


def pi(decimals):
    with decimal.localcontext() as ctx:
        ctx.prec = decimals + 20
        # Machin: pi = 16 atan(1/5) - 4 atan(1/239)
        def atan_inv(n):
            total, term, k, sign = Decimal(0), Decimal(1) / n, 1, 1
            n2 = n * n
            while term != 0:
                total += sign * term / k
                term /= n2
                k += 2
                sign = -sign
            return total
        value = 16 * atan_inv(5) - 4 * atan_inv(239)
        return value.quantize(Decimal(1).scaleb(-decimals), rounding=ROUND_HALF_UP)


def e(decimals):
    with decimal.localcontext() as ctx:
        ctx.prec = decimals + 20
        total, term, n = Decimal(1), Decimal(1), 1
        while term != 0:
            term /= n
            total += term
            n += 1
        return total.quantize(Decimal(1).scaleb(-decimals), rounding=ROUND_HALF_UP)


def main():
    rng = random.Random(20261216)
    with open(os.path.join(HERE, "arithmetic.txt"), "w") as f:
        f.write("# operation a b precision result, made by make_tables.py\n")
        f.write("\n".join(arithmetic(rng, 600)) + "\n")
    pi_text = format(pi(1000), "f")
    assert hashlib.sha256(pi_text.encode()).hexdigest() == \
        "823a2e34f63c5d5f30a27733976df5a1ab57feaab505f40d95d3dd3fefa425cc"
    with open(os.path.join(HERE, "pi.txt"), "w") as f:
        f.write(pi_text)
    with open(os.path.join(HERE, "e.txt"), "w") as f:
        f.write(format(e(1000), "f"))


if __name__ == "__main__":
    main()
