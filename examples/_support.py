"""What the examples share: where their pictures go and how small their grids are.

Pictures go to examples/output/ (ignored by git), or to the folder that
QUARNELITE_EXAMPLES_OUT names. `--quick` on the command line, or
QUARNELITE_EXAMPLES_QUICK=1, runs an example on a coarser grid and fewer
wavelengths: the figures come out less accurate but in a fraction of the time
(the tests run every example that way).
"""

import os
import sys
from pathlib import Path

import matplotlib

matplotlib.use("Agg")  # files only, no display needed

HERE = Path(__file__).resolve().parent
QUICK = "--quick" in sys.argv[1:] or os.environ.get("QUARNELITE_EXAMPLES_QUICK", "") not in ("", "0")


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
