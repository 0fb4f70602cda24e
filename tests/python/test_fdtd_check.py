"""An fdtd job checked from Python: the planner's refusals arrive as ParseError with the task's message."""

import pytest

import quarnelite._quarnelite as q
from quarnelite import errors

JOB = """name = "strip"
[task]
kind = "fdtd"
stack = "soi_220"
wavelength_um = 1.55
layer = "Si"
x_um = [0, 4]
y_um = [-2, 2]
step_nm = 50
{extra}
[[task.source]]
type = "dipole"
position_um = [1, 0]
component = "{component}"
"""


def test_a_valid_fdtd_job_checks():
    assert q.check_job(None, JOB.format(extra="", component="Hz"), "toml") is None


@pytest.mark.parametrize("extra, component, reason", [
    ("", "Ez", "source 1 (dipole): Ez isn't one of a 2D TE job's components (Ex, Ey, Hz)"),
    ("pml_cells = 20.0", "Hz", "invalid type: floating point `20.0`, expected usize\nin `pml_cells`\n"),
    ("courant = 0", "Hz", "courant must be in (0, 1], got 0"),
])
def test_refusals_are_parse_errors_of_the_task(extra, component, reason):
    with pytest.raises(errors.ParseError) as info:
        q.check_job(None, JOB.format(extra=extra, component=component), "toml")
    assert (info.value.what, info.value.reason) == ("task", reason)
    assert str(info.value) == "can't read task: " + reason
