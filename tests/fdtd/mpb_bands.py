"""TM bands of a square lattice of dielectric rods (period 1), by MPB.

Usage: mpb_bands.py RESOLUTION EPS RADIUS BANDS KX,KY [KX,KY ...]
k in units of 2 pi (reciprocal lattice). Prints "BANDS kx ky f1 f2 ..." per
k point, frequencies in c/period.
"""
import sys

import meep as mp
from meep import mpb


def main():
    resolution, eps, radius, bands = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
    points = [mp.Vector3(*map(float, p.split(","))) for p in sys.argv[5:]]
    solver = mpb.ModeSolver(num_bands=bands, k_points=points, resolution=resolution,
                            geometry=[mp.Cylinder(radius, material=mp.Medium(epsilon=eps))],
                            geometry_lattice=mp.Lattice(size=mp.Vector3(1, 1)))
    solver.run_tm()
    for k, frequencies in zip(points, solver.all_freqs):
        print("BANDS", k.x, k.y, *frequencies, flush=True)


if __name__ == "__main__":
    main()
