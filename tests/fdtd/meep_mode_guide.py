"""A slab guide with an optional width step, launched and read by meep's mode tools.

Usage: meep_mode_guide.py RESOLUTION NX NY PML_X PML_Y EPS WIDTH_IN WIDTH_OUT STEP SOURCE BEHIND BEFORE AFTER FREQ
Positions are node indices along x of a grid of cells 1/RESOLUTION wide whose
corner is at the origin; the guide (permittivity EPS in air, centred in y,
uniform along z) is WIDTH_IN wide below node STEP and WIDTH_OUT above it.
An EigenModeSource launches the fundamental Ez-polarised mode forward at
SOURCE; mode monitors at BEHIND (upstream of the source), BEFORE (between
source and step) and AFTER (past the step) give eigenmode coefficients.
Prints "COEF behind_backward before_forward before_backward after_forward" as
moduli (meep normalises them so that |coefficient|^2 is the mode's power).
"""
import sys

import meep as mp


def main():
    resolution = float(sys.argv[1])
    nx, ny, pml_x, pml_y = (int(a) for a in sys.argv[2:6])
    eps, width_in, width_out = (float(a) for a in sys.argv[6:9])
    step, source, behind, before, after = (int(a) for a in sys.argv[9:14])
    f = float(sys.argv[14])
    h = 1 / resolution
    lx, ly = nx * h, ny * h

    def x_of(node):
        return node * h - lx / 2

    x_step = x_of(step)
    big = 2 * lx
    geometry = [
        mp.Block(center=mp.Vector3(x_step - big / 2, 0), size=mp.Vector3(big, width_in, mp.inf),
                 material=mp.Medium(epsilon=eps)),
        mp.Block(center=mp.Vector3(x_step + big / 2, 0), size=mp.Vector3(big, width_out, mp.inf),
                 material=mp.Medium(epsilon=eps)),
    ]
    parity = mp.ODD_Z + mp.EVEN_Y
    span = mp.Vector3(0, ly - 2 * pml_y * h)
    sources = [mp.EigenModeSource(mp.GaussianSource(f, fwidth=0.2 * f), center=mp.Vector3(x_of(source), 0),
                                  size=span, eig_band=1, eig_parity=parity)]
    sim = mp.Simulation(cell_size=mp.Vector3(lx, ly), resolution=resolution, geometry=geometry, sources=sources,
                        boundary_layers=[mp.PML(pml_x * h, direction=mp.X), mp.PML(pml_y * h, direction=mp.Y)])
    monitors = [sim.add_mode_monitor(f, 0, 1, mp.ModeRegion(center=mp.Vector3(x_of(node), 0), size=span))
                for node in (behind, before, after)]
    sim.run(until_after_sources=mp.stop_when_fields_decayed(20, mp.Ez, mp.Vector3(x_of(after), 0), 1e-8))
    alpha = [sim.get_eigenmode_coefficients(m, [1], eig_parity=parity).alpha for m in monitors]
    print("COEF", abs(alpha[0][0, 0, 1]), abs(alpha[1][0, 0, 0]), abs(alpha[1][0, 0, 1]), abs(alpha[2][0, 0, 0]),
          flush=True)


if __name__ == "__main__":
    main()
