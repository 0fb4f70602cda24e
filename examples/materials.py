"""Catalogue materials: n and the group index at 1.31 and 1.55 um, and n(λ) over each model's range.

    python examples/materials.py
"""

import matplotlib.pyplot as plt
import numpy as np

import _support
import quarnelite

wavelength = np.array([1.31, 1.55])
print(f"{'material':<14} {'model':<32} {'λ (µm)':<8} {'n':<10} n_g")
for material, axis in [("sio2", None), ("si3n4", None), ("si", None), ("inp", None), ("linbo3", "extraordinary")]:
    n = quarnelite.refractive_index(material, wavelength, axis=axis)
    ng = quarnelite.group_index(material, wavelength, axis=axis)
    entry = next(m for m in quarnelite.materials() if m["id"] == material)
    name = next(model["name"] for model in entry["models"] if model["default"])
    for lam, ni, ngi in zip(wavelength, n, ng):
        print(f"{material:<14} {name:<32} {lam:<8} {ni.real:<10.6f} {ngi:.6f}")

# n(λ) of the default model of each material, over its own validity range.
figure, axes = plt.subplots(figsize=(8, 4.5))
for material, axis in [("sio2", None), ("si3n4", None), ("si", None), ("gaas", None), ("linbo3", "ordinary"),
                       ("linbo3", "extraordinary")]:
    entry = next(m for m in quarnelite.materials() if m["id"] == material)
    model = next(mo for mo in entry["models"] if mo["default"])
    shortest, longest = model["range_um"]
    lam = np.linspace(shortest, min(longest, 5.0), 60 if _support.QUICK else 300)
    n = quarnelite.refractive_index(material, lam, axis=axis)
    label = entry["formula"] + (f" ({axis})" if axis else "")
    axes.plot(lam, n.real, label=label)
axes.set_xlabel("vacuum wavelength λ (µm)")
axes.set_ylabel("refractive index n")
axes.set_xlim(0, 5)
axes.grid(alpha=0.3)
# Beside the axes, where it hides no curve.
axes.legend(loc="upper left", bbox_to_anchor=(1.02, 1.0), borderaxespad=0)
figure.tight_layout()
_support.save(figure, "refractive_index.png")
