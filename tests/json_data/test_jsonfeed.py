"""JSON Feed: item rows, counts, the version check and the inert treatment of content."""

import json

import pytest
from json_helpers import DASH, cells_after, convert, fails, same_cells  # noqa: F401

V11 = "https://jsonfeed.org/version/1.1"


def feed(items, **members):
    base = {"version": V11, "title": "Example Feed", "items": items}
    base.update(members)
    return json.dumps(base)


def test_rows_counts_and_nothing_of_the_content(convert):
    c = convert(feed([{"id": "1", "title": "One", "content_html": "<script>alert(1)</script>",
                       "url": "https://example.com/1", "date_published": "2024-05-01T10:00:00Z",
                       "author": {"name": "Ann"}, "attachments": [{"url": "https://example.com/a.mp3"}]},
                      {"id": "2", "content_text": "secret body", "date_published": 5,
                       "date_modified": "2024-01-01", "authors": [{"name": "Bob"}]}]), "x.feed.json")
    assert c.report["source_format"] == "jsonfeed"
    t = c.texts()
    assert t[:6] == ["JSON Feed", "Title: Example Feed", "Version: " + V11, "Items: 2", "With content: 2",
                     "With links: 1"]
    assert same_cells(cells_after(t, "Att"), ["1", "One", "html", "2024-05-01", "Ann", "1",
                                              "2", "(untitled)", "text", DASH, DASH, "0"])
    page = c.joined()
    for hidden in ("alert", "secret body", "example.com", "Bob"):
        assert hidden not in page
    assert c.warnings[0].startswith("JSON Feed content_text/content_html")
    assert "not fetched or executed" in page


@pytest.mark.parametrize("item, cells", [
    ({"id": "", "title": "", "content_html": None, "content_text": "t"}, ["", "", "html", DASH, DASH, "0"]),
    ({"id": "a", "date_modified": "2023-02-03T00:00:00Z", "attachments": [{}] * 100},
     ["a", "(untitled)", DASH, "2023-02-03", DASH, "100"]),
    ({"id": "b", "date_published": "\u00e9t\u00e9-2024-xx-yy"}, ["b", "(untitled)", DASH, "\u00e9t\u00e9-2024-x", DASH, "0"]),
])
def test_item_cells(convert, item, cells):
    assert same_cells(cells_after(convert(feed([item]), "f.jsonfeed").texts(), "Att"), cells)


def test_empty_items_and_missing_title(convert):
    t = convert(json.dumps({"version": "http://jsonfeed.org/version/1", "items": []}), "f.jsonfeed").texts()
    assert "Title: " + DASH in t and "Items: 0" in t
    assert same_cells(cells_after(t, "Att"), [DASH, "(no items)", DASH, DASH, DASH, "0"])


@pytest.mark.parametrize("text, message", [
    (feed([], version="https://example.com/version/1"), "JSON Feed version URL 'https://example.com/version/1' is unsupported"),
    (feed([], version=1), "JSON Feed requires a version URL"),
    (json.dumps({"title": "t", "items": []}), "JSON Feed requires a version URL"),
    (feed({}), "JSON Feed requires an items array"),
    (feed([{"id": "1"}, {"id": "2"}, "three"]), "JSON Feed item 3 must be an object"),
    (feed([{"title": "x"}]), "JSON Feed item 1 requires id"),
    (feed([{"id": "1"}, {"id": "2", "attachments": [{}] * 101}]), "JSON Feed item 2 attachments exceed 100"),
    ("[1]", "JSON Feed root must be an object"),
    ("\ufeff" + feed([]), "invalid JSON Feed: "),
    ("[" * 101 + "]" * 101, "JSON Feed nesting exceeds 100 levels"),
    (b"{\"version\": \"\xff\"}", "JSON Feed must be UTF-8 JSON: "),
])
def test_refusals(fails, text, message):
    assert message in fails(text, "f.jsonfeed")


def test_item_cap(fails):
    assert "JSON Feed items exceed 100000" in fails(feed([0] * 100001), "f.jsonfeed")


def test_sniffer_by_content(convert, fails):
    assert convert(feed([{"id": "1"}]), "feed.json").report["source_format"] == "jsonfeed"
    assert convert(feed([]).replace('"version"', '"Version"'), "x.json").report["source_format"] == "json"
    # The sniffer skips a byte-order mark; the JSON reader then refuses it.
    assert "invalid JSON Feed: " in fails("\ufeff" + feed([]), "x.json")
