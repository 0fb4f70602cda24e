"""What the examples share: where their pictures go and how small their grids are.

Pictures go to examples/output/ (ignored by git), or to the folder that
QUARNELITE_EXAMPLES_OUT names. `--quick` on the command line, or
QUARNELITE_EXAMPLES_QUICK set to 1, true, yes or on, runs an example on a
coarser grid and fewer wavelengths: the figures come out less accurate but in a
fraction of the time (the tests run every example that way). 0, false, no, off
or an empty value leave the full grid; any other value stops the example.
"""

import os
import sys
from pathlib import Path

import matplotlib

matplotlib.use("Agg")  # files only, no display needed

HERE = Path(__file__).resolve().parent


def quick_from_environment() -> bool:
    """QUARNELITE_EXAMPLES_QUICK as a yes or no; a value that is neither stops the example."""
    value = os.environ.get("QUARNELITE_EXAMPLES_QUICK", "")
    word = value.strip().lower()
    if word in ("1", "true", "yes", "on"):
        return True
    if word in ("", "0", "false", "no", "off"):
        return False
    sys.exit(f"QUARNELITE_EXAMPLES_QUICK={value!r}: give 1, true, yes or on for the quick grid, "
             f"or 0, false, no, off or nothing for the full one")


QUICK = quick_from_environment() or "--quick" in sys.argv[1:]


def output_dir() -> Path:
    """The folder for pictures, Touchstone files and run folders, made when missing."""
    folder = Path(os.environ.get("QUARNELITE_EXAMPLES_OUT") or HERE / "output")
    folder.mkdir(parents=True, exist_ok=True)
    return folder


def save(figure, name: str) -> Path:
    """Writes a figure as a PNG into the output folder and says where."""
    path = output_dir() / name
    figure.savefig(path, dpi=120)
    print(f"wrote {path}")
    return path
