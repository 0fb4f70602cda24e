"""Touchstone reading speed, ours beside scikit-rf's, on the same ~100 MB files
in one run: Version 1 and 2.0, 2-port and 32-port, RI data at 17 significant
digits. Each read runs in a fresh process, which reports its time and its peak
resident memory; the values of the two readers are compared. Every reader
reads every file `runs` times, alternating, and the median time counts: under
a hypervisor a fresh process now and then meets memory the host must first
back again, which can double one read's time.

    .venv/bin/python bench/compact/skrf_peer.py [megabytes] [runs]    defaults 100, 3

Installs scikit-rf into the running environment when it is missing: a peer for
benchmarks only, never a dependency of the package. Our time includes the
spectrum dict that read_touchstone returns and the wavelengths' conversion
back to frequencies (a few ms at 100 MB), as scikit-rf's includes its own.
"""

import os
import subprocess
import sys
import tempfile

import numpy as np

try:
    import skrf
except ImportError:
    subprocess.run([sys.executable, "-m", "pip", "install", "-q", "scikit-rf"], check=True)
    import skrf

READ = {
    "ours": "import quarnelite._quarnelite as q\n"
            "def read(path):\n"
            "    r = q.read_touchstone(path, 'physics')\n"
            "    return 299792458.0 / r['wavelength_um'] * 1e6, r['s']\n",
    "scikit-rf": "import skrf\n"
                 "def read(path):\n"
                 "    n = skrf.Network(path)\n"
                 "    return n.f, n.s\n",
}

# Imports first, so that the peak memory beyond them is the reader's own. The
# peak is VmHWM, reset first: ru_maxrss would carry the parent's peak over.
CHILD = """
import sys, time
import numpy as np
{reader}
def peak_mb():
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmHWM:")) / 1024
with open("/proc/self/clear_refs", "w") as clear:
    clear.write("5")
base = peak_mb()
start = time.perf_counter()
f, s = read(sys.argv[1])
seconds = time.perf_counter() - start
peak = peak_mb()
np.savez(sys.argv[2], f=f, s=s)
print(seconds, base, peak)
"""


def numbers(values):
    return " ".join(repr(float(v)) for v in values)


def write_file(path, ports, version, megabytes):
    """Random RI data; frequencies 1 GHz + k kHz."""
    rng = np.random.default_rng(ports)
    per_frequency = ports * ports * 2 * 20 + 20
    count = max(2, int(megabytes * 1e6 / per_frequency))
    with open(path, "w") as out:
        if version == 2:
            out.write(f"[Version] 2.0\n# Hz S RI R 50\n[Number of Ports] {ports}\n")
            if ports == 2:
                out.write("[Two-Port Data Order] 21_12\n")
            out.write(f"[Number of Frequencies] {count}\n[Network Data]\n")
        else:
            out.write("# Hz S RI R 50\n")
        for k in range(count):
            s = rng.uniform(-1, 1, (ports, ports, 2))
            frequency = repr(1e9 + 1e3 * k)
            if ports == 2:
                # Both versions list a 2-port frequency as N11 N21 N12 N22 here.
                out.write(f"{frequency} {numbers(s.transpose(1, 0, 2).ravel())}\n")
            else:
                # One matrix row in lines of at most four pairs.
                lines = []
                for row in s:
                    pairs = row.ravel()
                    lines += [numbers(pairs[i:i + 8]) for i in range(0, pairs.size, 8)]
                out.write(f"{frequency} " + "\n".join(lines) + "\n")
        if version == 2:
            out.write("[End]\n")
    return os.path.getsize(path)


def measure(name, path, scratch):
    result = os.path.join(scratch, f"{name}.npz")
    # One BLAS thread: neither reader needs more, and idle BLAS workers that
    # spin beside the read only add noise to a single-core figure.
    env = {**os.environ, "OPENBLAS_NUM_THREADS": "1", "OMP_NUM_THREADS": "1"}
    out = subprocess.run([sys.executable, "-c", CHILD.format(reader=READ[name]), path, result], check=True,
                         capture_output=True, text=True, env=env).stdout.split()
    seconds, base, peak = map(float, out)
    data = np.load(result)
    return seconds, base, peak, data["f"], data["s"]


def summary(results):
    """The median time, the largest peak beyond the imports, the first run's values."""
    seconds = float(np.median([r[0] for r in results]))
    peak = max(r[2] - r[1] for r in results)
    return seconds, peak, results[0][3], results[0][4]


def main():
    megabytes = float(sys.argv[1]) if len(sys.argv) > 1 else 100.0
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    print(f"load average {os.getloadavg()}, scikit-rf {skrf.__version__}, median of {runs} runs")
    print(f"{'layout':<18}{'MB':>7}{'ours MB/s':>11}{'skrf MB/s':>11}{'ratio':>7}{'ours peak MB':>14}"
          f"{'skrf peak MB':>14}  same values")
    with tempfile.TemporaryDirectory() as scratch:
        for ports in (2, 32):
            for version in (1, 2):
                path = os.path.join(scratch, f"bench.s{ports}p")
                size = write_file(path, ports, version, megabytes) / 1e6
                tries = {name: [] for name in READ}
                for _ in range(runs):
                    for name in READ:
                        tries[name].append(measure(name, path, scratch))
                ours, theirs = summary(tries["ours"]), summary(tries["scikit-rf"])
                same = (np.allclose(ours[2], theirs[2], rtol=1e-15, atol=0) and ours[3].shape == theirs[3].shape
                        and np.array_equal(ours[3], theirs[3]))
                print(f"{f'v{version} {ports}-port':<18}{size:>7.1f}{size / ours[0]:>11.1f}{size / theirs[0]:>11.1f}"
                      f"{theirs[0] / ours[0]:>7.1f}{ours[1]:>14.0f}{theirs[1]:>14.0f}  {same}")
                os.remove(path)


if __name__ == "__main__":
    main()
