"""meep's step on the grid of bench_fdtd_injection, with and without its
GaussianBeamSource on an n^2 plane, for the beam overhead reported beside
ours. Arguments: n (cells per side), steps. An n^3 vacuum cell of 0.05 um
cells, PML of 8 cells along x and y, periodic z, the same time step as ours
(Courant 0.5 on the three-dimensional bound); the plain run keeps one point
source so that its fields are not all zero. Prints
"MEEP step <plain s> <beam s> (<signed percent>%)"."""
import math
import sys
import time

import meep as mp

n, steps = int(sys.argv[1]), int(sys.argv[2])
d = 0.05
size = n * d
cell = mp.Vector3(size, size, size)
f = 1.0
dipole = mp.Source(mp.GaussianSource(f, fwidth=0.5), component=mp.Ez, center=mp.Vector3(0.1, 0.1, 0.1))
# The bench's beam: plane x = node 12, centred across, waist 2 um, focus 1 um
# ahead, tilted by 0.1 rad towards y, E along z.
angle, plane = 0.1, 12 * d - size / 2
beam = mp.GaussianBeamSource(mp.GaussianSource(f, fwidth=0.5), center=mp.Vector3(plane, 0, 0),
                             size=mp.Vector3(0, size, size),
                             beam_x0=mp.Vector3(math.cos(angle), math.sin(angle), 0),
                             beam_kdir=mp.Vector3(math.cos(angle), math.sin(angle), 0), beam_w0=2.0,
                             beam_E0=mp.Vector3(0, 0, 1))


def per_step(sources):
    sim = mp.Simulation(cell_size=cell, resolution=1 / d, boundary_layers=[mp.PML(8 * d, mp.X), mp.PML(8 * d, mp.Y)],
                        k_point=mp.Vector3(), sources=sources, eps_averaging=False, Courant=0.5 / math.sqrt(3))
    sim.init_sim()
    dt = sim.fields.dt
    sim.run(until=dt)  # first touch
    start = time.perf_counter()
    sim.run(until=steps * dt)
    seconds = (time.perf_counter() - start) / steps
    sim.reset_meep()
    return seconds


plain = per_step([dipole])
with_beam = per_step([dipole, beam])
print(f"MEEP step {plain:.4f} {with_beam:.4f} ({100 * (with_beam / plain - 1):+.1f}%)")
