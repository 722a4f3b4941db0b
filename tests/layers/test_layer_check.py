"""The include layering check (scripts/check-layers.py) on small trees of its own: a clean
tree passes, and each kind of fault fails naming the file and line of the include."""

import pathlib
import subprocess
import sys

import pytest

CHECKER = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-layers.py"

TABLE = """\
layer tools: base
layer core: core
layer families: alpha beta gamma
layer detection: detect
layer drivers: driver
layer bindings: bindings
uses alpha: beta
"""

CLEAN = {
    "src/base/text.hpp": "#pragma once\n",
    "src/core/error.hpp": '#pragma once\n#include "base/text.hpp"\n',
    "src/alpha/alpha.cpp": '#include "alpha/internal.hpp"\n#include "beta/beta.hpp"\n#include "core/error.hpp"\n',
    "src/alpha/internal.hpp": "#pragma once\n",
    "src/beta/beta.hpp": '#pragma once\n#include "core/error.hpp"\n',
    "src/beta/internal.hpp": "#pragma once\n",
    "src/beta/beta_internal.hpp": "#pragma once\n",
    "src/gamma/gamma.cpp": '#include "gamma.hpp"\n#include <vector>\n',
    "src/gamma/gamma.hpp": "#pragma once\n",
    "src/detect/detect.cpp": '#include "alpha/alpha.cpp"\n#include "gamma/gamma.hpp"\n',
    "bindings/python/driver/table.cpp": '#include "detect/detect.cpp"\n',
    "bindings/python/module.cpp": '#include "driver/table.cpp"\n',
}


def run(root, table=TABLE):
    (root / "layers.txt").write_text(table)
    for rel, text in CLEAN.items():
        path = root / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        if not path.exists():
            path.write_text(text)
    result = subprocess.run([sys.executable, str(CHECKER), "--root", str(root), "--table", str(root / "layers.txt")],
                            capture_output=True, text=True, check=False)
    return result.returncode, result.stdout


def test_clean_tree_passes(tmp_path):
    code, out = run(tmp_path)
    assert code == 0, out
    assert "point down" in out


@pytest.mark.parametrize(
    "rel, text, expected",
    [
        # base is below core: an include of core from base points up.
        ("src/base/reader.hpp", '#pragma once\n\n#include "core/error.hpp"\n',
         "src/base/reader.hpp:3: includes src/core/error.hpp: base (tools) points up into core (core)"),
        # a family never includes detection.
        ("src/gamma/sniff.cpp", '#include "detect/detect.cpp"\n', "src/gamma/sniff.cpp:1: includes src/detect/detect.cpp"),
        # another folder's private header, even of a family it uses.
        ("src/alpha/more.cpp", '#include "beta/internal.hpp"\n', "the internal header of beta"),
        ("src/alpha/deep.cpp", '#include "beta/beta_internal.hpp"\n', "the internal header of beta"),
        # a family reaches another only with a uses line.
        ("src/gamma/uses.cpp", '#include "beta/beta.hpp"\n', "gamma may not use beta"),
        ("src/beta/back.cpp", '#include "alpha/alpha.cpp"\n', "beta may not use alpha"),
        # a folder the table does not name.
        ("src/delta/delta.cpp", "int x;\n", "src/delta: a folder that no layer of the table holds"),
        # the driver is below the module entry.
        ("bindings/python/driver/up.cpp", '#include "module.cpp"\n', "driver (drivers) points up into bindings"),
    ],
)
def test_fault_fails_naming_the_include(tmp_path, rel, text, expected):
    path = tmp_path / rel
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)
    code, out = run(tmp_path)
    assert code == 1
    assert expected in out, out


@pytest.mark.parametrize(
    "extra, expected",
    [
        ("uses beta: alpha\n", "the uses lines form a cycle: alpha -> beta -> alpha"),
        ("uses alpha: core\n", "crosses layers"),
        ("uses alpha: omega\n", "names omega, which no layer holds"),
        ("layer again: alpha\n", "folder alpha is named in two layers"),
    ],
)
def test_table_faults_fail(tmp_path, extra, expected):
    code, out = run(tmp_path, TABLE + extra)
    assert code == 1
    assert expected in out, out
