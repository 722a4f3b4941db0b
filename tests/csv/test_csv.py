"""CSV and TSV files converted end to end: page documents, titles, descriptions, the report
and every error message of the table reader as Python sees it."""

import json
import re

import pytest

from lanternquill import _native

NOT_EMBEDDED = ("the full CSV/TSV source was not embedded because it spans multiple preview "
                "pages or exceeds 8 MiB")
TRUNCATED = "table cell text longer than 512 characters was truncated in the visual preview"

HEADER_FONT = ('font-family="Helvetica, Arial, sans-serif" font-size="12.5" font-weight="700" '
               'font-style="normal" baseline-shift="0" fill="#0f172a" fill-opacity="1"')
DATA_FONT = ('font-family="Helvetica, Arial, sans-serif" font-size="12" font-weight="400" '
             'font-style="normal" baseline-shift="0" fill="#334155" fill-opacity="1"')
IDENTITY = 'transform="matrix(1 0 0 1 0 0)"'


def convert(tmp_path, name, data, **options):
    source = tmp_path / name
    source.write_bytes(data)
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    pages = [(out / page["svg"]).read_text(encoding="utf-8") for page in report["pages"]]
    return report, pages, out


def text_line(x, y, anchor, font, text):
    return (f'  <text id="" x="{x}" y="{y}" text-anchor="{anchor}" {IDENTITY} opacity="1" stroke="none">\n'
            f'    <tspan xml:space="preserve" {font}>{text}</tspan>\n'
            '  </text>\n')


# name,qty / apple,3 / kiwi,12: two columns of the minimum width 80, the numeric one
# right-aligned, two data rows with one zebra stripe behind the second.
SMALL_CSV = b"name,qty\napple,3\nkiwi,12\n"
SMALL_DOCUMENT = (
    '<?xml version="1.0" encoding="UTF-8"?>\n'
    '<svg xmlns="http://www.w3.org/2000/svg" width="224pt" height="176pt" viewBox="0 0 224 176" '
    'data-source-format="csv" data-source-page="1" content="name,qty&#10;apple,3&#10;kiwi,12&#10;">\n'
    '  <title>CSV Table</title>\n'
    '  <desc>CSV table rows 1\u20132 of 2, columns 1\u20132</desc>\n'
    '  <metadata id="lnquil-metadata">{"page":1,"nodes":9,"warnings":[]}</metadata>\n'
    '  <rect x="0" y="0" width="224" height="176" fill="#FFFFFF" data-role="page-background"/>\n'
    f'  <path id="" d="M 32.00,32.00 L 192.00,32.00 L 192.00,72.00 L 32.00,72.00 Z" fill-rule="" {IDENTITY} '
    'fill="#f8fafc" fill-opacity="1" stroke="none"/>\n'
    f'  <path id="" d="M 32.00,108.00 L 192.00,108.00 L 192.00,144.00 L 32.00,144.00 Z" fill-rule="" {IDENTITY} '
    'fill="#f1f5f9" fill-opacity="1" stroke="none"/>\n'
    '  <path id="" d="M 32.00,32.00 L 192.00,32.00 M 32.00,72.00 L 192.00,72.00 M 32.00,108.00 L 192.00,108.00 '
    'M 32.00,144.00 L 192.00,144.00 M 32.00,32.00 L 32.00,144.00 M 112.00,32.00 L 112.00,144.00 '
    f'M 192.00,32.00 L 192.00,144.00 " fill-rule="" {IDENTITY} fill="none" stroke="#e2e8f0" stroke-opacity="1" '
    'stroke-width="1" stroke-linecap="butt" stroke-linejoin="miter"/>\n'
    + text_line(48, 56.5, "start", HEADER_FONT, "name")
    + text_line(176, 56.5, "end", HEADER_FONT, "qty")
    + text_line(48, 94, "start", DATA_FONT, "apple")
    + text_line(176, 94, "end", DATA_FONT, "3")
    + text_line(48, 130, "start", DATA_FONT, "kiwi")
    + text_line(176, 130, "end", DATA_FONT, "12")
    + '</svg>\n'
)
METADATA_LINE = '  <metadata id="lnquil-metadata">{"page":1,"nodes":9,"warnings":[]}</metadata>\n'


class TestPageDocuments:
    def test_small_csv_page_and_report(self, tmp_path):
        report, pages, out = convert(tmp_path, "fruit.csv", SMALL_CSV)
        assert pages == [SMALL_DOCUMENT]
        assert report["converter"] == "lanternquill"
        assert report["source_format"] == "csv"
        assert report["input_bytes"] == len(SMALL_CSV)
        assert report["page_count"] == 1
        assert report["warnings"] == []
        page = report["pages"][0]
        assert {k: v for k, v in page.items() if k != "estimated_ir_bytes"} == {
            "number": 1, "svg": "page-0001.svg", "width_points": 224.0, "height_points": 176.0,
            "node_count": 9, "warning_count": 0, "warnings": []}
        assert page["estimated_ir_bytes"] > 0
        assert report["largest_page_ir_bytes"] == page["estimated_ir_bytes"]
        assert json.loads((out / "conversion.json").read_text()) == report

    def test_without_metadata(self, tmp_path):
        _, pages, _ = convert(tmp_path, "fruit.csv", SMALL_CSV, include_metadata=False)
        assert pages == [SMALL_DOCUMENT.replace(METADATA_LINE, "")]

    @pytest.mark.parametrize(
        "precision, width, header_y",
        [(None, "215.04", "56.5"), (5, "215.04", "56.5"), (1, "215", "56.5"), (0, "215", "56")],
    )
    def test_precision_changes_numbers_but_not_path_data(self, tmp_path, precision, width, header_y):
        # One column as wide as its 16-character cell: 32 + 16 * 7.44 points.
        report, pages, _ = convert(tmp_path, "one.csv", b"h\nabcdefghijklmnop\n", precision=precision)
        doc = pages[0]
        assert (f'width="{width}pt" height="140pt" viewBox="0 0 {width} 140" '
                'data-source-format="csv"') in doc
        assert f'<rect x="0" y="0" width="{width}" height="140"' in doc
        assert 'd="M 32.00,32.00 L 183.04,32.00 L 183.04,72.00 L 32.00,72.00 Z"' in doc
        assert f'<text id="" x="48" y="{header_y}" text-anchor="start"' in doc
        assert report["pages"][0]["width_points"] == pytest.approx(215.04)

    def test_tsv_quotes_tabs_and_crlf(self, tmp_path):
        data = b'Item\tNote\r\n"tea"\t"a ""b""\tc"\r\nrice\t\r\n'
        report, pages, _ = convert(tmp_path, "notes.tsv", data)
        doc = pages[0]
        assert ('data-source-format="tsv" data-source-page="1" content="Item&#9;Note&#13;&#10;&quot;tea&quot;'
                '&#9;&quot;a &quot;&quot;b&quot;&quot;&#9;c&quot;&#13;&#10;rice&#9;&#13;&#10;">') in doc
        assert "<title>TSV Table</title>" in doc
        assert "<desc>TSV table rows 1\u20132 of 2, columns 1\u20132</desc>" in doc
        # The tab inside the quoted cell is drawn as a space; the empty cell is drawn too.
        assert f'<tspan xml:space="preserve" {DATA_FONT}>a "b" c</tspan>' in doc
        assert f'<tspan xml:space="preserve" {DATA_FONT}></tspan>' in doc
        assert report["source_format"] == "csv"
        assert report["pages"][0]["node_count"] == 1 + 1 + 1 + 2 + 4

    def test_byte_order_mark_stays_in_the_source_only(self, tmp_path):
        _, pages, _ = convert(tmp_path, "bom.csv", "\ufeffa,b\n1,2\n".encode())
        assert 'content="\ufeffa,b&#10;1,2&#10;"' in pages[0]
        assert f'<tspan xml:space="preserve" {HEADER_FONT}>a</tspan>' in pages[0]

    def test_pipe_text_without_a_delimiter_extension_is_one_pipe_table(self, tmp_path):
        # Commas make detection choose the table reader; the pipes then choose pipe-table mode.
        data = b"x|y,1\nz|w,2\n"
        report, pages, _ = convert(tmp_path, "listing", data)
        doc = pages[0]
        assert report["source_format"] == "csv"
        assert report["warnings"] == []
        assert ('data-source-format="markdown_table" data-source-page="1" content="x|y,1&#10;z|w,2&#10;">'
                in doc)
        assert "<title>" not in doc and "<desc>" not in doc
        assert f'<tspan xml:space="preserve" {HEADER_FONT}>y,1</tspan>' in doc
        assert f'<tspan xml:space="preserve" {DATA_FONT}>w,2</tspan>' in doc


def titled(doc):
    title = re.search(r"<title>(.*)</title>", doc).group(1)
    desc = re.search(r"<desc>(.*)</desc>", doc).group(1)
    return title, desc


class TestPaging:
    @staticmethod
    def grid(rows, columns):
        lines = [",".join(f"h{c}" for c in range(1, columns + 1))]
        lines += [",".join(f"r{r}c{c}" for c in range(1, columns + 1)) for r in range(1, rows + 1)]
        return ("\n".join(lines) + "\n").encode()

    def test_rows_and_columns_split_into_pages(self, tmp_path):
        report, pages, _ = convert(tmp_path, "wide.csv", self.grid(101, 33))
        assert [titled(doc) for doc in pages] == [
            ("CSV Table \u2014 columns 1\u201332", "CSV table rows 1\u2013100 of 101, columns 1\u201332"),
            ("CSV Table \u2014 columns 33\u201333", "CSV table rows 1\u2013100 of 101, columns 33\u201333"),
            ("CSV Table \u2014 columns 1\u201332", "CSV table rows 101\u2013101 of 101, columns 1\u201332"),
            ("CSV Table \u2014 columns 33\u201333", "CSV table rows 101\u2013101 of 101, columns 33\u201333"),
        ]
        assert [(p["number"], p["svg"], p["height_points"], p["node_count"]) for p in report["pages"]] == [
            (1, "page-0001.svg", 3704.0, 1 + 50 + 1 + 32 + 3200),
            (2, "page-0002.svg", 3704.0, 1 + 50 + 1 + 1 + 100),
            (3, "page-0003.svg", 140.0, 1 + 1 + 32 + 32),
            (4, "page-0004.svg", 140.0, 1 + 1 + 1 + 1),
        ]
        assert [f'data-source-page="{n}"' in doc for n, doc in enumerate(pages, 1)] == [True] * 4
        # The first page carries the whole source (so the table can be given back whole),
        # the later pages none.
        assert [" content=" in doc for doc in pages] == [True, False, False, False]
        assert report["warnings"] == []
        assert report["largest_page_ir_bytes"] == max(p["estimated_ir_bytes"] for p in report["pages"])
        assert report["pages"][0]["estimated_ir_bytes"] > report["pages"][3]["estimated_ir_bytes"]

    @pytest.mark.parametrize("max_pages", [4, 10000])
    def test_enough_pages_allowed(self, tmp_path, max_pages):
        report, _, _ = convert(tmp_path, "wide.csv", self.grid(101, 33), max_pages=max_pages)
        assert report["page_count"] == 4

    def test_page_limit_refuses_before_writing(self, tmp_path):
        with pytest.raises(ValueError) as err:
            convert(tmp_path, "wide.csv", self.grid(101, 33), max_pages=3)
        assert str(err.value) == "safety limit exceeded: delimited table requires 4 pages; maximum is 3"
        assert list((tmp_path / "out").iterdir()) == []

    def test_headers_only(self, tmp_path):
        report, pages, _ = convert(tmp_path, "head.csv", b"a,b\n")
        assert titled(pages[0]) == ("CSV Table", "CSV table with headers and no data rows")
        assert report["pages"][0]["height_points"] == 104.0


class TestWarnings:
    def test_skipped_and_mismatched_records_go_to_the_report_only(self, tmp_path):
        report, pages, _ = convert(tmp_path, "ragged.csv", b"h1,h2\n\n1,2,3\n\n\n4\n")
        assert report["warnings"] == [
            "3 empty CSV/TSV record(s) were skipped",
            "2 CSV/TSV record(s) have a different field count than the header; missing cells are blank and "
            "extra columns have empty headers",
        ]
        assert report["pages"][0]["warnings"] == []
        assert '"warnings":[]}</metadata>' in pages[0]
        assert titled(pages[0]) == ("CSV Table", "CSV table rows 1\u20132 of 2, columns 1\u20133")

    def test_long_cell_warning_stays_on_its_page(self, tmp_path):
        report, pages, _ = convert(tmp_path, "long.csv", b"h\n" + b"x" * 600 + b"\n")
        assert report["warnings"] == []
        assert report["pages"][0]["warnings"] == [TRUNCATED]
        assert report["pages"][0]["warning_count"] == 1
        assert f'"warnings":["{TRUNCATED}"]}}</metadata>' in pages[0]
        assert f'<tspan xml:space="preserve" {DATA_FONT}>{"x" * 512}\u2026</tspan>' in pages[0]


def record(fields, width):
    return b",".join([b"a" * width] * fields) + b"\n"


ERRORS = [
    ("t.csv", b"a,\xff\n", "invalid input: table file is not valid UTF-8: 1 byte at offset 2 forms no character"),
    ("t.csv", b"a,b\nc,\xe2\x82", "invalid input: table file is not valid UTF-8: the text ends inside a character begun at offset 6"),
    ("t.csv", b"a,b\nc\"d,e\n", "invalid input: a quote may only start at the beginning of a CSV/TSV field"),
    ("t.tsv", b"a\tb\n\"c\" \td\n", "invalid input: unexpected character after a closing CSV/TSV quote"),
    ("t.csv", b"a,b\n\"c,d\n", "invalid input: CSV/TSV input ended inside a quoted field"),
    ("t.csv", b"a,b\nc\x07,d\n", "invalid input: delimited table contains a forbidden control character U+0007"),
    ("t.tab", "a\tb\n\u0085\td\n".encode(), "invalid input: delimited table contains a forbidden control character U+0085"),
    ("t.csv", b"\n\r\n", "invalid input: no rows found in delimited table"),
    ("t.csv", b"", "invalid input: no rows found in delimited table"),
    ("t.csv", record(1, 65537), "safety limit exceeded: delimited table field exceeds 65536 bytes"),
    ("t.csv", b"a" + record(16, 65535), "safety limit exceeded: delimited table record exceeds 1048576 bytes"),
    ("t.csv", record(257, 1), "safety limit exceeded: delimited table exceeds 256 columns"),
    ("t.csv", b"a\n" * 50000 + b"\n", "safety limit exceeded: delimited table exceeds 50000 records including blank lines"),
    ("t.csv", record(250, 0) * 4000 + b"x\n", "safety limit exceeded: delimited table exceeds 1000000 cells"),
    # Pipe-table mode is held to the same limits.
    ("rows", b"x|y,1\n" + b"z|w,2\n" * 50000, "safety limit exceeded: delimited table exceeds 50000 records including blank lines"),
    ("wide", (b"a" + b"|a" * 256 + b",1\n") * 2, "safety limit exceeded: delimited table exceeds 256 columns"),
]


class TestErrors:
    @pytest.mark.parametrize("name, data, message", ERRORS, ids=[e[2].split(": ", 1)[1][:48] for e in ERRORS])
    def test_message_reaches_python(self, tmp_path, name, data, message):
        with pytest.raises(ValueError) as err:
            convert(tmp_path, name, data)
        assert str(err.value) == message

    @pytest.mark.parametrize(
        "name, data",
        [("edge.csv", record(16, 65535)), ("edge.csv", record(256, 1) * 2), ("edge.csv", b"a\n" * 50000),
         pytest.param("edge.csv", record(250, 0) * 4000, marks=pytest.mark.lq_slow)],
        ids=["record bytes", "columns", "records", "cells"],
    )
    def test_limits_accept_their_edge(self, tmp_path, name, data):
        report, _, _ = convert(tmp_path, name, data)
        assert report["page_count"] >= 1

    @pytest.mark.lq_slow
    def test_read_cap_is_64_mib(self, tmp_path):
        with pytest.raises(ValueError) as err:
            convert(tmp_path, "huge.csv", b"a" * (67108864 + 1))
        assert str(err.value) == "safety limit exceeded: table input exceeds maximum bytes (67108864)"
