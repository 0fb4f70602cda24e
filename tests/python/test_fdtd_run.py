"""An fdtd job run from Python: its events in order, frames that decode with base64, spectra and maps."""
import base64
import json

import numpy as np

import quarnelite._quarnelite as q

JOB = """name = "guide"
[task]
kind = "fdtd"
stack = "soi_220"
wavelength_um = 1.55
layer = "Si"
x_um = [0, 4]
y_um = [-2, 2]
step_nm = 50
spectrum = [1.5, 1.6, 3]
[[task.rect]]
layer = "Si"
center_um = [2, 0]
size_um = [4, 0.5]
[task.stop]
until = "time"
time_um = 30
[task.view]
every_um = 5
[[task.source]]
type = "dipole"
position_um = [1.5, 0]
component = "Hz"
[[task.monitor]]
type = "flux"
name = "out"
normal = "x"
at_um = 2.5
[[task.monitor]]
type = "field"
"""


def test_a_dipole_job_runs_from_python(tmp_path):
    run = q.run_job(None, JOB, "toml", tmp_path, None)
    events = [json.loads(e) for e in run["events"]]
    types = [e["type"] for e in events]
    assert types[:3] == ["started", "scene", "solver"]
    assert types[-4:] == ["fdtd_progress", "fdtd_spectrum", "field", "finished"]
    frames = [e for e in events if e["type"] == "fdtd_frame"]
    assert frames
    for frame in frames:
        pixels = np.frombuffer(base64.b64decode(frame["data"], validate=True), dtype=np.int8)
        assert pixels.size == frame["nx"] * frame["ny"] == 36 * 36
        assert frame["field"] == "Hz"
        assert np.abs(pixels).max() == 127
    spectrum = events[-3]
    assert spectrum["monitor"] == "out" and spectrum["last"] is True
    assert spectrum["quantity"] == "flux per unit source spectrum, |field|^2 um^2"
    assert spectrum["series"][0]["label"] == "towards +x"
    assert all(isinstance(v, float) for v in spectrum["series"][0]["values"])
    field = events[-2]
    assert field["label"] == "|E|^2 by FDTD's transform, 2D by the effective index method"
    assert max(field["intensity"]["values"]) == 1.0
