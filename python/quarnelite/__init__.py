"""quarnelite: photonics simulation with a C++ core.

Lengths are micrometres, frequencies c/um, temperatures kelvin. Library
errors are raised as the classes of :mod:`quarnelite.errors`.
"""

from . import errors
from ._quarnelite import *  # noqa: F401,F403
from ._quarnelite import __all__ as _functions, core_version

__version__ = core_version
__all__ = ["errors", *_functions]
