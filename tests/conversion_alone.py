"""A conversion in a process of its own, for tests where its time or memory is the point: the
time it took (a ratio to a small twin converted in the same run says something; an absolute
time does not) and its peak memory over the import (VmHWM read from the process itself)."""

import json
import os
import subprocess
import sys

CHILD = r"""
import json, sys, time
from lanternquill import _native

def peak_mib():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024

source, out, options = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])
before = peak_mib()
start, cpu = time.perf_counter(), time.process_time()
result = {}
try:
    report = json.loads(_native._convert_json(source, out, **options))
    result["pages"] = report["page_count"]
    result["warnings"] = report["warnings"]
    result["svg"] = [p["svg"] for p in report["pages"]]
except Exception as e:
    result["error"] = f"{type(e).__name__}: {e}"
result["seconds"] = time.perf_counter() - start
result["cpu_seconds"] = time.process_time() - cpu
result["peak_over_import_mib"] = peak_mib() - before
print(json.dumps(result))
"""

# Below this a time is the noise of a process start, and a ratio of two says nothing.
FLOOR_SECONDS = 0.05
# Under the sanitizer runtime the peak holds its shadow memory and the quarantine of freed
# blocks (256 MiB by default), so a peak there says nothing about what the reader keeps.
SANITIZED = "ASAN_OPTIONS" in os.environ


def convert_alone(tmp_path, name, data, **options):
    """{pages, warnings, svg} or {error}, with seconds, cpu_seconds, peak_over_import_mib and the
    output folder `out`; a text is written as Latin-1 bytes."""
    source = tmp_path / name
    source.write_bytes(data.encode("latin-1") if isinstance(data, str) else data)
    out = tmp_path / ("out-" + name)
    done = subprocess.run([sys.executable, "-c", CHILD, str(source), str(out), json.dumps(options)],
                          capture_output=True, text=True, timeout=300, env=os.environ)
    assert done.returncode == 0, done.stderr[-2000:]
    result = json.loads(done.stdout)
    result["out"] = out
    return result


def ratio(result, twin, clock="seconds"):
    """The time of `result` over its twin's: wall seconds, or with clock="cpu_seconds" the
    processor time, which other work on the machine disturbs less."""
    return max(result[clock], FLOOR_SECONDS) / max(twin[clock], FLOOR_SECONDS)


def assert_peak_within(result, mib):
    if not SANITIZED:
        assert result["peak_over_import_mib"] <= mib
