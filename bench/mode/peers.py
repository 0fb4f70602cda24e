"""Full-vector modes against peers: ours (quarnelite.vector_modes), tidy3d's
local mode solver, EMpy's finite-difference vector solver and femwell's
finite elements, on a silicon strip (n 3.476 in 1.444, 0.5 x 0.22 um,
1.55 um) on three grids, and on a leaky strip (in air on 1 um of n 1.45 over
silicon) with a PML and with the PML doubled. Prints effective indices,
their limits and times. The peers are installed into this interpreter's
environment when missing.

Usage: .venv/bin/python bench/mode/peers.py [--quick] [--leaky] [--speed]
With --speed, only the per-solve times of ours and tidy3d on the three
grids (best of a few runs each; tidy3d's CPU time over its wall time shows
how many cores it used). Figures from a loaded machine are indicative only:
the load is printed.

How the peers discretise, and what that means for the comparison:
- EMpy's solver is the same kind of finite-difference scheme on the same
  nodes: equal to ours within about 1e-5.
- tidy3d's local solver has no sub-pixel averaging without tidy3d-extras: a
  Yee cell takes the medium at its sample point, so the strip is staircased
  and its indices converge at first order, from a side that depends on where
  the strip's edges fall on its grid. On its default uniform grid at 20 nm
  the edges at x = +-0.25 fall mid-cell: TE0 2.5249, TM0 1.8849 here, while
  the same step with the edges on grid lines gives 2.5423, 1.8953. Here
  tidy3d gets our nodes as its grid lines (CustomGridBoundaries), so its
  steps halve with ours. Measured, edges on grid lines, h 0.04 / 0.02 /
  0.01 / 0.005: TE0 2.6366 2.5423 2.4942 2.4699, TM0 2.0434 1.8953 1.8288
  1.7985: differences halve (TE) or fall 2.2x (TM) per halving, limits about
  2.4456 and 1.770-1.773. A window 1 um larger on every side moves tidy3d's
  TM0 by 6e-6 at 10 nm: its window edges are not the cause of any gap.
- femwell (second-order edge elements on a mesh that follows the strip)
  gives TE0 2.44544 / 2.44541 and TM0 1.77042 / 1.77034 at 40 / 20 nm in
  the strip: converged to about 3e-5.
- Ours converges to the same limit but slowly near the strip's corners: TE0
  2.448577 2.450273 2.448919 2.447607, TM0 1.795420 1.785769 1.779375
  1.775578 at h 0.04 / 0.02 / 0.01 / 0.005 (TE0 not monotone, TM0
  differences falling about 1.6x per halving). A second-order Richardson
  step therefore misleads here (it gave TE0 2.4509, TM0 1.7824 from 0.02
  and 0.01); the limits printed below use the observed ratio of the last
  three grids instead.
So a peer that staircases cannot match ours to 5e-3 at one step (its error
at 20 nm is 1e-2 to 1e-1, its sign set by the grid's alignment); the limits
agree: TE0 about 2.4455, TM0 about 1.770 (femwell 1.7703).

The leaky strip: Im n_eff grows about tenfold per 0.1 that Re n_eff falls
(the tunnelling through 1 um of oxide), so a 5% match needs Re n_eff right
to about 5e-3. Measured (load 30-50): ours TE0 Im 3.5807e-8 / 3.5792e-8
(PML 0.5 / 1 um) at 20 nm and 3.6348e-8 at 10 nm, Re 2.3944 then 2.3914,
still falling towards femwell's 2.3849; femwell 3.4498e-8 with its 0.5 um
absorber and 3.8452e-8 with 1 um (an absorber reflects more than a PML: the
thicker one counts): ours within 7% at 20 nm, 5.5% at 10 nm and closing.
TM0 (Re 1.6138 at 20 nm, 1.6029 at 10 nm against femwell's 1.5865, the
corners' slow convergence again): Im 5.13e-4, 6.17e-4 against femwell's
8.3e-4; not within 5% on grids this script can afford. Ours moves by 0.4%
at most when its PML doubles. tidy3d's staircased strip sits 0.1 above in
Re n_eff at 20 nm (2.4976 for TE0), so its Im n_eff (1.6e-8) says nothing
about ours at that step; with the PML doubled, more PML modes crowd the
target and its least lossy TE mode near ours is not the strip's. Growing
the plane by the PML's thickness at the top (tidy3d puts PML cells on both
ends of an axis) left its modes unchanged to the digits printed: its top
PML was not what made its losses move before; the mode it was matched to
was (the nearest to ours, often a PML mode).
"""
import importlib
import os
import subprocess
import sys
import time

os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import numpy as np


def ensure(module, package):
    try:
        return importlib.import_module(module)
    except ImportError:
        subprocess.run([sys.executable, "-m", "pip", "install", "-q", package], check=True)
        return importlib.import_module(module)


import quarnelite

N_SI, N_OX, WAVELENGTH = 3.476, 1.444, 1.55


def nodes(a, b, fixed, h):
    """Uniform steps of h from a to b through the fixed points (material edges on nodes)."""
    out = [a]
    for target in sorted([p for p in fixed if a < p < b] + [b]):
        count = max(1, int(round((target - out[-1]) / h)))
        out.extend(np.linspace(out[-1], target, count + 1)[1:])
    return np.array(out)


def strip_section(h):
    x = nodes(-1.5, 1.5, [-0.25, 0.25], h)
    y = nodes(-1.2, 1.4, [0.0, 0.22], h)
    xc, yc = (x[:-1] + x[1:]) / 2, (y[:-1] + y[1:]) / 2
    core = (np.abs(xc)[None, :] < 0.25) & (yc[:, None] > 0) & (yc[:, None] < 0.22)
    return x, y, np.where(core, N_SI**2, N_OX**2).astype(complex)


def leaky_section(h, pml):
    """Strip in air on 1 um of n 1.45 over silicon; PML of `pml` um at the bottom of the silicon."""
    x = nodes(-1.5, 1.5, [-0.25, 0.25], h)
    bottom = -1.0 - 0.5 - pml
    y = nodes(bottom, 1.4, [-1.0, 0.0, 0.22], h)
    xc, yc = (x[:-1] + x[1:]) / 2, (y[:-1] + y[1:]) / 2
    eps = np.ones((len(yc), len(xc)), complex)
    eps[(yc < 0)[:, None] & np.ones(len(xc), bool)[None, :]] = 1.45**2
    eps[(yc < -1.0)[:, None] & np.ones(len(xc), bool)[None, :]] = N_SI**2
    core = (np.abs(xc)[None, :] < 0.25) & (yc[:, None] > 0) & (yc[:, None] < 0.22)
    eps[core] = N_SI**2
    return x, y, eps


def ours(x, y, eps, count=2, pml=(0.0, 0.0, 0.0, 0.0), strength=0.0, wavelength=WAVELENGTH, near=None):
    """TE0 and TM0 of the strip: among the modes found, those whose |H| peaks in the strip."""
    modes = quarnelite.vector_modes(x, y, eps, wavelength, count, near, ["zero"] * 4, list(pml), strength, None)
    xc, yc = (x[:-1] + x[1:]) / 2, (y[:-1] + y[1:]) / 2
    core = (np.abs(xc)[None, :] < 0.25) & (yc[:, None] > 0) & (yc[:, None] < 0.22)

    def in_strip(mode):
        power = np.abs(mode["hx"]) ** 2 + np.abs(mode["hy"]) ** 2
        return core.ravel()[np.argmax(power)]

    strip_modes = [m for m in modes if in_strip(m)]
    te = [m for m in strip_modes if m["te_fraction"] >= 0.5]
    tm = [m for m in strip_modes if m["te_fraction"] < 0.5]
    return te[0]["effective_index"] if te else np.nan, tm[0]["effective_index"] if tm else np.nan


def empy(x, y, eps):
    from EMpy.modesolvers.FD import VFDModeSolver

    def epsfunc(xc, yc):
        # EMpy asks with the cell centres along x and y; our map is (ny, nx).
        return eps.T.real if eps.T.shape == (len(xc), len(yc)) else np.full((len(xc), len(yc)), np.nan)

    solver = VFDModeSolver(WAVELENGTH, x, y, epsfunc, "0000").solve(2, 1e-12)
    return [m.neff for m in solver.modes]


def tidy3d_solver(h, freqs, leaky_pml=None, target=2.0):
    """tidy3d's mode solver on our nodes: its grid lines are the nodes of strip_section or leaky_section."""
    td = ensure("tidy3d", "tidy3d")
    from tidy3d.plugins.mode import ModeSolver
    si, ox = td.Medium(permittivity=N_SI**2), td.Medium(permittivity=N_OX**2)
    structures = [td.Structure(geometry=td.Box(center=(0, 0, 0.11), size=(td.inf, 0.5, 0.22)), medium=si)]
    medium = ox
    bottom, top, fixed = -1.2, 1.4, [0.0, 0.22]
    options = td.ModeSpec(num_modes=2)
    if leaky_pml is not None:
        medium = td.Medium(permittivity=1.0)
        # tidy3d puts its PML cells inside the mode plane and on both ends of
        # an axis: the bottom ones cover the silicon ours covers, and the
        # plane grows by as much at the top, so that the top ones lie in air
        # beyond our window, as far from the strip as our top wall.
        bottom, top, fixed = -1.5 - leaky_pml, 1.4 + leaky_pml, [-1.5, -1.0, 0.0, 0.22, 1.4]
        structures = [td.Structure(geometry=td.Box.from_bounds((-td.inf, -td.inf, -1.0), (td.inf, td.inf, 0.0)),
                                   medium=td.Medium(permittivity=1.45**2)),
                      td.Structure(geometry=td.Box.from_bounds((-td.inf, -td.inf, bottom - 1), (td.inf, td.inf, -1.0)),
                                   medium=si)] + structures
        # Substrate modes crowd the top of the spectrum: look near the strip's modes.
        options = td.ModeSpec(num_modes=4, target_neff=target, num_pml=(0, int(round(leaky_pml / h))))
    grid = td.GridSpec(grid_x=td.UniformGrid(dl=h),
                       grid_y=td.CustomGridBoundaries(coords=list(nodes(-1.5, 1.5, [-0.25, 0.25], h))),
                       grid_z=td.CustomGridBoundaries(coords=list(nodes(bottom, top, fixed, h))))
    size, centre = (0, 3.0, top - bottom), (0, 0, (top + bottom) / 2)
    sim = td.Simulation(size=(1.0,) + size[1:], center=centre, grid_spec=grid, structures=structures, medium=medium,
                        run_time=1e-12, boundary_spec=td.BoundarySpec.all_sides(td.PECBoundary()))
    plane = td.Box(center=centre, size=size)
    return ModeSolver(simulation=sim, plane=plane, mode_spec=options, freqs=list(freqs))


def tidy3d_modes(h, wavelengths=(WAVELENGTH,), leaky_pml=None, target=2.0, fractions=False):
    """n_eff (frequencies, modes); with fractions, also each mode's TE fraction."""
    td = ensure("tidy3d", "tidy3d")
    data = tidy3d_solver(h, [td.C_0 / w for w in wavelengths], leaky_pml, target).solve()
    n = data.n_complex.values  # (frequencies, modes)
    return (n, data.pol_fraction["te"].values) if fractions else n


def strip_mode(found, te):
    """Among (n_eff, TE fraction) pairs, the strip's TE0 or TM0: the least lossy of that polarisation
    (the substrate's and the PML's modes near it lose far more)."""
    kept = [n for n, f in found if (f >= 0.5) == te]
    return min(kept, key=lambda n: n.imag) if kept else complex(np.nan, np.nan)


def femwell_modes(polygons, resolution, permittivity, target=None, count=2):
    """femwell's modes (second-order elements) on a mesh of the named shapely polygons, finer than
    `resolution` within 0.5 um of the core; permittivity(name, centres) gives each region's values."""
    ensure("femwell", "femwell")
    import tempfile
    from femwell.maxwell.waveguide import compute_modes
    from femwell.mesh import mesh_from_OrderedDict
    from skfem import Basis, ElementTriP0, Mesh
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "mesh.msh")
        mesh_from_OrderedDict(polygons, {"core": {"resolution": resolution, "distance": 0.5}}, filename=path,
                              default_resolution_max=0.1)
        mesh = Mesh.load(path)
    basis = Basis(mesh, ElementTriP0())
    eps = basis.zeros(dtype=complex)
    centres = mesh.p[:, mesh.t].mean(axis=1)
    for name in polygons:
        dofs = basis.get_dofs(elements=name).all()
        eps[dofs] = permittivity(name, centres[:, dofs])
    modes = compute_modes(basis, eps, wavelength=WAVELENGTH, num_modes=count, order=2, n_guess=target)
    return [(complex(m.n_eff), float(m.te_fraction)) for m in modes]


def femwell_strip(resolution):
    from collections import OrderedDict
    from shapely.geometry import box
    polygons = OrderedDict(core=box(-0.25, 0, 0.25, 0.22), cladding=box(-1.5, -1.2, 1.5, 1.4))
    modes = femwell_modes(polygons, resolution, lambda name, _: (N_SI if name == "core" else N_OX) ** 2)
    te = max(m[0].real for m in modes if m[1] >= 0.5)
    tm = max(m[0].real for m in modes if m[1] < 0.5)
    return te, tm


def femwell_leaky(resolution, pml, targets):
    """femwell has no PML for waveguide modes: below the silicon its layer of `pml` um absorbs, its
    permittivity n^2 (1 + 2i (depth / pml)^2) growing as ours stretches. It reflects more than a PML
    (at 20 nm in the strip, TE0 Im n_eff 3.44e-8 with 0.5 um, 3.84e-8 with 1 um): the thicker one counts."""
    from collections import OrderedDict
    from shapely.geometry import box
    bottom = -1.5 - pml
    polygons = OrderedDict(core=box(-0.25, 0, 0.25, 0.22), air=box(-1.5, 0, 1.5, 1.4),
                           oxide=box(-1.5, -1.0, 1.5, 0), silicon=box(-1.5, -1.5, 1.5, -1.0),
                           absorber=box(-1.5, bottom, 1.5, -1.5))
    index = {"core": N_SI, "air": 1.0, "oxide": 1.45, "silicon": N_SI}

    def permittivity(name, centres):
        if name == "absorber":
            return N_SI**2 * (1 + 2j * ((-1.5 - centres[1]) / pml) ** 2)
        return index[name] ** 2

    return [strip_mode(femwell_modes(polygons, resolution, permittivity, target=t.real, count=4), te)
            for t, te in zip(targets, (True, False))]


def timed(f, repeat=1):
    best = np.inf
    for _ in range(repeat):
        start = time.perf_counter()
        result = f()
        best = min(best, time.perf_counter() - start)
    return best, result


def richardson(coarse, fine):
    return (4 * fine - coarse) / 3


def limit(values):
    """The limit of a sequence on halving steps: with three or more values, from the observed ratio
    of the last two differences (geometric convergence of any order); else second-order Richardson."""
    if len(values) < 3:
        return richardson(values[-2], values[-1])
    d1, d2 = values[-2] - values[-3], values[-1] - values[-2]
    ratio = d1 / d2 if d2 != 0 else np.inf
    if not ratio > 1:  # not converging monotonically yet: the finest value
        return values[-1]
    return values[-1] + d2 / (ratio - 1)


def speed(grids=(0.04, 0.02, 0.01)):
    """Per-solve seconds of ours and tidy3d on our nodes, best of three (tidy3d: of two, after a
    first solve that carries its start-up)."""
    print("\nper solve, silicon strip, TE0 and TM0 (ours on all the pool's threads; tidy3d as it runs)")
    for h in grids:
        x, y, eps = strip_section(h)
        t_ours, (te, tm) = timed(lambda: ours(x, y, eps), repeat=3)
        tidy3d_modes(h)
        cpu = time.process_time()
        t_tidy, n_tidy = timed(lambda: tidy3d_modes(h), repeat=2)
        cpu = (time.process_time() - cpu) / 2
        print(f"h {h}: {2 * len(x) * len(y)} unknowns: ours {t_ours:.3f} s (TE0 {te.real:.8f}, TM0 {tm.real:.8f}), "
              f"tidy3d {t_tidy:.3f} s (CPU/wall {cpu / t_tidy:.2f}): tidy3d/ours {t_tidy / t_ours:.1f}x", flush=True)


def main():
    quick = "--quick" in sys.argv
    print("load:", os.getloadavg())
    if "--speed" in sys.argv:
        speed()
        print("load:", os.getloadavg())
        return
    if "--leaky" not in sys.argv:
        compare_strips(quick)
    leaky((0.04,) if quick else (0.02, 0.01))
    print("load:", os.getloadavg())


def compare_strips(quick):
    grids = (0.04, 0.02) if quick else (0.04, 0.02, 0.01)
    ensure("EMpy", "electromagneticpython")
    print("\nsilicon strip: TE0 and TM0 effective indices (tidy3d on our nodes; femwell's mesh size h in the strip)")
    results = {"ours": [], "tidy3d": [], "EMpy": [], "femwell": []}
    for h in grids:
        x, y, eps = strip_section(h)
        t_ours, (te, tm) = timed(lambda: ours(x, y, eps))
        results["ours"].append((te.real, tm.real))
        t_empy, n_empy = timed(lambda: empy(x, y, eps))
        results["EMpy"].append(tuple(sorted((v.real for v in n_empy[:2]), reverse=True)))
        t_tidy, n_tidy = timed(lambda: tidy3d_modes(h))
        results["tidy3d"].append(tuple(sorted((v.real for v in n_tidy[0][:2]), reverse=True)))
        t_fem, n_fem = timed(lambda: femwell_strip(h))
        results["femwell"].append(n_fem)
        print(f"h {h}: ours {te.real:.10f} {tm.real:.10f} ({t_ours:.2f} s)  "
              f"EMpy {results['EMpy'][-1][0]:.10f} {results['EMpy'][-1][1]:.10f} ({t_empy:.2f} s)  "
              f"tidy3d {results['tidy3d'][-1][0]:.10f} {results['tidy3d'][-1][1]:.10f} ({t_tidy:.2f} s)  "
              f"femwell {n_fem[0]:.10f} {n_fem[1]:.10f} ({t_fem:.2f} s)  "
              f"tidy3d/ours time {t_tidy / t_ours:.1f}x")
    for name, values in results.items():
        te = limit([v[0] for v in values])
        tm = limit([v[1] for v in values])
        print(f"limit {name}: TE0 {te:.6f} TM0 {tm:.6f}")

    h = grids[0]
    print(f"\n101 wavelengths, 1.5 to 1.6 um, h {h}")
    x, y, eps = strip_section(h)
    wavelengths = np.linspace(1.5, 1.6, 101)
    t_ours, _ = timed(lambda: [ours(x, y, eps, wavelength=w) for w in wavelengths])
    t_tidy, _ = timed(lambda: tidy3d_modes(h, wavelengths))
    print(f"ours {t_ours:.1f} s, tidy3d {t_tidy:.1f} s: tidy3d/ours {t_tidy / t_ours:.1f}x")


def leaky(grids):
    print("\nleaky strip over silicon: Im n_eff of TE0 and TM0 (a peer's: its least lossy mode of that "
          "polarisation near ours), and the peer's relative difference")
    for h in grids:
        for pml in (0.5, 1.0):
            x, y, eps = leaky_section(h, pml)
            te, tm = ours(x, y, eps, count=24, pml=(0, 0, pml, 0), strength=4.0, near=2.0)
            tidy = []
            for n, is_te in ((te, True), (tm, False)):
                found, fractions = tidy3d_modes(h, leaky_pml=pml, target=n.real, fractions=True)
                tidy.append(strip_mode(zip(found[0], fractions[0]), is_te))
            fem = femwell_leaky(h, pml, (te, tm))
            line = f"h {h}, PML {pml} um: ours TE0 {te.real:.6f} Im {te.imag:.4e}, TM0 {tm.real:.6f} Im {tm.imag:.4e}"
            for name, (a, b) in (("tidy3d", tidy), ("femwell", fem)):
                line += (f"; {name} TE0 {a.real:.6f} Im {a.imag:.4e} ({a.imag / te.imag - 1:+.1%}), "
                         f"TM0 {b.real:.6f} Im {b.imag:.4e} ({b.imag / tm.imag - 1:+.1%})")
            print(line, flush=True)


if __name__ == "__main__":
    main()
