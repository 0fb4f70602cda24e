"""A modes job's strip against tidy3d's local mode solver: n_eff and a 101-wavelength sweep.

    python bench/job/modes_sweep_tidy3d.py BUILD/bench_job_modes_sweep [--step-nm 20]

The 0.5 x 0.22 um soi_220 strip in a 3 x 2.22 um cross-section. Ours: the
TE0 and TM0 indices of a modes job at 1.55 um (run_job), then the C++
program's 101-point wavelength sweep on one thread and on all. tidy3d: the
same strip with the permittivities our job used at 1.55 um, the same window
and uniform step, ModeSolver(...).solve() for two modes at 1.55 um and then
at the same 101 wavelengths. tidy3d (PyPI; its local mode solver needs no
account) is installed into this virtual environment when it is missing,
never elsewhere. Prints JSON lines; the machine's load changes every figure.

Why TM0 differs from tidy3d's by about 1.7e-2 at 20 nm (TE0 by 3e-4): not
tidy3d's window edges (a window 1 um larger on every side moves its TM0 by
6e-6), but its staircasing. Without sub-pixel averaging (tidy3d-extras) a
Yee cell takes the medium at its sample point, so its indices converge at
first order, from a side set by where the strip's edges fall on its grid.
Here the strip's top and bottom fall on tidy3d's grid lines at 20 nm and
its sides mid-cell (1.25 / 0.02 = 62.5 cells), at 50 nm the other way round
(1.22 / 0.05 = 24.4): that is why tidy3d's TM0 jumps across ours (1.7667 at
50 nm, 1.8027 at 20 nm). With every edge on its grid lines its TE0 / TM0 go
2.6366 / 2.0434, 2.5423 / 1.8953, 2.4942 / 1.8288, 2.4699 / 1.7985 at 40,
20, 10, 5 nm: limits about 2.4456 and 1.770-1.773. femwell's second-order
elements give 2.4454 and 1.7703, converged. Ours converges to the same
limits, slowly near the strip's corners (TM0 1.7858, 1.7794, 1.7756 at 20,
10, 5 nm on bench/mode/peers.py's window). So no step makes tidy3d's local
solver agree with ours to 5e-3 on TM0 except by a lucky alignment; compare
limits instead (bench/mode/peers.py prints them for ours, EMpy, tidy3d on
our nodes and femwell).
"""

import json
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "fdtd"))
from check_tidy3d import ensure_tidy3d  # noqa: E402

import quarnelite._quarnelite as q  # noqa: E402

JOB = """\
name = "strip"
[task]
kind = "modes"
stack = "soi_220"
wavelength_um = 1.55
layer = "Si"
x_um = [-1.5, 1.5]
step_nm = {step}
[[task.rect]]
layer = "Si"
center_um = [0, 0]
size_um = [0.5, 4]
"""


def our_modes(step_nm):
    with tempfile.TemporaryDirectory() as folder:
        run = q.run_job(None, JOB.format(step=step_nm), "toml", folder, None)
    log = [json.loads(e) for e in run["events"]]
    scene = next(e for e in log if e["type"] == "scene")
    core = next(layer for layer in scene["layers"] if layer["name"] == "Si")
    modes = [(e["effective_index"][0], e["te_fraction"]) for e in log if e["type"] == "mode"]
    return core["material"]["eps"], scene["cladding"]["eps"], modes


def tidy3d_solver(td, eps_si, eps_ox, step_nm, wavelengths):
    from tidy3d.plugins.mode import ModeSolver

    si = td.Medium(permittivity=eps_si)
    sio2 = td.Medium(permittivity=eps_ox)
    strip = td.Structure(geometry=td.Box(center=(0, 0, 2.11), size=(td.inf, 0.5, 0.22)), medium=si)
    sim = td.Simulation(center=(0, 0, 2.11), size=(1, 3, 2.22), grid_spec=td.GridSpec.uniform(dl=step_nm / 1000),
                        medium=sio2, structures=[strip], run_time=1e-12)
    plane = td.Box(center=(0, 0, 2.11), size=(0, 3, 2.22))
    freqs = [td.C_0 / w for w in wavelengths]
    return ModeSolver(simulation=sim, plane=plane, mode_spec=td.ModeSpec(num_modes=2), freqs=freqs)


def main():
    program = sys.argv[1]
    step_nm = float(sys.argv[sys.argv.index("--step-nm") + 1]) if "--step-nm" in sys.argv else 20.0
    eps_si, eps_ox, modes = our_modes(step_nm)
    print(json.dumps({"side": "ours", "step_nm": step_nm, "modes": modes}), flush=True)
    for line in subprocess.run([program, "--step-nm", str(step_nm), "--points", "101"], check=True,
                               capture_output=True, text=True).stdout.splitlines():
        print(json.dumps({"side": "ours", **json.loads(line)}), flush=True)
    if not ensure_tidy3d():
        return
    import tidy3d as td

    data = tidy3d_solver(td, eps_si, eps_ox, step_nm, [1.55]).solve()
    print(json.dumps({"side": "tidy3d", "step_nm": step_nm, "n_eff": [float(n) for n in data.n_eff.values.ravel()]}),
          flush=True)
    wavelengths = [1.5 + 0.1 * i / 100 for i in range(101)]
    start = time.perf_counter()
    tidy3d_solver(td, eps_si, eps_ox, step_nm, wavelengths).solve()
    print(json.dumps({"side": "tidy3d", "step_nm": step_nm, "points": 101,
                      "seconds": round(time.perf_counter() - start, 3)}), flush=True)
    print(json.dumps({"load": os.getloadavg()}))


if __name__ == "__main__":
    main()
