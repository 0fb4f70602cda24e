"""Timeouts, keyboard interrupts and the outcome order of calls on the interruptible worker.

`wait(seconds, timeout_s, ending)` of the test-only module runs work that polls its stop handle
every millisecond and says why it ended: "finished", "requested" or "timeout".
"""

import json
import subprocess
import sys
import textwrap
import time
from concurrent.futures import ThreadPoolExecutor

import pytest

import quarnelite.errors
import quarnelite._quarnelite_testing as t


@pytest.mark.parametrize("timeout_s, shown", [
    (0, "0"), (0.0, "0"), (-0.0, "-0"), (-1, "-1"), (-1e-300, "-1e-300"),
    (float("inf"), "inf"), (float("-inf"), "-inf"), (float("nan"), "NaN"),
])
def test_timeouts_that_are_not_positive_and_finite_are_refused(timeout_s, shown):
    with pytest.raises(ValueError) as info:
        t.wait(0, timeout_s)
    assert str(info.value) == f"timeout_s must be positive and finite, or None, not {shown}"
    assert not hasattr(info.value, "__notes__")  # not a conversion failure


@pytest.mark.parametrize("timeout_s", [
    None, 2, True, 0.5, 1e10, 1e300, 2**64, 1.7976931348623157e308,  # huge ones mean no deadline
])
def test_accepted_timeouts_let_short_work_finish(timeout_s):
    assert t.wait(0.01, timeout_s) == "finished"


def test_a_timeout_that_is_not_a_float_is_the_float_conversions_error():
    for value, error in [("1", TypeError), (10**400, OverflowError)]:
        with pytest.raises(error) as info:
            t.wait(0, value)
        assert info.value.__notes__ == ["while processing 'timeout_s'"]


def test_a_long_wait_ends_at_its_timeout():
    start = time.monotonic()
    assert t.wait(5, 0.2) == "timeout"
    assert time.monotonic() - start < 0.35


def test_a_subnormal_timeout_has_passed_at_the_first_poll():
    start = time.monotonic()
    assert t.wait(5, 5e-324) == "timeout"
    assert time.monotonic() - start < 0.25


def test_outcomes_after_the_wait():
    with pytest.raises(quarnelite.errors.InvalidValue) as info:
        t.wait(5, 0.05, "error")
    assert str(info.value) == "invalid wait: ended: timeout"
    with pytest.raises(TimeoutError) as stopped:
        t.wait(5, 0.05, "stopped")
    assert str(stopped.value) == "the wait stopped at its timeout, 0.05 s"
    assert t.wait(0.01, 5, "stopped") == "finished"
    with pytest.raises(BaseException) as panic:
        t.wait(0.01, None, "panic")
    assert type(panic.value).__name__ == "PanicException" and not isinstance(panic.value, Exception)
    assert str(panic.value) == "the wait's work broke an invariant"


def test_thirty_two_threads_get_their_own_outcomes():
    # Thirds: a deadline that ends long work, work that ends before its deadline, no deadline.
    def call(i):
        if i % 3 == 0:
            return t.wait(5, 0.05 + 0.002 * i)
        if i % 3 == 1:
            return t.wait(0.02 + 0.002 * i, 5)
        return t.wait(0.03, None)

    with ThreadPoolExecutor(max_workers=32) as pool:
        got = list(pool.map(call, range(32)))
    assert got == [["timeout", "finished", "finished"][i % 3] for i in range(32)]


def run_script(body):
    """Runs `body` in a fresh interpreter (so that a stray interrupt cannot end pytest) and returns its JSON."""
    # Python's own SIGINT handler, which interrupt_main drives: a process started
    # in the background by a shell without job control inherits SIGINT ignored.
    script = "import json, signal, sys, threading, time, _thread\nimport quarnelite._quarnelite_testing as t\n"
    script += "signal.signal(signal.SIGINT, signal.default_int_handler)\n"
    script += textwrap.dedent(body)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


def test_a_keyboard_interrupt_stops_the_work_and_is_raised_after_it():
    got = run_script("""
        out = {}
        threading.Timer(0.2, _thread.interrupt_main).start()
        start = time.monotonic()
        try:
            t.wait(5, None)
        except KeyboardInterrupt:
            out["raised"] = "KeyboardInterrupt"
        out["seconds"] = time.monotonic() - start
        out["work"] = t.last_wait()

        # The interrupt wins over the work's library error.
        threading.Timer(0.2, _thread.interrupt_main).start()
        try:
            t.wait(5, None, "error")
        except KeyboardInterrupt:
            out["over_error"] = t.last_wait()
        print(json.dumps(out))
    """)
    assert got["raised"] == "KeyboardInterrupt"
    assert got["work"] == "requested"
    assert got["seconds"] < 1.0
    assert got["over_error"] == "requested"


def test_an_interrupt_does_not_reach_a_call_made_from_another_thread():
    got = run_script("""
        results = []
        worker = threading.Thread(target=lambda: results.append(t.wait(0.6, None)))
        worker.start()
        threading.Timer(0.2, _thread.interrupt_main).start()
        interrupted = False
        try:
            time.sleep(2)
        except KeyboardInterrupt:
            interrupted = True
        worker.join()
        print(json.dumps({"results": results, "main_interrupted": interrupted}))
    """)
    assert got == {"results": ["finished"], "main_interrupted": True}


def test_first_path_and_array_results_made_by_many_threads_at_once():
    # The first results of a fresh process look pathlib.Path and NumPy's table up: 32 threads
    # released together by a barrier must all get them, equal to the same calls made serially.
    got = run_script("""
        import numpy as np
        def call(i):
            path = t.path(f"run-{i}/events.jsonl")
            spectrum = t.spectrum_dict(["a", "b"], np.array([1.5 + i]), np.arange(4.0) + 1j * i)
            return [str(path), type(path).__name__, spectrum["wavelength_um"].tolist(),
                    [[z.real, z.imag] for z in spectrum["s"].ravel()], list(spectrum["s"].shape)]
        barrier = threading.Barrier(32)
        parallel = [None] * 32
        def run(i):
            barrier.wait()
            parallel[i] = call(i)
        threads = [threading.Thread(target=run, args=(i,)) for i in range(32)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        print(json.dumps({"parallel": parallel, "serial": [call(i) for i in range(32)]}))
    """)
    assert got["parallel"] == got["serial"]
    assert got["serial"][3][:3] == ["run-3/events.jsonl", "PosixPath", [4.5]]
