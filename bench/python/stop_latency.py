"""How soon `run_job` returns after its `timeout_s`: the set-up phases of big jobs must poll
the stop handle, so the call should end within about a second of its deadline.

Each row of JOBS is an example job with its grid step made fine; the script runs each with
timeout_s (default 0.3) into a temporary folder and prints the call's wall time, the stop
reason and the events written. Add rows to measure other jobs.

Run after scripts/install-python:
  .venv/bin/python bench/python/stop_latency.py [timeout_s] [job name ...]
Machine load changes the figures: quote them with the load average printed at the end.
"""

import os
import pathlib
import re
import sys
import tempfile
import time

import quarnelite

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples" / "jobs"

# name, example file, step_nm to run it at
JOBS = [
    ("structure ring_layout 2 nm", "ring_layout.yaml", 2),
    ("fdfd mmi_splitter 5 nm", "mmi_splitter.toml", 5),
]


def job_text(file, step_nm):
    text = (EXAMPLES / file).read_text()
    text, count = re.subn(r"(step_nm\s*[:=]\s*)[0-9.]+", rf"\g<1>{step_nm}", text)
    if count != 1:
        raise SystemExit(f"{file}: expected one step_nm, found {count}")
    return text, pathlib.Path(file).suffix.lstrip(".")


def measure(file, step_nm, timeout_s):
    text, form = job_text(file, step_nm)
    with tempfile.TemporaryDirectory() as runs:
        start = time.monotonic()
        result = quarnelite.run_job(None, text, form, runs, timeout_s)
        wall = time.monotonic() - start
    kinds = [re.search(r'"type":"([a-z_]+)"', e).group(1) for e in result["events"]]
    return wall, result["stopped"], kinds


def main():
    timeout_s = float(sys.argv[1]) if len(sys.argv) > 1 else 0.3
    wanted = sys.argv[2:]
    print(f"timeout_s = {timeout_s:g}")
    for name, file, step_nm in JOBS:
        if wanted and not any(w in name for w in wanted):
            continue
        wall, stopped, kinds = measure(file, step_nm, timeout_s)
        print(f"{name:32s} returned after {wall:6.2f} s (over by {wall - timeout_s:5.2f} s), "
              f"stopped {stopped}, events {' '.join(kinds)}")
    print(f"load average: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")


if __name__ == "__main__":
    main()
