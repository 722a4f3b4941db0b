"""A spreadsheet whose repeat counts imply more pages than max_pages allows is refused early,
from the least height its rows take, before its text is copied or laid out: each conversion
in a process of its own, its time a ratio to a one-cell twin converted in the same run and
its peak memory (VmHWM) read from the process itself. The estimate never refuses a sheet
the layout lays out within the pages allowed."""

import pytest

from conversion_alone import assert_peak_within, convert_alone, ratio
from odf_builder import flat, package

REFUSED = "ValueError: safety limit exceeded: the ODF Spreadsheet conversion needs more pages than max_pages allows"


def sheet(text, columns, rows, header_rows=0):
    cell = (f'<table:table-cell table:number-columns-repeated="{columns}" office:value-type="string">'
            f"<text:p>{text}</text:p></table:table-cell>")
    head = (f"<table:table-header-rows><table:table-row table:number-rows-repeated=\"{header_rows}\">{cell}"
            "</table:table-row></table:table-header-rows>") if header_rows else ""
    return (f'<table:table table:name="S">{head}<table:table-row table:number-rows-repeated="{rows}">{cell}'
            "</table:table-row></table:table>")


@pytest.mark.parametrize("kind", ["fods", "ods"])
@pytest.mark.parametrize("text, columns, rows", [
    # The recipe: 125 MB of text from a 3 KB file, under the text budget.
    ("a" * 2500, 50, 1000),
    # Rows alone, and columns alone.
    ("x", 1, 10000),
    ("word " * 400, 10000, 1),
])
def test_repeats_past_the_pages_are_refused_before_laying_out(tmp_path, kind, text, columns, rows):
    def build(body):
        return flat("spreadsheet", body) if kind == "fods" else package("spreadsheet", body)
    twin = convert_alone(tmp_path, f"twin.{kind}", build(sheet("a", 1, 1)))
    assert twin["pages"] == 1
    big = convert_alone(tmp_path, f"big.{kind}", build(sheet(text, columns, rows)), max_pages=200)
    assert big["error"] == REFUSED + " (200)"
    assert ratio(big, twin, "cpu_seconds") <= 20
    assert_peak_within(big, 64)


@pytest.mark.parametrize("text, columns, rows, header_rows", [
    ("i" * 300, 1, 200, 0),
    ("word " * 10, 20, 300, 0),
    ("\u6f22\u5b57" * 100, 2, 100, 0),
    ("i", 40, 2000, 0),
    ("a" * 2500, 50, 5, 0),
    ("ii", 1, 2000, 1),
])
def test_the_estimate_never_refuses_what_fits(tmp_path, text, columns, rows, header_rows):
    data = flat("spreadsheet", sheet(text, columns, rows, header_rows))
    whole = convert_alone(tmp_path, "whole.fods", data, max_pages=100000)
    exact = convert_alone(tmp_path, "exact.fods", data, max_pages=whole["pages"])
    assert exact.get("pages") == whole["pages"], exact
