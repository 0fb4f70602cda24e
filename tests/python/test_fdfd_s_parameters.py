"""fdfd_s_parameters: an fdfd job's S-parameters as arrays, against its own run."""

import json

import numpy as np
import pytest

import quarnelite.errors
import quarnelite._quarnelite as q

STRAIGHT = """\
name = "straight"
[task]
kind = "fdfd"
stack = "soi_220"
wavelength_um = 1.55
layer = "Si"
x_um = [-1.5, 1.5]
y_um = [-1.5, 1.5]
step_nm = 50
pml_cells = 10
sweep = ["wavelength", 1.5, 1.6, 3]
[[task.rect]]
layer = "Si"
center_um = [0, 0]
size_um = [4, 0.5]
[[task.port]]
x_um = -0.8
side = "left"
[[task.port]]
x_um = 0.8
side = "right"
"""


def test_own_wavelengths_shapes_and_views():
    got = q.fdfd_s_parameters(None, STRAIGHT, "toml", None)
    assert list(got) == ["ports", "wavelength_um", "s", "effective_index", "cell_um", "polarization"]
    assert got["ports"] == ["1 (left, x = -0.8 um)", "2 (right, x = 0.8 um)"]
    np.testing.assert_array_equal(got["wavelength_um"], [1.5, 1.55, 1.6])
    s, n = got["s"], got["effective_index"]
    assert s.shape == (3, 2, 2) and s.dtype == np.complex128
    assert n.shape == (3, 2) and n.dtype == np.float64
    # C-order views of the flat lists, not copies.
    assert s.base is not None and s.flags.c_contiguous
    assert n.base is not None and n.flags.c_contiguous
    assert got["cell_um"] == (0.05, 0.05)
    assert got["polarization"] == "te"
    assert np.all(np.abs(np.abs(s[:, 1, 0]) - 1) < 1e-2)
    assert np.all(np.abs(s[:, 0, 0]) < 1e-3)


def test_equals_the_run_bit_for_bit(tmp_path):
    got = q.fdfd_s_parameters(None, STRAIGHT, "toml", np.array([1.55]))
    run = q.run_job(None, STRAIGHT.replace('sweep = ["wavelength", 1.5, 1.6, 3]\n', ""), "toml", str(tmp_path), None)
    events = [json.loads(e) for e in run["events"]]
    (logged,) = [e for e in events if e["type"] == "s_parameters"]
    s = np.array([[complex(*v) for v in row]
                  for row in logged["s"]])
    np.testing.assert_array_equal(got["s"][0], s)


def test_given_lists_and_errors():
    empty = q.fdfd_s_parameters(None, STRAIGHT, "toml", np.array([], dtype=float))
    assert empty["s"].shape == (0, 2, 2) and empty["effective_index"].shape == (0, 2)
    with pytest.raises(quarnelite.errors.InvalidValue, match="must be positive and finite, got -1 um"):
        q.fdfd_s_parameters(None, STRAIGHT, "toml", np.array([1.55, -1.0]))
    structure = STRAIGHT.replace('kind = "fdfd"', 'kind = "structure"')
    with pytest.raises(quarnelite.errors.ParseError, match='solves jobs of kind "fdfd", not "structure"'):
        q.fdfd_s_parameters(None, structure, "toml", None)
    with pytest.raises(TypeError):
        q.fdfd_s_parameters(None, STRAIGHT, "toml")


def _lateral_slab_index():
    """The effective index method by SciPy: the TE index of the 220 nm silicon slab, then the
    500 nm wide strip as a slab of that index in silica, by the TM equation (H along z)."""
    brentq = pytest.importorskip("scipy.optimize").brentq
    si = q.refractive_index("si", np.array([1.55]))[0].real
    ox = q.refractive_index("sio2", np.array([1.55]))[0].real
    k0 = 2 * np.pi / 1.55

    def root(n_core, n_clad, d, factor):
        def f(n):
            k = k0 * np.sqrt(n_core**2 - n**2)
            g = k0 * np.sqrt(n**2 - n_clad**2)
            return k * d - 2 * np.arctan(factor * g / k)

        return brentq(f, n_clad + 1e-12, n_core - 1e-12, xtol=1e-15, rtol=1e-15)

    slab = root(si, ox, 0.22, 1.0)
    return root(slab, ox, 0.5, (slab / ox) ** 2)


# The grid converges at second order: 5.0e-3 off at 20 nm, 1.2e-3 at 10 nm, 3.1e-4 at 5 nm.
@pytest.mark.parametrize("step_nm, tolerance", [(20, 6e-3), (10, 1.5e-3)])
def test_port_index_is_the_lateral_slab(step_nm, tolerance):
    job = f"""\
name = "index"
[task]
kind = "fdfd"
stack = "soi_220"
wavelength_um = 1.55
layer = "Si"
x_um = [-0.7, 0.7]
y_um = [-1.25, 1.25]
step_nm = {step_nm}
pml_cells = 10
[[task.rect]]
layer = "Si"
center_um = [0, 0]
size_um = [4, 0.5]
[[task.port]]
x_um = -0.45
side = "left"
"""
    got = q.fdfd_s_parameters(None, job, "toml", None)
    assert abs(got["effective_index"][0, 0] - _lateral_slab_index()) < tolerance
