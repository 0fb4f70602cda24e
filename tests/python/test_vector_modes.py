"""vector_modes: the full-vector modes of a cross-section, against the C++ facade."""

import inspect
import json
import os
import subprocess
from pathlib import Path

import numpy as np
import pytest

import quarnelite._quarnelite as q
from quarnelite import errors

OPEN = ["zero", "zero", "zero", "zero"]
NO_PML = [0.0, 0.0, 0.0, 0.0]


def strip(h=0.1):
    """A silicon strip 0.5 x 0.2 um in silica, off-centre in x so that a transposed layout shows."""
    x = np.round(np.arange(-1.0, 1.0 + h / 2, h), 12)
    y = np.round(np.arange(-0.7, 0.8 + h / 2, h), 12)
    xc, yc = (x[:-1] + x[1:]) / 2, (y[:-1] + y[1:]) / 2
    core = (np.abs(xc[None, :] + 0.05) < 0.25) & (yc[:, None] > 0) & (yc[:, None] < 0.2)
    eps = np.where(core, 3.476**2, 1.444**2).astype(complex)
    return x, y, eps


def solve(x, y, eps, count=2, boundaries=OPEN, pml_um=NO_PML, pml_strength=0.0, timeout_s=None, near_index=None,
          wavelength_um=1.55):
    return q.vector_modes(x, y, eps, wavelength_um, count, near_index, boundaries, pml_um, pml_strength, timeout_s)


def test_signature_and_doc():
    signature = inspect.signature(q.vector_modes)
    assert str(signature) == ("(x_um, y_um, permittivity, wavelength_um, count, near_index, boundaries, pml_um, "
                              "pml_strength, timeout_s)")
    assert q.vector_modes.__doc__ == "A cross-section's full-vector modes, each a dict with its fields as `(ny, nx)` arrays."


def test_equals_the_cpp_facade():
    root = Path(os.environ.get("QUARNELITE_SOURCE_DIR", Path(__file__).resolve().parents[2]))
    program = root / "build" / "facade_vector_modes_json"
    if not program.exists():
        pytest.skip("build/facade_vector_modes_json is built by scripts/build")
    x, y, eps = strip()
    boundaries, pml = ["zero", "zero", "electric", "zero"], [0.2, 0.3, 0.0, 0.2]
    request = {"x_um": x.tolist(), "y_um": y.tolist(), "permittivity": [[v.real, v.imag] for v in eps.ravel()],
               "wavelength_um": 1.55, "count": 2, "boundaries": boundaries, "pml_um": pml, "pml_strength": 2.0}
    expected = json.loads(subprocess.run([program], input=json.dumps(request), capture_output=True, check=True,
                                         text=True).stdout)
    modes = solve(x, y, eps, boundaries=boundaries, pml_um=pml, pml_strength=2.0)
    assert len(modes) == len(expected) == 2
    # The program and the module may be built for different instruction sets,
    # which round sums differently: the same results to a few ulps of the
    # eigenvalue, and the fields to what that moves in the eigenvectors.
    for mode, want in zip(modes, expected):
        assert list(mode) == ["effective_index", "te_fraction", "x_um", "y_um", "ex", "ey", "ez", "hx", "hy", "hz"]
        assert mode["effective_index"] == pytest.approx(complex(*want["effective_index"]), rel=1e-13)
        assert mode["te_fraction"] == pytest.approx(want["te_fraction"], rel=1e-9)
        assert mode["x_um"].tolist() == want["x_um"] and mode["y_um"].tolist() == want["y_um"]
        for name in ("ex", "ey", "ez", "hx", "hy", "hz"):
            field = mode[name]
            assert field.dtype == np.complex128 and field.shape == (len(y) - 1, len(x) - 1)
            assert field.flags.c_contiguous and field.base is not None
            flat = np.array([complex(re, im) for re, im in want[name]])
            assert np.allclose(field.ravel(), flat, rtol=0, atol=1e-8 * np.abs(flat).max())


def test_field_row_iy_column_ix_is_cell_ix_iy():
    x, y, eps = strip()
    te = solve(x, y, eps, count=1)[0]
    assert te["te_fraction"] > 0.9
    iy, ix = np.unravel_index(np.argmax(np.abs(te["hy"])), te["hy"].shape)
    # The peak lies in a core cell of the permittivity map at the same [iy, ix].
    assert eps[iy, ix].real > 10
    assert abs(te["x_um"][ix] + 0.05) < 0.25 and 0 < te["y_um"][iy] < 0.2


def test_shape_is_checked_first():
    x, y = np.linspace(0, 2, 21), np.linspace(0, 1.5, 16)
    message = "permittivity must have one value per cell, shape (ny, nx) = (15, 20), not [16, 20]"
    with pytest.raises(ValueError) as info:
        solve(x, y, np.ones((16, 20), complex), count=0, timeout_s=-1.0)
    assert str(info.value) == message
    with pytest.raises(ValueError, match=r"= \(0, 0\), not \[1, 1\]"):
        solve(np.zeros(0), np.zeros(0), np.ones((1, 1), complex))


@pytest.mark.parametrize("change, what, reason", [
    ({"count": 0}, "mode count", "must be at least 1"),
    ({"near_index": float("nan")}, "mode search", "the effective index to look near must be finite, got NaN"),
    ({"wavelength_um": 0.0}, "wavelength", "must be positive and finite, got 0 um"),
    ({"boundaries": ["zero", "Open", "zero", "zero"]}, "boundary",
     'is "zero", "electric" or "magnetic", not "Open"'),
    ({"boundaries": ["electric", "zero", "zero", "zero"], "pml_um": [0.2, 0, 0, 0]}, "PML",
     "the west edge has a mirror wall; a PML needs it open"),
    ({"pml_um": [1.0, 1.0, 0, 0]}, "PML", "the layers are thicker than the window"),
    ({"pml_strength": float("inf")}, "PML", "thicknesses and strength must be finite and not negative"),
])
def test_refusals_raise_invalid_value(change, what, reason):
    x, y, eps = strip()
    with pytest.raises(errors.InvalidValue) as info:
        solve(x, y, eps, **change)
    assert (info.value.what, info.value.reason) == (what, reason)


def test_a_str_for_the_four_boundaries_is_not_split_into_letters():
    x, y, eps = strip()
    with pytest.raises(TypeError, match="a str is not taken as a list of texts: give a list of str"):
        solve(x, y, eps, boundaries="zero")


def test_cross_section_refusals_come_from_the_solver():
    x, y, eps = strip()
    eps[3, 4] = complex("nan")
    with pytest.raises(errors.InvalidValue, match="every permittivity must be finite"):
        solve(x, y, eps)
    x2 = x.copy()
    x2[5] = x2[4]
    with pytest.raises(errors.InvalidValue, match="the x nodes must be finite and strictly increasing"):
        solve(x2, y, strip()[2])


def test_tiny_timeout_raises_timeout_error():
    x, y, eps = strip(0.05)
    with pytest.raises(TimeoutError) as info:
        solve(x, y, eps, timeout_s=1e-9)
    assert str(info.value) == "the mode solve stopped at its timeout, 0.000000001 s"
    with pytest.raises(ValueError, match="timeout_s must be positive and finite, or None, not -1"):
        solve(x, y, eps, timeout_s=-1.0)
    # A generous timeout changes nothing.
    assert solve(x, y, eps, count=1, timeout_s=600.0)[0]["effective_index"] == solve(x, y, eps, count=1)[0][
        "effective_index"]
