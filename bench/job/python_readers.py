"""Python's own readers on the job files of bench_job_jobs, in the same run.

usage: python_readers.py BENCH_JOB_JOBS

Writes the three ~1 MB job files with the benchmark program, times tomllib,
json and PyYAML's C loader on them (best of 5), then runs the program's load
and check benchmarks on the same files. Figures depend on the machine's load:
`uptime` is printed beside them.
"""
import json
import pathlib
import subprocess
import sys
import tempfile
import time
import tomllib

import yaml


def best_of(read, text, runs=5):
    best = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        read(text)
        best = min(best, time.perf_counter() - start)
    return best * 1e3


def main():
    program = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([program, f"--write-jobs={tmp}"], check=True)
        folder = pathlib.Path(tmp)
        readers = {
            "toml": ("tomllib.loads", tomllib.loads),
            "json": ("json.loads", json.loads),
            "yaml": ("yaml CLoader", lambda t: yaml.load(t, Loader=yaml.CLoader)),
        }
        print(subprocess.run(["uptime"], capture_output=True, text=True).stdout.strip())
        for ext, (name, read) in readers.items():
            text = (folder / f"job.{ext}").read_text()
            print(f"{name:14s} {len(text):8d} bytes {best_of(read, text):9.2f} ms")
        subprocess.run([program, "--benchmark_filter=BM_Load", "--benchmark_min_time=0.5"], check=True)


if __name__ == "__main__":
    main()
