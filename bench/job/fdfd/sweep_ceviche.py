"""An fdfd job's wavelength sweep beside ceviche on the same permittivity grid.

Runs bench_job_fdfd_sweep on 1 thread and on all of them (writing its device's
permittivity at the cell centres), then ceviche (fdfd_hz, SciPy's SuperLU) on
those cells at the same wavelengths, through bench/fdfd/ceviche_compare.py
--ceviche-case, each in its own process so that every peak memory is its own.
ceviche is installed from PyPI into the work tree's .venv when it is missing.

Usage: sweep_ceviche.py PATH_TO_bench_job_fdfd_sweep [--cells=1e6] [--wavelengths=11]
Figures depend on the machine's load: the load average is printed beside them.
"""
import os
import re
import subprocess
import sys
import tempfile

os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
os.environ.setdefault("OMP_NUM_THREADS", "1")
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
VENV_PYTHON = os.path.join(ROOT, ".venv", "bin", "python")
PEER = os.path.join(ROOT, "bench", "fdfd", "ceviche_compare.py")


def main():
    binary = sys.argv[1]
    options = dict(a[2:].split("=", 1) for a in sys.argv[2:])
    cells = str(int(float(options.get("cells", "1e6"))))
    count = options.get("wavelengths", "11")
    if subprocess.run([VENV_PYTHON, "-c", "import ceviche"], capture_output=True).returncode != 0:
        subprocess.run([VENV_PYTHON, "-m", "pip", "install", "-q", "ceviche"], check=True)
    print("load average:", open("/proc/loadavg").read().split()[:3], "cores:", os.cpu_count())
    with tempfile.TemporaryDirectory() as workdir:
        prefix = os.path.join(workdir, "device")
        for threads in (["--threads=1"], []):
            out = subprocess.run([binary, f"--cells={cells}", f"--wavelengths={count}", f"--write-device={prefix}"]
                                 + threads, check=True, capture_output=True, text=True).stdout
            print("ours", threads[0] if threads else "all threads", out.replace("\n", "; "))
        out = subprocess.run([VENV_PYTHON, PEER, "--ceviche-case", prefix, "hz", count], check=True,
                             capture_output=True, text=True).stdout
        seconds = [float(line.split()[2]) for line in out.splitlines() if line.startswith("ceviche ")]
        rss = re.search(r"peak_rss_mb (\S+)", out).group(1)
        print(f"ceviche first {seconds[0]:.3f} s, later {sum(seconds[1:]) / max(len(seconds) - 1, 1):.3f} s per "
              f"wavelength, peak_rss_mb {rss}")
    print("load average:", open("/proc/loadavg").read().split()[:3])


main()
