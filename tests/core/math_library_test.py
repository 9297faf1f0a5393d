#!/usr/bin/python3
"""libquivermesh-math.so loaded with ctypes gives the core's bits.

    math_library_test.py LIBRARY DETMATH_EVAL

Calls qm_exp, qm_log, qm_pow, qm_sin and qm_cos on a few arguments of each
kind (the physics' ranges, special values, large arguments) and compares
every result, bit for bit, with the core's own functions run by
DETMATH_EVAL; also checks that the library exports the qm_ names only.
"""
import ctypes
import math
import os
import subprocess
import sys
import tempfile

CASES = [
    ("exp", 0.0), ("exp", 1.0), ("exp", -0.2), ("exp", 709.7), ("exp", -744.0),
    ("exp", math.inf), ("exp", -math.inf), ("exp", math.nan),
    ("log", 1.0), ("log", 2.0), ("log", 4.0 * 2.5 + 1.0), ("log", 1e-310), ("log", 1e308),
    ("log", 0.0), ("log", -1.0), ("log", 0.999999),
    ("pow", 37.25, 1.7), ("pow", 900.5, 0.5), ("pow", 12.0, 1.0), ("pow", 3.5, 2.0),
    ("pow", 1.0000001, 1e6), ("pow", -2.0, 3.0), ("pow", -0.0, -3.0), ("pow", 0.3, -2.3),
    ("sin", 0.5235987755982988), ("sin", -0.0), ("sin", 1e22), ("sin", 3.141592653589793),
    ("sin", 6381956970095103 * 2.0 ** 797),
    ("cos", 0.0), ("cos", 1.5707963267948966), ("cos", 1e300), ("cos", -2.0),
]


def main():
    library, evaluator = sys.argv[1], sys.argv[2]
    lib = ctypes.CDLL(os.path.abspath(library))
    for name in ("qm_exp", "qm_log", "qm_sin", "qm_cos"):
        getattr(lib, name).restype = ctypes.c_double
        getattr(lib, name).argtypes = [ctypes.c_double]
    lib.qm_pow.restype = ctypes.c_double
    lib.qm_pow.argtypes = [ctypes.c_double, ctypes.c_double]

    with tempfile.TemporaryDirectory() as scratch:
        args = os.path.join(scratch, "args")
        results = os.path.join(scratch, "results")
        with open(args, "w") as f:
            for case in CASES:
                f.write(" ".join([case[0]] + [float(a).hex() for a in case[1:]]) + "\n")
        subprocess.run([evaluator, args, results], check=True)
        with open(results) as f:
            core = [float.fromhex(t) for t in f.read().split()]

    failed = 0
    for case, want in zip(CASES, core):
        got = getattr(lib, "qm_" + case[0])(*case[1:])
        same = (math.isnan(got) and math.isnan(want)) or got.hex() == want.hex()
        if not same:
            print(f"qm_{case[0]}{case[1:]} = {got.hex()}, the core gives {want.hex()}")
            failed += 1
    if len(core) != len(CASES):
        print(f"{len(core)} results from the core for {len(CASES)} cases")
        failed += 1

    exported = subprocess.run(["nm", "-D", "--defined-only", library], check=True,
                              capture_output=True, text=True).stdout.split("\n")
    names = sorted(line.split()[-1] for line in exported if " T " in line)
    if names != ["qm_cos", "qm_exp", "qm_log", "qm_pow", "qm_sin"]:
        print(f"the library exports {names}, not only the qm_ functions")
        failed += 1
    if failed:
        print(f"math library: FAILED ({failed})")
        return 1
    print(f"math library: {len(CASES)} results through ctypes equal the core's")
    return 0


if __name__ == "__main__":
    sys.exit(main())
