"""Calls from many Python threads at once give what serial calls give."""

from concurrent.futures import ThreadPoolExecutor

import numpy as np

import quarnelite._quarnelite as q


def slab_call(i):
    x = np.linspace(-0.5, 1.0, 50 + i)
    thickness = 0.2 + 0.05 * (i % 7)
    modes = q.slab_modes(1.444, 3.476, 1.0, thickness, "te" if i % 2 else "tm", 1.55, x)
    return [(m["effective_index"], m["field"].tobytes()) for m in modes]


def index_call(i):
    material, axis = [("sio2", None), ("si", None), ("linbo3", "ordinary"), ("algaas", None)][i % 4]
    lam = np.linspace(1.2, 1.7, 20 + i)
    n = q.refractive_index(material, lam, axis=axis, composition=0.1 + 0.01 * i if material == "algaas" else None)
    ng = q.group_index(material, lam, axis=axis)
    return n.tobytes(), ng.tobytes()


def materials_call(i):
    return repr(q.materials())


def error_call(i):
    try:
        q.slab_modes(1.0, 1.0, 1.0, 0.1 * (i + 1), "te", 1.55, np.zeros(1))
    except ValueError as e:
        return type(e).__name__, str(e)


def test_sixteen_threads_agree_with_serial_calls():
    jobs = list(range(64))
    for call in (slab_call, index_call, materials_call, error_call):
        serial = [call(i) for i in jobs]
        with ThreadPoolExecutor(max_workers=16) as pool:
            parallel = list(pool.map(call, jobs))
        assert parallel == serial
