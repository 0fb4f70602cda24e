"""An fdtd job on a straight silicon strip beside meep on the same one.

    python3 bench/job/fdtd/strip_meep.py BUILD/bench_job_fdtd_strip [--step-nm 50] [--points 50]
        [--length-um 4] [--no-meep]

The strip: 0.5 x 0.22 um of silicon (soi_220's Si layer) in silica, along x,
in a window of LENGTH x 2.4 x 1.4 um with CPMLs about 0.4 um thick on every
side; a mode source (the TE-like fundamental mode, launched towards +x) near
the low end, a mode monitor named "through" and a flux plane 1 um before the
high end, POINTS wavelengths from 1.5 to 1.6 um, the run stopping when
|field|^2 has decayed to 1e-8. meep (Debian's python3-meep, run by
/usr/bin/python3 in its own process, one core) builds the same cells
(resolution 1000/STEP_NM, the same PML cells), the same materials (the
permittivities our scene reports), an EigenModeSource with the same
half-power bandwidth, eigenmode coefficients at the same two planes and a
flux plane, and stops on the same decay.

Prints one JSON line per run (ours on one thread and on every core, then
meep), and a summary: the largest difference of the transmission curves
(forward mode power over launched power) and the times to the answer, with
the load average beside them (the figures mean little on a loaded machine).
"""

import json
import math
import os
import subprocess
import sys
import tempfile
import time

MEEP_PYTHON = "/usr/bin/python3"


def parameters(argv):
    p = {"program": argv[1], "step_nm": 50.0, "points": 50, "length_um": 4.0, "meep": True}
    i = 2
    while i < len(argv):
        key = argv[i]
        if key == "--no-meep":
            p["meep"] = False
            i += 1
            continue
        value = argv[i + 1]
        if key == "--step-nm":
            p["step_nm"] = float(value)
        elif key == "--points":
            p["points"] = int(value)
        elif key == "--length-um":
            p["length_um"] = float(value)
        else:
            sys.exit(f"unknown option {key}")
        i += 2
    step = p["step_nm"] / 1000
    p["pml_cells"] = max(8, round(0.4 / step))
    p["y_um"] = [-1.2, 1.2]
    p["z_um"] = [1.4, 2.8]
    p["source_um"] = p["pml_cells"] * step + 0.4
    p["through_um"] = p["length_um"] - p["pml_cells"] * step - 0.6
    return p


def job_text(p):
    return f"""name = "strip"
[task]
kind = "fdtd"
stack = "soi_220"
wavelength_um = 1.55
layer = "Si"
dimensions = 3
x_um = [0, {p['length_um']}]
y_um = [{p['y_um'][0]}, {p['y_um'][1]}]
z_um = [{p['z_um'][0]}, {p['z_um'][1]}]
step_nm = {p['step_nm']}
pml_cells = {p['pml_cells']}
spectrum = [1.5, 1.6, {p['points']}]
[[task.rect]]
layer = "Si"
center_um = [{p['length_um'] / 2}, 0]
size_um = [{p['length_um'] + 2}, 0.5]
[[task.source]]
type = "mode"
normal = "x"
at_um = {p['source_um']}
polarization = "te"
[[task.monitor]]
type = "mode"
name = "through"
normal = "x"
at_um = {p['through_um']}
polarization = "te"
[[task.monitor]]
type = "flux"
name = "flux"
normal = "x"
at_um = {p['through_um']}
"""


def ours(p, job_path, threads):
    out = subprocess.run([p["program"], job_path, "--threads", str(threads)], capture_output=True, text=True,
                         check=True)
    return json.loads([line for line in out.stdout.splitlines() if line.startswith("{")][-1])


def meep_run(p):
    """Runs inside meep's own process."""
    import meep as mp

    step = p["step_nm"] / 1000
    resolution = 1 / step
    lx = p["length_um"]
    ly = p["y_um"][1] - p["y_um"][0]
    lz = p["z_um"][1] - p["z_um"][0]
    pml = p["pml_cells"] * step
    # Our coordinates to meep's, whose cell is centred on the origin.
    x_of = lambda x: x - lx / 2  # noqa: E731
    y_mid = (p["y_um"][0] + p["y_um"][1]) / 2
    z_mid = (p["z_um"][0] + p["z_um"][1]) / 2
    f0 = 1 / 1.55
    wavelengths = [1.5 + (1.6 - 1.5) * i / (p["points"] - 1) for i in range(p["points"])]
    freqs = [1 / w for w in wavelengths]
    bandwidth = max(2 * max(abs(f - f0) for f in freqs), 0.05 * f0)
    fwidth = math.pi * bandwidth / math.sqrt(math.log(2))  # the same half-power width
    silicon, silica = mp.Medium(epsilon=p["eps_core"]), mp.Medium(epsilon=p["eps_clad"])
    start = time.perf_counter()
    span = mp.Vector3(0, ly, lz)
    sources = [mp.EigenModeSource(mp.GaussianSource(f0, fwidth=fwidth), center=mp.Vector3(x_of(p["source_um"])),
                                  size=span, eig_band=1, eig_parity=mp.NO_PARITY, direction=mp.X)]
    sim = mp.Simulation(cell_size=mp.Vector3(lx, ly, lz), resolution=resolution, default_material=silica,
                        geometry=[mp.Block(size=mp.Vector3(mp.inf, 0.5, 0.22),
                                           center=mp.Vector3(0, 0 - y_mid, 2.11 - z_mid), material=silicon)],
                        boundary_layers=[mp.PML(pml)], sources=sources, eps_averaging=True)
    reference = sim.add_mode_monitor(freqs, mp.ModeRegion(center=mp.Vector3(x_of(p["source_um"] + 3 * step)),
                                                          size=span))
    through = sim.add_mode_monitor(freqs, mp.ModeRegion(center=mp.Vector3(x_of(p["through_um"])), size=span))
    flux = sim.add_flux(freqs, mp.FluxRegion(center=mp.Vector3(x_of(p["through_um"])), size=span))
    sim.init_sim()
    setup = time.perf_counter() - start
    sim.run(until_after_sources=mp.stop_when_fields_decayed(10 / f0, mp.Ey, mp.Vector3(x_of(p["through_um"])),
                                                            1e-8))
    a_in = sim.get_eigenmode_coefficients(reference, [1], eig_parity=mp.NO_PARITY).alpha[0, :, 0]
    a_out = sim.get_eigenmode_coefficients(through, [1], eig_parity=mp.NO_PARITY).alpha[0, :, 0]
    mode = [abs(o) ** 2 / abs(i) ** 2 for o, i in zip(a_out, a_in)]
    launched = [abs(i) ** 2 for i in a_in]
    power = [f / l for f, l in zip(mp.get_fluxes(flux), launched)]
    seconds = time.perf_counter() - start
    return {"meep": mp.__version__, "threads": 1, "setup_s": setup, "seconds": seconds,
            "steps": sim.fields.t, "wavelengths_um": wavelengths, "mode": mode, "flux": power}


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--meep-inside":
        print(json.dumps(meep_run(json.loads(sys.argv[2]))), flush=True)
        return
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    p = parameters(sys.argv)
    with tempfile.TemporaryDirectory() as scratch:
        job_path = os.path.join(scratch, "strip.toml")
        with open(job_path, "w") as f:
            f.write(job_text(p))
        runs = [ours(p, job_path, 1), ours(p, job_path, 0)]
    for r in runs:
        print(json.dumps(r), flush=True)
    print(json.dumps({"load": os.getloadavg()}), flush=True)
    if not p["meep"]:
        return
    p["eps_core"], p["eps_clad"] = runs[0]["eps_core"], runs[0]["eps_clad"]
    try:
        out = subprocess.run([MEEP_PYTHON, os.path.abspath(__file__), "--meep-inside", json.dumps(p)],
                             capture_output=True, text=True, check=True)
    except (OSError, subprocess.CalledProcessError) as e:
        print(f"meep: not run ({e})")
        return
    meep = json.loads([line for line in out.stdout.splitlines() if line.startswith("{")][-1])
    print(json.dumps(meep), flush=True)
    worst = max(abs(a - b) for a, b in zip(runs[0]["mode"], meep["mode"]))
    print(json.dumps({"largest_transmission_difference": worst, "ours_1_thread_s": runs[0]["seconds"],
                      f"ours_{runs[1]['threads']}_threads_s": runs[1]["seconds"], "meep_1_core_s": meep["seconds"],
                      "ratio_1_thread": runs[0]["seconds"] / meep["seconds"], "load": os.getloadavg()}))


if __name__ == "__main__":
    main()
