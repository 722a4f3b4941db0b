"""The texts of a block-document page with the lines of one wrapped table cell (same role and
column, the next line down) joined by single spaces into one text, so that tests read a cell
whole however many lines it wraps onto."""

import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
CELL_ROLES = ("table-cell", "table-header")
# Line steps of a wrapped header (12.5) and body (12) cell; the next row is at least 24 down.
MAX_LINE_STEP = 13


def joined_cell_texts(svg, text_of=lambda t: "".join(t.itertext()).strip()):
    out, last = [], None
    for t in ET.fromstring(svg).iter(SVG + "text"):
        text = text_of(t)
        role, x, y = t.get("data-semantic-role"), t.get("x"), float(t.get("y", "0"))
        if (last is not None and role in CELL_ROLES and last[0] == role and last[1] == x
                and 0 < y - last[2] <= MAX_LINE_STEP):
            out[-1] += " " + text
        else:
            out.append(text)
        last = (role, x, y)
    return out
