"""LCOV tracefiles: per-file rows, totals and fallbacks from DA and BRDA lines, malformed
counters, base names and refusals."""

import pytest
from json_helpers import DASH, cells_after, convert, fails, same_cells  # noqa: F401

TRACE = """TN:unit
SF:/home/u/src/main.c
FN:1,main
FNDA:1,main
FNF:2
FNH:1
DA:3,1
DA:4,0
DA:5,x
BRDA:3,0,0,1
BRDA:3,0,1,-
BRDA:3,0,2, 4
end_of_record
TN:
SF:C:\\proj\\lib.c
LF:10
LH:12
LF:abc
FNH:
end_of_record
SF:dir/
DA:1, 1
"""


def test_rows_and_totals(convert):
    c = convert(TRACE.replace("\n", "\r\n"), "coverage.info")
    assert c.report["source_format"] == "lcov"
    t = c.texts()
    assert t[:7] == ["LCOV coverage", "Files: 3", "Test names: 1", "Lines covered/missed: 13/0",
                     "Functions covered/missed: 1/1", "Branches covered/missed: 2/1", "Line coverage: 325.0%"]
    assert same_cells(cells_after(t, "Line%"), [
        "main.c", "1/2", "1/1", "2/1", "33.3%",
        "lib.c", "12/0", "0/0", "0/0", DASH,
        "(unnamed file)", "0/1", "0/0", "0/0", "0.0%"])
    assert c.warnings[2] == "2 malformed LCOV counter value(s) were treated as zero"
    assert "main" not in " ".join(t[7:]).replace("main.c", "")


def test_hit_above_found(convert):
    t = convert("SF:a.c\nLF:10\nLH:12\nend_of_record\n", "t.lcov.info").texts()
    assert same_cells(cells_after(t, "Line%"), ["a.c", "12/0", "0/0", "0/0", "120.0%"])


def test_two_thirds(convert):
    t = convert("SF:a\nDA:1,1\nDA:2,1\nDA:3,0\n", "t.lcov.info").texts()
    assert cells_after(t, "Line%")[-1] == "66.7%"


@pytest.mark.parametrize("data, message", [
    ("TN:x\nDA:1,1\n", "invalid input: LCOV tracefile contains no SF/end_of_record file sections"),
    (b"SF:\xff\n", "invalid input: LCOV tracefile must be UTF-8: "),
    ("SF:a\n" + "#\n" * 500000, "safety limit exceeded: LCOV tracefile exceeds 500000 lines"),
    ("SF:a\nDA:" + "1" * 1048577 + "\n", "safety limit exceeded: LCOV tracefile line 2 exceeds 1048576 bytes"),
    ("SF:a\n" * 200001, "safety limit exceeded: LCOV files exceed 200000"),
])
def test_refusals(fails, data, message):
    assert fails(data, "t.lcov.info").startswith(message)


def test_tracefile_of_lcov_over_gcov_json(convert):
    # lcov 1.16 over gcc 12 writes every function of a file (long mangled names) before the
    # line records and no FNF/FNH/LF/LH totals: the head holds no DA: line, and the
    # functions are counted from the FN:/FNDA: records.
    functions = "".join(f"FN:{i},_ZN2lq6detail{'x' * 120}{i}Ev\n" for i in range(40))
    calls = "".join(f"FNDA:{i % 2},_ZN2lq6detail{'x' * 120}{i}Ev\n" for i in range(40))
    text = "TN:\nSF:/usr/include/c++/12/bits/vector.tcc\n" + functions + calls + "DA:1,1\nDA:2,0\nend_of_record\n"
    assert text.find("DA:") > 4096
    c = convert(text, "coverage.trace")
    assert c.report["source_format"] == "lcov"
    t = c.texts()
    assert "Functions covered/missed: 20/20" in t and "Lines covered/missed: 1/1" in t


def test_record_head_needs_record_lines(fails):
    # A text that merely starts like a tracefile is not taken for one.
    assert "cannot determine format" in fails("TN:\nSF:a.c\nhello world\n" + "x" * 5000, "notes.trace")
