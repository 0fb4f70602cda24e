"""A continuous two-dimensional Gaussian beam from meep's GaussianBeamSource,
for the beam test. Arguments: step h (um), cell width and height (um), PML
thickness along x (um), source column x (um), focus (x, y) (um), waist (um),
frequency (c/um), time step (um of light travel). Coordinates run from the
cell's lower corner, as the test's grid does; y is periodic. After a warm-up
of 40 um the sum of Ez(t) e^{i 2 pi f t} over ten periods is printed between
the PMLs, one "E <x> <y> <re> <im>" line per point."""
import sys

import numpy as np
import meep as mp

h, width, height, pml, source_x, focus_x, focus_y, waist, f, dt = (float(a) for a in sys.argv[1:11])
shift = mp.Vector3(-width / 2, -height / 2)  # meep's cell is centred on the origin
source = mp.GaussianBeamSource(mp.ContinuousSource(f, width=3.0), center=mp.Vector3(source_x, height / 2) + shift,
                               size=mp.Vector3(0, height), beam_x0=mp.Vector3(focus_x - source_x, focus_y - height / 2),
                               beam_kdir=mp.Vector3(1, 0, 0), beam_w0=waist, beam_E0=mp.Vector3(0, 0, 1))
sim = mp.Simulation(cell_size=mp.Vector3(width, height), resolution=1 / h, boundary_layers=[mp.PML(pml, mp.X)],
                    k_point=mp.Vector3(), sources=[source], Courant=dt / h)
sim.run(until=40.0)
centre, size = mp.Vector3(width / 2, height / 2) + shift, mp.Vector3(width - 2 * pml, height)
total = [0]


def accumulate(sim):
    total[0] = total[0] + sim.get_array(component=mp.Ez, center=centre, size=size) * np.exp(
        2j * np.pi * f * sim.meep_time())


sim.run(accumulate, until=10.0 / f)
xs, ys, _, _ = sim.get_array_metadata(center=centre, size=size)
for i, x in enumerate(xs):
    for j, y in enumerate(ys):
        v = total[0][i][j]
        print("E", x - shift.x, y - shift.y, v.real, v.imag)
