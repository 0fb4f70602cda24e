"""slab_modes against an independent solution of the three-layer dispersion relation."""

import numpy as np
import pytest
from scipy.optimize import brentq

import quarnelite._quarnelite as q
from quarnelite import errors


def oracle(below, core, above, d, polarization, wavelength):
    """Effective indices from κd = mπ + atan(ρ_b γ_b/κ) + atan(ρ_a γ_a/κ), solved by brentq."""
    k0 = 2 * np.pi / wavelength
    top = max(below, above)
    rho_b = (core / below) ** 2 if polarization == "tm" else 1.0
    rho_a = (core / above) ** 2 if polarization == "tm" else 1.0

    def phase(n, m):
        kappa = k0 * np.sqrt(core**2 - n**2)
        gb, ga = k0 * np.sqrt(n**2 - below**2), k0 * np.sqrt(n**2 - above**2)
        return kappa * d - np.arctan(rho_b * gb / kappa) - np.arctan(rho_a * ga / kappa) - m * np.pi

    indices = []
    m = 0
    while phase(top, m) > 0:
        # phase(·, m) falls to -π/2·… < 0 just below the core index.
        hi = core - 1e-15 * core
        indices.append(brentq(phase, top, hi, args=(m,), xtol=1e-16, rtol=4 * np.finfo(float).eps, maxiter=500))
        m += 1
    return indices


CASES = [
    # below, core, above, thickness, wavelength
    (1.444, 3.476, 1.444, 0.22, 1.55),
    (1.444, 3.476, 1.0, 0.22, 1.55),
    (1.444, 3.476, 1.0, 2.0, 1.55),
    (1.0, 1.5, 1.0, 5.0, 0.633),
    (1.45, 1.46, 1.0, 20.0, 1.31),
    (1.444, 2.0, 1.2, 1.7, 1.0),
    (1.0, 1.01, 1.005, 30.0, 1.55),
    (1.5, 2.2, 1.33, 0.4, 0.8),
]


@pytest.mark.parametrize("polarization", ["te", "tm"])
@pytest.mark.parametrize("below, core, above, thickness, wavelength", CASES)
def test_effective_indices_match_the_oracle(below, core, above, thickness, wavelength, polarization):
    modes = q.slab_modes(below, core, above, thickness, polarization, wavelength, np.zeros(0))
    expected = oracle(below, core, above, thickness, polarization, wavelength)
    assert len(modes) == len(expected)
    for m, (mode, n) in enumerate(zip(modes, expected)):
        assert mode["order"] == m and mode["polarization"] == polarization
        assert abs(mode["effective_index"] - n) < 1e-12, (m, mode["effective_index"], n)


@pytest.mark.parametrize("polarization", ["te", "tm"])
def test_mode_count_follows_cutoffs(polarization):
    # Thicknesses a hair below and above each cut-off of an asymmetric slab.
    below, core, above, wavelength = 1.444, 3.476, 1.0, 1.55
    k0 = 2 * np.pi / wavelength
    # At the cut-off n_eff = n_below: γ_b = 0 and κd = mπ + atan(ρ_a γ_a / κ).
    rho_above = (core / above) ** 2 if polarization == "tm" else 1.0
    na = np.sqrt(core**2 - below**2)
    cutoff_phase = np.arctan(rho_above * np.sqrt(below**2 - above**2) / na)
    for m in range(4):
        d_cut = (m * np.pi + cutoff_phase) / (k0 * na)
        for factor, count in ((1 - 1e-9, m), (1 + 1e-9, m + 1)):
            modes = q.slab_modes(below, core, above, d_cut * factor, polarization, wavelength, np.zeros(0))
            assert len(modes) == count, (m, factor)


@pytest.mark.parametrize("arguments, cls, fields", [
    ((1.0, 1.0, 1.0, 0.22, "te", 1.55), errors.InvalidValue,
     ("slab", "the core (1) must have the highest index, not 1 and 1")),
    ((0.5, 3.0, 1.0, 0.22, "te", 1.55), errors.InvalidValue,
     ("slab", "indices must be finite and at least 1, got 0.5, 3, 1")),
    ((1.44, float("nan"), 1.0, 0.22, "te", 1.55), errors.InvalidValue,
     ("slab", "indices must be finite and at least 1, got 1.44, NaN, 1")),
    ((1.44, 3.0, 1.0, 0.0, "te", -1.0), errors.InvalidValue, ("slab", "the thickness must be positive, got 0 um")),
    ((1.44, 3.0, 1.0, -0.0, "te", 1.55), errors.InvalidValue, ("slab", "the thickness must be positive, got -0 um")),
    ((1.44, 3.0, 1.0, 0.22, "te", 0.0), errors.InvalidValue,
     ("wavelength", "must be positive and finite, got 0 um")),
    ((1.44, 3.0, 1.0, 0.22, "te", float("inf")), errors.InvalidValue,
     ("wavelength", "must be positive and finite, got inf um")),
    ((1.0, 1.0, 1.0, 0.0, " te", 0.0), errors.InvalidValue,
     ("polarization", 'is "te" or "tm", not " te"')),
    ((1.44, 3.0, 1.0, 0.22, "", 1.55), errors.InvalidValue, ("polarization", 'is "te" or "tm", not ""')),
    ((1.44, 3.0, 1.0, 0.22, "tè", 1.55), errors.InvalidValue, ("polarization", 'is "te" or "tm", not "tè"')),
])
def test_refusals(arguments, cls, fields):
    with pytest.raises(cls) as info:
        q.slab_modes(*arguments, np.zeros(0))
    assert (info.value.what, info.value.reason) == fields
    assert str(info.value) == f"invalid {fields[0]}: {fields[1]}"


def test_records(soi):
    x = np.array([-0.3, 0.0, 0.11, 0.22, 0.5])
    for pol in ("TE", "Tm"):
        modes = q.slab_modes(*soi, pol, 1.55, x)
        assert modes
        for m, mode in enumerate(modes):
            assert list(mode) == ["polarization", "order", "effective_index", "x_um", "field"]
            assert mode["polarization"] == pol.lower() and mode["order"] == m
            assert type(mode["order"]) is int and type(mode["effective_index"]) is float
            np.testing.assert_array_equal(mode["x_um"], x)
            assert mode["field"].shape == x.shape
    te0 = q.slab_modes(*soi, "te", 1.55, x)[0]["field"]
    assert te0[1] == 1.0 and np.all(te0 > 0)


def test_symmetric_te_field_is_the_textbook_profile():
    # Symmetric slab, TE0: cos(κ(x − d/2)) inside, even about the centre.
    n1, n2, d, lam = 1.5, 1.45, 3.0, 1.0
    x = np.linspace(-1.0, d + 1.0, 41)
    mode = q.slab_modes(n2, n1, n2, d, "te", lam, x)[0]
    k0 = 2 * np.pi / lam
    kappa = k0 * np.sqrt(n1**2 - mode["effective_index"] ** 2)
    gamma = k0 * np.sqrt(mode["effective_index"] ** 2 - n2**2)
    inside = np.cos(kappa * (x - d / 2)) / np.cos(kappa * d / 2)
    outside = np.exp(-gamma * np.maximum(-x, x - d))
    expected = np.where((x >= 0) & (x <= d), inside, outside)
    np.testing.assert_allclose(mode["field"], expected, rtol=1e-9, atol=1e-12)
