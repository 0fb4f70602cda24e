"""A structure job in YAML: the layout of a ring resonator beside its bus guide.

The job (jobs/ring_layout.yaml) names its lengths as parameters with units
("3 um", "450 nm") and draws a rectangle and a ring with them. The run writes
permittivity maps as events; the silicon area counted on the top view is
compared with the area drawn.

    python examples/structure_job.py [--quick]
"""

import json

import matplotlib.pyplot as plt
import numpy as np

import _support
import quarnelite

job = (_support.HERE / "jobs" / "ring_layout.yaml").read_text()
if _support.QUICK:
    job = job.replace("step_nm: 20", "step_nm: 50")

quarnelite.check_job(None, job, "yaml")
runs = _support.output_dir() / "runs"
runs.mkdir(exist_ok=True)
run = quarnelite.run_job(None, job, "yaml", runs, None)
events = [json.loads(e) for e in run["events"]]
print(f"ran into {run['dir']}: {', '.join(e['type'] for e in events)}")

scene = next(e for e in events if e["type"] == "scene")
layer = next(layer for layer in scene["layers"] if layer["name"] == "Si")
eps_si, eps_oxide = layer["material"]["eps"], layer["background"]["eps"]
views = [e for e in events if e["type"] == "permittivity"]  # the top view, then the side view


def values(raster):
    return np.array(raster["values"]).reshape(raster["ny"], raster["nx"])


# The maps sample the permittivity at cell centres: the silicon cells make a
# staircase of the shapes, whose area nears the drawn one as the step shrinks.
top = views[0]["raster"]
cell = (top["x1"] - top["x0"]) / top["nx"] * (top["y1"] - top["y0"]) / top["ny"]
area = ((values(top) - eps_oxide) / (eps_si - eps_oxide)).sum() * cell
radius, guide = 3.0, 0.45
drawn = 2 * np.pi * radius * guide + (top["x1"] - top["x0"]) * guide
print(f"ε(Si) = {eps_si:.4f}, ε(SiO2) = {eps_oxide:.4f} at {scene['wavelength_um']} um")
print(f"silicon area in the top view = {area:.4f} um², drawn = {drawn:.4f} um² "
      f"({top['nx']} x {top['ny']} cells)")

figure, panels = plt.subplots(2, 1, figsize=(6.5, 8), layout="constrained", height_ratios=[3.4, 1])
for axes, view in zip(panels, views):
    raster = view["raster"]
    image = axes.imshow(values(raster), origin="lower", cmap="Blues", vmin=1, vmax=eps_si,
                        extent=(raster["x0"], raster["x1"], raster["y0"], raster["y1"]))
    axes.set_title(view["view"])
    axes.set_xlabel(f"{view['axes'][0]} (µm)")
    axes.set_ylabel(f"{view['axes'][1]} (µm)")
figure.colorbar(image, ax=panels, label="relative permittivity ε", shrink=0.6)
_support.save(figure, "structure_job.png")
