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


def notices(report):
    return report["warnings"] + [w for page in report["pages"] for w in page["warnings"]]


@pytest.mark.parametrize("case,name,build,words", CASES, ids=[c[0] for c in CASES])
def test_table_words_stand_whole(tmp_path, case, name, build, words):
    report, texts = page_texts(tmp_path, name, build)
    tokens = [w for t in texts for w in re.split(r"\s+", t) if w]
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
