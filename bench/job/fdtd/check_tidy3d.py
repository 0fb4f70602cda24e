"""job::check of a 3-D fdtd job at the 2e7-cell limit against tidy3d's local validation of the same strip.

    python bench/job/fdtd/check_tidy3d.py BUILD/bench_job_fdtd_check

Both sides build a silicon strip (soi_220) in a 20 x 4 x 2 um window on a
uniform 20 nm grid with one mode source, 49 point dipoles, 25 flux and 25 mode
monitors, 11 wavelengths from 1.5 to 1.6 um. Ours is timed by the C++ program
(median of 200 checks, and its peak memory beside the same job at 50 nm);
tidy3d's is td.Simulation(...) with its validators plus validate_pre_upload(),
median of 5. tidy3d (PyPI; its local validation needs no account) is
installed into this virtual environment when it is missing, never elsewhere.
"""

import json
import os
import statistics
import subprocess
import sys
import time


def ensure_tidy3d():
    try:
        import tidy3d  # noqa: F401
        return True
    except ImportError:
        pass
    if sys.prefix == sys.base_prefix:
        print("tidy3d: not installed, and this is not a virtual environment: skipped")
        return False
    print("tidy3d: installing into", sys.prefix, flush=True)
    done = subprocess.run([sys.executable, "-m", "pip", "install", "-q", "tidy3d"])
    return done.returncode == 0


def ours(program, *args):
    out = subprocess.run([program, *args], check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def strip_simulation(td):
    si = td.Medium(permittivity=3.4757**2, name="Si")
    sio2 = td.Medium(permittivity=1.444**2, name="SiO2")
    box = td.Structure(geometry=td.Box(center=(10, 0, 1.0), size=(td.inf, td.inf, 2.0)), medium=sio2)
    strip = td.Structure(geometry=td.Box(center=(10, 0, 2.11), size=(20, 0.5, 0.22)), medium=si)
    freqs = [td.C_0 / (1.5 + 0.01 * i) for i in range(11)]
    f0 = td.C_0 / 1.55
    pulse = td.GaussianPulse(freq0=f0, fwidth=(max(freqs) - min(freqs)))
    plane = dict(size=(0, 2, 1.0))
    sources = [td.ModeSource(center=(1.5, 0, 2.1), direction="+", source_time=pulse, mode_spec=td.ModeSpec(), **plane)]
    sources += [td.PointDipole(center=(3 + 0.25 * i, 0.1, 2.11), polarization="Ey", source_time=pulse)
                for i in range(49)]
    monitors = []
    for i in range(25):
        monitors.append(td.FluxMonitor(center=(3 + 0.6 * i, 0, 2.1), freqs=freqs, name=f"flux {2 * i + 1}", **plane))
        monitors.append(td.ModeMonitor(center=(3.3 + 0.6 * i, 0, 2.1), freqs=freqs, mode_spec=td.ModeSpec(),
                                       name=f"mode {2 * i + 2}", **plane))
    sim = td.Simulation(
        center=(10, 0, 2.11), size=(20, 4, 2), grid_spec=td.GridSpec.uniform(dl=0.02), medium=sio2,
        structures=[box, strip], sources=sources, monitors=monitors, run_time=2e-12,
        boundary_spec=td.BoundarySpec.all_sides(boundary=td.PML()))
    sim.validate_pre_upload()
    return sim


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    program = sys.argv[1]
    limit = ours(program, "--repeats", "200")
    coarse = ours(program, "--step-nm", "50", "--pml-cells", "8", "--repeats", "200")
    print(f"load average: {os.getloadavg()}")
    print(f"quarnelite: {limit['cells']} cells, check {limit['median_ms']:.3f} ms (best {limit['best_ms']:.3f}), "
          f"peak RSS {limit['max_rss_kib']} KiB; at {coarse['cells']} cells {coarse['median_ms']:.3f} ms, "
          f"{coarse['max_rss_kib']} KiB")
    if not ensure_tidy3d():
        return
    import tidy3d as td
    strip_simulation(td)  # first build pays for tidy3d's lazy imports
    times = []
    for _ in range(5):
        start = time.perf_counter()
        sim = strip_simulation(td)
        times.append((time.perf_counter() - start) * 1e3)
    median = statistics.median(times)
    print(f"tidy3d {td.__version__}: {sim.num_cells} cells with its PMLs, build and validate {median:.1f} ms "
          f"(best {min(times):.1f})")
    print(f"ratio tidy3d / quarnelite: {median / limit['median_ms']:.0f}")


if __name__ == "__main__":
    main()
