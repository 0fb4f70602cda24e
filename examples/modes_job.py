"""A modes job in JSON: the modes of a silicon strip as its width goes from 0.3 to 1.0 um.

The job (jobs/strip_width_sweep.json) cuts the cross-section of a strip drawn
on the Si layer of a 220 nm SOI stack and sweeps the strip's width. Each sweep
point's event lists the effective indices and TE fractions of its modes: the
chart shows where the strip stops being single-mode.

    python examples/modes_job.py [--quick]
"""

import json

import matplotlib.pyplot as plt
import numpy as np

import _support
import quarnelite

job = json.loads((_support.HERE / "jobs" / "strip_width_sweep.json").read_text())
if _support.QUICK:
    job["task"]["step_nm"] = 50
    job["task"]["sweep"]["points"] = 4

text = json.dumps(job)
quarnelite.check_job(None, text, "json")
runs = _support.output_dir() / "runs"
runs.mkdir(exist_ok=True)
run = quarnelite.run_job(None, text, "json", runs, None)
events = [json.loads(e) for e in run["events"]]
scene = next(e for e in events if e["type"] == "scene")
n_oxide = np.sqrt(scene["cladding"]["eps"])
print(f"ran into {run['dir']}")
print(f"step {job['task']['step_nm']} nm; modes above the oxide's index {n_oxide:.4f}")

points = [e for e in events if e["type"] == "sweep_point"]
width = np.array([p["value"] for p in points])
# A narrow strip guides fewer modes than asked for: NaN fills the gaps.
count = job["task"]["modes"]
n_eff = np.array([[n[0] for n in p["effective_indices"]] + [np.nan] * (count - len(p["te_fractions"]))
                  for p in points])  # real parts
te = np.array([p["te_fractions"] + [np.nan] * (count - len(p["te_fractions"])) for p in points])
print(f"{'width (um)':>11}" + "".join(f"{f'mode {k + 1}':>20}" for k in range(n_eff.shape[1])))
for w, ns, fs in zip(width, n_eff, te):
    print(f"{w:>11.3f}" + "".join(f"{n:>12.5f} ({'TE' if f > 0.5 else 'TM'} {f:.2f})" if f == f else f"{'-':>20}"
                                  for n, f in zip(ns, fs)))
guided = n_eff > n_oxide
print(f"guided TE modes at the widest point: {int(((te[-1] > 0.5) & guided[-1]).sum())}")

figure, axes = plt.subplots(figsize=(7, 4.5), layout="constrained")
for k in range(n_eff.shape[1]):
    for pol, marker, colour in (("TE", "o", "C0"), ("TM", "s", "C3")):
        pick = (te[:, k] > 0.5) if pol == "TE" else (te[:, k] <= 0.5)
        axes.scatter(width[pick], n_eff[pick, k], marker=marker, color=colour,
                     label=f"{pol}-like" if k == 0 else None)
axes.axhline(n_oxide, color="gray", linestyle="--", label="oxide (cut-off)")
axes.set_ylim(bottom=n_oxide - 0.1)  # the cut-off line clear of the axis
axes.set_xlabel("strip width (µm)")
axes.set_ylabel("effective index")
axes.set_title("silicon strip, 220 nm thick, in oxide, λ = 1.55 µm")
axes.grid(alpha=0.3)
# Narrow strips guide few modes and those low: the upper left stays empty.
axes.legend(loc="upper left")
_support.save(figure, "modes_job.png")
