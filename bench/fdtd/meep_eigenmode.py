"""meep's eigenmode solve (MPB inside meep) of the silicon strip's plane that
bench_fdtd_mode_ports solves with Lattice::port_modes: 0.5 x 0.22 um of
silicon in silica, a 3 x 2 um section, 1.55 um, fundamental mode.

Usage: /usr/bin/python3 meep_eigenmode.py RESOLUTION
Prints "MEEP resolution seconds peak_MiB n_eff" (peak from VmHWM).
"""
import sys
import time

import meep as mp


def peak_mib():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return float(line.split()[1]) / 1024
    return 0.0


def main():
    resolution = float(sys.argv[1])
    f = 1 / 1.55
    silicon, silica = mp.Medium(index=3.4757), mp.Medium(index=1.444)
    sim = mp.Simulation(cell_size=mp.Vector3(0, 3, 2), resolution=resolution, default_material=silica,
                        geometry=[mp.Block(size=mp.Vector3(mp.inf, 0.5, 0.22), material=silicon)],
                        boundary_layers=[mp.PML(0.5, direction=mp.Y), mp.PML(0.5, direction=mp.Z)],
                        k_point=mp.Vector3())
    sim.init_sim()
    start = time.perf_counter()
    mode = sim.get_eigenmode(f, mp.X, mp.Volume(center=mp.Vector3(), size=mp.Vector3(0, 3, 2)), 1,
                             mp.Vector3(2.4 * f))
    seconds = time.perf_counter() - start
    print("MEEP", resolution, seconds, peak_mib(), mode.k.x / f, flush=True)


if __name__ == "__main__":
    main()
