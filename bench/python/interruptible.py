"""What the interruptible worker costs, through the test-only module.

  idle:  CPU time of the calling thread during a long wait (it wakes every 50 ms to check for
         signals; the work's own polling runs on the worker and is not counted); the goal is
         under 1% of one core.
  empty: the mean time of an interruptible call whose work returns at once (a thread started
         and joined) less that of a plain release; the goal is under 100 us.

Run after scripts/install-python:  .venv/bin/python bench/python/interruptible.py [idle seconds]
Machine load changes both figures: quote them with `uptime`'s load average.
"""

import os
import sys
import time

import quarnelite._quarnelite_testing as t


def idle(seconds):
    cpu, wall = time.thread_time(), time.monotonic()
    t.wait(seconds, None)
    return (time.thread_time() - cpu) / (time.monotonic() - wall)


def per_call(function, calls):
    function()  # warm
    best = float("inf")
    for _ in range(5):
        start = time.perf_counter()
        for _ in range(calls):
            function()
        best = min(best, (time.perf_counter() - start) / calls)
    return best


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 10.0
    share = idle(seconds)
    plain = per_call(t.released, 20000)
    worker = per_call(lambda: t.wait(0, None), 2000)
    print(f"idle {seconds:g} s wait: {100 * share:.3f}% of a core (goal < 1%)")
    print(f"plain release: {plain * 1e6:.2f} us; empty interruptible call: {worker * 1e6:.2f} us; "
          f"extra {1e6 * (worker - plain):.2f} us (goal < 100 us)")
    print(f"load average: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")


if __name__ == "__main__":
    main()
