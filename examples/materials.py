"""Catalogue materials: n and the group index at 1.31 and 1.55 um, and n(λ) over each model's range.

    python examples/materials.py
"""

import matplotlib.pyplot as plt
import numpy as np

import _support
import quarnelite

# (catalogue id, crystal axis): the table and the picture show these, in this order.
MATERIALS = [("sio2", None), ("si3n4", None), ("si", None), ("inp", None), ("linbo3", "ordinary"),
             ("linbo3", "extraordinary")]
catalogue = {entry["id"]: entry for entry in quarnelite.materials()}


def label(material, axis):
    return catalogue[material]["formula"] + (f" ({axis})" if axis else "")


def default_model(material):
    return next(model for model in catalogue[material]["models"] if model["default"])


wavelength = np.array([1.31, 1.55])
print(f"{'material':<24}{'model':<34}{'λ (µm)':<8}{'n':<10}n_g")
for material, axis in MATERIALS:
    n = quarnelite.refractive_index(material, wavelength, axis=axis)
    ng = quarnelite.group_index(material, wavelength, axis=axis)
    for lam, ni, ngi in zip(wavelength, n, ng):
        print(f"{label(material, axis):<24}{default_model(material)['name']:<34}{lam:<8}{ni.real:<10.6f}{ngi:.6f}")

# n(λ) of the default model of each material, over its own validity range.
figure, axes = plt.subplots(figsize=(8, 4.5))
for material, axis in MATERIALS:
    shortest, longest = default_model(material)["range_um"]
    lam = np.linspace(shortest, min(longest, 5.0), 60 if _support.QUICK else 300)
    n = quarnelite.refractive_index(material, lam, axis=axis)
    axes.plot(lam, n.real, label=label(material, axis))
print(f"plotted: {', '.join(line.get_label() for line in axes.get_lines())}")
axes.set_xlabel("vacuum wavelength λ (µm)")
axes.set_ylabel("refractive index n")
axes.set_xlim(0, 5)
axes.grid(alpha=0.3)
# Beside the axes, where it hides no curve.
axes.legend(loc="upper left", bbox_to_anchor=(1.02, 1.0), borderaxespad=0)
figure.tight_layout()
_support.save(figure, "refractive_index.png")
