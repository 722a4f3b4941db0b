"""The memory of a long PDF does not grow with its pages: built documents of 44 lines of
Helvetica a page, converted at jobs=1 each in a process of its own, their peak (VmHWM)
over the module's import read there. Once the page sink writes in batches (past the first
few pages) ten times the pages may add what their records and the larger file take, not
what the pages drew."""

import json
import os
import subprocess
import sys

import pytest

from long_text_pdf import text_pdf

CHILD = r"""
import json, shutil, sys
from lanternquill import _native

def peak_kib():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])

source, out = sys.argv[1], sys.argv[2]
before = peak_kib()
report = json.loads(_native._convert_json(source, out, jobs=1, max_pages=10000))
shutil.rmtree(out)  # its pages are not left for the temporary folders pytest keeps
print(json.dumps({"pages": report["page_count"], "peak_over_import_mib": (peak_kib() - before) / 1024}))
"""

SANITIZED = "ASAN_OPTIONS" in os.environ


def convert_alone(tmp_path, pages):
    source = tmp_path / f"text-{pages}.pdf"
    source.write_bytes(text_pdf(pages))
    done = subprocess.run([sys.executable, "-c", CHILD, str(source), str(tmp_path / f"out-{pages}")],
                          capture_output=True, text=True, timeout=600, env=os.environ)
    assert done.returncode == 0, done.stderr[-2000:]
    return json.loads(done.stdout)


@pytest.mark.skipif(SANITIZED, reason="the sanitizer runtime's quarantine holds what the pages freed")
def test_a_thousand_pages_peak_as_a_hundred_do(tmp_path):
    hundred = convert_alone(tmp_path, 100)
    thousand = convert_alone(tmp_path, 1000)
    assert (hundred["pages"], thousand["pages"]) == (100, 1000)
    # Each page kept would add over 100 MiB here (a page is 140 KB of SVG).
    # The ratio of the two peaks is the bench's (bench/hostile_bench.py --pdf-memory): it
    # depends on how far the writer threads fall behind on a loaded machine (within their
    # few bounded batches), which doubled the 1,000-page peak under a parallel suite.
    assert thousand["peak_over_import_mib"] <= 30
