"""Cross-checks of the job readers and event lines against Python's own readers.

usage: oracle.py JOB_CLI CORPUS_DIR

Every document of the corpus is read by tomli (TOML 1.1), json or PyYAML and
by our reader (through JOB_CLI); the task trees, names and timeouts must
agree.
Every event line must parse with json.loads and list its members in order.
"""
import datetime
import json
import math
import pathlib
import subprocess
import sys

import tomli
import yaml

EVENT_MEMBERS = {
    "started": ["job", "kind"],
    "scene": ["x_um", "y_um", "z_um", "wavelength_um", "substrate", "cladding", "layers", "shapes"],
    "permittivity": ["view", "axes", "wavelength_um", "raster"],
    "mode": ["label", "wavelength_um", "effective_index", "te_fraction", "intensity", "cut_y_um"],
    "sweep_point": ["parameter", "value", "wavelength_um", "effective_indices", "te_fractions"],
    "field": ["label", "wavelength_um", "z_um", "intensity"],
    "s_parameters": ["wavelength_um", "ports", "effective_indices", "s"],
    "finished": ["stopped", "seconds"],
    "mode_field": ["label", "wavelength_um", "component", "values"],
    "sweep_shapes": ["point", "value", "shapes"],
    "sweep_permittivity": ["point", "value", "view", "axes", "wavelength_um", "raster"],
    "sweep_mode": ["point", "value", "label", "wavelength_um", "effective_index", "te_fraction", "intensity",
                   "component", "field", "cut_y_um"],
    "sweep": ["parameter", "from", "to", "points"],
    "sweep_field": ["point", "value", "label", "wavelength_um", "z_um", "intensity"],
    "cut": ["normal", "at_um"],
    "solver": ["module", "cells", "step_um", "unknowns", "details"],
    "solve_error": ["point", "value", "measure", "error"],
    "fdtd_frame": ["step", "time_um", "field", "z_um", "nx", "ny", "x_um", "y_um", "peak", "data"],
    "fdtd_progress": ["step", "time_um", "until_um", "decay", "fraction", "steps_seconds", "frames_seconds",
                      "cell_updates_per_second"],
    "fdtd_spectrum": ["monitor", "kind", "quantity", "wavelengths_um", "series", "time_um", "last"],
    "fdtd_resonances": ["monitor", "position_um", "component", "resonances"],
}
NESTED = {
    "raster": ["nx", "ny", "x0", "x1", "y0", "y1", "values"],
    "medium": ["material", "eps"],
    "layer": ["name", "z_um", "material", "background"],
    "shape": ["layer", "outline"],
}


def normal(value):
    """Python's reading of a task value in the form our reader prints."""
    if isinstance(value, dict):
        return {str(k): normal(v) for k, v in value.items()}
    if isinstance(value, list):
        return [normal(v) for v in value]
    if isinstance(value, float) and not math.isfinite(value):
        return None
    if isinstance(value, (datetime.date, datetime.time)):
        return value.isoformat()
    return value


def same(a, b, where):
    if type(a) is not type(b):
        raise AssertionError(f"{where}: {a!r} ({type(a).__name__}) != {b!r} ({type(b).__name__})")
    if isinstance(a, dict):
        if list(a) != sorted(a):
            raise AssertionError(f"{where}: keys not in ascending order: {list(a)}")
        if sorted(a) != sorted(b):
            raise AssertionError(f"{where}: keys {sorted(a)} != {sorted(b)}")
        for k in a:
            same(a[k], b[k], f"{where}.{k}")
    elif isinstance(a, list):
        if len(a) != len(b):
            raise AssertionError(f"{where}: lengths {len(a)} != {len(b)}")
        for i, (x, y) in enumerate(zip(a, b)):
            same(x, y, f"{where}[{i}]")
    elif a != b:
        raise AssertionError(f"{where}: {a!r} != {b!r}")


def python_reading(path):
    text = path.read_text(encoding="utf-8")
    if path.suffix == ".toml":
        return tomli.loads(text)
    if path.suffix == ".json":
        return json.loads(text)
    return yaml.safe_load(text)


def check_corpus(cli, corpus):
    documents = sorted(p for p in corpus.iterdir() if p.suffix in (".toml", ".json", ".yaml"))
    assert len(documents) >= 6, documents
    for path in documents:
        ours = subprocess.run([cli, str(path)], capture_output=True, text=True, check=True).stdout
        assert not ours.startswith("error:"), f"{path.name}: {ours}"
        ours = json.loads(ours)
        theirs = python_reading(path)
        same(ours["name"], str(theirs["name"]), f"{path.name}: name")
        minutes = theirs.get("timeout_minutes")
        expected_ns = None if minutes is None else round(60 * minutes * 1e9)
        same(ours["timeout_ns"], expected_ns, f"{path.name}: timeout")
        same(ours["task"], normal(theirs.get("task", {})), f"{path.name}: task")
        print(f"ok {path.name}")


def check_events(cli):
    lines = subprocess.run([cli, "--events"], capture_output=True, text=True, check=True).stdout.split("\n")
    assert lines[-1] == ""
    seen = []
    for line in lines[:-1]:
        pairs = json.loads(line, object_pairs_hook=lambda kv: kv)
        keys = [k for k, _ in pairs]
        assert keys[0] == "type", line
        kind = dict(pairs)["type"]
        assert keys[1:] == EVENT_MEMBERS[kind], (kind, keys)
        value = json.loads(line, object_pairs_hook=lambda kv: kv)
        for key, item in value:
            if key in ("raster", "intensity", "values", "field") and isinstance(item, list) and item and isinstance(item[0], tuple):
                assert [k for k, _ in item] == NESTED["raster"], (kind, key)
        seen.append(kind)
    assert seen == list(EVENT_MEMBERS), seen
    print(f"ok {len(seen)} event kinds")


def main():
    cli, corpus = sys.argv[1], pathlib.Path(sys.argv[2])
    check_corpus(cli, corpus)
    check_events(cli)


if __name__ == "__main__":
    main()
