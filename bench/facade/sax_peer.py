"""circuit_spectrum beside SAX, jit-warm, in one run: microseconds per
wavelength point for an MZI, a coupler-and-loop ring and a cascade of eight
rings at 1000 wavelengths.

    .venv/bin/python bench/facade/sax_peer.py build/bench_facade_circuit_spectrum

Installs SAX (PyPI sax, klujax, jax) into the running environment when it is
missing: a peer for benchmarks only, never a dependency of the package.
"""

import json
import os
import subprocess
import sys
import time

try:
    import sax
except ImportError:
    subprocess.run([sys.executable, "-m", "pip", "install", "-q", "sax", "klujax"], check=True)
    import sax
import jax

jax.config.update("jax_enable_x64", True)
jnp = jax.numpy
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "python"))
from test_circuit_sax import coupler, to_sax, waveguide  # noqa: E402

GUIDE = {"wavelength_um": 1.55, "n_eff": 2.4, "n_g": 4.2}


def mzi():
    arm = {"kind": "waveguide", **GUIDE, "dispersion_ps_per_nm_km": 1200}
    return {"instances": {"c1": {"kind": "coupler"}, "top": {**arm, "length": 100}, "bottom": {**arm, "length": 160},
                          "c2": {"kind": "coupler"}},
            "connections": [["c1.o4", "top.o1"], ["top.o2", "c2.o1"], ["c1.o3", "bottom.o1"],
                            ["bottom.o2", "c2.o2"]],
            "ports": {"in": "c1.o1", "in2": "c1.o2", "cross": "c2.o3", "bar": "c2.o4"}}


def rings(count):
    """As the C++ benchmark builds them: ring k's loop is 80 + 10 k um long."""
    instances, connections = {}, []
    for k in range(count):
        instances[f"c{k}"] = {"kind": "coupler", "coupling": 0.2}
        instances[f"w{k}"] = {"kind": "waveguide", **GUIDE, "length": 80 + 10 * k, "loss": 3}
        connections += [[f"c{k}.o3", f"w{k}.o1"], [f"w{k}.o2", f"c{k}.o2"]]
        if k + 1 < count:
            connections.append([f"c{k}.o4", f"c{k + 1}.o1"])
    return {"instances": instances, "connections": connections,
            "ports": {"in": "c0.o1", "through": f"c{count - 1}.o4"}}


def sax_us_per_point(netlist, wavelengths, repeats=20):
    circuit, _ = sax.circuit(to_sax(netlist), {"coupler": coupler, "waveguide": waveguide}, backend="klu")
    run = jax.jit(lambda wl: circuit(wl=wl))
    jax.block_until_ready(run(wavelengths))  # compile
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        jax.block_until_ready(run(wavelengths))
        best = min(best, time.perf_counter() - start)
    return best / wavelengths.size * 1e6


def ours(binary):
    out = subprocess.run([binary, "--benchmark_format=json", "--benchmark_min_time=0.5"], check=True,
                         capture_output=True, text=True).stdout
    runs = json.loads(out)["benchmarks"]
    # BM_Setup: the part of a call that doesn't depend on the wavelength count.
    setup = {b["name"]: b["real_time"] for b in runs if b["name"].startswith("BM_Setup")}
    return {b["name"]: b["us_per_point"] for b in runs if "us_per_point" in b}, setup


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    wavelengths = jnp.linspace(1.5, 1.5999, 1000)
    mine, setup = ours(sys.argv[1])
    print(f"load average {os.getloadavg()}, sax {sax.__version__}, jax {jax.__version__}")
    print(f"{'netlist':<14}{'ours 1 thread':>15}{'ours all':>12}{'SAX jit':>12}{'SAX / ours 1':>14}{'SAX / ours all':>16}  (us per point)")
    for name, bench, netlist in [("mzi", "BM_Mzi", mzi()), ("ring", "BM_Ring", rings(1)),
                                 ("ring cascade", "BM_RingCascade", rings(8))]:
        one, every = mine[f"{bench}/1/real_time"], mine[f"{bench}/0/real_time"]
        peer = sax_us_per_point(netlist, wavelengths)
        print(f"{name:<14}{one:>15.3f}{every:>12.3f}{peer:>12.3f}{peer / one:>14.1f}{peer / every:>16.1f}")
    print("ours, once per call (netlist, build, compile; us): " +
          ", ".join(f"{name} {time:.1f}" for name, time in
                    zip(("mzi", "ring", "ring cascade"), (setup["BM_Setup/0"], setup["BM_Setup/1"], setup["BM_Setup/8"]))))


if __name__ == "__main__":
    main()
