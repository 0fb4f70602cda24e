import numpy as np
import pytest


@pytest.fixture
def soi():
    """A silicon slab on oxide under air at 1.55 um: (below, core, above, thickness_um)."""
    return (1.444, 3.476, 1.0, 0.22)


def strided_views(values):
    """The same 1-D float64 values as C-ordered, strided, reversed and Fortran-ordered arrays."""
    values = np.asarray(values, dtype=np.float64)
    padded = np.empty(2 * values.size)
    padded[::2] = values
    yield "strided", padded[::2]
    reversed_ = values[::-1].copy()
    yield "reversed", reversed_[::-1]
    column = np.asfortranarray(np.stack([values, values], axis=1))
    yield "fortran column", column[:, 1]
