"""FDS namelist decks: the group names and their counts, with every parameter value left off
the page, and the reader's errors and limits."""

import pytest

from records_helpers import convert, failure

WARNINGS = [
    "FDS block names are shown but CHID, paths, coordinates, fire parameters, device values and solver settings "
    "are omitted or redacted",
    "FDS meshes, CSV/SMV output, external files, scripts, MPI execution and CFD simulation never run",
]
TOP = ["FDS input deck", "Fire Dynamics Simulator namelist blocks are summarized without executing fire/flow "
       "calculations or opening referenced files.", "Block", "Count", "Detail"]


def rows(case):
    texts = case.texts()
    # The paragraph may wrap onto several lines.
    at = texts.index("Block")
    assert texts[0] == TOP[0] and texts[at:at + 3] == TOP[2:]
    cells = texts[at + 3:]
    return [cells[i:i + 3] for i in range(0, len(cells), 3)]


def test_a_deck(tmp_path):
    source = "&HEAD CHID='secret_job', TITLE='x' /\n&OBST XB=0,1,0,1,0,1 /\n&obst XB=1,2 /\n&TAIL /\n"
    case = convert(tmp_path, "a.fds", source)
    assert rows(case) == [["Blocks", "4", "lines=4 types=3"], ["HEAD", "1", "values omitted"],
                          ["OBST", "2", "values omitted"], ["TAIL", "1", "values omitted"]]
    assert "secret_job" not in "".join(case.pages) and "XB" not in "".join(case.texts())
    assert case.warnings == WARNINGS
    assert case.report["source_format"] == "fds"


def test_names(tmp_path):
    source = "&HEAD CHID='a'/\n! &MESH in a comment\n!&MESH\n&\n& x\n   &mesh IJK=1\n&TAIL/\n&x,y\n"
    got = rows(convert(tmp_path, "a.fds", source))
    assert got == [["Blocks", "4", "lines=8 types=4"], ["HEAD", "1", "values omitted"],
                   ["MESH", "1", "values omitted"], ["TAIL/", "1", "values omitted"], ["X", "1", "values omitted"]]


@pytest.mark.parametrize("source, message", [
    ("CHID &HEAD without a group line\n", "FDS input contains no namelist blocks"),
    (b"&HEAD \xff\n", "FDS input must be UTF-8/ASCII"),
    ("&HEAD " + "x" * 1048576 + "\n", "FDS line exceeds 1048576 bytes"),
])
def test_errors(tmp_path, source, message):
    assert message in str(failure(tmp_path, "a.fds", source))


def test_limits(tmp_path):
    assert "FDS lines exceed 2000000" in str(failure(tmp_path / "l", "a.fds", "&HEAD /\n" + "\n" * 2000000))
    assert "FDS blocks exceed 500000" in str(failure(tmp_path / "b", "a.fds", "&OBST /\n" * 500001))
