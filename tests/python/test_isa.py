"""The kernels compiled for several instruction sets: every level gives the
same bits, and the module holds nothing beyond x86-64-v2 outside them."""
import importlib.machinery
import importlib.util
import json
import pathlib
import shutil
import subprocess
import sys

import pytest

import quarnelite
import quarnelite._quarnelite as q
import quarnelite._quarnelite_testing as t

LEVELS = ["x86-64-v2", "x86-64-v3", "x86-64-v4"]
ROOT = pathlib.Path(__file__).resolve().parents[2]

# An FDTD job: CPML on every side, a structure with interfaces inside cells
# (the averaged permittivity), rows of 83 cells (a remainder for every vector
# width), a dipole, a flux plane and a field monitor.
JOB = """name = "isa"
[task]
kind = "fdtd"
stack = "soi_220"
wavelength_um = 1.55
layer = "Si"
x_um = [0, 4.15]
y_um = [-2, 2]
step_nm = 50
spectrum = [1.5, 1.6, 3]
[[task.rect]]
layer = "Si"
center_um = [2, 0.013]
size_um = [4.15, 0.47]
[task.stop]
until = "time"
time_um = 6
[[task.source]]
type = "dipole"
position_um = [1.5, 0]
component = "Ey"
[[task.monitor]]
type = "flux"
name = "out"
normal = "x"
at_um = 2.5
[[task.monitor]]
type = "field"
"""


def steady(run):
    """A run's events without those that vary from run to run (times, folders)."""
    events = [json.loads(text) for text in run["events"]]
    return [e for e in events if e["type"] not in ("fdtd_progress", "started", "finished")]


def events(tmp_path, level, job=JOB):
    """The job's events run at `level` (by the testing module, whose copy of
    the library the limit applies to)."""
    t.set_isa_limit(level)
    try:
        return steady(t.run_job(None, job, "toml", tmp_path / f"{level}-{len(job)}", None))
    finally:
        t.set_isa_limit("x86-64-v4")


def test_every_level_gives_the_same_bits(tmp_path):
    supported, current, variants = t.isa()
    assert current == supported
    if not variants:
        pytest.skip("a native build: one variant of each kernel")
    levels = LEVELS[:LEVELS.index(supported) + 1]
    baseline = events(tmp_path, "x86-64-v2")
    assert any(e["type"] == "fdtd_spectrum" for e in baseline)
    for level in levels[1:]:
        # Exact equality: json keeps every float's shortest exact form.
        assert json.dumps(events(tmp_path, level)) == json.dumps(baseline), level


# An FDFD job: the sparse factorisation (symmetric at this size) and its
# solves (both ports in one block) at every level.
FDFD_JOB = """name = "isa"
[task]
kind = "fdfd"
stack = "soi_220"
wavelength_um = 1.55
layer = "Si"
x_um = [-5, 5]
y_um = [-4.95, 5]
step_nm = 50
pml_cells = 10
sweep = ["wavelength", 1.5, 1.6, 2]
[[task.rect]]
layer = "Si"
center_um = [0, 0.02]
size_um = [12, 0.5]
[[task.port]]
x_um = -4
side = "left"
[[task.port]]
x_um = 4
side = "right"
"""


def test_every_level_gives_the_same_fdfd_bits(tmp_path):
    supported, _, variants = t.isa()
    if not variants:
        pytest.skip("a native build: one variant of each kernel")
    levels = LEVELS[:LEVELS.index(supported) + 1]
    baseline = events(tmp_path, "x86-64-v2", FDFD_JOB)
    assert any(e["type"] == "s_parameters" for e in baseline)
    for level in levels[1:]:
        assert json.dumps(events(tmp_path, level, FDFD_JOB)) == json.dumps(baseline), level


def test_the_limit_takes_only_the_levels():
    with pytest.raises(quarnelite.errors.InvalidValue, match="x86-64-v5"):
        t.set_isa_limit("x86-64-v5")
    assert t.set_isa_limit("x86-64-v2") == "x86-64-v2"
    assert t.set_isa_limit("x86-64-v4") == t.isa()[0]


@pytest.mark.skipif(not shutil.which("objdump"), reason="objdump (binutils) is not installed")
def test_nothing_beyond_x86_64_v2_outside_the_dispatched_kernels():
    if not t.isa()[2]:
        pytest.skip("a native build: compiled for this machine only")
    modules = [q.__file__, t.__file__]
    result = subprocess.run([sys.executable, ROOT / "scripts" / "check-isa", *modules], capture_output=True,
                            text=True)
    assert result.returncode == 0, result.stdout + result.stderr


def check_isa_script():
    """scripts/check-isa loaded as a module (it has no .py suffix)."""
    path = ROOT / "scripts" / "check-isa"
    loader = importlib.machinery.SourceFileLoader("check_isa", str(path))
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


# (mnemonic, operands as objdump writes them, beyond x86-64-v2): AVX scalar and
# packed forms whose names begin like the VMX and SVM instructions, those
# instructions themselves, and the neighbours of every rule.
CLASSIFIED = [
    ("vmulsd", "%xmm1,%xmm0,%xmm0", True),
    ("vmulpd", "%xmm2,%xmm1,%xmm0", True),
    ("vmovapd", "%xmm1,%xmm0", True),
    ("vmovq", "%xmm0,%rax", True),
    ("vmovsd", "(%rdi),%xmm0", True),
    ("vmaxsd", "%xmm1,%xmm0,%xmm0", True),
    ("vminsd", "%xmm1,%xmm0,%xmm0", True),
    ("vmaskmovpd", "(%rdi),%xmm1,%xmm0", True),
    ("vmovdqu", "(%rsi),%xmm0", True),
    ("vaddpd", "%ymm1,%ymm0,%ymm0", True),
    ("vzeroupper", "", True),
    ("kmovw", "%k1,%eax", True),
    ("shlx", "%rax,%rdx,%rdx", True),
    ("movbe", "(%rdi),%eax", True),
    ("lzcnt", "%rdi,%rax", True),
    ("movapd", "%xmm1,%xmm0", False),
    ("mulsd", "%xmm1,%xmm0", False),
    ("popcnt", "%rdi,%rax", False),
    ("tzcnt", "%rdi,%rax", False),
    ("verr", "%ax", False),
    ("verw", "%ax", False),
] + [(name, "", False) for name in ("vmcall", "vmlaunch", "vmresume", "vmxoff", "vmxon", "vmread", "vmwrite",
                                    "vmptrld", "vmptrst", "vmclear", "vmfunc", "vmrun", "vmload", "vmsave",
                                    "vmmcall")]


def test_the_check_names_every_instruction_beyond_x86_64_v2():
    beyond_v2 = check_isa_script().beyond_v2
    wrong = [(m, o, expected) for m, o, expected in CLASSIFIED if beyond_v2(m, o) != expected]
    assert not wrong, f"classified wrong (mnemonic, operands, expected): {wrong}"
