"""run_job of a "modes" job: its events, and a wide guide against a slab solved here with SciPy."""

import json

import numpy as np
import pytest
from scipy.optimize import brentq

import quarnelite._quarnelite as q

STRIP = """\
name = "strip"
[task]
kind = "modes"
stack = "soi_220"
wavelength_um = 1.55
layer = "Si"
x_um = [-1, 1]
z_um = [1.5, 2.8]
step_nm = 50
[[task.rect]]
layer = "Si"
center_um = [0, 0]
size_um = [0.5, 4]
[task.sweep]
parameter = "wavelength"
from = 1.5
to = 1.6
points = 3
"""


def events(run):
    return [json.loads(e) for e in run["events"]]


def test_a_modes_job_logs_its_modes_and_sweep_points(tmp_path):
    run = q.run_job(None, STRIP, "toml", tmp_path, None)
    assert run["stopped"] is None
    log = events(run)
    types = [e["type"] for e in log]
    assert types[:4] == ["started", "scene", "permittivity", "solver"]
    assert types[-1] == "finished"
    modes = [e for e in log if e["type"] == "mode"]
    assert [m["label"] for m in modes] == [f"mode {k + 1} of {len(modes)}" for k in range(len(modes))]
    indices = [m["effective_index"][0] for m in modes]
    assert indices == sorted(indices, reverse=True)
    assert 2.3 < indices[0] < 2.6 and modes[0]["te_fraction"] > 0.9
    points = [e for e in log if e["type"] == "sweep_point"]
    assert [p["value"] for p in points] == [1.5, 1.55, 1.6]
    # Longer wavelengths reach further into the oxide: a lower index.
    firsts = [p["effective_indices"][0][0] for p in points]
    assert firsts[0] > firsts[1] > firsts[2]


def slab_te0(n_core, n_clad, thickness, wavelength):
    """Fundamental TE index of a symmetric slab from its dispersion relation."""
    k0 = 2 * np.pi / wavelength

    def mismatch(n):
        kx = k0 * np.sqrt(n_core**2 - n**2)
        gamma = k0 * np.sqrt(n**2 - n_clad**2)
        return np.tan(kx * thickness / 2) - gamma / kx

    # TE0 has k_x d / 2 in (0, pi / 2): tan runs from 0 to infinity there.
    lowest = np.sqrt(max(n_core**2 - (np.pi / (k0 * thickness)) ** 2, n_clad**2))
    return brentq(mismatch, lowest + 1e-9, n_core - 1e-9)


def test_a_wide_rectangle_is_close_to_its_slab(tmp_path):
    job = """\
name = "wide"
[task]
kind = "modes"
stack = "soi_220"
wavelength_um = 1.55
layer = "Si"
x_um = [-5.5, 5.5]
z_um = [1.2, 3.0]
step_nm = 20
modes = 1
[[task.rect]]
layer = "Si"
center_um = [0, 0]
size_um = [10, 4]
"""
    log = events(q.run_job(None, job, "toml", tmp_path, None))
    scene = next(e for e in log if e["type"] == "scene")
    core = next(layer for layer in scene["layers"] if layer["name"] == "Si")
    n_si = np.sqrt(core["material"]["eps"])
    n_ox = np.sqrt(scene["cladding"]["eps"])
    assert np.sqrt(core["background"]["eps"]) == n_ox
    mode = next(e for e in log if e["type"] == "mode")
    assert mode["effective_index"][0] == pytest.approx(slab_te0(n_si, n_ox, 0.22, 1.55), abs=5e-3)
    assert mode["te_fraction"] > 0.95
