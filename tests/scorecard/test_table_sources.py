"""The scorecard's family table: a made source may draw from a Debian package's files instead of
another family's, and fetch names the program a maker's command runs past its env and timeout
wrappers. Pure Python: nothing is downloaded or run."""

import pathlib
import sys

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "bench"))
from scorecard import fetch, table  # noqa: E402

TABLE = '''
seed = 1
[peer.p]
text = "cat {src}"

[[family]]
name = "made-from-package"
formats = ["xps"]
peer = "p"

[[family.source]]
kind = "made"
package = "some-package"
include = ["usr/share/x/**/*.sla.gz"]
command = "env PATH=/usr/bin:/bin timeout 240 xvfb-run -a maker {here}/script.py {in} {out}"
suffix = ".xps"
'''
MADE_FROM_NOTHING = '''
[[family]]
name = "made-from-nothing"
formats = ["xps"]

[[family.source]]
kind = "made"
command = "true"
suffix = ".x"
'''


def test_a_made_source_may_name_a_package_instead_of_a_family(tmp_path):
    path = tmp_path / "families.toml"
    path.write_text(TABLE)
    loaded = table.load(path)
    [source] = loaded.families["made-from-package"].sources
    assert source.package == "some-package" and source.from_family == ""
    assert [f.name for f in table.made_order(loaded)] == ["made-from-package"]


def test_a_made_source_without_package_or_family_is_refused(tmp_path):
    path = tmp_path / "families.toml"
    path.write_text(TABLE + MADE_FROM_NOTHING)
    with pytest.raises(ValueError, match="made from unknown family ''"):
        table.load(path)


@pytest.mark.parametrize("command, program", [
    ("env PATH=/usr/bin:/bin timeout 240 xvfb-run -a scribus -g", "xvfb-run"),
    ("timeout 5 pdftotext -layout {src} -", "pdftotext"),
    ("LC_ALL=C sort {in}", "sort"),
    ("gs -q -dSAFER {in}", "gs"),
    ("cd {dir} && make", "cd"),
])
def test_first_program_of_a_command(command, program):
    assert fetch._first_program(command) == program
