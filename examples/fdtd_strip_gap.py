"""An FDTD job from a TOML file: a silicon strip cut by a 100 nm gap.

`check_job` reads and plans the job without running it; `run_job` runs it
into a folder of its own under output/runs/, whose events.jsonl the job
appends to as it goes. A thread here reads those events while the job runs
and prints a progress line; afterwards the transmission, reflection and loss
spectra and the |E|² map are read back from the run folder's events.

    python examples/fdtd_strip_gap.py [--quick]
"""

import json
import sys
import threading
import time

import matplotlib.pyplot as plt
import numpy as np

import _support
import quarnelite

job_file = _support.HERE / "jobs" / "strip_gap.toml"
job = job_file.read_text()
if _support.QUICK:
    # Twice the step, thinner PMLs (a 3D window needs 2 x pml_cells + 4 cells
    # on every axis), fewer wavelengths.
    job = (job.replace("step_nm = 40", "step_nm = 80").replace("pml_cells = 10", "pml_cells = 6")
           .replace("spectrum = [1.45, 1.65, 41]", "spectrum = [1.45, 1.65, 11]"))

quarnelite.check_job(None, job, "toml")  # raises quarnelite.errors.ParseError on a faulty job
print(f"{job_file.name}: checked")
runs = _support.output_dir() / "runs"
runs.mkdir(exist_ok=True)


def follow(folders_before, done):
    """Prints the run's progress from its event log until `done` is set: one line kept up to
    date on a terminal, otherwise a line every few seconds."""
    terminal = sys.stdout.isatty()
    log, pending, printed = None, "", 0.0
    while not done.wait(0.2):
        if log is None:
            new = [f for f in runs.iterdir() if f not in folders_before]
            if not new or not (new[0] / "events.jsonl").exists():
                continue
            log = open(new[0] / "events.jsonl", encoding="utf-8")
        *complete, pending = (pending + log.read()).split("\n")  # the last piece may be half written
        progress = [e for e in map(json.loads, complete) if e["type"] == "fdtd_progress"]
        if progress and (terminal or time.monotonic() - printed >= 5.0):
            event, printed = progress[-1], time.monotonic()
            print(f"{chr(13) if terminal else ''}  step {event['step']:6d}, c·t = {event['time_um']:6.2f} of at most "
                  f"{event['until_um']:g} um, field at {event['decay']:.1e} of its peak",
                  end="" if terminal else "\n", flush=True)
    if log:
        log.close()


done = threading.Event()
watcher = threading.Thread(target=follow, args=(set(runs.iterdir()), done), daemon=True)
watcher.start()
started = time.monotonic()
run = quarnelite.run_job(None, job, "toml", runs, None)
done.set()
watcher.join()
if sys.stdout.isatty():
    print()  # ends the progress line
stopped = f", stopped early: {run['stopped']}" if run["stopped"] else ""
print(f"ran in {time.monotonic() - started:.1f} s into {run['dir']}{stopped}")

# Everything below comes from the run folder, as it would days later.
events = [json.loads(line) for line in (run["dir"] / "events.jsonl").read_text().splitlines()]
final = {e["monitor"]: e for e in events if e["type"] == "fdtd_spectrum" and e["last"]}
wavelength = np.array(final["through"]["wavelengths_um"])
through = final["through"]["series"]
transmitted = np.array(next(s["values"] for s in through if s["label"] == "towards +x"))
reflected = np.array(final["source 1"]["series"][0]["values"])
lost = 1 - transmitted - reflected
solver = next(e for e in events if e["type"] == "solver")
print(f"grid {dict(solver['details'])['dimensions']}")
print(f"{'λ (um)':>8}{'T':>9}{'R':>9}{'1 - T - R':>11}{'T (dB)':>9}")
for lam, t, r, loss in list(zip(wavelength, transmitted, reflected, lost))[:: 1 if _support.QUICK else 5]:
    print(f"{lam:>8.4f}{t:>9.4f}{r:>9.4f}{loss:>11.4f}{10 * np.log10(t):>9.3f}")
at = np.argmin(np.abs(wavelength - 1.55))
print(f"gap at 1.55 um: T = {transmitted[at]:.4f} ({10 * np.log10(transmitted[at]):.2f} dB), "
      f"R = {reflected[at]:.4f}, largest T + R = {(transmitted + reflected).max():.4f}")

field = next(e for e in events if e["type"] == "field")
raster = field["intensity"]
intensity = np.array(raster["values"]).reshape(raster["ny"], raster["nx"])
figure, (left, right) = plt.subplots(1, 2, figsize=(11, 4), layout="constrained",
                                     gridspec_kw={"width_ratios": [1, 1.3]})
left.plot(wavelength * 1e3, transmitted, label="T: through, in the TE mode")
left.plot(wavelength * 1e3, reflected, label="R: back into the source's mode")
left.plot(wavelength * 1e3, lost, label="1 - T - R: radiated")
left.set_xlabel("wavelength (nm)")
left.set_ylabel("power / launched power")
left.set_ylim(0, 1)
left.grid(alpha=0.3)
left.legend(loc="center right")
left.set_title("strip with a 100 nm gap, 3D FDTD")
image = right.imshow(np.log10(np.maximum(intensity / intensity.max(), 1e-4)), origin="lower", cmap="inferno",
                     extent=(raster["x0"], raster["x1"], raster["y0"], raster["y1"]), aspect="equal")
right.axvspan(3.0, 3.1, color="white", alpha=0.25)
right.set_xlabel("x (µm)")
right.set_ylabel("y (µm)")
right.set_title(f"|E|² at {field['wavelength_um']} µm in the layer's middle (log)")
figure.colorbar(image, ax=right, label="log10 |E|² / max", shrink=0.8)
_support.save(figure, "fdtd_strip_gap.png")
