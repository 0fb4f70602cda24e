"""Library errors raised as the classes of quarnelite.errors, and the fallback when that module fails."""

import pickle
import sys
import types

import numpy as np
import pytest

import quarnelite._quarnelite as q
from quarnelite import errors

BAD_SLAB = (1.0, 1.0, 1.0, 0.22, "te", 1.55, np.zeros(0))
BAD_SLAB_MESSAGE = "invalid slab: the core (1) must have the highest index, not 1 and 1"


def test_invalid_value_carries_its_fields():
    with pytest.raises(errors.InvalidValue) as info:
        q.slab_modes(*BAD_SLAB)
    e = info.value
    assert str(e) == BAD_SLAB_MESSAGE and e.message == BAD_SLAB_MESSAGE
    assert (e.what, e.reason) == ("slab", "the core (1) must have the highest index, not 1 and 1")
    assert isinstance(e, errors.Error) and isinstance(e, ValueError)


@pytest.mark.parametrize("cls, fields", [
    (errors.InvalidValue, {"what": "w", "reason": "r"}),
    (errors.OutsideValidity, {"material": "Si", "wavelength_um": 9.0, "shortest_um": 1.2, "longest_um": 8.0}),
    (errors.IoError, {"path": "p", "reason": "r"}),
    (errors.ParseError, {"what": "job", "reason": "r"}),
    (errors.NetlistError, {}),
    (errors.GpuError, {"reason": "r"}),
    (errors.Error, {}),
])
def test_classes_keep_message_and_fields_and_pickle(cls, fields):
    e = cls("the message", **fields)
    assert str(e) == "the message"
    for name, value in fields.items():
        assert getattr(e, name) == value
    back = pickle.loads(pickle.dumps(e))
    assert type(back) is cls and str(back) == "the message"
    assert all(getattr(back, name) == value for name, value in fields.items())
    with pytest.raises(TypeError):
        cls("the message", **fields, extra=1)


@pytest.fixture
def replaced_errors(monkeypatch):
    """Puts a replacement for quarnelite.errors into sys.modules."""
    def replace(module):
        monkeypatch.setitem(sys.modules, "quarnelite.errors", module)
    return replace


def fallback_message(failure):
    return f"{BAD_SLAB_MESSAGE} (and quarnelite.errors failed: {failure})"


def test_missing_module_falls_back_to_runtime_error(replaced_errors):
    replaced_errors(None)
    with pytest.raises(RuntimeError) as info:
        q.slab_modes(*BAD_SLAB)
    assert type(info.value) is RuntimeError
    assert str(info.value) == fallback_message(
        "ModuleNotFoundError: import of quarnelite.errors halted; None in sys.modules")


def test_missing_class_falls_back(replaced_errors):
    replaced_errors(types.ModuleType("quarnelite.errors"))
    with pytest.raises(RuntimeError) as info:
        q.slab_modes(*BAD_SLAB)
    assert str(info.value) == fallback_message(
        "AttributeError: module 'quarnelite.errors' has no attribute 'InvalidValue'")


def test_class_whose_call_raises_falls_back(replaced_errors):
    module = types.ModuleType("quarnelite.errors")

    class InvalidValue(Exception):
        def __init__(self, message, what):  # no `reason`
            super().__init__(message)

    class Unprintable(Exception):
        def __str__(self):
            raise ValueError("no")

    def raising(message, **fields):
        raise Unprintable()

    module.InvalidValue = InvalidValue
    replaced_errors(module)
    with pytest.raises(RuntimeError) as info:
        q.slab_modes(*BAD_SLAB)
    assert str(info.value) == fallback_message(
        "TypeError: test_class_whose_call_raises_falls_back.<locals>.InvalidValue.__init__() "
        "got an unexpected keyword argument 'reason'")
    module.InvalidValue = raising
    with pytest.raises(RuntimeError) as info:
        q.slab_modes(*BAD_SLAB)
    assert str(info.value) == fallback_message(
        "test_class_whose_call_raises_falls_back.<locals>.Unprintable: <exception str() failed>")


def test_replacing_the_module_takes_effect_at_once(replaced_errors):
    with pytest.raises(errors.InvalidValue):
        q.slab_modes(*BAD_SLAB)
    module = types.ModuleType("quarnelite.errors")

    class InvalidValue(Exception):
        def __init__(self, message, **fields):
            super().__init__(message)
            self.fields = fields

    module.InvalidValue = InvalidValue
    replaced_errors(module)
    with pytest.raises(InvalidValue) as info:
        q.slab_modes(*BAD_SLAB)
    assert list(info.value.fields) == ["what", "reason"]


def test_non_exception_results_are_raised_like_raise_does(replaced_errors):
    module = types.ModuleType("quarnelite.errors")
    replaced_errors(module)
    module.InvalidValue = lambda message, **fields: KeyError  # a class: raised as an instance
    with pytest.raises(KeyError) as info:
        q.slab_modes(*BAD_SLAB)
    assert info.value.args == ()
    module.InvalidValue = lambda message, **fields: 42
    with pytest.raises(TypeError, match="^exceptions must derive from BaseException$"):
        q.slab_modes(*BAD_SLAB)
