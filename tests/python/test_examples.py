"""Every example in examples/ runs on its quick grid and prints figures that make physical sense."""

import os
import re
import subprocess
import sys
from pathlib import Path

import pytest

EXAMPLES = Path(__file__).resolve().parents[2] / "examples"
N_SI, N_SIO2 = 3.4757, 1.444024  # the catalogue's defaults at 1.55 um


def start(name, out, quick):
    """Runs examples/<name>.py with QUARNELITE_EXAMPLES_QUICK=`quick` and its pictures in `out`."""
    env = {**os.environ, "QUARNELITE_EXAMPLES_QUICK": quick, "QUARNELITE_EXAMPLES_OUT": str(out)}
    return subprocess.run([sys.executable, str(EXAMPLES / f"{name}.py")], env=env, cwd=out, capture_output=True,
                          text=True, timeout=600)


def run(name, out, quick="1"):
    """Runs examples/<name>.py (quickly, by default); its standard output."""
    done = start(name, out, quick)
    assert done.returncode == 0, done.stderr
    return done.stdout


def number(pattern, text):
    found = re.search(pattern, text)
    assert found, f"no match for {pattern!r} in:\n{text}"
    return float(found.group(1))


def check_materials(out):
    # Table rows: material, model, wavelength, n, n_g, columns two or more spaces apart.
    rows = [re.split(r"\s{2,}", line) for line in out.splitlines() if re.search(r"\s1\.(31|55)\s", line)]
    # Silicon at 1.55 um: n 3.4757 and a group index above n (normal dispersion).
    n, n_g = next((float(n), float(n_g)) for material, _, lam, n, n_g in rows if material == "Si" and lam == "1.55")
    assert n == pytest.approx(N_SI, abs=1e-4) and n < n_g < 4.0
    # The picture draws the materials of the table, no more and no fewer.
    plotted = re.search(r"^plotted: (.+)$", out, re.M)
    assert plotted, out
    assert sorted(plotted.group(1).split(", ")) == sorted({row[0] for row in rows})


def check_strip_modes(out):
    rows = {line.split()[0]: [float(v) for v in line.split()[1:]] for line in out.splitlines()
            if line.startswith(("TE0", "TM0"))}
    (te, te_fraction, te_slab), (tm, tm_fraction, tm_slab) = rows["TE0"], rows["TM0"]
    assert N_SIO2 < tm < te < N_SI
    # A strip guides less strongly than the slab of its thickness.
    assert te < te_slab and tm < tm_slab
    assert te_fraction > 0.9 and tm_fraction < 0.1
    # Far from the grid's limit only on coarse grids; femwell's limits are 2.4454 and 1.7703.
    assert te == pytest.approx(2.4454, abs=0.02) and tm == pytest.approx(1.7703, abs=0.05)


def check_circuits(out):
    for prefix in ("MZI", "ring"):
        measured = number(rf"{prefix} FSR measured = ([\d.]+) nm", out)
        expected = number(rf"{prefix} FSR measured = [\d.]+ nm, λ²/\(n_g Δ?L\) = ([\d.]+) nm", out)
        assert measured == pytest.approx(expected, rel=0.01)
    assert number(r"MZI extinction = ([\d.]+) dB", out) > 20
    # Every sampled dip as deep as the ring's closed form at resonance, within a tenth of a dB.
    shallowest = number(r"ring through dips = ([\d.]+) to", out)
    deepest = number(r"ring through dips = [\d.]+ to ([\d.]+) dB", out)
    analytic = number(r"ring through dips = .*, analytic ([\d.]+) dB", out)
    assert analytic - 0.15 <= shallowest <= deepest <= analytic + 0.05
    assert number(r"ring drop peak = (-[\d.]+) dB", out) == number(r"ring drop peak = .*, analytic (-[\d.]+) dB", out)
    assert number(r"touchstone max \|ΔS\| = ([\d.e+-]+)", out) < 1e-12


def check_mmi_splitter(out):
    # The three guides are alike, so their ports' modes must be too: a port window that ends
    # near its guide cuts the mode's tail and lowers its index.
    indices = [float(n) for n in re.search(r"port indices ([\d., ]+)", out).group(1).split(", ")]
    assert len(indices) == 3 and max(indices) - min(indices) <= 1e-4
    rows = [[float(v) for v in line.split()] for line in out.splitlines() if re.match(r"\s+1\.\d{4}\s", line)]
    assert len(rows) == 5
    for wavelength, s11_db, s21, s31, total, _ in rows:
        s11 = 10 ** (s11_db / 10)
        # A lossless device: what is neither reflected nor transmitted is radiated, never gained.
        assert total == pytest.approx(s11 + s21 + s31, abs=1e-3) and total <= 1 + 1e-6
        assert s21 == pytest.approx(s31, abs=1e-3)  # a symmetric splitter
        assert 0.4 < s21 < 0.5 and s11_db < -20


def check_fdtd_strip_gap(out):
    assert "strip_gap.toml: checked" in out
    assert re.search(r"step +\d+, c·t = ", out), "no progress line"
    rows = [[float(v) for v in line.split()] for line in out.splitlines() if re.match(r"\s+1\.\d{4}\s", line)]
    assert len(rows) == 11
    for wavelength, t, r, lost, _ in rows:
        assert 0.5 < t < 0.9 and 0 < r < 0.1
        assert t + r <= 1 + 1e-3


def check_structure_job(out):
    assert "started, scene, permittivity, permittivity, finished" in out
    counted = number(r"silicon area in the top view = ([\d.]+)", out)
    drawn = number(r"drawn = ([\d.]+)", out)
    assert counted == pytest.approx(drawn, rel=0.02)


def check_modes_job(out):
    n_oxide = number(r"oxide's index ([\d.]+)", out)
    firsts = [float(line.split()[1]) for line in out.splitlines() if re.match(r"\s+\d\.\d{3}\s", line)]
    assert len(firsts) == 4
    # The fundamental mode's index grows with the width, between the oxide's and silicon's.
    assert n_oxide < firsts[0] and firsts == sorted(firsts) and firsts[-1] < N_SI
    assert number(r"guided TE modes at the widest point: (\d+)", out) == 2


CHECKS = {name[len("check_"):]: check for name, check in globals().items() if name.startswith("check_")}


def test_every_example_is_checked():
    scripts = {p.stem for p in EXAMPLES.glob("*.py") if not p.stem.startswith("_")}
    assert scripts == set(CHECKS)


@pytest.mark.parametrize("value, quick", [("1", True), ("TRUE", True), ("yes", True), ("On", True),
                                          ("0", False), ("false", False), ("No", False), ("off", False), ("", False)])
def test_quick_only_for_a_true_value(value, quick, monkeypatch):
    monkeypatch.syspath_prepend(str(EXAMPLES))
    import _support

    monkeypatch.setenv("QUARNELITE_EXAMPLES_QUICK", value)
    assert _support.quick_from_environment() is quick


def test_a_false_value_keeps_the_full_grid(tmp_path):
    # The printed step: 40 nm on the quick grid, 10 nm on the full one.
    assert number(r"step (\d+) nm", run("strip_modes", tmp_path, quick="false")) == 10


def test_quick_refuses_an_unknown_value(tmp_path):
    done = start("strip_modes", tmp_path, quick="fast")
    assert done.returncode != 0 and "QUARNELITE_EXAMPLES_QUICK='fast'" in done.stderr
    assert "Traceback" not in done.stderr


@pytest.mark.parametrize("name", sorted(CHECKS))
def test_example(name, tmp_path):
    out = run(name, tmp_path)
    CHECKS[name](out)
    pictures = list(tmp_path.glob("*.png"))
    assert pictures and all(p.stat().st_size > 10_000 for p in pictures)
