"""The binding layer's converters and shared operations, one by one, through the test-only module."""

import os
import pathlib

import numpy as np
import pytest

import quarnelite._quarnelite_testing as t


class FsPath:
    """A path-like object whose __fspath__ gives what it was made with."""

    def __init__(self, value):
        self.value = value

    def __fspath__(self):
        return self.value


class Index:
    def __index__(self):
        return 7


class Text(str):
    pass


class BrokenSequence:
    def __len__(self):
        return 4

    def __getitem__(self, i):
        raise RuntimeError(f"item {i} is broken")


class ClaimsTooMuch:
    """A sequence whose __len__ claims far more items than it has."""

    def __len__(self):
        return 2**62

    def __getitem__(self, i):
        if i == 0:
            return "a"
        raise IndexError("only one item")


def refused(function, value, error, message):
    with pytest.raises(error) as info:
        function(value)
    assert str(info.value) == message
    assert info.value.__notes__ == ["while processing 'value'"]


UNDECODABLE = os.fsdecode(b"run-\xff\xfe")


@pytest.mark.parametrize("value, expected", [
    ("a/b.toml", pathlib.Path("a/b.toml")),
    (pathlib.Path("/tmp/x y"), pathlib.Path("/tmp/x y")),
    (FsPath("from/fspath"), pathlib.Path("from/fspath")),
    (Text("sub/class"), pathlib.Path("sub/class")),
    ("µm/ε.json", pathlib.Path("µm/ε.json")),
    (UNDECODABLE, pathlib.Path(UNDECODABLE)),  # bytes that are no UTF-8 come back as they went in
])
def test_path_accepts_str_and_path_like(value, expected):
    got = t.path(value)
    assert type(got) is type(pathlib.Path())
    assert got == expected
    assert os.fsencode(got) == os.fsencode(expected)


@pytest.mark.parametrize("value, error, message", [
    (b"a/b", TypeError, "'bytes' object is not an instance of 'str'"),
    (FsPath(b"a/b"), TypeError, "'bytes' object is not an instance of 'str'"),
    (3, TypeError, "expected str, bytes or os.PathLike object, not int"),
    (None, TypeError, "expected str, bytes or os.PathLike object, not NoneType"),
    (FsPath(3), TypeError, "expected FsPath.__fspath__() to return str or bytes, not int"),
    ("a\0b", ValueError, "embedded null byte"),  # would silently name another file
])
def test_path_refusals(value, error, message):
    refused(t.path, value, error, message)


@pytest.mark.parametrize("value, expected", [
    (["a", "b"], ["a", "b"]),
    (("p1",), ["p1"]),
    ([], []),
    ([Text("x"), "y"], ["x", "y"]),
    (np.array(["in", "out"]), ["in", "out"]),  # items are numpy.str_, a str subclass
    (["µ", "ε₀"], ["µ", "ε₀"]),
])
def test_text_list_accepts_sequences_of_str(value, expected):
    assert t.text_list(value) == expected


@pytest.mark.parametrize("value, error, message", [
    ("ab", TypeError, "a str is not taken as a list of texts: give a list of str"),
    (Text("ab"), TypeError, "a str is not taken as a list of texts: give a list of str"),
    (3, TypeError, "'int' object is not an instance of 'Sequence'"),
    (None, TypeError, "'None' is not an instance of 'Sequence'"),
    ({"a": 1}, TypeError, "'dict' object is not an instance of 'Sequence'"),
    ({"a"}, TypeError, "'set' object is not an instance of 'Sequence'"),
    (iter(["a"]), TypeError, "'list_iterator' object is not an instance of 'Sequence'"),
    (["a", 1], TypeError, "'int' object is not an instance of 'str'"),
    (["a", None], TypeError, "'None' is not an instance of 'str'"),
    ([b"a"], TypeError, "'bytes' object is not an instance of 'str'"),
    (BrokenSequence(), RuntimeError, "item 0 is broken"),
    (ClaimsTooMuch(), IndexError, "only one item"),  # nothing allocated for the claimed length
])
def test_text_list_refusals(value, error, message):
    refused(t.text_list, value, error, message)


def test_four_texts_and_four_floats():
    assert t.four_texts(("pml", "pec", "pmc", Text("pml"))) == ["pml", "pec", "pmc", "pml"]
    assert t.four_floats([1, 2.5, np.float64(-0.0), Index()]) == [1.0, 2.5, -0.0, 7.0]
    assert t.four_floats(np.arange(4.0)) == [0.0, 1.0, 2.0, 3.0]
    got = t.four_floats((0.1, 1e308, float("inf"), float("nan")))
    assert got[:3] == [0.1, 1e308, float("inf")] and np.isnan(got[3])


@pytest.mark.parametrize("function, value, error, message", [
    (t.four_texts, ["a", "b", "c"], ValueError, "expected a sequence of length 4 (got 3)"),
    (t.four_texts, ["a"] * 5, ValueError, "expected a sequence of length 4 (got 5)"),
    (t.four_texts, [], ValueError, "expected a sequence of length 4 (got 0)"),
    (t.four_texts, "abc", TypeError, "a str is not taken as a list of texts: give a list of str"),
    (t.four_texts, "zero", TypeError, "a str is not taken as a list of texts: give a list of str"),
    (t.four_texts, Text("zero"), TypeError, "a str is not taken as a list of texts: give a list of str"),
    (t.four_texts, 4, TypeError, "'int' object is not an instance of 'Sequence'"),
    (t.four_texts, None, TypeError, "'None' is not an instance of 'Sequence'"),
    (t.four_texts, ["a", "b", "c", 1], TypeError, "'int' object is not an instance of 'str'"),
    (t.four_floats, (1.0, 2.0), ValueError, "expected a sequence of length 4 (got 2)"),
    (t.four_floats, 1.0, TypeError, "'float' object is not an instance of 'Sequence'"),
    (t.four_floats, [1.0, "2", 3.0, 4.0], TypeError, "must be real number, not str"),
    (t.four_floats, [1.0, None, 3.0, 4.0], TypeError, "must be real number, not NoneType"),
    (t.four_floats, BrokenSequence(), RuntimeError, "item 0 is broken"),
])
def test_four_item_refusals(function, value, error, message):
    refused(function, value, error, message)


def test_arrays_are_copied_in_row_major_order_whatever_their_layout():
    values = np.linspace(-1.0, 2.0, 7)
    assert np.array_equal(t.float64_vector(values[::-2]), values[::-2])
    assert np.array_equal(t.float64_vector(np.zeros(0)), np.zeros(0))
    cube = (np.arange(24) + 1j * np.arange(24)[::-1]).reshape(2, 3, 4)
    for layout in (cube, np.asfortranarray(cube), cube.transpose(2, 1, 0).copy().transpose(2, 1, 0), cube[:, ::-1][:, ::-1]):
        got = t.complex128_cube(layout)
        assert got.shape == (2, 3, 4) and got.flags.c_contiguous and got.flags.writeable
        assert np.array_equal(got, cube)
    source = values.copy()
    copied = t.float64_vector(source)
    source[0] = 99.0
    assert copied[0] == values[0]


@pytest.mark.parametrize("function, value, message", [
    (t.float64_vector, [1.0, 2.0], "'list' object is not an instance of 'ndarray'"),
    (t.float64_vector, None, "'None' is not an instance of 'ndarray'"),
    (t.float64_vector, np.zeros(3, np.float32), "expected a float64 array of 1 dimension, got a float32 array of 1 dimension"),
    (t.float64_vector, np.zeros((2, 2), np.float32), "expected a float64 array of 1 dimension, got a float32 array of 2 dimensions"),
    (t.float64_vector, np.array(1.0), "expected a float64 array of 1 dimension, got a float64 array of 0 dimensions"),
    (t.float64_vector, np.zeros(2, np.int64), "expected a float64 array of 1 dimension, got an int64 array of 1 dimension"),
    (t.float64_vector, np.zeros(2, object), "expected a float64 array of 1 dimension, got an object array of 1 dimension"),
    (t.complex128_cube, np.zeros((1, 2, 2)), "expected a complex128 array of 3 dimensions, got a float64 array of 3 dimensions"),
    (t.complex128_cube, np.zeros(4, complex), "expected a complex128 array of 3 dimensions, got a complex128 array of 1 dimension"),
])
def test_array_refusals_name_what_was_wanted(function, value, message):
    refused(function, value, TypeError, message)


@pytest.mark.parametrize("args, expected", [
    (("job.toml", None, "toml"), ("path", pathlib.Path("job.toml"))),
    ((pathlib.Path("a/job.yaml"), None, "ignored"), ("path", pathlib.Path("a/job.yaml"))),
    ((None, "name = 'x'", "TOML"), ("text", "name = 'x'", "TOML")),
    ((None, "", "yml"), ("text", "", "yml")),
])
def test_job_source_is_a_path_or_a_text(args, expected):
    assert t.job_source(*args) == expected


@pytest.mark.parametrize("args, error, message, note", [
    (("job.toml", "name = 'x'", "toml"), ValueError, "a job is a path or a text, not both", None),
    ((None, None, "toml"), ValueError, "a job is a path or a text, not both", None),
    (("job.toml", None, None), TypeError, "'None' is not an instance of 'str'", "format"),
    ((b"job.toml", None, "toml"), TypeError, "'bytes' object is not an instance of 'str'", "path"),
    ((None, b"name = 'x'", "toml"), TypeError, "'bytes' object is not an instance of 'str'", "text"),
])
def test_job_source_refusals(args, error, message, note):
    with pytest.raises(error) as info:
        t.job_source(*args)
    assert str(info.value) == message
    assert getattr(info.value, "__notes__", None) == (None if note is None else [f"while processing '{note}'"])


def test_spectrum_dict_reshapes_the_flat_s_row_major():
    n, wavelengths = 3, np.array([1.5, 1.55])
    flat = np.arange(18) * (1 - 0.5j)
    got = t.spectrum_dict(["in", "out", "drop"], wavelengths, flat)
    assert list(got) == ["ports", "wavelength_um", "s"]
    assert got["ports"] == ["in", "out", "drop"]
    assert got["wavelength_um"].dtype == np.float64 and np.array_equal(got["wavelength_um"], wavelengths)
    s = got["s"]
    assert s.dtype == np.complex128 and s.shape == (2, n, n) and s.flags.c_contiguous and s.flags.writeable
    for k, i, j in np.ndindex(s.shape):
        assert s[k, i, j] == flat[(k * n + i) * n + j]
    empty = t.spectrum_dict([], np.zeros(0), np.zeros(0, complex))
    assert empty["s"].shape == (0, 0, 0) and empty["wavelength_um"].shape == (0,)


def test_spectrum_dict_with_a_flat_s_of_the_wrong_length_raises_the_reshape_error():
    with pytest.raises(ValueError, match=r"cannot reshape array of size 3 into shape \(1,\s?2,\s?2\)"):
        t.spectrum_dict(["a", "b"], np.array([1.5]), np.zeros(3, complex))
