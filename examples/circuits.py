"""Circuits from JSON netlists: a Mach-Zehnder interferometer and an add-drop ring resonator.

Transmission in dB, the free spectral range measured between neighbouring dips
against λ²/(n_g ΔL), the ring's dips and drop peak against their closed forms,
and the Mach-Zehnder's S-matrices written to a Touchstone file and read back.
The guides' n_eff 2.45 and n_g 4.2 at 1.55 um are about those of the
0.5 x 0.22 um silicon strip of strip_modes.py.

    python examples/circuits.py [--quick]
"""

import json

import matplotlib.pyplot as plt
import numpy as np

import _support
import quarnelite

NETLISTS = _support.HERE / "netlists"
# The ring's through dips are 0.3 nm wide at half depth but reach their full
# depth only within a few pm of resonance: a 1 pm step puts a sample within
# 0.5 pm of every resonance, at most 0.1 dB short of the full depth. The
# circuits solve in milliseconds, so the quick run keeps this grid too and
# only writes fewer wavelengths to the Touchstone file.
wavelength = np.linspace(1.5, 1.6, 100_001)


def minima(power):
    """Indices of the local minima of `power`."""
    return np.flatnonzero((power[1:-1] < power[:-2]) & (power[1:-1] <= power[2:])) + 1


def dips(power):
    """Wavelengths of the local minima of `power`, each refined by a parabola through three samples."""
    i = minima(power)
    left, mid, right = power[i - 1], power[i], power[i + 1]
    shift = 0.5 * (left - right) / (left - 2 * mid + right)
    return wavelength[i] + shift * (wavelength[1] - wavelength[0])


def fsr_near(centres, at=1.55):
    """The spacing of the two dips around `at`, and the wavelength halfway between them."""
    k = np.searchsorted(centres, at)
    return centres[k] - centres[k - 1], 0.5 * (centres[k] + centres[k - 1])


def transmission(spectrum, to, source):
    ports = spectrum["ports"]
    return np.abs(spectrum["s"][:, ports.index(to), ports.index(source)]) ** 2


results = {}
for name in ("mzi", "ring"):
    netlist = json.loads((NETLISTS / f"{name}.json").read_text())
    results[name] = (netlist, quarnelite.circuit_spectrum(json.dumps(netlist), wavelength))

# The Mach-Zehnder: light leaves by "cross" or "bar" as the arms' phase difference turns.
mzi, mzi_spectrum = results["mzi"]
arms = mzi["instances"]
delta_length = arms["long_arm"]["length"] - arms["short_arm"]["length"]
n_g = arms["long_arm"]["n_g"]
cross = transmission(mzi_spectrum, "cross", "in")
fsr, centre = fsr_near(dips(cross))
print(f"Mach-Zehnder: ΔL = {delta_length} um, n_g = {n_g}")
print(f"  MZI FSR measured = {fsr * 1e3:.4f} nm, λ²/(n_g ΔL) = {centre**2 / (n_g * delta_length) * 1e3:.4f} nm"
      f" at λ = {centre:.4f} um")
print(f"  MZI extinction = {10 * np.log10(cross.max() / cross.min()):.1f} dB (cross port)")

# The ring: two couplers joined by two half rings; at resonance the light
# leaves by "drop" instead of "through".
ring, ring_spectrum = results["ring"]
parts = ring["instances"]
length = parts["upper_half"]["length"] + parts["lower_half"]["length"]
n_g_ring = parts["upper_half"]["n_g"]
through = transmission(ring_spectrum, "through", "in")
drop = transmission(ring_spectrum, "drop", "in")
fsr_ring, centre_ring = fsr_near(dips(through))
print(f"Ring: L = {length:.4f} um, n_g = {n_g_ring}, couplings {parts['bus_coupler']['coupling']}"
      f" and {parts['drop_coupler']['coupling']}, loss {parts['upper_half']['loss']} dB/cm")
print(f"  ring FSR measured = {fsr_ring * 1e3:.4f} nm, λ²/(n_g L) = "
      f"{centre_ring**2 / (n_g_ring * length) * 1e3:.4f} nm at λ = {centre_ring:.4f} um")
# At resonance the add-drop ring passes (r1 - r2·a)² / (1 - r1·r2·a)² to "through"
# and κ1²·κ2²·a / (1 - r1·r2·a)² to "drop", with the couplers' self-couplings
# r = √(1 - κ²) and the round trip's field factor a = exp(-αL), α = loss·ln(10)/20
# per cm (Bogaerts et al., Laser Photonics Rev. 6, 47, 2012).
k1, k2 = parts["bus_coupler"]["coupling"], parts["drop_coupler"]["coupling"]  # power couplings κ²
r1, r2 = np.sqrt(1 - k1), np.sqrt(1 - k2)
a = np.exp(-parts["upper_half"]["loss"] * np.log(10) / 20 * length * 1e-4)
through_at_resonance = (r1 - r2 * a) ** 2 / (1 - r1 * r2 * a) ** 2
drop_at_resonance = k1 * k2 * a / (1 - r1 * r2 * a) ** 2
depths = -10 * np.log10(through[minima(through)])
print(f"  ring through dips = {depths.min():.1f} to {depths.max():.1f} dB deep ({len(depths)} dips),"
      f" analytic {-10 * np.log10(through_at_resonance):.1f} dB")
print(f"  ring drop peak = {10 * np.log10(drop.max()):.2f} dB, analytic {10 * np.log10(drop_at_resonance):.2f} dB")

# Touchstone: the frequencies are written in increasing order, the port names
# as o1, o2, ...; the S-matrices come back to the digits written. Every 25th
# wavelength (every 200th in the quick run) keeps the file small.
every = 200 if _support.QUICK else 25
written = mzi_spectrum["s"][::every]
touchstone = _support.output_dir() / "mzi.s4p"
quarnelite.write_touchstone(touchstone, mzi_spectrum["ports"], wavelength[::every], written, "physics", None)
back = quarnelite.read_touchstone(touchstone, "physics")
order = np.argsort(back["wavelength_um"])
difference = np.abs(back["s"][order] - written).max()
print(f"wrote {touchstone}; read back {len(back['wavelength_um'])} wavelengths, ports {back['ports']}")
print(f"  touchstone max |ΔS| = {difference:.2e}")

figure, (top, bottom) = plt.subplots(2, 1, figsize=(9, 6), sharex=True, layout="constrained")
nm = wavelength * 1e3
top.plot(nm, 10 * np.log10(cross), label="in → cross")
top.plot(nm, 10 * np.log10(transmission(mzi_spectrum, "bar", "in")), label="in → bar")
top.set_title(f"Mach-Zehnder, ΔL = {delta_length:g} µm: FSR {fsr * 1e3:.2f} nm")
bottom.plot(nm, 10 * np.log10(through), color="C2", label="in → through")
bottom.plot(nm, 10 * np.log10(drop), color="C3", label="in → drop")
bottom.set_title(f"add-drop ring, L = {length:.1f} µm: FSR {fsr_ring * 1e3:.2f} nm")
for axes in (top, bottom):
    axes.set_ylabel("transmission (dB)")
    axes.set_ylim(-40, 1)
    axes.grid(alpha=0.3)
    axes.legend(loc="upper left", bbox_to_anchor=(1.01, 1.0), borderaxespad=0)  # beside the curves
bottom.set_xlabel("wavelength (nm)")
_support.save(figure, "circuits.png")
