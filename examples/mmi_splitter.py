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
total = s11 + s21 + s31

# The three guides are alike: their ports' modes agree when no port window cuts its mode's tail.
print(f"MMI splitter, {result['polarization'].upper()}, cells {result['cell_um'][0] * 1000:.0f} nm;"
      f" port indices {', '.join(f'{n:.6f}' for n in result['effective_index'][0])}")
print(f"{'λ (um)':>8}{'|S11|² (dB)':>13}{'|S21|²':>10}{'|S31|²':>10}{'sum':>10}{'excess loss (dB)':>18}")
for lam, r, t2, t3, t in zip(result["wavelength_um"], s11, s21, s31, total):
    print(f"{lam:>8.4f}{10 * np.log10(r):>13.1f}{t2:>10.4f}{t3:>10.4f}{t:>10.4f}{-10 * np.log10(t2 + t3):>18.3f}")
# What the sum misses left the ports' fundamental modes: radiated where the
# multimode section ends, or carried on by the output guides' higher modes,
# which the ports do not count. The PMLs absorb both.
print(f"largest |S11|² + |S21|² + |S31|² = {total.max():.4f}; largest |S21|² - |S31|² = {np.abs(s21 - s31).max():.1e}")

figure, (top, bottom) = plt.subplots(2, 1, figsize=(8.5, 6), sharex=True, layout="constrained",
                                     gridspec_kw={"height_ratios": [3, 2]})
nm = result["wavelength_um"] * 1e3
top.plot(nm, s21, "o-", label="|S21|² (upper output)")
top.plot(nm, s31, "x--", label="|S31|² (lower output)")
top.plot(nm, total, ":", color="black", label="|S11|² + |S21|² + |S31|²")
top.set_ylabel("power fraction")
top.set_ylim(0, 1.05)
top.set_title("1x2 MMI splitter by FDFD (2D, effective index)")
# The reflection is below a thousandth: only a dB axis shows it.
bottom.plot(nm, 10 * np.log10(s11), "s-", color="C2", label="|S11|² (reflection)")
bottom.set_ylabel("reflection (dB)")
bottom.set_xlabel("wavelength (nm)")
for axes in (top, bottom):
    axes.grid(alpha=0.3)
    axes.legend(loc="upper left", bbox_to_anchor=(1.02, 1.0), borderaxespad=0)  # beside the curves
_support.save(figure, "mmi_splitter.png")
