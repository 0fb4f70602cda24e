"""A silicon strip, 0.5 x 0.22 um in silica at 1.55 um: its TE0 and TM0 full-vector modes
beside the modes of the 0.22 um silicon slab, with |E| maps of both.

    python examples/strip_modes.py [--quick]
"""

import matplotlib.pyplot as plt
import numpy as np

import _support
import quarnelite

WAVELENGTH = 1.55
WIDTH, HEIGHT = 0.5, 0.22
STEP = 0.04 if _support.QUICK else 0.01  # µm; the full grid takes a few seconds

n_si, n_sio2 = (quarnelite.refractive_index(m, np.array([WAVELENGTH]))[0].real for m in ("si", "sio2"))


def edges(low, core_low, core_high, high, step):
    """Cell edges from low to high with nodes on the core's two faces, about `step` apart."""
    parts = [(low, core_low), (core_low, core_high), (core_high, high)]
    return np.unique(np.concatenate([np.linspace(a, b, max(1, round((b - a) / step)) + 1) for a, b in parts]))


# The cross-section: x across the strip, y up; 1.0 um of silica on every side
# is enough for the fields to vanish at the window's edges ("zero" walls).
x = edges(-1.25, -WIDTH / 2, WIDTH / 2, 1.25, STEP)
y = edges(-1.0, 0.0, HEIGHT, 1.0 + HEIGHT, STEP)
xc, yc = (x[:-1] + x[1:]) / 2, (y[:-1] + y[1:]) / 2
core = (np.abs(xc)[None, :] < WIDTH / 2) & (yc[:, None] > 0) & (yc[:, None] < HEIGHT)
permittivity = np.where(core, n_si**2, n_sio2**2).astype(complex)

modes = quarnelite.vector_modes(
    x_um=x, y_um=y, permittivity=permittivity, wavelength_um=WAVELENGTH,
    count=2,                  # the two modes of highest index: TE0 and TM0
    near_index=None,          # search near silicon's index, the section's largest
    boundaries=["zero"] * 4,  # walls on the west, east, south and north edges
    pml_um=[0.0] * 4,         # no PML: guided modes have vanished at the walls
    pml_strength=0.0,
    timeout_s=None)           # no time limit
te0 = next(m for m in modes if m["te_fraction"] > 0.5)
tm0 = next(m for m in modes if m["te_fraction"] <= 0.5)

# The slab of the same thickness bounds each strip mode from above: the strip
# confines the light sideways too, which lowers its index.
samples = np.linspace(-1.0, 1.0 + HEIGHT, 5)
slab = {pol: quarnelite.slab_modes(n_sio2, n_si, n_sio2, HEIGHT, pol, WAVELENGTH, samples)[0]["effective_index"]
        for pol in ("te", "tm")}

print(f"silicon strip {WIDTH} x {HEIGHT} um in silica, λ = {WAVELENGTH} um, step {STEP * 1000:.0f} nm")
print(f"n(Si) = {n_si:.6f}, n(SiO2) = {n_sio2:.6f}")
print(f"{'mode':<6}{'strip n_eff':>14}{'TE fraction':>14}{'slab n_eff':>14}")
for name, mode, pol in [("TE0", te0, "te"), ("TM0", tm0, "tm")]:
    print(f"{name:<6}{mode['effective_index'].real:>14.6f}{mode['te_fraction']:>14.4f}{slab[pol]:>14.6f}")

figure, panels = plt.subplots(1, 2, figsize=(10, 3.6), sharey=True, layout="constrained")
for axes, name, mode in zip(panels, ("TE0", "TM0"), (te0, tm0)):
    e = np.sqrt(sum(np.abs(mode[c]) ** 2 for c in ("ex", "ey", "ez")))
    # |E| is singular at the strip's corners: scale to the 99.5th percentile so
    # that those few cells do not wash out the rest of the map.
    image = axes.pcolormesh(mode["x_um"], mode["y_um"], np.minimum(e / np.percentile(e, 99.5), 1.0),
                            shading="nearest", cmap="magma")
    axes.add_patch(plt.Rectangle((-WIDTH / 2, 0), WIDTH, HEIGHT, fill=False, edgecolor="white", linewidth=0.8))
    axes.set_title(f"{name}: n_eff = {mode['effective_index'].real:.4f}, TE fraction {mode['te_fraction']:.3f}")
    axes.set_xlabel("x (µm)")
    axes.set_xlim(-1.0, 1.0)
    axes.set_ylim(-0.6, 0.6 + HEIGHT)
    axes.set_aspect("equal")
panels[0].set_ylabel("y (µm)")
figure.colorbar(image, ax=panels, label="|E|, relative (corner peaks clipped)")
_support.save(figure, "strip_modes.png")
