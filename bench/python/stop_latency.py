"""How soon `run_job` returns once its timeout passes, or Ctrl-C comes, during a long set-up.

Every job kind polls its stop handle inside its set-up (the permittivity's sampling, the
solver's build, the port modes, the structure's views), so the call should end within
about a second of its deadline whatever the grid.

  timeout: run_job(timeout_s=T) on each job of JOBS: the example jobs made fine (the
           structure job's ring at 2 nm, the fdfd job's MMI at 5 nm, the fdtd strip with
           its gap in 3-D at 13 nm) and a 2-D fdtd strip of 2560 x 2560 cells; the call's
           wall time, its stop reason and the events it wrote. T is 0.3 s unless given.
  ctrl-c:  the 3-D strip without a timeout, SIGINT sent to the process after 1 s; the time
           from the signal to KeyboardInterrupt.

Run after scripts/install-python:
  .venv/bin/python bench/python/stop_latency.py [T ...] [--only WORD] [--no-ctrl-c]
The set-ups run on every core: quote the load average printed at the end with the figures.
"""

import argparse
import os
import pathlib
import re
import signal
import tempfile
import threading
import time

import quarnelite

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples" / "jobs"

STRIP_2D = """name = "strip-2d"
[task]
kind = "fdtd"
stack = "soi_220"
wavelength_um = 1.55
layer = "Si"
x_um = [0, 25.6]
y_um = [-12.8, 12.8]
step_nm = 10
spectrum = [1.45, 1.65, 41]
[[task.rect]]
layer = "Si"
center_um = [12.8, 0]
size_um = [25.6, 0.5]
[[task.source]]
type = "mode"
normal = "x"
at_um = 3
direction = "+"
[[task.monitor]]
type = "mode"
name = "through"
normal = "x"
at_um = 20
[[task.monitor]]
type = "field"
"""


def example(file, step_nm):
    """An example job's text with its grid step set to `step_nm`, and its format."""
    text = (EXAMPLES / file).read_text()
    text, count = re.subn(r"(step_nm\s*[:=]\s*)[0-9.]+", rf"\g<1>{step_nm}", text)
    if count != 1:
        raise SystemExit(f"{file}: expected one step_nm, found {count}")
    return text, pathlib.Path(file).suffix.lstrip(".")


# name, (job text, format)
JOBS = [
    ("structure ring_layout, 2 nm", example("ring_layout.yaml", 2)),
    ("fdfd mmi_splitter, 5 nm", example("mmi_splitter.toml", 5)),
    ("fdtd strip_gap 3-D, 13 nm", example("strip_gap.toml", 13)),
    ("fdtd strip 2-D, 2560 x 2560", (STRIP_2D, "toml")),
]


def timed_out(text, form, timeout):
    """Seconds until run_job(timeout_s=timeout) returns, its stop reason and its events' types."""
    with tempfile.TemporaryDirectory() as runs:
        start = time.monotonic()
        out = quarnelite.run_job(None, text, form, runs, timeout)
        seconds = time.monotonic() - start
    types = [re.search(r'"type":"([a-z_]+)"', e).group(1) for e in out["events"]]
    return seconds, out["stopped"], types


def interrupted(text, form, after=1.0):
    """Seconds from a SIGINT sent `after` s into run_job to its KeyboardInterrupt."""
    sent = []

    def interrupt():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(after, interrupt)
    with tempfile.TemporaryDirectory() as runs:
        timer.start()
        try:
            quarnelite.run_job(None, text, form, runs, None)
        except KeyboardInterrupt:
            return time.monotonic() - sent[0]
        finally:
            timer.cancel()
    raise AssertionError("the job finished before the interrupt")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("timeouts", nargs="*", type=float, default=[0.3])
    parser.add_argument("--only", help="run only the jobs whose name holds this word")
    parser.add_argument("--no-ctrl-c", action="store_true")
    args = parser.parse_args()
    signal.signal(signal.SIGINT, signal.default_int_handler)
    for name, (text, form) in JOBS:
        if args.only and args.only not in name:
            continue
        for timeout in args.timeouts:
            seconds, stopped, types = timed_out(text, form, timeout)
            print(f"{name:30s} timeout_s={timeout:g}: returned after {seconds:6.2f} s "
                  f"(over by {seconds - timeout:5.2f} s), stopped {stopped}, events {' '.join(types)}")
    if not args.no_ctrl_c:
        text, form = JOBS[2][1]
        print(f"fdtd strip_gap 3-D, 13 nm: Ctrl-C after 1 s returned {interrupted(text, form):.2f} s "
              "after the signal")
    print(f"load average: {' '.join(f'{x:.2f}' for x in os.getloadavg())}; {os.cpu_count()} cores")


if __name__ == "__main__":
    main()
