"""A 1x2 MMI splitter by FDFD: |S21|², |S31|² and the reflection |S11|² over 1.5 to 1.6 um.

The device is the job file jobs/mmi_splitter.toml; `fdfd_s_parameters`
solves it at the wavelengths given here and returns the S-matrices.

    python examples/mmi_splitter.py [--quick]
"""

import matplotlib.pyplot as plt
import numpy as np

import _support
import quarnelite

job = (_support.HERE / "jobs" / "mmi_splitter.toml").read_text()
wavelength = np.linspace(1.5, 1.6, 21)
if _support.QUICK:
    # Twice the step, and PMLs of as many micrometres in half the cells.
    job = job.replace("step_nm = 40", "step_nm = 80").replace("pml_cells = 15", "pml_cells = 8")
    wavelength = np.linspace(1.5, 1.6, 5)

result = quarnelite.fdfd_s_parameters(None, job, "toml", wavelength)
power = np.abs(result["s"]) ** 2  # (wavelength, to port, from port)
s11, s21, s31 = power[:, 0, 0], power[:, 1, 0], power[:, 2, 0]

print(f"MMI splitter, {result['polarization'].upper()}, cells {result['cell_um'][0] * 1000:.0f} nm;"
      f" port indices {', '.join(f'{n:.4f}' for n in result['effective_index'][0])}")
print(f"{'λ (um)':>8}{'|S11|²':>10}{'|S21|²':>10}{'|S31|²':>10}{'sum':>10}{'excess loss (dB)':>18}")
for lam, r, t2, t3 in zip(result["wavelength_um"], s11, s21, s31):
    print(f"{lam:>8.4f}{r:>10.4f}{t2:>10.4f}{t3:>10.4f}{r + t2 + t3:>10.4f}{-10 * np.log10(t2 + t3):>18.3f}")
# What is missing from the sum left the guides and was absorbed by the PMLs.
print(f"largest |S11|² + |S21|² + |S31|² = {(s11 + s21 + s31).max():.4f}")

figure, axes = plt.subplots(figsize=(8.5, 4.2), layout="constrained")
nm = result["wavelength_um"] * 1e3
axes.plot(nm, s21, "o-", label="|S21|² (upper output)")
axes.plot(nm, s31, "x--", label="|S31|² (lower output)")
axes.plot(nm, s11, "s-", label="|S11|² (reflection)")
axes.plot(nm, s11 + s21 + s31, ":", color="black", label="sum")
axes.set_xlabel("wavelength (nm)")
axes.set_ylabel("power fraction")
axes.set_ylim(0, 1.05)
axes.set_title("1x2 MMI splitter by FDFD (2D, effective index)")
axes.grid(alpha=0.3)
axes.legend(loc="upper left", bbox_to_anchor=(1.02, 1.0), borderaxespad=0)  # beside the curves
_support.save(figure, "mmi_splitter.png")
