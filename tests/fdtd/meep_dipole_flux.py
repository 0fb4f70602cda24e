"""Power of an Ez point dipole out of a box of six flux planes, by meep.

Usage: meep_dipole_flux.py RESOLUTION EPS CELLS PML_CELLS BOX_CELLS F1,F2,...
Prints "RATIO f ratio" per frequency: the box's outward flux over the power
n w^2 |J|^2 / (12 pi) that the current moment J(t) radiates in the medium
(c = 1, Z0 = 1), J its transform in meep's normalisation. meep's flux is
Re(E* x H) without the 1/2 of a time average, hence the halving below.
"""
import math
import sys

import meep as mp


def main():
    resolution, eps = float(sys.argv[1]), float(sys.argv[2])
    cells, pml, box = int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
    frequencies = [float(x) for x in sys.argv[6].split(",")]
    h = 1 / resolution
    width, delay = 2.0, 8.0

    def current(t):
        return math.exp(-(((t - delay) / width) ** 2)) * math.sin(2 * math.pi * (t - delay))

    source = mp.CustomSource(src_func=current, start_time=0, end_time=2 * delay)
    sim = mp.Simulation(cell_size=mp.Vector3(cells * h, cells * h, cells * h), resolution=resolution,
                        default_material=mp.Medium(epsilon=eps), boundary_layers=[mp.PML(pml * h)],
                        sources=[mp.Source(source, component=mp.Ez, center=mp.Vector3())])
    side = box * h
    regions = []
    for axis in range(3):
        for sign in (-1, 1):
            centre = [0.0, 0.0, 0.0]
            centre[axis] = sign * side / 2
            size = [side, side, side]
            size[axis] = 0
            regions.append(mp.FluxRegion(center=mp.Vector3(*centre), size=mp.Vector3(*size), weight=sign))
    middle = frequencies[len(frequencies) // 2]
    flux = sim.add_flux(middle, frequencies[-1] - frequencies[0], len(frequencies), *regions)
    sim.run(until_after_sources=mp.stop_when_fields_decayed(5, mp.Ez, mp.Vector3(), 1e-6))
    dt = sim.fields.dt
    steps = int(2 * delay / dt) + 1
    for f, power in zip(mp.get_flux_freqs(flux), mp.get_fluxes(flux)):
        w = 2 * math.pi * f
        J = sum(current(k * dt) * dt * complex(math.cos(w * k * dt), math.sin(w * k * dt)) for k in range(steps))
        J /= math.sqrt(2 * math.pi)
        print("RATIO", f, power / 2 / (math.sqrt(eps) * w * w * abs(J) ** 2 / (12 * math.pi)), flush=True)


if __name__ == "__main__":
    main()
