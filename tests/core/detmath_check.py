#!/usr/bin/python3
"""Checks the core's exp, log, pow, sin and cos against mpmath.

    detmath_check.py EVALUATOR CACHE_DIR COUNT [SEED]

Writes COUNT seeded arguments per function (random over the whole domain,
the physics' ranges, and the hard places: near 0 and 1, near powers of 2,
near the ends of exp's range, large arguments and near multiples of pi/2),
computes the exact values once with mpmath at 200 bits (more for the
reduction of large arguments of sin and cos) and keeps them in CACHE_DIR,
runs EVALUATOR (detmath_eval) over the arguments and compares.  Fails if a
result is not faithfully rounded (not one of the two doubles next to the
exact value: an error of 1 ulp or more); prints per function how many
results were not correctly rounded and the largest error in ulps.

Needs Debian's python3-mpmath (run it with /usr/bin/python3).  In a cross
build, QM_EVAL_EMULATOR names the emulator that runs EVALUATOR.
"""
import hashlib
import math
import multiprocessing
import os
import random
import subprocess
import sys
from fractions import Fraction

import mpmath
from mpmath import mpf

FUNCTIONS = ["exp", "log", "pow", "sin", "cos"]
DBL_MAX = sys.float_info.max
PREC = 200


def ulps_from(x, j):
    """The double j steps of one ulp away from x."""
    toward = math.inf if j > 0 else -math.inf
    for _ in range(abs(j)):
        x = math.nextafter(x, toward)
    return x


def any_double(rng, lo_exp=-1074, hi_exp=1023, sign=True):
    """A double with an exponent uniform in [lo_exp, hi_exp] (subnormals too)."""
    e = rng.randint(lo_exp, hi_exp)
    m = 1.0 + rng.random()
    x = math.ldexp(m, e) if e >= -1022 else math.ldexp(rng.random(), -1022)
    if math.isinf(x):
        x = DBL_MAX
    return -x if sign and rng.random() < 0.5 else x


LN2 = math.log(2)
PI = math.pi


def exp_case(rng, c):
    if c < 30:
        return (rng.uniform(-745.2, 709.8),)
    if c < 50:  # the adaptive step's growth and shrink factors
        return (rng.uniform(-20.0, 20.0),)
    if c < 65:
        return (rng.choice([-1, 1]) * 2.0 ** rng.uniform(-60, 0),)
    if c < 80:  # results near powers of 2
        k = rng.randint(-1074, 1023)
        return (ulps_from(k * LN2, rng.randint(-3, 3)),)
    if c < 90:  # the ends: overflow, subnormal results, underflow
        return (rng.choice([709.782712893384 - rng.uniform(0, 0.01),
                            rng.uniform(-745.2, -708.3),
                            -745.1332191019411 + rng.uniform(-0.01, 0.01)]),)
    return (any_double(rng, -1074, 9),)


def log_case(rng, c):
    if c < 30:
        return (any_double(rng, sign=False),)
    if c < 50:  # near 1
        if rng.random() < 0.5:
            return (1.0 + rng.choice([-1, 1]) * 2.0 ** rng.uniform(-53, -1),)
        return (ulps_from(1.0, rng.choice([-1, 1]) * rng.randint(1, 1000)),)
    if c < 65:  # near powers of 2
        x = ulps_from(math.ldexp(1.0, rng.randint(-1073, 1023)), rng.randint(-5, 5))
        return (max(x, 5e-324),)
    if c < 85:  # the drawn radius (4m + 1) and the adaptive step's error ratio
        if rng.random() < 0.5:
            return (4.0 * rng.choice([rng.uniform(0, 1000), 10 ** rng.uniform(-6, 6)]) + 1.0,)
        return (10 ** rng.uniform(-16, 6),)
    return (rng.choice([any_double(rng, -1074, -1023, False), any_double(rng, 900, 1023, False)]),)


def pow_case(rng, c):
    if c < 25:  # distances to the walls and the centre, the physics' exponents
        x = rng.uniform(1.0, 2000.0) if rng.random() < 0.7 else 10 ** rng.uniform(0, 4)
        y = rng.choice([1.7, 0.5, 1.5, 2.5, 3.0, 0.3, rng.uniform(0.0, 5.0)])
        return (x, y)
    if c < 50:  # the whole range of results
        while True:
            x = any_double(rng, sign=False)
            if x != 1.0:
                break
        y = rng.uniform(-745.0, 709.0) / math.log(x)
        return (x, y)
    if c < 65:  # x near 1, y large
        x = 1.0 + rng.choice([-1, 1]) * 2.0 ** rng.uniform(-52, -5)
        if x == 1.0:
            x = 1.0 + 2.0 ** -52
        return (x, rng.uniform(-700.0, 700.0) / math.log(x))
    if c < 75:  # negative x, integer y
        x = -rng.uniform(0.01, 100.0)
        y = float(rng.randint(-50, 50))
        if abs(y * math.log(-x)) > 700:
            y = float(rng.randint(-5, 5))
        return (x, y)
    if c < 85:  # exact results: small integers and powers of 2 to integer powers
        x = float(rng.choice([rng.randint(2, 20), 2.0 ** (rng.choice([-1, 1]) * rng.randint(1, 30))]))
        lim = max(1, int(700 / abs(math.log(x))))
        return (x, float(rng.randint(-min(lim, 40), min(lim, 40))))
    if c < 92:  # the fast path's hard places: its table's edges and x near 1, |y| <= 1024
        if c < 88:
            i = rng.randint(0, 256)
            x = math.ldexp(0.6875 + i / 512 if i <= 160 else 1 + (i - 160) / 256, rng.randint(-8, 8))
            for _ in range(rng.randint(0, 3)):
                x = math.nextafter(x, math.inf if rng.random() < 0.5 else -math.inf)
        else:
            x = 1.0 + rng.choice([-1, 1]) * 2.0 ** rng.uniform(-53, -3)
        if x == 1.0:
            x = 1.0 - 2.0 ** -53
        ymax = min(1024.0, 700.0 / abs(math.log(x)))
        return (x, rng.uniform(-ymax, ymax))
    return (rng.uniform(0.0, 100.0) or 1.5, rng.uniform(-10.0, 10.0))


# Arguments known to lie very near a multiple of pi/2.
HARD_TRIG = [6381956970095103 * 2.0 ** 797, 5706674932067741 * 2.0 ** 25,
             1.5707963267948966, 3.141592653589793, 4.712388980384690, 1e22, 1e300, DBL_MAX]


def trig_case(rng, c):
    if c < 25:
        return (rng.uniform(-10.0, 10.0),)
    if c < 40:  # the gravity direction in degrees
        d = rng.uniform(-360.0, 720.0) if rng.random() < 0.5 else float(rng.randint(-360, 720))
        return ((PI * d) / 180.0,)
    if c < 55:  # near multiples of pi/2
        k = rng.randint(1, 2 ** 20) if rng.random() < 0.5 else int(2 ** rng.uniform(20, 60))
        x = float(mpf(k) * mpmath.pi / 2)
        return (ulps_from(x, rng.randint(-2, 2)) * rng.choice([-1, 1]),)
    if c < 70:
        return (any_double(rng),)
    if c < 85:
        if rng.random() < 0.5:
            return (rng.uniform(-1e6, 1e6),)
        return (rng.choice([-1, 1]) * 2.0 ** rng.uniform(20, 60),)
    if c < 97:
        return (rng.choice([-1, 1]) * 2.0 ** rng.uniform(-60, 0),)
    return (rng.choice(HARD_TRIG) * rng.choice([-1, 1]),)


GENERATORS = {"exp": exp_case, "log": log_case, "pow": pow_case, "sin": trig_case, "cos": trig_case}


def cases(count, seed):
    out = []
    with mpmath.workprec(PREC):
        for index, name in enumerate(FUNCTIONS):
            rng = random.Random(seed * 1000 + index)
            for i in range(count):
                args = GENERATORS[name](rng, i % 100)
                out.append((name,) + tuple(float(a) for a in args))
    return out


def exact(case):
    """The exact value of a case as (sign, mantissa, exponent)."""
    name, x = case[0], mpf(case[1])
    if name in ("sin", "cos"):
        prec = PREC + (max(0, int(mpmath.mag(x))) if x else 0)
    else:
        prec = PREC
    with mpmath.workprec(prec):
        x = mpf(case[1])
        if name == "exp":
            v = mpmath.exp(x)
        elif name == "log":
            v = mpmath.log(x)
        elif name == "pow":
            y = mpf(case[2])
            if x < 0:
                v = mpmath.power(-x, y) * (-1 if int(y) % 2 else 1)
            else:
                v = mpmath.power(x, y)
        elif name == "sin":
            v = mpmath.sin(x)
        else:
            v = mpmath.cos(x)
    if not isinstance(v, mpf):
        raise ValueError(f"{case}: the exact value is not real")
    with mpmath.workprec(PREC):
        v = +v
    sign, man, exp, _ = v._mpf_
    return f"{sign} {man} {exp}"


def as_fraction(text):
    sign, man, exp = (int(t) for t in text.split())
    f = Fraction(man) * (Fraction(2) ** exp)
    return -f if sign else f


def ulp(v):
    """The spacing of the doubles in the binade of v (2^-1074 below 2^-1022)."""
    a = abs(v)
    e = a.numerator.bit_length() - a.denominator.bit_length()
    while Fraction(2) ** e > a:
        e -= 1
    while Fraction(2) ** (e + 1) <= a:
        e += 1
    return Fraction(2) ** (max(e, -1022) - 52)


def compare(item):
    """(faithful, correctly rounded, error in ulps) of one result."""
    exact_text, result = item
    v = as_fraction(exact_text)
    c = float.fromhex(result)
    if v == 0:
        return (c == 0, c == 0, 0.0 if c == 0 else math.inf)
    if abs(v) > DBL_MAX:  # faithful: the largest double or infinity
        sign = 1 if v > 0 else -1
        big = Fraction(2) ** 1024 * sign
        ok = c == sign * DBL_MAX or c == sign * math.inf
        rounds_up = abs(v) >= Fraction(2) ** 1024 - Fraction(2) ** 970
        rounded = c == (sign * math.inf if rounds_up else sign * DBL_MAX)
        # Errors in ulps of the largest double; infinity counts as 2^1024.
        err = 0.0 if rounded else (
            float(abs((big if math.isinf(c) else Fraction(c)) - v) / Fraction(2) ** 971)
            if ok else math.inf)
        return (ok, rounded, err)
    if not math.isfinite(c):
        return (False, False, math.inf)
    rn = float(v)  # correctly rounded (Fraction to float rounds to nearest)
    if Fraction(rn) == v:
        lo = hi = rn
    elif Fraction(rn) < v:
        lo, hi = rn, math.nextafter(rn, math.inf)
    else:
        lo, hi = math.nextafter(rn, -math.inf), rn
    err = float(abs(Fraction(c) - v) / ulp(v))
    return (c == lo or c == hi, c == rn, err)


def main():
    if len(sys.argv) not in (4, 5):
        print(__doc__, file=sys.stderr)
        return 2
    evaluator, cache_dir, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    seed = int(sys.argv[4]) if len(sys.argv) == 5 else 1
    os.makedirs(cache_dir, exist_ok=True)
    with open(os.path.abspath(__file__), "rb") as f:
        version = hashlib.sha256(f.read()).hexdigest()[:12]
    stem = os.path.join(cache_dir, f"detmath-{seed}-{count}-{version}")
    args_path, exact_path, results_path = stem + ".args", stem + ".exact", stem + ".results"

    all_cases = cases(count, seed)
    if not os.path.exists(exact_path):
        print(f"detmath: {len(all_cases)} exact values from mpmath (cached in {exact_path}) ...",
              flush=True)
        with open(args_path, "w") as f:
            for case in all_cases:
                f.write(" ".join([case[0]] + [a.hex() for a in case[1:]]) + "\n")
        jobs = min(8, os.cpu_count() or 1)
        with multiprocessing.Pool(jobs) as pool:
            values = pool.map(exact, all_cases, chunksize=2000)
        with open(exact_path + ".tmp", "w") as f:
            f.write("\n".join(values) + "\n")
        os.replace(exact_path + ".tmp", exact_path)
    with open(exact_path) as f:
        values = f.read().split("\n")[:len(all_cases)]

    # A cross build runs its evaluator under an emulator (qemu-aarch64 -L ...).
    emulator = os.environ.get("QM_EVAL_EMULATOR", "").split()
    subprocess.run(emulator + [evaluator, args_path, results_path], check=True)
    with open(results_path) as f:
        results = f.read().split()
    if len(results) != len(all_cases):
        print(f"detmath: {len(results)} results for {len(all_cases)} cases", file=sys.stderr)
        return 1

    jobs = min(8, os.cpu_count() or 1)
    with multiprocessing.Pool(jobs) as pool:
        verdicts = pool.map(compare, zip(values, results), chunksize=2000)

    failed = 0
    for index, name in enumerate(FUNCTIONS):
        part = verdicts[index * count:(index + 1) * count]
        bad = [i for i, v in enumerate(part) if not v[0]]
        not_rounded = sum(1 for v in part if not v[1])
        worst = max(v[2] for v in part)
        print(f"detmath: {name}: {count} cases, {not_rounded} not correctly rounded, "
              f"{len(bad)} not faithful (1 ulp or more), largest error {worst:.3f} ulp")
        for i in bad[:10]:
            case = all_cases[index * count + i]
            print(f"  {name}({', '.join(repr(a) for a in case[1:])}) = {results[index * count + i]}, "
                  f"exact {float(as_fraction(values[index * count + i]))!r} "
                  f"({part[i][2]:.3f} ulp)")
        failed += len(bad)
    if failed:
        print(f"detmath: FAILED: {failed} results with an error of 1 ulp or more")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
