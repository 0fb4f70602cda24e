"""circuit_spectrum against SAX on the same MZI and ring netlists, SAX's models
written to the same closed forms. SAX (with klujax and jax) is a peer that CI
need not have: without it the test is skipped."""

import json

import numpy as np
import pytest

from test_circuit import index, mzi, ring

import quarnelite._quarnelite as q

sax = pytest.importorskip("sax", reason="SAX (PyPI sax, klujax, jax) is not installed: no peer to compare with")
jax = pytest.importorskip("jax", reason="jax is not installed")
jax.config.update("jax_enable_x64", True)
jnp = jax.numpy


def coupler(coupling=0.5, excess_loss_db=0.0):
    """Through a√(1 - K), cross i·a√K; o1 passes to o4, o2 to o3."""
    a = 10 ** (-excess_loss_db / 20)
    tau, kappa = a * jnp.sqrt(1 - coupling), 1j * a * jnp.sqrt(coupling)
    return sax.reciprocal({("o1", "o4"): tau, ("o1", "o3"): kappa, ("o2", "o3"): tau, ("o2", "o4"): kappa})


def waveguide(wl=1.55, length=10.0, loss=0.0, wavelength_um=1.55, n_eff=2.4, n_g=4.2, dispersion_ps_per_nm_km=0.0):
    """t = exp(iβL - αL), β = 2π n(λ)/λ, α = loss · 1e-4 ln(10)/20 per um."""
    n = index(wl, n_eff, n_g, wavelength_um, dispersion_ps_per_nm_km)
    alpha = loss * 1.151292546497023e-5
    t = jnp.exp(1j * 2 * jnp.pi * n / wl * length - alpha * length)
    return sax.reciprocal({("o1", "o2"): t})


def to_sax(netlist):
    """Our netlist in SAX's form: members other than the kind become settings."""
    instances = {}
    for name, members in netlist["instances"].items():
        settings = {k: v for k, v in members.items() if k != "kind"}
        instances[name] = {"component": members["kind"], "settings": settings}
    return {
        "instances": instances,
        "connections": {a.replace(".", ","): b.replace(".", ",") for a, b in netlist["connections"]},
        "ports": {name: port.replace(".", ",") for name, port in netlist["ports"].items()},
    }


@pytest.mark.parametrize("netlist", [mzi(), mzi(40.0, 41.5, 0.0), ring(), ring(0.6, 30.0, 0.0)],
                         ids=["mzi", "mzi-short", "ring", "ring-lossless"])
def test_agrees_with_sax(netlist):
    wavelengths = np.linspace(1.5, 1.6, 201)
    ours = q.circuit_spectrum(json.dumps(netlist), wavelengths)
    circuit, _ = sax.circuit(to_sax(netlist), {"coupler": coupler, "waveguide": waveguide}, backend="klu")
    theirs = circuit(wl=wavelengths)
    for i, out in enumerate(ours["ports"]):
        for j, into in enumerate(ours["ports"]):
            np.testing.assert_allclose(ours["s"][:, i, j], np.asarray(theirs[out, into]), rtol=0, atol=1e-10,
                                       err_msg=f"S[{out}, {into}]")
