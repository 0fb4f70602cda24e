"""circuit_spectrum, read_touchstone and write_touchstone from Python."""

import inspect
import json
import os
import pathlib

import numpy as np
import pytest

import quarnelite._quarnelite as q
from quarnelite import errors

GUIDE = {"wavelength_um": 1.55, "n_eff": 2.4, "n_g": 4.2}


def mzi(l1=100.0, l2=160.0, dispersion=1200.0):
    """Two 50:50 couplers around arms of lengths l1 (upper) and l2 (lower)."""
    arm = {"kind": "waveguide", **GUIDE, "dispersion_ps_per_nm_km": dispersion}
    return {
        "instances": {
            "c1": {"kind": "coupler"},
            "top": {**arm, "length": l1},
            "bottom": {**arm, "length": l2},
            "c2": {"kind": "coupler"},
        },
        "connections": [["c1.o4", "top.o1"], ["top.o2", "c2.o1"], ["c1.o3", "bottom.o1"], ["bottom.o2", "c2.o2"]],
        "ports": {"in": "c1.o1", "in2": "c1.o2", "cross": "c2.o3", "bar": "c2.o4"},
    }


def ring(coupling=0.2, length=80.0, loss=3.0):
    """A point coupler whose cross output runs round a waveguide into its other input."""
    return {
        "instances": {
            "c": {"kind": "coupler", "coupling": coupling},
            "loop": {"kind": "waveguide", **GUIDE, "length": length, "loss": loss},
        },
        "connections": [["c.o3", "loop.o1"], ["loop.o2", "c.o2"]],
        "ports": {"in": "c.o1", "through": "c.o4"},
    }


def index(wavelength, n_eff=2.4, n_g=4.2, l0=1.55, dispersion=0.0):
    """n(λ) to second order; D = -(λ/c) d²n/dλ², D in ps/(nm km), λ in um."""
    d = wavelength - l0
    return n_eff - (n_g - n_eff) / l0 * d + 0.5 * (-299792458.0 * dispersion / (l0 * 1e12)) * d * d


def test_signatures_and_docs():
    expected = {
        "circuit_spectrum": ("(netlist, wavelength_um)", "A circuit's spectrum from its netlist as JSON."),
        "read_touchstone": ("(path, convention)", "A Touchstone file's S-parameters."),
        "write_touchstone": ("(path, ports, wavelength_um, s, convention, significant_digits)",
                             "Writes S-matrices `(nλ, n, n)` to a Touchstone file."),
    }
    for name, (signature, doc) in expected.items():
        function = getattr(q, name)
        assert str(inspect.signature(function)) == signature
        assert function.__doc__.split("\n\n")[0] == doc
    assert "FIFO" in q.circuit_spectrum.__doc__
    # What a replaced file keeps, as the C++ writer's contract says.
    kept = " ".join(q.write_touchstone.__doc__.split("\n\n")[1].split())
    for words in ["keeps its permission bits, and its owner and group where the process may set them",
                  "another hard link to the old file keeps the old content"]:
        assert words in kept


def test_mzi_against_its_closed_form():
    wavelengths = np.linspace(1.5, 1.6, 7)
    got = q.circuit_spectrum(json.dumps(mzi()), wavelengths)
    assert list(got) == ["ports", "wavelength_um", "s"]
    assert got["ports"] == ["in", "in2", "cross", "bar"]
    np.testing.assert_array_equal(got["wavelength_um"], wavelengths)
    assert got["s"].shape == (7, 4, 4) and got["s"].dtype == np.complex128
    beta = 2 * np.pi * index(wavelengths, dispersion=1200.0) / wavelengths
    half = beta * 60.0 / 2
    np.testing.assert_allclose(np.abs(got["s"][:, 2, 0]) ** 2, np.cos(half) ** 2, rtol=0, atol=1e-12)
    np.testing.assert_allclose(np.abs(got["s"][:, 3, 0]) ** 2, np.sin(half) ** 2, rtol=0, atol=1e-12)
    # Result arrays are the caller's: writing into them changes no later call.
    got["s"][:] = 0
    again = q.circuit_spectrum(json.dumps(mzi()), wavelengths)
    assert np.abs(again["s"][:, 2, 0]).max() > 0.1


def test_repeated_members_read_as_python_json_pairs():
    text = """{"instances": {"b": {"kind": "phase-shifter", "phase": 0.5, "phase": 1.5},
                             "a": {"kind": "y-branch", "excess_loss": 9, "excess_loss": 0.5}},
               "connections": [["a.o2", "b.o1"]],
               "ports": {"z": "a.o1", "y": "b.o2", "x": "a.o3"}}"""
    pairs = json.loads(text, object_pairs_hook=lambda items: items)
    # Python keeps every pair in document order; the netlist keeps the later
    # of two repeats inside an instance, and the instances and ports in order.
    canonical = {
        "instances": {name: dict(settings) for name, settings in dict(pairs)["instances"]},
        "connections": dict(pairs)["connections"],
        "ports": dict(dict(pairs)["ports"]),
    }
    got = q.circuit_spectrum(text, np.array([1.55]))
    expected = q.circuit_spectrum(json.dumps(canonical), np.array([1.55]))
    assert got["ports"] == [name for name, _ in dict(pairs)["ports"]] == ["z", "y", "x"]
    np.testing.assert_array_equal(got["s"], expected["s"])
    assert abs(got["s"][0, 1, 0]) == pytest.approx(np.sqrt(0.5) * 10 ** (-0.5 / 20), abs=1e-15)
    # A repeated top-level member is refused; a repeated port name reaches the netlist.
    with pytest.raises(errors.ParseError, match="duplicate field `ports`"):
        q.circuit_spectrum('{"instances": {}, "ports": {}, "ports": {}}', np.array([1.55]))
    with pytest.raises(errors.NetlistError, match="two external ports named x"):
        q.circuit_spectrum('{"instances": {"a": {"kind": "y-branch"}}, "ports": {"x": "a.o1", "x": "a.o2"}}',
                           np.array([1.55]))


def test_netlist_errors_raise_their_classes():
    with pytest.raises(errors.ParseError) as parse:
        q.circuit_spectrum("[]", np.array([1.55]))
    assert (parse.value.what, parse.value.reason) == (
        "netlist", "invalid length 0, expected struct Data with 3 elements at line 1 column 1")
    with pytest.raises(errors.InvalidValue) as invalid:
        q.circuit_spectrum(json.dumps(mzi()), np.array([1.55, 0.0]))
    assert invalid.value.what == "wavelength"
    with pytest.raises(TypeError) as listed:
        q.circuit_spectrum(json.dumps(mzi()), [1.55])
    assert listed.value.__notes__ == ["while processing 'wavelength_um'"]


def test_touchstone_instance_opens_its_file_from_the_working_directory(tmp_path, monkeypatch):
    s = np.array([[[0.1 - 0.2j, 0.6 + 0.7j], [0.6 + 0.7j, -0.3 + 0.05j]]] * 2)
    q.write_touchstone(tmp_path / "m.s2p", ["a", "b"], np.array([1.5, 1.6]), s, "engineering", None)
    monkeypatch.chdir(tmp_path)
    netlist = {"instances": {"m": {"kind": "touchstone", "file": "m.s2p", "convention": "Engineering"}},
               "ports": {"p": "m.o1", "q": "m.o2"}}
    got = q.circuit_spectrum(json.dumps(netlist), np.array([1.55]))
    np.testing.assert_allclose(got["s"][0], s[0], rtol=0, atol=1e-15)
    netlist["instances"]["m"]["file"] = "."
    with pytest.raises(errors.IoError):
        q.circuit_spectrum(json.dumps(netlist), np.array([1.55]))
    if hasattr(os, "mkfifo"):
        os.mkfifo(tmp_path / "fifo.s2p")
        netlist["instances"]["m"]["file"] = "fifo.s2p"
        with pytest.raises(errors.IoError):
            q.circuit_spectrum(json.dumps(netlist), np.array([1.55]))


def test_conventions_conjugate_across_and_keep_within(tmp_path):
    s = np.array([[[1 + 2j, 3 - 4j], [5 + 6j, 7 - 8j]], [[-1j, 0.5], [0.25j, -2]]])
    wavelengths = np.array([1.6, 1.5])
    q.write_touchstone(str(tmp_path / "a.s2p"), ["p", "q"], wavelengths, s, "ENGINEERING", None)
    back = q.read_touchstone(tmp_path / "a.s2p", "Physics")
    assert back["ports"] == ["o1", "o2"]
    np.testing.assert_allclose(back["wavelength_um"], wavelengths, rtol=1e-15)
    np.testing.assert_array_equal(back["s"], np.conj(s))
    same = q.read_touchstone(pathlib.Path(tmp_path / "a.s2p"), "engineering")
    np.testing.assert_array_equal(same["s"], s)
    with pytest.raises(errors.InvalidValue) as bad:
        q.read_touchstone(tmp_path / "missing.s2p", "")
    assert bad.value.what == "time convention"
    assert bad.value.reason.endswith(', not ""')


def test_write_shape_error_writes_no_file(tmp_path):
    target = tmp_path / "out.s2p"
    with pytest.raises(ValueError) as info:
        q.write_touchstone(target, ["a", "b"], np.array([1.5, 1.55, 1.6]), np.zeros((3, 2, 3), complex), "physics",
                           None)
    assert str(info.value) == "s must have the shape (nλ, n, n) = (3, 2, 2), not [3, 2, 3]"
    assert not target.exists()
    # A Fortran-ordered or strided s is copied in row-major order all the same.
    s = np.asfortranarray(np.arange(12).reshape(3, 2, 2) * (1 + 1j))
    q.write_touchstone(target, ["a", "b"], np.array([1.5, 1.55, 1.6])[::-1].copy()[::-1], s, "physics", 17)
    # The file lists increasing frequency: the longest wavelength first.
    np.testing.assert_array_equal(q.read_touchstone(target, "physics")["s"], s[::-1])


def test_ports_must_be_a_list_of_str(tmp_path):
    with pytest.raises(TypeError) as info:
        q.write_touchstone(tmp_path / "x.s2p", "ab", np.array([1.5]), np.zeros((1, 2, 2), complex), "physics", None)
    assert info.value.__notes__ == ["while processing 'ports'"]
    assert not (tmp_path / "x.s2p").exists()


def test_failed_write_keeps_the_old_file(tmp_path):
    target = tmp_path / "keep.s1p"
    q.write_touchstone(target, ["a"], np.array([1.5, 1.6]), np.ones((2, 1, 1), complex), "physics", None)
    before = target.read_bytes()
    with pytest.raises(errors.InvalidValue, match="frequencies must increase"):
        q.write_touchstone(target, ["a"], np.array([1.5, 1.5]), np.ones((2, 1, 1), complex), "physics", None)
    with pytest.raises(errors.InvalidValue, match="takes 1 to 17 significant digits, not 18"):
        q.write_touchstone(target, ["a"], np.array([1.5, 1.6]), np.ones((2, 1, 1), complex), "physics", 18)
    with pytest.raises(errors.InvalidValue, match="wavelength"):
        q.write_touchstone(target, ["a"], np.array([0.0, 1.6]), np.full((2, 1, 1), np.nan, complex), "physics",
                           None)
    assert target.read_bytes() == before
    with pytest.raises(TypeError):
        q.write_touchstone(target, ["a"], np.array([1.5, 1.6]), np.ones((2, 1, 1), complex), "physics", 2.0)


def test_rewriting_keeps_a_private_file_private(tmp_path):
    target = tmp_path / "private.s1p"
    ones = (["a"], np.array([1.5]), np.ones((1, 1, 1), complex), "physics", None)
    q.write_touchstone(target, *ones)
    target.chmod(0o600)
    q.write_touchstone(target, *ones)
    assert target.stat().st_mode & 0o7777 == 0o600


def test_names_up_to_the_systems_limit_are_written(tmp_path):
    ones = (["a"], np.array([1.5]), np.ones((1, 1, 1), complex), "physics", None)
    for name in ["n" * 251 + ".s1p", "a" + "é" * 125 + ".s1p"]:
        assert len(name.encode()) == 255
        q.write_touchstone(tmp_path / name, *ones)
        q.write_touchstone(tmp_path / name, *ones)  # and over the file
        np.testing.assert_array_equal(q.read_touchstone(tmp_path / name, "physics")["s"], ones[2])
    assert len(list(tmp_path.iterdir())) == 2


def test_write_refuses_what_is_not_a_file_and_writes_through_links(tmp_path):
    ones = (["a"], np.array([1.5]), np.ones((1, 1, 1), complex), "physics", None)
    os.mkfifo(tmp_path / "fifo.s1p")
    (tmp_path / "folder.s1p").mkdir()
    for name, reason in [("fifo.s1p", "not a regular file"), ("folder.s1p", os.strerror(21))]:
        with pytest.raises(errors.IoError) as info:
            q.write_touchstone(tmp_path / name, *ones)
        assert (info.value.path, info.value.reason) == (str(tmp_path / name), reason)
    assert (tmp_path / "fifo.s1p").is_fifo() and (tmp_path / "folder.s1p").is_dir()
    (tmp_path / "link.s1p").symlink_to("data.s1p")
    q.write_touchstone(tmp_path / "link.s1p", *ones)
    assert (tmp_path / "link.s1p").is_symlink() and (tmp_path / "data.s1p").is_file()
    np.testing.assert_array_equal(q.read_touchstone(tmp_path / "link.s1p", "physics")["s"], ones[2])
