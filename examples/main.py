"""The main example: indices of a few catalogue materials, and a plot of n(λ).

Run with scripts/demo (or python examples/main.py after scripts/install-python).
"""

import matplotlib

matplotlib.use("Agg")  # no display needed
import matplotlib.pyplot as plt
import numpy as np

import quarnelite

wavelength = np.array([1.31, 1.55])
print(f"{'material':<14} {'model':<32} {'λ (µm)':<8} {'n':<10} n_g")
for material, model, axis in [("sio2", None, None), ("si3n4", None, None), ("si", None, None),
                              ("inp", None, None), ("linbo3", None, "extraordinary")]:
    n = quarnelite.refractive_index(material, wavelength, model=model, axis=axis)
    ng = quarnelite.group_index(material, wavelength, model=model, axis=axis)
    entry = next(m for m in quarnelite.materials() if m["id"] == material)
    name = next(mo["name"] for mo in entry["models"] if (mo["id"] == model if model else mo["default"]))
    for lam, ni, ngi in zip(wavelength, n, ng):
        print(f"{material:<14} {name:<32} {lam:<8} {ni.real:<10.6f} {ngi:.6f}")

# n(λ) of the default model of each material, over its own validity range.
figure, axes = plt.subplots(figsize=(7, 4.5))
for material, axis in [("sio2", None), ("si3n4", None), ("si", None), ("gaas", None), ("linbo3", "ordinary"),
                       ("linbo3", "extraordinary")]:
    entry = next(m for m in quarnelite.materials() if m["id"] == material)
    model = next(mo for mo in entry["models"] if mo["default"])
    shortest, longest = model["range_um"]
    lam = np.linspace(shortest, min(longest, 5.0), 300)
    n = quarnelite.refractive_index(material, lam, axis=axis)
    label = entry["formula"] + (f" ({axis})" if axis else "")
    axes.plot(lam, n.real, label=label)
axes.set_xlabel("vacuum wavelength λ (µm)")
axes.set_ylabel("refractive index n")
axes.set_xlim(0, 5)
axes.legend(loc="center right")
axes.grid(alpha=0.3)
figure.tight_layout()
figure.savefig("refractive_index.png", dpi=120)
print("wrote refractive_index.png")
