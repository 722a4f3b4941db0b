"""A small TrueType font written by the tests: glyphs given as polygons (lists of contours of
on-curve points in font units), with the tables a renderer needs (head, hhea, maxp, hmtx,
loca, glyf) and, on request, a Unicode cmap and a post table, as the subsets PDF writers
embed (and pdftops passes on in Type 42 sfnts) often lack both.

    font = truetype_font({"square": (600, [[(100, 0), (500, 0), (500, 400), (100, 400)]])},
                         cmap={0x25A0: "square"})

Glyph 0 is .notdef (an empty glyph of width 500); the others follow in the order given.
"""

import struct


def _glyph(contours):
    if not contours:
        return b""
    points = [p for contour in contours for p in contour]
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    out = struct.pack(">hhhhh", len(contours), min(xs), min(ys), max(xs), max(ys))
    end = -1
    for contour in contours:
        end += len(contour)
        out += struct.pack(">H", end)
    out += struct.pack(">H", 0)  # no instructions
    out += bytes([1] * len(points))  # every point on the curve, coordinates as 16-bit deltas
    x = y = 0
    for px, _ in points:
        out += struct.pack(">h", px - x)
        x = px
    for _, py in points:
        out += struct.pack(">h", py - y)
        y = py
    return out + b"\0" * (-len(out) % 4)


def _cmap(mapping):
    """A format 4 subtable (3, 1) with one segment per code point, and the closing one."""
    codes = sorted(mapping)
    segments = [(c, c, mapping[c]) for c in codes] + [(0xFFFF, 0xFFFF, 0)]
    n = len(segments)
    ends = b"".join(struct.pack(">H", e) for _, e, _ in segments)
    starts = b"".join(struct.pack(">H", s) for s, _, _ in segments)
    deltas = b"".join(struct.pack(">h", ((g - s) + 0x8000) % 0x10000 - 0x8000 if g else 1) for s, _, g in segments)
    offsets = b"\0\0" * n
    body = struct.pack(">HHHH", 2 * n, 0, 0, 0) + ends + b"\0\0" + starts + deltas + offsets
    sub = struct.pack(">HHH", 4, 6 + len(body), 0) + body
    return struct.pack(">HHHHI", 0, 1, 3, 1, 12) + sub


def truetype_font(glyphs, units_per_em=1000, cmap=None, post=False):
    """glyphs: {name: (advance, contours)}; cmap: {code point: glyph name}."""
    names = [".notdef"] + list(glyphs)
    entries = [(500, [])] + list(glyphs.values())
    glyf, loca = b"", []
    for _, contours in entries:
        loca.append(len(glyf))
        glyf += _glyph(contours)
    loca.append(len(glyf))
    points = [p for _, cs in entries for c in cs for p in c] or [(0, 0)]
    box = (min(p[0] for p in points), min(p[1] for p in points), max(p[0] for p in points), max(p[1] for p in points))
    tables = {
        b"head": struct.pack(">IIIIHHQQhhhhHHhhh", 0x10000, 0x10000, 0, 0x5F0F3CF5, 0, units_per_em, 0, 0, *box,
                             0, 8, 2, 1, 0),
        b"hhea": struct.pack(">IhhhHhhhhhhhhhhhH", 0x10000, box[3], box[1], 0, max(a for a, _ in entries), 0, 0,
                             box[2], 1, 0, 0, 0, 0, 0, 0, 0, len(entries)),
        b"maxp": struct.pack(">IHHHHHHHHHHHHHH", 0x10000, len(entries), max(len(points), 1), 8, 0, 0, 2, 0, 0, 0, 0,
                             0, 0, 0, 0),
        # Each left side bearing is its glyph's least x, as renderers place outlines by it.
        b"hmtx": b"".join(struct.pack(">Hh", a, min((p[0] for c in cs for p in c), default=0)) for a, cs in entries),
        b"loca": b"".join(struct.pack(">I", o) for o in loca),
        b"glyf": glyf,
    }
    if cmap:
        tables[b"cmap"] = _cmap({code: names.index(name) for code, name in cmap.items()})
    if post:
        tables[b"post"] = struct.pack(">IIhhIIIII", 0x30000, 0, 0, 0, 0, 0, 0, 0, 0)
    tags = sorted(tables)
    out = struct.pack(">IHHHH", 0x10000, len(tags), 16 * 2 ** (len(tags).bit_length() - 1), len(tags).bit_length() - 1,
                      16 * len(tags) - 16 * 2 ** (len(tags).bit_length() - 1))
    offset = 12 + 16 * len(tags)
    body = b""
    for tag in tags:
        data = tables[tag] + b"\0" * (-len(tables[tag]) % 4)
        out += tag + struct.pack(">III", 0, offset + len(body), len(tables[tag]))
        body += data
    return out + body


def sfnts_array(font, piece=4000):
    """The font as a Type 42 sfnts array, as pdftops writes it: hexadecimal strings of at most
    `piece` bytes (cut at even lengths), each with the padding byte that makes it odd."""
    parts = [font[i:i + piece] for i in range(0, len(font), piece)]
    lines = []
    for part in parts:
        hexed = (part + b"\0").hex()
        lines.append("<" + "\n".join(hexed[i:i + 64] for i in range(0, len(hexed), 64)) + ">")
    return "[\n" + "\n".join(lines) + "\n]"
