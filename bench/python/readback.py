"""How long `run_job` takes to hand back a large run's events once the job has ended, how
much memory that takes, and how soon Ctrl-C ends it.

The job: examples/jobs/ring_layout.yaml at step_nm 2 (a structure job whose top view is one
line of about 190 MB; the log holds about 240 MB). Each figure comes from a fresh process:

  call:    run_job without a timeout: the call's wall time, the job's own seconds (its
           "finished" event), the read-back's share (the difference), the events' total
           size and the process's peak resident memory (ru_maxrss) above what it held
           before the call.
  ctrl-c:  SIGINT sent a given time after the job's own end (found by a first call), and
           the time from the signal to KeyboardInterrupt.

  .venv/bin/python bench/python/readback.py [--module DIR] [--after S] [--step NM]

--module DIR imports the quarnelite package found in DIR instead of the installed one (a
copy of an older build, say), so that two builds are measured in one sitting. Quote the
load average printed at the end with the figures.
"""

import argparse
import json
import os
import pathlib
import re
import subprocess
import sys
import tempfile

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples" / "jobs"

CHILD = r"""
import json, os, pathlib, re, resource, signal, sys, tempfile, threading, time
if {module!r}:
    sys.path.insert(0, {module!r})
import quarnelite
text = {text!r}
signal.signal(signal.SIGINT, signal.default_int_handler)
def peak():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
with tempfile.TemporaryDirectory() as runs:
    before = peak()
    sent = []
    if {interrupt_at} is not None:
        def interrupt():
            sent.append(time.monotonic())
            os.kill(os.getpid(), signal.SIGINT)
        threading.Timer({interrupt_at}, interrupt).start()
    start = time.monotonic()
    try:
        out = quarnelite.run_job(None, text, "yaml", runs, None)
    except KeyboardInterrupt:
        delay = time.monotonic() - sent[0]
        # Where the signal came: the log ends with "finished" once the job has ended.
        log = next(pathlib.Path(runs).glob("*/events.jsonl")).read_bytes()
        ended = log.rstrip(b"\n").rsplit(b"\n", 1)[-1].startswith(b'{{"type":"finished"')
        print(json.dumps({{"interrupted": delay, "in": "read-back" if ended else "job"}}))
        sys.exit(0)
    wall = time.monotonic() - start
    job = json.loads(out["events"][-1])["seconds"]
    size = sum(len(e) for e in out["events"])
    print(json.dumps({{"wall": wall, "job": job, "bytes": size, "peak": peak() - before,
                      "events": len(out["events"]), "stopped": out["stopped"]}}))
"""


def child(module, text, interrupt_at=None):
    code = CHILD.format(module=module or "", text=text, interrupt_at=interrupt_at)
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    return json.loads(done.stdout.strip().splitlines()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--module", help="a folder holding the quarnelite package to measure")
    parser.add_argument("--after", type=float, default=1.0, help="SIGINT this long after the job's end")
    parser.add_argument("--step", type=float, default=2, help="the job's step_nm")
    args = parser.parse_args()
    text = (EXAMPLES / "ring_layout.yaml").read_text()
    text, count = re.subn(r"(step_nm\s*:\s*)[0-9.]+", rf"\g<1>{args.step:g}", text)
    if count != 1:
        raise SystemExit("ring_layout.yaml: expected one step_nm")
    call = child(args.module, text)
    print(f"call: {call['wall']:.2f} s, the job {call['job']:.2f} s, read-back {call['wall'] - call['job']:.2f} s; "
          f"{call['events']} events, {call['bytes'] / 1e6:.0f} MB of text "
          f"({call['bytes'] / 1e6 / max(call['wall'] - call['job'], 1e-9):.0f} MB/s); "
          f"peak resident memory +{call['peak'] / 1e6:.0f} MB ({call['peak'] / call['bytes']:.2f}x the text)")
    at = call["job"] + args.after
    cut = child(args.module, text, interrupt_at=at)
    if "interrupted" in cut:
        print(f"ctrl-c {at:.2f} s into the call ({args.after:g} s after the first call's job ended), "
              f"during the {cut['in']}: KeyboardInterrupt {cut['interrupted']:.2f} s after the signal")
    else:
        print(f"ctrl-c {at:.2f} s into the call: the call had returned first")
    print(f"load average: {' '.join(f'{x:.2f}' for x in os.getloadavg())}; {os.cpu_count()} cores")


if __name__ == "__main__":
    main()
