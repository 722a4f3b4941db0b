"""Links nested a thousand deep, each conversion in a process of its own, its time a ratio to
a twin ten deep converted in the same run: every "[" is tried as a link once, a link's text
holding a link keeps its brackets as text (as CommonMark reads it), and the text is on the
page. Once each level of nesting multiplied the time by 1.3 (depth 36 took 14.5 s)."""

import json
import os
import subprocess
import sys

import pytest

CHILD = r"""
import json, re, sys, time
from lanternquill import _native

source, out = sys.argv[1], sys.argv[2]
start, cpu = time.perf_counter(), time.process_time()
report = json.loads(_native._convert_json(source, out))
seconds = time.perf_counter() - start
cpu_seconds = time.process_time() - cpu
text = "".join(open(out + "/" + p["svg"]).read() for p in report["pages"])
words = re.findall(r"<tspan[^>]*>([^<]*)</tspan>", text)
print(json.dumps({"seconds": seconds, "cpu_seconds": cpu_seconds, "words": words}))
"""

# Below this a time is the noise of a process start, and a ratio of two says nothing.
FLOOR_SECONDS = 0.05


def nested(depth, emphasis):
    if emphasis:
        return "*[" * depth + "a" + "]()*" * depth
    return "[" * depth + "a" + "]()" * depth


def as_file(name, markdown):
    if name.endswith(".ipynb"):
        cell = {"cell_type": "markdown", "metadata": {}, "source": [markdown]}
        return json.dumps({"cells": [cell], "metadata": {}, "nbformat": 4, "nbformat_minor": 5})
    return markdown + "\n"


def convert_alone(tmp_path, name, text):
    source = tmp_path / name
    source.write_text(text, encoding="utf-8")
    out = tmp_path / ("out-" + name)
    done = subprocess.run([sys.executable, "-c", CHILD, str(source), str(out)], capture_output=True, text=True,
                          timeout=120, env=os.environ)
    assert done.returncode == 0, done.stderr[-2000:]
    return json.loads(done.stdout)


@pytest.mark.lq_slow
@pytest.mark.parametrize("emphasis", [False, True], ids=["links", "in-emphasis"])
@pytest.mark.parametrize("suffix", [".md", ".ipynb", ".rmd"])
def test_nested_links_take_linear_time(tmp_path, suffix, emphasis):
    twin = convert_alone(tmp_path, "twin" + suffix, as_file(suffix, nested(10, emphasis)))
    deep = convert_alone(tmp_path, "deep" + suffix, as_file(suffix, nested(1000, emphasis)))
    # Processor time: other work on the machine stretches wall time far more than it.
    assert max(deep["cpu_seconds"], FLOOR_SECONDS) <= 20 * max(twin["cpu_seconds"], FLOOR_SECONDS)
    assert "a" in "".join(deep["words"])


@pytest.mark.parametrize("markdown, shown", [
    # A link's text holds no link: the outer brackets and tail stay text.
    ("[[[a]()]()]()", "[[a]()]()"),
    ("q [x [y](u) z](v) r", "q [x y z](v) r"),
    # An image in a link's text is fine.
    ("[![img](i.png)](ci) text", "[Image omitted: img]text"),
])
def test_a_link_holds_no_link(tmp_path, markdown, shown):
    result = convert_alone(tmp_path, "x.md", markdown + "\n")
    assert "".join(result["words"]) == shown
