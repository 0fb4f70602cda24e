"""How soon run_job returns when its timeout passes, or Ctrl-C comes, during a long fdtd set-up.

  timeout: run_job(timeout_s=T) on examples/jobs/strip_gap.toml at step_nm 13 (3-D,
           385 x 200 x 123 cells) and on a 2-D strip job of 2560 x 2560 cells; the wall
           time of the call, which the set-up's polling should hold to about a second past
           T. T is 0.3 s (the permittivity's sampling) unless given; a longer one lands in
           the port-mode solves of the 3-D job, whose factorisations run whole.
  ctrl-c:  the same 3-D job without a timeout, SIGINT sent to the process after 1 s;
           the time from the signal to KeyboardInterrupt.

Run after scripts/install-python:  .venv/bin/python bench/python/setup_stop.py [T ...]
The set-up samples the permittivity on every core: quote `uptime`'s load with the figures.
"""

import os
import pathlib
import signal
import sys
import tempfile
import threading
import time

import quarnelite._quarnelite as q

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


def strip_3d():
    text = (EXAMPLES / "strip_gap.toml").read_text()
    assert "step_nm = 40" in text
    return text.replace("step_nm = 40", "step_nm = 13")


def timed_out(text, timeout):
    """Seconds until run_job(timeout_s=timeout) returns, and its events' types."""
    with tempfile.TemporaryDirectory() as runs:
        start = time.monotonic()
        out = q.run_job(None, text, "toml", runs, timeout)
        seconds = time.monotonic() - start
    assert out["stopped"] == "timeout", out["stopped"]
    types = [e.split('"type":"')[1].split('"')[0] for e in out["events"]]
    return seconds, types


def interrupted(text, after=1.0):
    """Seconds from a SIGINT sent `after` s into run_job to its KeyboardInterrupt."""
    sent = []

    def interrupt():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(after, interrupt)
    with tempfile.TemporaryDirectory() as runs:
        timer.start()
        try:
            q.run_job(None, text, "toml", runs, None)
        except KeyboardInterrupt:
            return time.monotonic() - sent[0]
        finally:
            timer.cancel()
    raise AssertionError("the job finished before the interrupt")


def main():
    timeouts = [float(t) for t in sys.argv[1:]] or [0.3]
    signal.signal(signal.SIGINT, signal.default_int_handler)
    jobs = [("3-D strip, 13 nm", strip_3d()), ("2-D strip, 2560 x 2560", STRIP_2D)]
    for name, text in jobs:
        for timeout in timeouts:
            seconds, types = timed_out(text, timeout)
            print(f"{name}: timeout_s={timeout:g} returned after {seconds:.2f} s, events {' '.join(types)}")
    print(f"3-D strip, 13 nm: Ctrl-C after 1 s returned {interrupted(jobs[0][1]):.2f} s after the signal")
    print(f"load average: {' '.join(f'{x:.2f}' for x in os.getloadavg())}; {os.cpu_count()} cores")


if __name__ == "__main__":
    main()
