"""WACZ web-archive packages built in the tests: the manifest facts and page rows, the member
fallbacks of a page record, masked URL secrets, the WARC files left unopened, and the
refusals of the package, the manifest and the page list."""

import io
import json
import zipfile

import pytest

from mail_helpers import convert

FIXED = ["WACZ archive WARC payloads, CDXJ indexes, headers, cookies, scripts and replay resources are not opened or "
         "executed", "WACZ page URLs are displayed only and are never fetched or replayed"]

MANIFEST = {"title": "Crawl", "resources": [{"path": "pages/pages.jsonl"}, {"path": "archive/data.warc"},
                                            {"path": "indexes/index.cdxj"}]}


def package(manifest=MANIFEST, pages=None, extra=(), skip=()):
    """A WACZ ZIP: the manifest (a dict is written as JSON, bytes as they are), the page list
    (a list of dicts and texts, one per line) and any extra (name, bytes) entries. Entries
    carry a fixed time, so the same package is built on every run."""
    entries = []
    if "datapackage.json" not in skip:
        entries.append(("datapackage.json", manifest if isinstance(manifest, bytes) else json.dumps(manifest).encode()))
    if "pages/pages.jsonl" not in skip:
        if pages is None:
            pages = [{"id": "pages", "title": "All Pages"}]
        if not isinstance(pages, bytes):
            pages = "".join((p if isinstance(p, str) else json.dumps(p)) + "\n" for p in pages).encode()
        entries.append(("pages/pages.jsonl", pages))
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries + list(extra):
            z.writestr(zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0)), data, zipfile.ZIP_DEFLATED)
    return buf.getvalue()


def rows(result):
    """The table's rows as one text per line of the page below the header row, spaces dropped
    (wrapped cells split words across lines)."""
    return "".join(result.lines()).replace(" ", "")


def test_manifest_facts_and_the_list_header(tmp_path):
    # The header line of the page list is no page; its title goes into the summary.
    pages = [{"format": "json-pages-1.0", "id": "pages", "title": "All Pages"},
             {"url": "https://example.org/", "ts": "2024-01-01T00:00:00Z", "title": "Home", "status": 200},
             {"url": "https://example.org/b", "title": "Second"}]
    result = convert(tmp_path, package(pages=pages), "crawl.wacz")
    lines = result.lines()
    for line in ("WACZ web archive", "Pages: 2", "Manifest resources: 3", "WARC resources: 1", "Title: Crawl",
                 "Page list: All Pages"):
        assert line in lines
    assert not any(line.startswith("Description") for line in lines)
    assert "Home @ 2024-01-01T00:00:00Z" in lines or "Home@2024-01-01T00:00:00Z" in rows(result)
    table = rows(result)[rows(result).index("Title/time"):]
    assert "AllPages" not in table
    assert table.index("1https://example.org/") < table.index("2https://example.org/b")
    assert result.warnings == FIXED
    assert result.page_warnings() == FIXED
    root = result.roots()[0]
    assert root.get("data-source-format") == "wacz"
    assert result.report["source_format"] == "wacz"


@pytest.mark.parametrize("page, cells", [
    ({"id": 7, "pageId": "p-7"}, ["p-7"]),
    ({"title": "Nameless"}, ["1", "Nameless"]),
    ({"url": "", "originalUrl": "https://other.example/"}, ["1"]),
    ({"originalUrl": "https://other.example/x"}, ["1", "https://other.example/x"]),
    ({"title": "T", "timestamp": "", "ts": "2024"}, ["1", "T"]),
    ({"status": 404, "mime": "text/html"}, ["1", "404 text/html"]),
    ({"status": "", "mimeType": "image/png"}, ["1", "image/png"]),
    ({"status": None}, ["1", "null"]),
    ({"status": True}, ["1", "true"]),
    ({"status": [1, {"b": 2, "a": 1}]}, ["1", '[1,{"a":1,"b":2}]']),
    ({"title": 5, "ts": "2024-02-02"}, ["1", "2024-02-02"]),
])
def test_page_record_members(tmp_path, page, cells):
    result = convert(tmp_path, package(pages=[page]), "a.wacz")
    lines = result.lines()
    header = lines.index("Title / time")
    assert lines[header + 1:] == cells


def test_blank_lines_and_timestamp_fallback_leave_no_stray_cells(tmp_path):
    result = convert(tmp_path, package(pages=b"\n \t\r\n{\"title\": \"T\", \"ts\": \"2024\"}\r\n\n"), "a.wacz")
    assert "Pages: 1" in result.lines()
    assert result.lines()[-1] == "T @ 2024"


@pytest.mark.parametrize("resources, lines, absent", [
    ({"path": "a.warc"}, ["Manifest resources: 0"], "WARC resources"),
    ([{"path": "A.WARC"}, {"path": "b.warc"}, {"path": "c.warc.gz"}, {"path": 3}, "d.warc"],
     ["Manifest resources: 5", "WARC resources: 2"], None),
    ([{"path": "c.warc.gz"}], ["Manifest resources: 1"], "WARC resources"),
])
def test_resource_counts(tmp_path, resources, lines, absent):
    result = convert(tmp_path, package(manifest={"resources": resources}), "a.wacz")
    for line in lines:
        assert line in result.lines()
    if absent:
        assert not any(line.startswith(absent) for line in result.lines())
    assert not any(line.startswith("Title: ") for line in result.lines())


def test_manifest_that_is_not_an_object_has_no_facts(tmp_path):
    result = convert(tmp_path, package(manifest=b"[1, 2]"), "a.wacz")
    assert "Manifest resources: 0" in result.lines()


def test_page_url_secrets_appear_nowhere(tmp_path):
    url = "https://ops:hunter2@example.org/tides?station=7&token=tk-991&sig=zz81#access_token=fr4g"
    result = convert(tmp_path, package(pages=[{"url": url}]), "a.wacz")
    text = rows(result)
    assert "https://ops:***@example.org/tides?station=7&token=***&sig=***#access_token=***" in text
    for secret in ("hunter2", "tk-991", "zz81", "fr4g"):
        assert secret not in result.everything()
    assert result.warnings == FIXED + ["4 WACZ page URL query value(s) were masked"]


def test_warc_files_and_odd_entry_names_are_never_opened(tmp_path):
    """The package's WARC file is damaged and an entry names a path outside any folder: the
    summary is built from the manifest and page list alone, and nothing is written beside
    the output."""
    data = package(pages=[{"url": "https://example.org/"}],
                   extra=[("archive/data.warc", b"not a WARC record at all"), ("../escape.txt", b"x"),
                          ("/abs/name.txt", b"y")])
    result = convert(tmp_path / "in", data, "a.wacz")
    assert "Pages: 1" in result.lines()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["in"]
    assert sorted(p.name for p in (tmp_path / "in").iterdir()) == ["a.wacz", "out-a-wacz"]


def test_detected_by_content_under_a_zip_name(tmp_path):
    result = convert(tmp_path, package(), "crawl.zip")
    assert result.report["source_format"] == "wacz"


BAD_UTF8 = b'{"title": "\xff"}'


def test_a_list_of_its_header_alone_is_an_archive_without_pages(tmp_path):
    # As a crawl that recorded nothing writes it: a valid package, shown with no page rows.
    header = {"format": "json-pages-1.0", "id": "pages", "title": "All Pages"}
    result = convert(tmp_path, package(pages=[header]), "empty.wacz")
    lines = result.lines()
    assert "Pages: 0" in lines and "Page list: All Pages" in lines
    assert "AllPages" not in rows(result)[rows(result).index("Title/time"):]


@pytest.mark.parametrize("data, message", [
    (package(pages=b"\n \n\r\n"), "invalid input: WACZ pages/pages.jsonl contains no page records"),
    (package(pages=b"\n\n[1]\n"), "invalid input: WACZ page metadata line 3 is not an object"),
    (package(pages=b'{"a": 1}\n\n{"a": 1} {"b": 2}'),
     "invalid input: invalid WACZ pages.jsonl line 3: trailing characters at line 1 column 10"),
    (package(pages=b'{"url": "\xff"}'),
     "invalid input: invalid WACZ pages.jsonl line 1: invalid unicode code point at line 1 column 10"),
    (package(manifest=BAD_UTF8),
     "invalid input: WACZ manifest must be UTF-8 JSON: 1 byte at offset 11 forms no character"),
    (package(manifest=b'{"title": }'),
     "invalid input: invalid WACZ datapackage.json: expected value at line 1 column 11"),
    (package(manifest=b"[" * 101 + b"]" * 101),
     "safety limit exceeded: WACZ manifest nesting exceeds 100 levels"),
    (package(skip=("datapackage.json",)),
     "invalid input: WACZ manifest is unreadable: ZIP error: entry not found: datapackage.json"),
    (package(skip=("pages/pages.jsonl",)),
     "invalid input: WACZ pages metadata is unreadable: ZIP error: entry not found: pages/pages.jsonl"),
    (b"PK\x03\x04 truncated", "invalid input: invalid WACZ ZIP package: "),
    (bytes([0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1]) + b"\0" * 504,
     "unsupported input: encrypted or legacy binary Office documents are unsupported; access controls are not "
     "bypassed"),
], ids=lambda v: v[:60] if isinstance(v, str) else "")
def test_refusals(tmp_path, data, message):
    with pytest.raises(ValueError) as err:
        convert(tmp_path, data, "a.wacz")
    assert str(err.value).startswith(message)
    assert not (tmp_path / "out-a-wacz").exists() or not any((tmp_path / "out-a-wacz").glob("*.svg"))


def test_page_line_over_its_limit_names_its_line(tmp_path):
    long_line = b'{"title": "' + b"x" * 1048576 + b'"}'
    with pytest.raises(ValueError) as err:
        convert(tmp_path, package(pages=b'{"a": 1}\n\n' + long_line), "a.wacz")
    assert str(err.value) == "safety limit exceeded: WACZ page metadata line 3 exceeds 1048576 bytes"


def test_entries_over_the_zip_entry_option_are_limits(tmp_path):
    data = package(manifest={"description": "d" * 5000})
    with pytest.raises(ValueError) as err:
        convert(tmp_path, data, "a.wacz", max_zip_entry_bytes=1000)
    assert str(err.value).startswith("safety limit exceeded: WACZ manifest is unreadable: ZIP entry ")


def test_input_over_max_input_bytes(tmp_path):
    with pytest.raises(ValueError) as err:
        convert(tmp_path, package(), "a.wacz", max_input_bytes=100)
    assert str(err.value).startswith("safety limit exceeded: ")


def test_manifest_string_budget_comes_before_the_description_cut(tmp_path):
    """A description one byte over 2 MiB never reaches the page: the manifest's string budget
    refuses it first."""
    with pytest.raises(ValueError) as err:
        convert(tmp_path, package(manifest={"description": "d" * 2097153}), "a.wacz")
    assert str(err.value) == "safety limit exceeded: WACZ manifest string exceeds 2097152 bytes"
