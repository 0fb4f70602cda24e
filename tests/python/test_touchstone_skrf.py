"""read_touchstone against scikit-rf on the sample files scikit-rf ships. scikit-rf
is a peer that CI need not have: without it the test is skipped."""

import glob
import os
import re

import numpy as np
import pytest

import quarnelite._quarnelite as q

skrf = pytest.importorskip("skrf", reason="scikit-rf (PyPI scikit-rf) is not installed: no peer to compare with")

SAMPLES = sorted(f for f in glob.glob(os.path.join(os.path.dirname(skrf.__file__), "data", "*"))
                 if re.search(r"\.s\d+p$", f, re.IGNORECASE))


def test_there_are_samples():
    assert len(SAMPLES) >= 19


@pytest.mark.parametrize("path", SAMPLES, ids=os.path.basename)
def test_sample_reads_as_scikit_rf_reads_it(path):
    theirs = skrf.Network(path)
    ours = q.read_touchstone(path, "physics")
    assert ours["s"].shape == theirs.s.shape
    # Wavelengths in um from frequencies in Hz: c/f · 1e6.
    np.testing.assert_allclose(299792458.0 / ours["wavelength_um"] * 1e6, theirs.f, rtol=1e-14)
    # RI data are the same doubles; MA and DB go through cos/sin and powers.
    np.testing.assert_allclose(ours["s"], theirs.s, rtol=1e-13, atol=1e-15)
