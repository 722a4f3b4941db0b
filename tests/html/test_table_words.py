"""Tables of the block documents keep every word whole: columns are at least as wide as
their longest words, headers included, long texts wrap at word boundaries, columns that do
not fit side by side go on in bands, and nothing is cut with an ellipsis. Each case is a
real user's table, built in the test, read through the reader whose tables go this way."""

import gzip
import json
import re
import sqlite3
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native

SVG = "{http://www.w3.org/2000/svg}"
ELLIPSIS = "\u2026"

SQLITE_HEADERS = ["alpha_column", "beta_column", "gamma_column", "delta_column", "epsilon_column", "zeta_column",
                  "eta_column", "theta_column", "iota_column", "kappa_column"]
LONG_DESCRIPTION = ("An integer vector, the pivot indices are stored here, unless it is a null pointer. "
                    "Row i of the matrix was interchanged with row ipiv[i].")
HTML_TABLE = ("<table><tr><th>Parameter</th><th>Description</th></tr><tr><td>ipiv:</td>"
              f"<td>{LONG_DESCRIPTION}</td></tr></table>")


def sqlite_db(path):
    db = sqlite3.connect(path)
    db.execute(f"create table t({', '.join(SQLITE_HEADERS)})")
    db.execute("insert into t values(1234567,2,3,4,5,6,7,8,9,10)")
    db.commit()
    db.close()


def http_record(kind, payload, uri):
    head = (f"WARC/1.1\r\nWARC-Type: {kind}\r\nWARC-Date: 2024-03-01T12:00:00Z\r\nWARC-Target-URI: {uri}\r\n"
            f"Content-Type: application/http; msgtype={kind}\r\nContent-Length: {len(payload)}\r\n\r\n")
    return head.encode() + payload + b"\r\n\r\n"


def warc(path):
    request = b"GET /page HTTP/1.1\r\nHost: example.org\r\n\r\n"
    body = b"x" * (22893 - len(b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n"))
    response = b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n" + body
    assert len(response) == 22893
    path.write_bytes(http_record("request", request, "https://example.org/page")
                     + http_record("response", response, "https://example.org/page"))


def write(text):
    return lambda path: path.write_text(text, encoding="utf-8")


MAIL = ("From: a@example.org\r\nTo: b@example.org\r\nSubject: t\r\nMIME-Version: 1.0\r\n"
        "Content-Type: text/html; charset=utf-8\r\n\r\n" + HTML_TABLE + "\r\n")
PROTO = ('syntax = "proto2";\nmessage Base { extensions 100 to 200; }\n'
         "extend Base { optional string extending_message_string = 101; }\n")

# (case, file name, builder, words that must each stand whole in one text node)
CASES = [
    ("sqlite-ten-columns", "w.db", sqlite_db, SQLITE_HEADERS + ["1234567"]),
    ("html-long-description", "t.html", write(f"<html><body>{HTML_TABLE}</body></html>"),
     ["Parameter", "Description", "ipiv:"] + LONG_DESCRIPTION.split()),
    ("mail-html-body", "t.eml", write(MAIL), ["Parameter", "Description", "ipiv:"] + LONG_DESCRIPTION.split()),
    ("warc-request-response", "t.warc", warc, ["request", "response", "22893"]),
    ("proto-extension", "x.proto", write(PROTO), ["extending_message_string"]),
]


def page_texts(tmp_path, name, build):
    source = tmp_path / name
    build(source)
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out)))
    texts = []
    for page in report["pages"]:
        root = ET.fromstring((out / page["svg"]).read_text(encoding="utf-8"))
        texts += ["".join(t.itertext()).strip() for t in root.iter(SVG + "text")]
    return report, texts


def rejoined(texts):
    """The texts with a header line that ends after an underscore joined to the line below
    it: a header such as alpha_column may wrap there, and only there, to save a band."""
    out = []
    for text in texts:
        if out and out[-1].endswith("_") and text:
            out[-1] += text
        else:
            out.append(text)
    return out


def notices(report):
    return report["warnings"] + [w for page in report["pages"] for w in page["warnings"]]


@pytest.mark.parametrize("case,name,build,words", CASES, ids=[c[0] for c in CASES])
def test_table_words_stand_whole(tmp_path, case, name, build, words):
    report, texts = page_texts(tmp_path, name, build)
    tokens = [w for t in rejoined(texts) for w in re.split(r"\s+", t) if w]
    missing = [w for w in words if w not in tokens]
    assert missing == [], f"not whole on the page: {missing}"
    assert not [t for t in texts if ELLIPSIS in t]


def test_description_reads_in_order(tmp_path):
    _, texts = page_texts(tmp_path, "t.html", write(f"<html><body>{HTML_TABLE}</body></html>"))
    joined = " ".join(" ".join(texts).split())
    assert LONG_DESCRIPTION in joined


def test_columns_wider_than_the_page_go_on_in_bands_with_the_first_column(tmp_path):
    """Twenty long headers cannot stand side by side: later bands repeat the first column."""
    headers = [f"column_number_{i:02d}" for i in range(20)]
    rows = "".join(f"<td>v{i}</td>" for i in range(20))
    html = ("<html><body><table><tr>" + "".join(f"<th>{h}</th>" for h in headers) + f"</tr><tr>{rows}</tr>"
            "</table></body></html>")
    report, texts = page_texts(tmp_path, "wide.html", write(html))
    texts = rejoined(texts)
    assert all(h in texts for h in headers)
    assert texts.count("column_number_00") == report["page_count"] > 1
    assert not [t for t in texts if ELLIPSIS in t]


def test_a_word_wider_than_the_page_is_broken_with_a_notice(tmp_path):
    word = "x" * 200
    html = f"<html><body><table><tr><th>h</th></tr><tr><td>{word}</td></tr></table></body></html>"
    report, texts = page_texts(tmp_path, "w.html", write(html))
    assert "".join(t for t in texts if set(t) == {"x"}) == word
    assert "table 1: a word wider than the page was broken across lines" in notices(report)


@pytest.mark.parametrize("text,pieces", [
    ("see/usr/share/doc/some-package-with-a-name/and-a-very-long-file-name-in-it.html", None),
])
def test_long_tokens_break_after_hyphens_and_slashes(tmp_path, text, pieces):
    word = text * 3
    html = f"<html><body><table><tr><th>h</th></tr><tr><td>{word}</td></tr></table></body></html>"
    report, texts = page_texts(tmp_path, "s.html", write(html))
    lines = [t for t in texts if t and t != "h"]
    assert "".join(lines) == word
    assert all(line.endswith(("-", "/")) for line in lines[:-1])
    assert not [w for w in notices(report) if "broken across lines" in w]


NESTED_TABLE = ("<table><tr><td>balance:</td><td><p>Scalar that indicated whether to balance.</p>"
                "<table><tr><td>NONE</td><td>do not scale</td></tr><tr><th>P</th><td>permute only</td></tr></table>"
                "</td></tr><tr><td>A:</td><td>The input matrix, must be square.</td></tr></table>")
NESTED_WORDS = ("balance: Scalar that indicated whether to balance. NONE do not scale P permute only "
                "A: The input matrix, must be square.")
NESTED_MAIL = ("From: a@example.org\r\nTo: b@example.org\r\nSubject: t\r\nMIME-Version: 1.0\r\n"
               "Content-Type: text/html; charset=utf-8\r\n\r\n" + NESTED_TABLE + "\r\n")


# A table inside a table's cell is part of that cell: every word of both, in reading order.
@pytest.mark.parametrize("name, build", [
    ("n.html", write(f"<html><body>{NESTED_TABLE}<p>after</p></body></html>")),
    ("n.eml", write(NESTED_MAIL)),
], ids=["html", "mail"])
def test_nested_table_keeps_the_outer_cell(tmp_path, name, build):
    _, texts = page_texts(tmp_path, name, build)
    joined = " ".join(" ".join(texts).split())
    assert NESTED_WORDS in joined


def sqlite_rows(path, headers, rows):
    db = sqlite3.connect(path)
    db.execute(f"create table t({', '.join(h + ' integer' for h in headers)})")
    db.executemany(f"insert into t values({','.join('?' * len(headers))})",
                   [[(r * 7919 + c * 104729) % 100000 for c in range(len(headers))] for r in range(rows)])
    db.commit()
    db.close()


@pytest.mark.lq_slow
def test_a_wide_table_takes_at_most_twice_the_pages_of_its_narrow_twin(tmp_path):
    """Headers wrap after their underscores and the type shrinks before any column goes on in
    a band: ten columns of 3,000 rows stay side by side."""
    counts = {}
    for width in (5, 10):
        report, texts = page_texts(tmp_path / str(width), "t.db",
                                   lambda p, width=width: (p.parent.mkdir(), sqlite_rows(p, SQLITE_HEADERS[:width], 3000)))
        counts[width] = report["page_count"]
        assert [h for h in rejoined(texts) if h in SQLITE_HEADERS] == SQLITE_HEADERS[:width] * report["page_count"]
    assert counts[10] <= 2 * counts[5]


BAND_HEADERS = ["Identifier", "Registration", "Department", "Manufacturer", "Description", "Warehouse", "Quantities",
                "Reservation", "Supervisor", "Destination", "Completion", "Inspection", "Performance"]


def band_pages(tmp_path, rows):
    html = ("<html><body><table><tr>" + "".join(f"<th>{h}</th>" for h in BAND_HEADERS) + "</tr>" + "".join(
        "<tr>" + "".join(f"<td>{h[:3].lower()}{r}</td>" for h in BAND_HEADERS) + "</tr>" for r in range(rows))
        + "</table></body></html>")
    source = tmp_path / "wide.html"
    source.write_text(html, encoding="utf-8")
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out)))
    pages = []
    for page in report["pages"]:
        root = ET.fromstring((out / page["svg"]).read_text(encoding="utf-8"))
        role = {"table-header": [], "table-cell": []}
        for t in root.iter(SVG + "text"):
            if t.get("data-semantic-role") in role:
                role[t.get("data-semantic-role")].append("".join(t.itertext()).strip())
        pages.append((role["table-header"], [int(c[3:]) for c in role["table-cell"]]))
    return pages


@pytest.mark.parametrize("rows", [3, 40, 120])
def test_bands_spread_the_columns_evenly_and_a_rows_parts_stand_on_consecutive_pages(tmp_path, rows):
    pages = band_pages(tmp_path, rows)
    bands = len({tuple(headers) for headers, _ in pages})
    assert bands > 1 and len(pages) % bands == 0
    # Every band begins with the first column; the others are spread evenly over the bands.
    own = [len(headers) - 1 for headers, _ in pages[:bands]]
    assert all(headers[0] == "Identifier" for headers, _ in pages)
    assert max(own) - min(own) <= 1 and sum(own) == len(BAND_HEADERS) - 1
    assert [h for headers, _ in pages[:bands] for h in headers[1:]] == BAND_HEADERS[1:]
    # The bands of one block of rows follow each other, and the blocks cover every row once.
    seen = []
    for block in range(0, len(pages), bands):
        row_sets = {tuple(sorted(set(cells))) for _, cells in pages[block:block + bands]}
        assert len(row_sets) == 1
        seen += list(next(iter(row_sets)))
    assert seen == list(range(rows))


def test_a_wide_key_column_begins_every_band_narrowed(tmp_path):
    """A key column too wide to stand beside the next band's columns is repeated all the same,
    narrowed and wrapped, so that no band is a lone column its rows cannot be read by."""
    key = "/repositories/{workspace}/" + "P" * 40 + "/item"
    headers = ["Endpoint", "Operation", "Summary", "Responses"]
    rows = "".join(f"<tr><td>{key}{i}</td><td>get{'O' * 60}{i}</td><td>Returns {'Q' * 80}</td><td>200</td></tr>"
                   for i in range(3))
    html = ("<html><body><table><tr>" + "".join(f"<th>{h}</th>" for h in headers) + f"</tr>{rows}</table></body></html>")
    source = tmp_path / "key.html"
    source.write_text(html, encoding="utf-8")
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out)))
    firsts = []
    for page in report["pages"]:
        root = ET.fromstring((out / page["svg"]).read_text(encoding="utf-8"))
        header = [("".join(t.itertext()).strip()) for t in root.iter(SVG + "text")
                  if t.get("data-semantic-role") == "table-header"]
        firsts.append(header[0])
    assert len(firsts) > 1 and set(firsts) == {"Endpoint"}
