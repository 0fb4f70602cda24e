"""The conformance cases replayed from outside: each case's arguments go through
the public Python function it names, and what comes back, turned into the
case's JSON form, must match the library's own stored result."""

import json
import math
import pathlib

import numpy as np
import pytest

import quarnelite
import quarnelite._quarnelite as q

NAMES = [
    "materials/catalogue",
    "refractive_index/si",
    "refractive_index/si-one",
    "refractive_index/linbo3-extraordinary",
    "refractive_index/algaas-0.3",
    "group_index/sio2",
    "slab_modes/book-te",
    "slab_modes/book-tm",
    "slab_modes/thick-te",
    "vector_modes/strip-quarter",
    "check_job/modes",
    "run_job/modes",
    "fdfd_s_parameters/straight",
    "circuit_spectrum/mzi",
    "read_touchstone/mzi",
    "write_touchstone/mzi",
]

RELATIVE = 1e-12


@pytest.fixture(scope="module")
def cases(tmp_path_factory):
    return q._conformance(tmp_path_factory.mktemp("conformance"))


def jsonable(value):
    """A Python result in the JSON form of the stored results."""
    if isinstance(value, np.ndarray):
        return jsonable(value.tolist())
    if isinstance(value, (complex, np.complexfloating)):
        return [jsonable(float(value.real)), jsonable(float(value.imag))]
    if isinstance(value, (bool, np.bool_)):
        return bool(value)
    if isinstance(value, (int, np.integer)):
        return int(value)
    if isinstance(value, (float, np.floating)):
        return float(value) if math.isfinite(value) else None
    if isinstance(value, pathlib.PurePath):
        return str(value)
    if isinstance(value, dict):
        return {key: jsonable(item) for key, item in value.items()}
    if isinstance(value, (list, tuple)):
        return [jsonable(item) for item in value]
    return value


def compare(expected, got, ignore, where="result"):
    """Texts, integers, booleans and nulls exactly, floats to RELATIVE;
    members named in `ignore` are skipped at any depth."""
    if isinstance(expected, dict):
        assert isinstance(got, dict), f"{where}: {got!r} is no object"
        keys = set(expected) - set(ignore)
        assert set(got) - set(ignore) == keys, f"{where}: members {sorted(set(got))} != {sorted(set(expected))}"
        for key in sorted(keys):
            compare(expected[key], got[key], ignore, f"{where}.{key}")
    elif isinstance(expected, list):
        assert isinstance(got, list), f"{where}: {got!r} is no list"
        assert len(got) == len(expected), f"{where}: {len(got)} items, not {len(expected)}"
        for i, (e, g) in enumerate(zip(expected, got)):
            compare(e, g, ignore, f"{where}[{i}]")
    elif isinstance(expected, float):
        assert isinstance(got, float), f"{where}: {got!r} is no float"
        assert math.isclose(got, expected, rel_tol=RELATIVE, abs_tol=0.0), f"{where}: {got!r} != {expected!r}"
    else:  # str, int, bool, None
        assert type(got) is type(expected) and got == expected, f"{where}: {got!r} != {expected!r}"


def job_text(args):
    return dict(path=None, text=json.dumps(args["job"]), format="json")


def wavelengths(args):
    """The wavelengths as an array, and whether the case gave a bare number."""
    value = args["wavelength_um"]
    bare = not isinstance(value, list)
    return np.array([value] if bare else value, dtype=np.float64), bare


def index_call(function, args):
    array, bare = wavelengths(args)
    options = {key: args[key] for key in ("model", "axis", "temperature_k", "composition") if key in args}
    result = function(args["material"], array, **options)
    return result[0] if bare else result


def s_array(pairs):
    values = np.array(pairs, dtype=np.float64)
    return values[..., 0] + 1j * values[..., 1]


def replay(function, args):
    """The named function called with the case's arguments; its result in JSON form."""
    if function == "materials":
        return quarnelite.materials()
    if function in ("refractive_index", "group_index"):
        return index_call(getattr(quarnelite, function), args)
    if function == "slab_modes":
        return quarnelite.slab_modes(args["below"], args["core"], args["above"], args["thickness_um"],
                                     args["polarization"], args["wavelength_um"], np.array(args["x_um"]))
    if function == "vector_modes":
        permittivity = np.array(args["permittivity"], dtype=np.complex128)
        return quarnelite.vector_modes(np.array(args["x_um"]), np.array(args["y_um"]), permittivity,
                                       args["wavelength_um"], args["count"], None, args["boundaries"],
                                       [0.0, 0.0, 0.0, 0.0], 0.0, None)
    if function == "check_job":
        return quarnelite.check_job(**job_text(args))
    if function == "run_job":
        run = quarnelite.run_job(**job_text(args), runs_dir=args["runs_dir"], timeout_s=None)
        return {**run, "events": [json.loads(text) for text in run["events"]]}
    if function == "fdfd_s_parameters":
        return quarnelite.fdfd_s_parameters(**job_text(args), wavelength_um=wavelengths(args)[0])
    if function == "circuit_spectrum":
        netlist = {key: args[key] for key in ("connections", "instances", "ports") if args[key] is not None}
        return quarnelite.circuit_spectrum(json.dumps(netlist), wavelengths(args)[0])
    if function == "read_touchstone":
        return quarnelite.read_touchstone(args["path"], args["convention"])
    if function == "write_touchstone":
        spectrum = args["spectrum"]
        path = pathlib.Path(args["path"])
        quarnelite.write_touchstone(path, spectrum["ports"], np.array(spectrum["wavelength_um"]),
                                    s_array(spectrum["s"]), args["convention"], args["significant_digits"])
        return path.read_text(encoding="utf-8")
    raise AssertionError(f"no replay for {function}")


def test_cases_come_in_order_with_their_fields(cases):
    assert [c["name"] for c in cases] == NAMES
    for c in cases:
        assert list(c) == ["name", "function", "args", "result", "ignore"]
        assert c["function"] == c["name"].split("/")[0]
        assert c["function"] in quarnelite.__all__
        assert c["ignore"] == (["dir", "seconds"] if c["name"] == "run_job/modes" else [])


@pytest.mark.parametrize("index", range(len(NAMES)), ids=NAMES)
def test_replay_through_python(cases, index):
    case = cases[index]
    assert case["name"] == NAMES[index]
    args = json.loads(case["args"])
    expected = json.loads(case["result"])
    got = jsonable(replay(case["function"], args))
    compare(expected, got, case["ignore"])


def test_bare_and_listed_shapes(cases):
    by_name = {c["name"]: json.loads(c["result"]) for c in cases}
    assert len(by_name["refractive_index/si-one"]) == 2 and isinstance(by_name["refractive_index/si-one"][0], float)
    assert len(by_name["refractive_index/algaas-0.3"]) == 1 and len(by_name["refractive_index/algaas-0.3"][0]) == 2
    assert isinstance(by_name["group_index/sio2"], float)


def test_write_touchstone_names_another_file_than_it_reads(cases, tmp_path):
    case = next(c for c in cases if c["name"] == "write_touchstone/mzi")
    path = pathlib.Path(json.loads(case["args"])["path"])
    assert path.name == "written-by-binding.s4p"
    assert (path.parent / "written-by-vodl.s4p").read_text(encoding="utf-8") == json.loads(case["result"])


def test_missing_scratch_folder_is_made(tmp_path):
    scratch = tmp_path / "a" / "b"
    cases = q._conformance(str(scratch))
    assert len(cases) == len(NAMES)
    assert {p.name for p in scratch.iterdir()} >= {"runs", "mzi.s4p", "written-by-vodl.s4p"}


def test_undecodable_scratch_names_show_the_replacement_character(tmp_path):
    scratch = tmp_path / "bad\udcff"  # the byte 0xff, through the file-system encoding's escape
    cases = q._conformance(scratch)
    assert json.loads(cases[14]["args"])["path"] == str(tmp_path / "bad\ufffd" / "mzi.s4p")
    assert (scratch / "mzi.s4p").is_file()


def test_regular_file_as_scratch_is_an_io_error(tmp_path):
    file = tmp_path / "plain"
    file.write_text("not a folder")
    with pytest.raises(quarnelite.errors.IoError):
        q._conformance(file)


def test_signature_and_doc():
    assert q._conformance.__text_signature__ == "(scratch)"
    assert q._conformance.__doc__.startswith("The façade's conformance cases ([`facade::conformance`])")


def test_compare_catches_what_it_must():
    compare({"a": [1.0, {"seconds": 3.0}], "seconds": 1.0}, {"a": [1.0 + 1e-15, {"seconds": 9.0}], "seconds": 2.0},
            ["seconds"])
    for expected, got in [(1.0, 1.0 + 1e-11), (1, 1.0), (0.0, None), ("a", "b"), ([1.0], [1.0, 2.0]),
                          ({"a": 1}, {"a": 1, "b": 2})]:
        with pytest.raises(AssertionError):
            compare(expected, got, [])
