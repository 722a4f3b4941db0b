"""Table headers are drawn bold, so their columns are measured at bold widths: a long header
that sizes its column ends inside it when drawn in a common bold sans-serif face, instead of
running past the cell border into the next column."""

import json
import re
import sqlite3
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native

SVG = "{http://www.w3.org/2000/svg}"

# Advance widths of a common bold sans-serif face (the one a usual SVG rasteriser picks for
# "sans-serif" bold), in units of 1/2048 em.
BOLD_ADVANCES = {
    "a": 1382, "b": 1466, "c": 1214, "d": 1466, "e": 1389, "f": 891, "g": 1466, "h": 1458, "i": 702, "j": 702,
    "k": 1362, "l": 702, "m": 2134, "n": 1458, "o": 1407, "p": 1466, "q": 1466, "r": 1010, "s": 1219, "t": 979,
    "u": 1458, "v": 1335, "w": 1892, "x": 1321, "y": 1335, "z": 1192, "A": 1585, "C": 1503, "D": 1700, "E": 1399, "O": 1741, "R": 1577, "G": 1681, "K": 1587,
    "H": 1714, "I": 762, "M": 2038, "N": 1714, "P": 1501, "S": 1475, "T": 1397, "U": 1663, "W": 2259,
    "0": 1425, "1": 1425, "2": 1425, "_": 1024, " ": 713,
}

HEADERS = ["method_auth_name", "method_code", "auth_provider_id", "session_token_hash", "created_timestamp",
           "description"]
LONG_TEXT = ("A longer note that cannot stand on one line of its column, so the table wraps its cells and sizes "
             "every other column by its header.")


def sqlite_table(path):
    db = sqlite3.connect(path)
    db.execute(f"create table methods({', '.join(HEADERS)})")
    db.execute("insert into methods values('pw', 1, 2, 'h', 't', ?)", (LONG_TEXT,))
    db.commit()
    db.close()


def html_table(path):
    head = ["SESSION_TOKEN_HASH", "Multi_Word Header", "WWW_MMM_mmm_www", "PUMP_STATION_ID", "description"]
    html = ("<html><body><table><tr>" + "".join(f"<th>{h}</th>" for h in head) + "</tr><tr>"
            + "<td>a</td>" * 4 + f"<td>{LONG_TEXT}</td></tr></table></body></html>")
    path.write_text(html, encoding="utf-8")


def few_columns(path):
    # Columns shared by character count, every text on one line.
    db = sqlite3.connect(path)
    db.execute("create table t(method_auth_name_of_the_user, hmmmmmmmmmmmmmmmmm, wwwwwwwwwwwwwwwwwwwwwwww, n)")
    db.execute("insert into t values(1, 2, 3, 4)")
    db.commit()
    db.close()


def drawn_width(text, size):
    return sum(BOLD_ADVANCES[c] for c in text) / 2048 * size


def header_rows(svg):
    """The header texts of each header row, left to right: (x, font size, text) and the row's left edge."""
    root = ET.fromstring(svg)
    rows = {}
    left = None
    for node in root.iter():
        if node.tag == SVG + "path" and (node.get("id") or "").startswith("tbl_hdr_bg"):
            left = float(re.match(r"M ([\d.]+),", node.get("d")).group(1))
        if node.tag == SVG + "text" and node.get("data-semantic-role") == "table-header":
            span = node.find(SVG + "tspan")
            assert node.get("text-anchor") == "start" and span.get("font-weight") == "700"
            rows.setdefault(left, []).append((float(node.get("x")), float(span.get("font-size")), span.text or ""))
    return rows


@pytest.mark.parametrize("name,build", [("m.db", sqlite_table), ("t.html", html_table), ("f.db", few_columns)],
                         ids=["sqlite-wrapped", "html-wrapped", "sqlite-one-line"])
def test_bold_headers_end_inside_their_cells(tmp_path, name, build):
    source = tmp_path / name
    build(source)
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out)))
    checked = 0
    for page in report["pages"]:
        for left, cells in header_rows((out / page["svg"]).read_text(encoding="utf-8")).items():
            # The cell inset is how far the first header stands in from the row's left edge.
            columns = {}
            for x, size, text in cells:
                columns.setdefault(x, []).append((size, text))
            xs = sorted(columns)
            inset = xs[0] - left
            for i, x in enumerate(xs):
                border = xs[i + 1] - inset if i + 1 < len(xs) else left + 487
                for size, text in columns[x]:
                    assert "\u2026" not in text
                    end = x + drawn_width(text, size)
                    assert end <= border + 0.01, f"{text!r} ends at {end:.1f}, past its cell border at {border:.1f}"
                    checked += 1
    assert checked >= 4
