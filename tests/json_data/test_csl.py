"""CSL-JSON: one row per citation item, names, years, counts and skipped entries."""

import json

import pytest
from json_helpers import DASH, cells_after, convert, fails, same_cells  # noqa: F401


def rows(convert, items, name="refs.csl.json"):
    c = convert(json.dumps(items), name)
    assert c.report["source_format"] == "csl-json"
    t = c.texts()
    return c, t, cells_after(t, "Yr")


def test_rows_names_and_counts(convert):
    c, t, cells = rows(convert, {"items": [
        {"id": "k1", "type": "article-journal", "title": "Paper", "abstract": "<b>secret abstract</b>",
         "author": [{"family": "Doe", "given": "Jane"}, {"literal": "ACME Lab"}],
         "issued": {"date-parts": [["2020", 5, 1]]}, "DOI": 3, "URL": "https://doi.example/x"},
        {"id": 7, "citation-key": "ck", "author": "Doe", "editor": [{"family": "E"}]},
        {"given": "x", "author": [{"given": "Jane"}], "issued": {"raw": "2020"}},
        {"editor": [{"family": "Ed"}], "issued": {"date-parts": [[2020.0]]}},
        {}]})
    assert t[1:4] == ["Items: 5", "With authors/editors: 3", "With DOI/URL: 1"]
    assert same_cells(cells, [
        "k1", "article-journal", "Paper", "Doe, ACME Lab", "5",
        DASH, "unknown", "(untitled)", DASH, DASH,
        DASH, "unknown", "(untitled)", "Jane", DASH,
        DASH, "unknown", "(untitled)", "Ed", DASH,
        DASH, "unknown", "(untitled)", DASH, DASH])
    page = c.joined()
    assert "secret abstract" not in page and "doi.example" not in page


def test_skipped_entries_warn(convert):
    c, _, cells = rows(convert, [5, {"id": "a", "author": [1, 2, {"family": "F"}]}])
    skipped = "CSL-JSON non-object name entry was omitted"
    assert c.warnings[:3] == ["CSL-JSON item 1 was not an object and was omitted", skipped, skipped]
    assert c.report["pages"][0]["warnings"].count(skipped) == 1
    assert cells[3] == "F"


@pytest.mark.parametrize("doc, message", [
    ({"x": []}, "CSL-JSON root must be an item array or an object containing items"),
    ({"items": {}}, "CSL-JSON root must be an item array or an object containing items"),
    ("text", "CSL-JSON root must be an item array or an object containing items"),
    ([], "CSL-JSON contains no usable citation items"),
    ([1, 2], "CSL-JSON contains no usable citation items"),
])
def test_refusals(fails, doc, message):
    assert message in fails(json.dumps(doc), "refs.csl.json")


def test_sniffer(convert, fails):
    assert convert(json.dumps([{"type": "book", "author": [], "issued": {}}]), "x.json").report[
        "source_format"] == "csl-json"
    assert convert(json.dumps([{"type": "book", "author": []}]), "x.json").report["source_format"] == "json"
    assert "invalid CSL-JSON: " in fails("\ufeff" + json.dumps([{"type": "book", "author": [], "issued": {}}]),
                                         "x.json")
