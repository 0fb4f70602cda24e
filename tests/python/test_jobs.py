"""check_job and run_job: jobs by path or text, their events, timeouts and keyboard interrupts."""

import json
import pathlib
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import quarnelite.errors
import quarnelite._quarnelite as q

STRUCTURE = """\
name = "ring"
[task]
kind = "structure"
stack = "soi_220"
wavelength_um = 1.55
layer = "Si"
x_um = [-1, 1]
y_um = [-1.5, 1.5]
step_nm = 40
[[task.rect]]
layer = "Si"
center_um = [0.3, -0.4]
size_um = [0.5, 1.1]
[[task.circle]]
layer = "Si"
center = ["-300 nm", "0.5 um"]
radius = "250 nm"
[[task.ring]]
layer = "Si"
center_um = [0.4, 0.8]
radius_um = 0.35
width_um = 0.1
"""


def events(run):
    return [json.loads(e) for e in run["events"]]


def test_run_job_result_and_events(tmp_path):
    run = q.run_job(None, STRUCTURE, "toml", tmp_path, None)
    assert list(run) == ["dir", "events", "stopped"]
    assert isinstance(run["dir"], pathlib.Path) and run["dir"].parent == tmp_path
    assert (run["dir"] / "events.jsonl").is_file()
    assert run["stopped"] is None
    assert [e["type"] for e in events(run)] == ["started", "scene", "permittivity", "permittivity", "finished"]
    assert run["events"][0] == '{"job":"ring","kind":"structure","type":"started"}'
    for text in run["events"]:
        assert list(json.loads(text)) == sorted(json.loads(text))
        assert "\n" not in text


def test_the_top_view_is_silicon_exactly_where_the_shapes_are(tmp_path):
    run = q.run_job(None, STRUCTURE, "toml", tmp_path, None)
    top = events(run)[2]
    assert top["view"] == "top view of layer Si" and top["axes"] == ["x", "y"]
    raster = top["raster"]
    nx, ny = raster["nx"], raster["ny"]
    values = np.array(raster["values"], dtype=np.float32).reshape(ny, nx)
    x = raster["x0"] + (np.arange(nx) + 0.5) * (raster["x1"] - raster["x0"]) / nx
    y = raster["y0"] + (np.arange(ny) + 0.5) * (raster["y1"] - raster["y0"]) / ny
    X, Y = np.meshgrid(x, y)
    inside = (np.abs(X - 0.3) <= 0.25) & (np.abs(Y + 0.4) <= 0.55)
    inside |= (X + 0.3) ** 2 + (Y - 0.5) ** 2 <= 0.25 ** 2
    r2 = (X - 0.4) ** 2 + (Y - 0.8) ** 2
    inside |= (r2 >= 0.3 ** 2) & (r2 <= 0.4 ** 2)
    scene = events(run)[1]
    silicon = np.float32(scene["layers"][1]["material"]["eps"])
    silica = np.float32(scene["layers"][1]["background"]["eps"])
    assert silicon == np.float32(3.4757 ** 2)
    # Cells whose centres lie on a boundary to rounding are left out of the comparison.
    near = np.zeros_like(inside)
    for dx in (-1e-9, 1e-9):
        for dy in (-1e-9, 1e-9):
            Xs, Ys = X + dx, Y + dy
            other = (np.abs(Xs - 0.3) <= 0.25) & (np.abs(Ys + 0.4) <= 0.55)
            other |= (Xs + 0.3) ** 2 + (Ys - 0.5) ** 2 <= 0.25 ** 2
            r2s = (Xs - 0.4) ** 2 + (Ys - 0.8) ** 2
            other |= (r2s >= 0.3 ** 2) & (r2s <= 0.4 ** 2)
            near |= other != inside
    assert inside.sum() > 100
    np.testing.assert_array_equal(values[inside & ~near], silicon)
    np.testing.assert_array_equal(values[~inside & ~near], silica)


def test_check_job_by_text_and_by_path(tmp_path):
    assert q.check_job(None, STRUCTURE, "toml") is None
    job = tmp_path / "job.toml"
    job.write_text(STRUCTURE)
    assert q.check_job(job, None, "ignored") is None
    assert q.check_job(str(job), None, "") is None
    assert not (tmp_path / "runs").exists()
    with pytest.raises(quarnelite.errors.ParseError) as info:
        q.check_job(None, STRUCTURE.replace('stack = "soi_220"\n', ""), "toml")
    assert str(info.value) == "can't read task: missing field `stack`\n"


@pytest.mark.parametrize("name", ["TOML", "Toml", "toml"])
def test_format_names_in_any_case(name):
    assert q.check_job(None, STRUCTURE, name) is None


@pytest.mark.parametrize("name", ["yml", "YML", "yaml"])
def test_yaml_names(name):
    assert q.check_job(None, "name: a\ntask:\n  kind: structure\n  stack: soi_220\n  wavelength_um: 1.55\n"
                       "  layer: Si\n  x_um: [-1, 1]\n  y_um: [-1, 1]\n  step_nm: 50\n", name) is None


def test_an_unknown_format_name_and_a_job_source_that_is_neither_or_both():
    with pytest.raises(quarnelite.errors.InvalidValue) as info:
        q.check_job(None, STRUCTURE, "tml")
    assert str(info.value) == 'invalid job format: is "toml", "json" or "yaml", not "tml"'
    for path, text in [(None, None), ("job.toml", STRUCTURE)]:
        with pytest.raises(ValueError, match="a job is a path or a text, not both"):
            q.check_job(path, text, "toml")


def test_a_deeply_nested_toml_job_raises_instead_of_crashing():
    deep = 'name = "a"\n[task]\n' + "a." * 7000 + "a = 1\n"
    with pytest.raises(quarnelite.errors.ParseError, match="nesting deeper than 128 levels"):
        q.check_job(None, deep, "toml")


def test_a_job_named_at_the_length_limit_runs_again_in_one_second(tmp_path):
    # A 255-character name is a good job name; its folder's name, with the
    # stamp and room for any counter of a later run, is cut to 255 bytes.
    name = ("ring-" * 51)[:255]
    job = STRUCTURE.replace('name = "ring"', f'name = "{name}"')
    assert q.check_job(None, job, "toml") is None
    folders = [q.run_job(None, job, "toml", tmp_path, None)["dir"] for _ in range(2)]
    assert folders[0] != folders[1]
    for folder in folders:
        assert folder.name[16:].startswith(name[:255 - 16 - 21])
        assert json.loads((folder / "meta.json").read_text())["job"] == name
    if folders[0].name[:15] == folders[1].name[:15]:
        assert folders[1].name == folders[0].name + "-2"


def test_a_runs_folder_that_cannot_be_made_says_why(tmp_path):
    with pytest.raises(quarnelite.errors.InvalidValue) as info:
        q.run_job(None, STRUCTURE, "toml", "", None)
    assert (info.value.what, info.value.reason) == ("runs folder", "its name is empty")
    assert str(info.value) == "invalid runs folder: its name is empty"
    (tmp_path / "runs").symlink_to(tmp_path / "gone")
    with pytest.raises(quarnelite.errors.IoError) as info:
        q.run_job(None, STRUCTURE, "toml", tmp_path / "runs", None)
    assert (info.value.path, info.value.reason) == (
        str(tmp_path / "runs"), f"a symbolic link to nothing (it points to {tmp_path / 'gone'})")
    assert not (tmp_path / "gone").exists()


def test_timeouts_from_the_caller_and_from_the_job(tmp_path):
    # The deadline has passed at the top view's first poll.
    run = q.run_job(None, STRUCTURE, "toml", tmp_path, 1e-9)
    assert run["stopped"] == "timeout"
    assert [e["type"] for e in events(run)] == ["started", "scene", "finished"]
    run = q.run_job(None, "timeout_minutes = 1e-12\n" + STRUCTURE, "toml", tmp_path, None)
    assert run["stopped"] == "timeout"
    assert events(run)[-1]["stopped"] == "timeout"


def test_a_timeout_in_a_long_fdtd_set_up_ends_the_run_there(tmp_path):
    # 2560 x 2560 cells: sampling the permittivity alone takes some 50 core
    # seconds, so the deadline passes in it and the run ends before its solver.
    job = textwrap.dedent("""\
        name = "big"
        [task]
        kind = "fdtd"
        stack = "soi_220"
        wavelength_um = 1.55
        layer = "Si"
        x_um = [0, 25.6]
        y_um = [-12.8, 12.8]
        step_nm = 10
        [[task.rect]]
        layer = "Si"
        center_um = [12.8, 0]
        size_um = [25.6, 0.5]
        [[task.source]]
        type = "mode"
        normal = "x"
        at_um = 3
        """)
    run = q.run_job(None, job, "toml", tmp_path, 0.3)
    assert run["stopped"] == "timeout"
    assert [e["type"] for e in events(run)] == ["started", "scene", "finished"]


def test_a_failing_job_raises_and_keeps_its_folder(tmp_path):
    with pytest.raises(quarnelite.errors.InvalidValue):
        q.run_job(None, STRUCTURE.replace("radius_um = 0.35", "radius_um = 0.01"), "toml", tmp_path, None)
    (folder,) = tmp_path.iterdir()
    lines = (folder / "events.jsonl").read_text().splitlines()
    assert [json.loads(line)["type"] for line in lines] == ["started"]


def test_a_keyboard_interrupt_stops_the_run_and_keeps_its_folder(tmp_path):
    # A large top view keeps the job busy while the interrupt arrives; the
    # job looks at its stop handle per row of the view, which is then not
    # recorded.
    script = textwrap.dedent(f"""
        import _thread, json, pathlib, signal, threading, time
        import quarnelite._quarnelite as q
        # Python's SIGINT handler even where the process was started with SIGINT ignored.
        signal.signal(signal.SIGINT, signal.default_int_handler)
        job = {STRUCTURE!r}.replace("x_um = [-1, 1]", "x_um = [-45, 45]").replace(
            "y_um = [-1.5, 1.5]", "y_um = [-45, 45]").replace("step_nm = 40", "step_nm = 60")
        # Interrupt once the run has made its folder: a timer alone can fire
        # before run_job is entered on a loaded machine.
        def interrupt_once_running():
            while not any(pathlib.Path({str(tmp_path)!r}).iterdir()):
                time.sleep(0.001)
            _thread.interrupt_main()
        threading.Thread(target=interrupt_once_running, daemon=True).start()
        out = {{}}
        try:
            q.run_job(None, job, "toml", {str(tmp_path)!r}, None)
        except KeyboardInterrupt:
            out["raised"] = True
        folders = list(pathlib.Path({str(tmp_path)!r}).iterdir())
        out["lines"] = [json.loads(l) for l in (folders[0] / "events.jsonl").read_text().splitlines()]
        print(json.dumps({{"raised": out.get("raised", False),
                          "types": [l["type"] for l in out["lines"]],
                          "stopped": out["lines"][-1].get("stopped")}}))
    """)
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stderr
    got = json.loads(result.stdout)
    assert got["raised"]
    assert got["types"] == ["started", "scene", "finished"]
    assert got["stopped"] == "requested"
