"""materials, refractive_index and group_index."""

import inspect
import json
import math
import os
import subprocess
from pathlib import Path

import numpy as np
import pytest

import quarnelite._quarnelite as q
from quarnelite import errors

IDS = ["sio2", "si3n4", "si", "gaas", "algaas", "ingap", "inp", "aln", "algan", "linbo3", "linbo3-mgo"]


def sellmeier(lam, terms, a=1.0):
    """n = √(a + Σ b·λ²/(λ² − c²)), c in µm."""
    lam2 = np.asarray(lam) ** 2
    return np.sqrt(a + sum(b * lam2 / (lam2 - c**2) for b, c in terms))


# Published formulas, computed here: (material, model, axis, terms, a).
FORMULAS = [
    ("sio2", None, None, [(0.6961663, 0.0684043), (0.4079426, 0.1162414), (0.8974794, 9.896161)], 1.0),
    ("si3n4", None, None, [(3.0249, 0.1353406), (40314, 1239.842)], 1.0),
    ("inp", None, None, [(2.316, math.sqrt(39220000e-8))], 7.255),
    ("inp", "glavorin-esplika-1965-77k", None, [(1.661, math.sqrt(43970000e-8))], 7.781),
    ("ingap", "kalputo-2002-sellmeier", None, [(3.27, 0.459)], 6.058),
    ("linbo3", None, "extraordinary",
     [(2.9804, math.sqrt(0.02047)), (0.5981, math.sqrt(0.0666)), (8.9543, math.sqrt(416.08))], 1.0),
    ("linbo3", None, "ordinary",
     [(2.6734, math.sqrt(0.01764)), (1.229, math.sqrt(0.05914)), (12.614, math.sqrt(474.6))], 1.0),
]


def test_signatures_and_docs():
    for f in (q.refractive_index, q.group_index):
        signature = inspect.signature(f)
        assert list(signature.parameters) == ["material", "wavelength_um", "model", "axis", "temperature_k",
                                              "composition"]
        assert [p.default for p in signature.parameters.values()][2:] == [None] * 4
        assert signature.parameters["material"].default is inspect.Parameter.empty
    assert str(inspect.signature(q.materials)) == "()"
    assert q.refractive_index.__doc__ == "n + iκ of a material at each wavelength (µm)."
    assert q.group_index.__doc__ == "The bulk group index of a material at each wavelength (µm)."
    assert q.materials.__doc__ == "The catalogue's materials, each a dict, its models dicts."


def test_materials_takes_no_arguments():
    with pytest.raises(TypeError, match=r"materials\(\) takes no arguments \(1 given\)"):
        q.materials(1)


def test_listing_shape():
    listed = q.materials()
    assert [m["id"] for m in listed] == IDS
    assert sum(len(m["models"]) for m in listed) == 29
    for material in listed:
        assert list(material) == ["id", "name", "formula", "models"]
        assert sum(model["default"] for model in material["models"]) == 1
        for model in material["models"]:
            assert list(model) == ["id", "name", "default", "axes", "range_um", "temperature_k", "composition",
                                   "accuracy", "sources"]
            assert type(model["range_um"]) is tuple and len(model["range_um"]) == 2
            assert set(model["axes"]) <= {"isotropic", "ordinary", "extraordinary"}
    sio2 = listed[0]["models"]
    assert sio2[0]["default"] and sio2[0]["range_um"] == (0.21, 3.71) and sio2[1]["temperature_k"] == 295.0
    assert sio2[0]["sources"][0].endswith(", Eq. (1), Table I")


def test_listing_matches_the_cpp_records():
    root = Path(os.environ.get("QUARNELITE_SOURCE_DIR", Path(__file__).resolve().parents[2]))
    program = root / "build" / "facade_materials_json"
    if not program.exists():
        pytest.skip("build/facade_materials_json is built by scripts/build")
    expected = json.loads(subprocess.run([program], capture_output=True, check=True, text=True).stdout)

    def plain(listing):
        # JSON has no NaN, no tuple: compare on JSON's terms.
        return json.loads(json.dumps(listing, allow_nan=True).replace("NaN", "null"))

    assert plain(q.materials()) == expected


@pytest.mark.parametrize("material, model, axis, terms, a", FORMULAS)
def test_index_follows_the_published_formula(material, model, axis, terms, a):
    listed = {m["id"]: m for m in q.materials()}[material]["models"]
    info = next(m for m in listed if (m["id"] == model if model else m["default"]))
    shortest, longest = info["range_um"]
    lam = np.linspace(shortest, longest, 41)
    n = q.refractive_index(material, lam, model=model, axis=axis)
    assert n.dtype == np.complex128 and n.shape == lam.shape
    np.testing.assert_allclose(n.real, sellmeier(lam, terms, a), rtol=4e-15)
    assert np.all(n.imag == 0)


@pytest.mark.parametrize("material, model, axis", [
    ("sio2", None, None), ("sio2", "quodane-salvine-2006", None), ("si", None, None), ("gaas", None, None),
    ("algaas", None, None), ("aln", None, "extraordinary"), ("linbo3-mgo", "tromvel-2008-e", None),
])
def test_group_index_is_n_minus_lambda_dn_dlambda(material, model, axis):
    listed = {m["id"]: m for m in q.materials()}[material]["models"]
    info = next(m for m in listed if (m["id"] == model if model else m["default"]))
    shortest, longest = info["range_um"]
    lam = np.linspace(shortest + 0.05 * (longest - shortest), longest - 0.05 * (longest - shortest), 9)
    ng = q.group_index(material, lam, model=model, axis=axis)
    h = 1e-4 * lam
    n_plus = q.refractive_index(material, lam + h, model=model, axis=axis).real
    n_minus = q.refractive_index(material, lam - h, model=model, axis=axis).real
    n = q.refractive_index(material, lam, model=model, axis=axis).real
    np.testing.assert_allclose(ng, n - lam * (n_plus - n_minus) / (2 * h), rtol=1e-6)


def test_parameters_reach_the_model():
    lam = np.array([1.55])
    warm = q.refractive_index("sio2", lam, "quodane-salvine-2006", None, 295.0)
    assert q.refractive_index("sio2", lam, model="quodane-salvine-2006")[0] == warm[0]
    assert q.refractive_index("sio2", lam, "quodane-salvine-2006", temperature_k=100)[0].real < warm[0].real
    x_low = q.refractive_index("algaas", lam, composition=0.1)[0].real
    x_high = q.refractive_index("algaas", lam, composition=0.6)[0].real
    assert x_low > x_high  # aluminium lowers the index
    # A temperature for a model without one is passed on and ignored.
    assert q.refractive_index("si", lam, temperature_k=1e9)[0] == q.refractive_index("si", lam)[0]


def test_empty_wavelengths():
    n = q.refractive_index("sio2", np.zeros(0))
    assert n.dtype == np.complex128 and n.shape == (0,)
    assert q.group_index("sio2", np.zeros(0)).dtype == np.float64
    with pytest.raises(errors.InvalidValue):
        q.refractive_index("nope", np.zeros(0))


def test_range_ends_are_inside():
    n = q.refractive_index("sio2", np.array([0.21, 3.71]))
    assert n.shape == (2,)


ALL_IDS = ", ".join(IDS)


@pytest.mark.parametrize("arguments, cls, fields", [
    (("SiO2", [1.55]), errors.InvalidValue,
     {"what": "material", "reason": f'no "SiO2" in the catalogue, which has {ALL_IDS}'}),
    (("sio2", [1.55], "nope"), errors.InvalidValue,
     {"what": "index model", "reason": 'sio2 has no model "nope", only brenvaud-1965, quodane-salvine-2006'}),
    (("aln", [0.6]), errors.InvalidValue,
     {"what": "axis",
      "reason": "Domvasta et al. 2015, Al-polar (aln) has the axes ordinary and extraordinary: choose one"}),
    (("aln", [0.6], None, "Ordinary"), errors.InvalidValue,
     {"what": "axis",
      "reason": 'Domvasta et al. 2015, Al-polar (aln) has the axes ordinary and extraordinary, not "Ordinary"'}),
    (("sio2", [1.55, 0.0, -1.0]), errors.InvalidValue,
     {"what": "wavelength", "reason": "must be positive and finite, got 0 um"}),
    (("sio2", [-1.0]), errors.InvalidValue, {"what": "wavelength", "reason": "must be positive and finite, got -1 um"}),
    (("sio2", [1.0, 0.2]), errors.OutsideValidity,
     {"material": "SiO2", "wavelength_um": 0.2, "shortest_um": 0.21, "longest_um": 3.71}),
    (("sio2", [1.55], "quodane-salvine-2006", None, 500), errors.InvalidValue,
     {"what": "temperature", "reason": "500 is outside the model's range 30 to 300"}),
    (("algaas", [1.55], None, None, None, -1e-300), errors.InvalidValue,
     {"what": "composition", "reason": "-1e-300 is outside the model's range 0 to 1"}),
])
@pytest.mark.parametrize("function", [q.refractive_index, q.group_index])
def test_refusals_raise_their_classes(function, arguments, cls, fields):
    material, wavelengths, *rest = arguments
    with pytest.raises(cls) as info:
        function(material, np.array(wavelengths, dtype=float), *rest)
    e = info.value
    assert type(e) is cls
    assert {name: getattr(e, name) for name in fields} == fields
    for name, value in fields.items():
        assert type(getattr(e, name)) is type(value) or isinstance(value, float)
    if cls is errors.InvalidValue:
        assert str(e) == f"invalid {fields['what']}: {fields['reason']}"
    else:
        assert str(e) == "SiO2 is only valid from 0.21 to 3.71 um, not at 0.2 um"


@pytest.mark.parametrize("name, value, message", [
    ("material", None, "'None' is not an instance of 'str'"),
    ("material", 3, "'int' object is not an instance of 'str'"),
    ("wavelength_um", [1.55], "'list' object is not an instance of 'ndarray'"),
    ("wavelength_um", np.array([1.55], dtype=np.float32), "expected a float64 array of 1 dimension, got a float32 array of 1 dimension"),
    ("wavelength_um", np.array([[1.55]]), "expected a float64 array of 1 dimension, got a float64 array of 2 dimensions"),
    ("model", 1, "'int' object is not an instance of 'str'"),
    ("axis", b"ordinary", "'bytes' object is not an instance of 'str'"),
    ("temperature_k", "300", "must be real number, not str"),
    ("composition", [0.1], "must be real number, not list"),
])
def test_argument_refusals(name, value, message):
    arguments = {"material": "sio2", "wavelength_um": np.array([1.55])}
    arguments[name] = value
    for function in (q.refractive_index, q.group_index):
        with pytest.raises(TypeError) as info:
            function(**arguments)
        assert str(info.value) == message
        assert info.value.__notes__ == [f"while processing '{name}'"]


def refractive_index(material, wavelength_um, model=None, axis=None, temperature_k=None, composition=None):
    pass


@pytest.mark.parametrize("args, kwargs", [
    ((), {}), (("sio2",), {}), (("sio2",) * 7, {}), (("sio2", None), {"material": "x"}),
    ((), {"wavelength_um": None}), (("sio2", None), {"colour": 1}),
])
def test_binding_errors(args, kwargs):
    with pytest.raises(TypeError) as expected:
        refractive_index(*args, **kwargs)
    for function in (q.refractive_index, q.group_index):
        with pytest.raises(TypeError) as got:
            function(*args, **kwargs)
        name = function.__name__
        assert str(got.value) == str(expected.value).replace("refractive_index()", f"{name}()")


def test_strided_inputs_equal_c_copies():
    from conftest import strided_views

    lam = np.linspace(0.5, 3.0, 11)
    reference_n = q.refractive_index("sio2", lam)
    reference_ng = q.group_index("sio2", lam)
    for label, view in strided_views(lam):
        np.testing.assert_array_equal(q.refractive_index("sio2", view), reference_n, err_msg=label)
        np.testing.assert_array_equal(q.group_index("sio2", view), reference_ng, err_msg=label)
    fortran = np.asfortranarray(np.stack([lam, lam]))[1]
    np.testing.assert_array_equal(q.refractive_index("sio2", fortran), reference_n)


def test_result_arrays_are_owned_and_writeable():
    lam = np.array([1.3, 1.55])
    n = q.refractive_index("si", lam)
    assert n.flags.c_contiguous and n.flags.writeable and n.base is not None
    n[:] = 0
    lam[:] = 9.0
    assert q.refractive_index("si", np.array([1.3, 1.55]))[0].real > 3
