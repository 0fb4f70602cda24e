"""The extension module itself: start-up, signatures, argument binding and conversion."""

import inspect
import subprocess
import sys

import numpy as np
import pytest

import quarnelite
import quarnelite._quarnelite as q


def test_version_and_all_in_order():
    assert q.core_version == "0.5.3"
    assert q.__all__[0] == "core_version"
    functions = q.__all__[1:]
    order = ["materials", "refractive_index", "group_index", "slab_modes", "vector_modes", "check_job", "run_job",
             "fdfd_s_parameters", "circuit_spectrum", "read_touchstone", "write_touchstone", "_conformance"]
    assert functions == order
    for name in functions:
        assert getattr(q, name).__module__ == "quarnelite._quarnelite"
        assert getattr(quarnelite, name) is getattr(q, name)


def test_slab_modes_signature_and_doc():
    signature = inspect.signature(q.slab_modes)
    assert str(signature) == "(below, core, above, thickness_um, polarization, wavelength_um, x_um)"
    assert all(p.kind is p.POSITIONAL_OR_KEYWORD for p in signature.parameters.values())
    assert q.slab_modes.__doc__ == "A slab's guided modes, each a dict."


# A Python function with the same parameters is the oracle of the binder's
# TypeError wording.
def slab_modes(below, core, above, thickness_um, polarization, wavelength_um, x_um):
    pass


@pytest.mark.parametrize("args, kwargs", [
    ((), {}),
    ((1.0,), {}),
    ((1.0, 2.0), {}),
    ((1.0, 2.0, 1.0, 0.5, "te", 1.0), {}),
    ((1.0, 2.0, 1.0, 0.5, "te", 1.0, None, 8), {}),
    ((1.0,) * 9, {}),
    ((1.0, 2.0, 1.0, 0.5, "te", 1.0), {"x": 1}),
    ((1.0, 2.0), {"below": 1.0}),
    ((), {"x_um": None, "core": 2.0}),
])
def test_binding_errors_read_like_the_interpreters(args, kwargs):
    with pytest.raises(TypeError) as expected:
        slab_modes(*args, **kwargs)
    with pytest.raises(TypeError) as got:
        q.slab_modes(*args, **kwargs)
    assert str(got.value) == str(expected.value)


def test_keywords_bind_in_any_order():
    x = np.array([0.0, 0.1])
    by_position = q.slab_modes(1.444, 3.476, 1.0, 0.22, "te", 1.55, x)
    by_keyword = q.slab_modes(x_um=x, wavelength_um=1.55, polarization="te", thickness_um=0.22, above=1.0,
                              core=3.476, below=1.444)
    assert by_position[0]["effective_index"] == by_keyword[0]["effective_index"]


@pytest.mark.parametrize("name, value, error, message", [
    ("below", "1.4", TypeError, "must be real number, not str"),
    ("below", None, TypeError, "must be real number, not NoneType"),
    ("polarization", None, TypeError, "'None' is not an instance of 'str'"),
    ("polarization", b"te", TypeError, "'bytes' object is not an instance of 'str'"),
    ("polarization", 1, TypeError, "'int' object is not an instance of 'str'"),
    ("x_um", [0.0, 0.1], TypeError, "'list' object is not an instance of 'ndarray'"),
    ("x_um", 0.5, TypeError, "'float' object is not an instance of 'ndarray'"),
    ("x_um", None, TypeError, "'None' is not an instance of 'ndarray'"),
    ("x_um", np.zeros(3, dtype=np.float32), TypeError, "expected a float64 array of 1 dimension, got a float32 array of 1 dimension"),
    ("x_um", np.zeros(3, dtype=">f8"), TypeError, "expected a float64 array of 1 dimension, got a >f8 array of 1 dimension"),
    ("x_um", np.zeros(3, dtype=complex), TypeError, "expected a float64 array of 1 dimension, got a complex128 array of 1 dimension"),
    ("x_um", np.zeros((2, 3)), TypeError, "expected a float64 array of 1 dimension, got a float64 array of 2 dimensions"),
    ("x_um", np.float64(1.0), TypeError, "'float64' object is not an instance of 'ndarray'"),
])
def test_refused_arguments_carry_the_parameter_note(soi, name, value, error, message):
    arguments = dict(below=soi[0], core=soi[1], above=soi[2], thickness_um=soi[3], polarization="te",
                     wavelength_um=1.55, x_um=np.zeros(2))
    arguments[name] = value
    with pytest.raises(error) as info:
        q.slab_modes(**arguments)
    assert str(info.value) == message
    assert info.value.__notes__ == [f"while processing '{name}'"]


def test_first_refused_parameter_is_reported(soi):
    with pytest.raises(TypeError) as info:
        q.slab_modes("a", "b", 1.0, 0.22, 3, 1.55, None)
    assert info.value.__notes__ == ["while processing 'below'"]


def test_floats_take_ints_and_index_objects(soi):
    class Index:
        def __index__(self):
            return 1

    x = np.array([0.1])
    reference = q.slab_modes(1.0, 2.0, 1.0, 1.0, "te", 1.0, x)
    for below in (1, Index(), np.float64(1.0), np.int32(1)):
        got = q.slab_modes(below, 2.0, 1.0, 1.0, "te", 1.0, x)
        assert [m["effective_index"] for m in got] == [m["effective_index"] for m in reference]


def test_strided_and_fortran_arrays_equal_their_c_copies(soi):
    from conftest import strided_views

    values = np.linspace(-0.5, 0.8, 7)
    reference = q.slab_modes(*soi, "tm", 1.55, values)[0]["field"]
    for label, view in strided_views(values):
        np.testing.assert_array_equal(q.slab_modes(*soi, "tm", 1.55, view)[0]["field"], reference, err_msg=label)


def test_result_arrays_own_their_buffers(soi):
    x = np.array([0.0, 0.1, 0.3])
    first = q.slab_modes(*soi, "te", 1.55, x)[0]
    for key in ("x_um", "field"):
        array = first[key]
        assert array.dtype == np.float64 and array.ndim == 1
        assert array.flags.c_contiguous and array.flags.writeable and not array.flags.owndata
        assert array.base is not None
    first["x_um"][:] = 7.0
    first["field"][:] = 7.0
    x[:] = -1.0
    again = q.slab_modes(*soi, "te", 1.55, np.array([0.0, 0.1, 0.3]))[0]
    np.testing.assert_array_equal(again["x_um"], [0.0, 0.1, 0.3])
    assert again["field"][0] == 1.0


def test_empty_array_is_accepted(soi):
    modes = q.slab_modes(*soi, "te", 1.55, np.zeros(0))
    assert modes and modes[0]["x_um"].shape == (0,) and modes[0]["field"].dtype == np.float64


def test_missing_numpy_raises_the_panic_exception():
    # NumPy's C interface is fetched on the first call that needs an array;
    # when that import fails, the call raises the panic exception, which is
    # no Exception, and the interpreter goes on.
    script = """
import sys
sys.modules["numpy._core._multiarray_umath"] = None
sys.modules["numpy.core._multiarray_umath"] = None
import quarnelite._quarnelite as q
try:
    q.slab_modes(1.0, 2.0, 1.0, 1.0, "te", 1.0, object())
except Exception as e:
    print("Exception", type(e).__name__)
except BaseException as e:
    print("BaseException", type(e).__module__, type(e).__name__, str(e).startswith("NumPy's C interface"))
print("alive")
"""
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert result.stdout.split("\n")[:2] == ["BaseException quarnelite._quarnelite PanicException True", "alive"]


@pytest.mark.skipif(sys.version_info < (3, 12), reason="modules declare subinterpreter support from Python 3.12 on")
def test_a_subinterpreter_cannot_import_the_module():
    # The module's process-wide caches hold the main interpreter's objects.
    name = "_interpreters" if sys.version_info >= (3, 13) else "_xxsubinterpreters"
    code = (
        "import os\n"
        "try:\n"
        "    import quarnelite._quarnelite\n"
        "    os.write(1, b'imported')\n"
        "except ImportError as e:\n"
        "    os.write(1, ('refused: ' + str(e)).encode())\n"
    )
    script = f"import {name} as i\nn = i.create()\ni.run_string(n, {code!r})\n"
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    if done.returncode != 0 and "No module named" in done.stderr:
        pytest.skip(f"{name} is not available")
    assert done.stdout.startswith("refused: "), (done.stdout, done.stderr)
    assert "subinterpreters" in done.stdout
