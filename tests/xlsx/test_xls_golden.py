"""Whole legacy Excel pages compared byte for byte with tests/golden/xls/<case>.expected.svg.
The workbooks are compound files, so they are built here (record by record) instead of
committed; `pytest --update-golden` rewrites the expected pages, to be reviewed as a diff."""

import pytest

from golden_pages import GOLDEN, check_golden_files, convert_pages, expected_pages
from biff_builder import boolerr, formula, label, label_sst, number, rk, sst, string, workbook, xls_bytes

XLS_GOLDEN = GOLDEN / "xls"


def values_book():
    """One sheet of every value kind starting at B2, and an empty very hidden sheet."""
    cells = (label(1, 1, "Item") + label(1, 2, "Value") + label_sst(2, 1, 0) + number(2, 2, 0.1)
             + label_sst(3, 1, 1) + rk(3, 2, 45122 << 2 | 2) + label(4, 1, "flag") + boolerr(4, 2, 1)
             + label(5, 1, "error") + boolerr(5, 2, 0x07, True) + label(6, 1, "cached") + formula(6, 2, kind=0)
             + string("from a formula \u2713"))
    return xls_bytes(workbook([("Values", cells), ("Later", b"", 2)], sst(["tenth", "date serial"])))


def wide_book():
    """Two rows of 13 columns, more than a Letter page holds across: the last three columns
    print on a second page."""
    cells = b"".join(number(r, c, r * 100 + c) for r in range(2) for c in range(13))
    return xls_bytes(workbook([("Wide & <odd>", cells)]))


CASES = {"values": values_book, "wide": wide_book}


@pytest.mark.parametrize("case", sorted(CASES))
def test_xls_pages_match_their_golden_files(tmp_path, case, update_golden):
    source = tmp_path / f"{case}.xls"
    source.write_bytes(CASES[case]())
    actual = convert_pages(source, tmp_path / "out", case)
    check_golden_files(XLS_GOLDEN, actual, expected_pages(XLS_GOLDEN, case), update_golden)
