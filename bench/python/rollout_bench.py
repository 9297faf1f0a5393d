"""quivermesh.rollout against stepping one world after another.

64 copies of the benchmarks' 100 x 100 grid (bench/grid_scene.h, written
by quivermesh-grid --scene 100: 10 000 masses 20 px apart, 39 402 springs,
gravity, viscosity, step 0.025), each taken STEPS steps from the start:
stepped one after another on one thread (World.step, set_threads(1)),
then all at once by rollout on THREADS threads.  Rounds alternate the two;
the medians and their ratio are printed (aim: at least 6), with the ratio
of the fastest rounds, which a busy machine disturbs least, and the
processor time the rollout's threads took against the single thread's;
every copy's
final hash is checked against its twin's, since the ratio means nothing if
the bits differ.

    python rollout_bench.py --grid build/release/quivermesh-grid
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

import quivermesh


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--grid", required=True, help="the quivermesh-grid program")
    ap.add_argument("--copies", type=int, default=64)
    ap.add_argument("--threads", type=int, default=8)
    ap.add_argument("--steps", type=int, default=20)
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--aim", type=float, default=6.0)
    a = ap.parse_args()

    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "grid.qmf")
        area = subprocess.run([a.grid, "--scene", "100", path], check=True,
                              capture_output=True, text=True).stdout.split()
        base = quivermesh.World.load(path, width=int(area[0]), height=int(area[1]))

    serial, batch, cpu = [], [], []
    before = quivermesh.threads()
    # A first round of each, untimed, starts the pool and warms the caches.
    for r in range(a.rounds + 1):
        one = [base.copy() for _ in range(a.copies)]
        quivermesh.set_threads(1)
        t, c = time.perf_counter(), time.process_time()
        for w in one:
            w.step(a.steps)
        serial_s = time.perf_counter() - t
        serial_c = time.process_time() - c
        quivermesh.set_threads(before)

        many = [base.copy() for _ in range(a.copies)]
        t, c = time.perf_counter(), time.process_time()
        quivermesh.rollout(many, a.steps, threads=a.threads)
        batch_s = time.perf_counter() - t
        batch_c = time.process_time() - c
        if r > 0:
            serial.append(serial_s)
            batch.append(batch_s)
            cpu.append(batch_c / serial_c)

        if [w.hash() for w in one] != [w.hash() for w in many]:
            sys.exit("rollout_bench: FAILED: rollout's worlds differ from the single runs")
        del one, many

    s, b = statistics.median(serial), statistics.median(batch)
    n = a.copies * a.steps
    print(f"the benchmark grid 100 x 100: {base.num_masses} masses, {base.num_springs} springs; "
          f"{a.copies} copies x {a.steps} steps, median of {a.rounds} rounds, "
          f"load average {os.getloadavg()[0]:.1f}")
    print(f"one after another, 1 thread    {s:8.3f} s  {1e3 * s / n:7.3f} ms a world-step")
    print(f"rollout, {a.threads} threads{' ' * (13 - len(str(a.threads)))}"
          f"{b:8.3f} s  {1e3 * b / n:7.3f} ms a world-step")
    print(f"ratio {s / b:.2f} (aim: at least {a.aim:g}); of the fastest rounds "
          f"{min(serial) / min(batch):.2f}")
    # The processor time of every thread: what the batch costs beyond the
    # same steps on one thread, whatever else the machine runs.
    print(f"processor time, rollout / one thread: {statistics.median(cpu):.2f} "
          f"(a machine with {a.threads} free processors would give about "
          f"{a.threads / statistics.median(cpu):.1f} times)")
    print("rounds, serial:", " ".join(f"{x:.3f}" for x in serial),
          "| rollout:", " ".join(f"{x:.3f}" for x in batch))
    if s / b < a.aim:
        print(f"rollout_bench: below the aim of {a.aim:g}", file=sys.stderr)


if __name__ == "__main__":
    main()
