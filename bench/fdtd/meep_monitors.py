"""meep's cost of a DFT plane and a flux plane, for bench_fdtd_monitors.

Usage: meep_monitors.py N STEPS
A periodic box of N^3 cells at resolution 10, eps 2.1, driven by a point
source; the plain step, then an add_dft_fields plane (six components at
z = 0) and an add_flux plane (normal z) at 1, 2, 5, 10, 20 and 50
frequencies. Prints one line per count: the step time, what it adds and the
added nanoseconds per plane cell and frequency (twelve transformed values per
cell, as in ours).
"""
import sys
import time

import meep as mp


def step_seconds(sim, steps):
    best = 1e30
    for _ in range(3):
        start = time.perf_counter()
        for _ in range(steps):
            sim.fields.step()
        best = min(best, (time.perf_counter() - start) / steps)
    return best


def make(n):
    size = n / 10
    sim = mp.Simulation(cell_size=mp.Vector3(size, size, size), resolution=10, default_material=mp.Medium(epsilon=2.1),
                        k_point=mp.Vector3(), sources=[mp.Source(mp.ContinuousSource(frequency=0.5), component=mp.Ez,
                                                                 center=mp.Vector3(0.05, 0.05, 0.05))])
    sim.init_sim()
    return sim


def main():
    n, steps = int(sys.argv[1]), int(sys.argv[2])
    size = n / 10
    sim = make(n)
    plain = step_seconds(sim, steps)
    print(f"  plain step: {plain:.4f} s", flush=True)
    plane = mp.Volume(center=mp.Vector3(), size=mp.Vector3(size, size, 0))
    components = [mp.Ex, mp.Ey, mp.Ez, mp.Hx, mp.Hy, mp.Hz]
    for count in (1, 2, 5, 10, 20, 50):
        sim = make(n)
        frequencies = [0.5 + 0.01 * j for j in range(count)]
        sim.add_dft_fields(components, frequencies, where=plane)
        sim.add_flux(frequencies, mp.FluxRegion(center=mp.Vector3(), size=mp.Vector3(size, size, 0)))
        with_monitors = step_seconds(sim, steps)
        values = n * n * count * 12
        print(f"  {count:4d} {with_monitors:10.4f} s {100 * (with_monitors - plain) / plain:8.1f}% "
              f"{(with_monitors - plain) / values * 1e9:10.3f} ns per plane-cell-freq", flush=True)


if __name__ == "__main__":
    main()
