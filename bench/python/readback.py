"""How long `run_job` takes to hand back a large run's events once the job has ended, how
much memory that takes, and how soon Ctrl-C ends it.

The job: examples/jobs/ring_layout.yaml at step_nm 2 (a structure job whose top view is one
line of about 190 MB; the log holds about 240 MB). Each figure comes from a fresh process:

  call:    run_job without a timeout: the call's wall time, the job's own seconds (its
           "finished" event), the read-back's share (the difference), the events' total
           size and the process's peak resident memory (ru_maxrss) above what it held
           before the call.
  ctrl-c:  SIGINT sent a given time after the job's own end (when its "finished" line is
           in the log), and the time from the signal to KeyboardInterrupt.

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

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples" / "jobs"

CHILD = r"""
import json, os, pathlib, resource, signal, sys, tempfile, threading, time
if {module!r}:
    sys.path.insert(0, {module!r})
import quarnelite
text = {text!r}
signal.signal(signal.SIGINT, signal.default_int_handler)
def peak():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
def ended(runs):
    # The job has ended once its log's last line is the "finished" event.
    for log in pathlib.Path(runs).glob("*/events.jsonl"):
        with open(log, "rb") as f:
            f.seek(max(0, log.stat().st_size - 200))
            return b'"type":"finished"' in f.read().rstrip(b"\n").rsplit(b"\n", 1)[-1]
    return False
with tempfile.TemporaryDirectory() as runs:
    before = peak()
    sent = []
    if {after} is not None:
        def interrupt():
            while not ended(runs):
                time.sleep(0.002)
            time.sleep({after})
            sent.append(time.monotonic())
            os.kill(os.getpid(), signal.SIGINT)
        threading.Thread(target=interrupt, daemon=True).start()
    start = time.monotonic()
    try:
        out = quarnelite.run_job(None, text, "yaml", runs, None)
    except KeyboardInterrupt:
        print(json.dumps({{"interrupted": time.monotonic() - sent[0]}}))
        sys.exit(0)
    wall = time.monotonic() - start
    job = json.loads(out["events"][-1])["seconds"]
    size = sum(len(e) for e in out["events"])
    print(json.dumps({{"wall": wall, "job": job, "bytes": size, "peak": peak() - before,
                      "events": len(out["events"]), "stopped": out["stopped"]}}))
"""


def child(module, text, after=None):
    code = CHILD.format(module=module or "", text=text, after=after)
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    return json.loads(done.stdout.strip().splitlines()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--module", help="a folder holding the quarnelite package to measure")
    parser.add_argument("--after", type=float, default=0.2, help="SIGINT this long after the job's end")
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
    cut = child(args.module, text, after=args.after)
    if "interrupted" in cut:
        print(f"ctrl-c {args.after:g} s after the job's end (its finished line in the log): "
              f"KeyboardInterrupt {cut['interrupted']:.2f} s after the signal")
    else:
        print(f"ctrl-c {args.after:g} s after the job's end: the call had returned first")
    print(f"load average: {' '.join(f'{x:.2f}' for x in os.getloadavg())}; {os.cpu_count()} cores")


if __name__ == "__main__":
    main()
