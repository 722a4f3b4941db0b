"""DXF and IGES inputs built in the tests: ASCII DXF texts from group pairs, their binary
twins with the value types of the binary form, and fixed-column IGES files."""

import math
import struct

SENTINEL = b"AutoCAD Binary DXF\r\n\x1a\x00"


def section(name, pairs):
    return [(0, "SECTION"), (2, name), *pairs, (0, "ENDSEC")]


def drawing(entities=(), tables=(), blocks=(), header=()):
    """Group pairs of a whole file: the sections that are given, then EOF."""
    pairs = []
    if header:
        pairs += section("HEADER", list(header))
    if tables:
        pairs += section("TABLES", list(tables))
    if blocks:
        pairs += section("BLOCKS", list(blocks))
    pairs += section("ENTITIES", list(entities))
    pairs.append((0, "EOF"))
    return pairs


def layer_table(*layers):
    """LAYER table entries: each a dict of name, color, linetype, flags, lineweight, true_color."""
    pairs = [(0, "TABLE"), (2, "LAYER")]
    for layer in layers:
        pairs += [(0, "LAYER"), (2, layer["name"])]
        for key, code in (("flags", 70), ("color", 62), ("linetype", 6), ("lineweight", 370), ("true_color", 420)):
            if key in layer:
                pairs.append((code, layer[key]))
    return pairs + [(0, "ENDTAB")]


def linetype_table(*linetypes):
    pairs = [(0, "TABLE"), (2, "LTYPE")]
    for name, dashes in linetypes:
        pairs += [(0, "LTYPE"), (2, name), (3, name + " pattern"), (73, len(dashes))]
        pairs += [(49, d) for d in dashes]
    return pairs + [(0, "ENDTAB")]


def block(name, entities, base=(0, 0)):
    return [(0, "BLOCK"), (8, "0"), (2, name), (70, 0), (10, base[0]), (20, base[1]), *entities, (0, "ENDBLK")]


def line(x1, y1, x2, y2, layer="0", **extra):
    return [(0, "LINE"), (8, layer), *_extra(extra), (10, x1), (20, y1), (11, x2), (21, y2)]


def circle(cx, cy, r, layer="0", **extra):
    return [(0, "CIRCLE"), (8, layer), *_extra(extra), (10, cx), (20, cy), (40, r)]


def arc(cx, cy, r, start, end=None, layer="0"):
    pairs = [(0, "ARC"), (8, layer), (10, cx), (20, cy), (40, r), (50, start)]
    return pairs + ([] if end is None else [(51, end)])


def lwpolyline(points, closed=False, layer="0"):
    """points: (x, y) or (x, y, bulge)."""
    pairs = [(0, "LWPOLYLINE"), (8, layer), (90, len(points)), (70, 1 if closed else 0)]
    for p in points:
        pairs += [(10, p[0]), (20, p[1])]
        if len(p) > 2:
            pairs.append((42, p[2]))
    return pairs


def insert(name, x=0, y=0, sx=1, sy=1, rotation=0, layer="0"):
    return [(0, "INSERT"), (8, layer), (2, name), (10, x), (20, y), (41, sx), (42, sy), (50, rotation)]


def _extra(extra):
    codes = {"color": 62, "true_color": 420, "linetype": 6, "lineweight": 370}
    return [(codes[k], v) for k, v in extra.items()]


def _text(value):
    if isinstance(value, float):
        return repr(value)
    return str(value)


def ascii_dxf(pairs, crlf=False, padded=True):
    """The text form: each code right-aligned in three columns (as most writers do) or bare."""
    end = "\r\n" if crlf else "\n"
    out = []
    for code, value in pairs:
        out.append((f"{code:>3}" if padded else str(code)) + end + _text(value) + end)
    return "".join(out).encode("utf-8")


def _binary_type(code):
    ranges = [
        ("s", [(0, 9), (100, 100), (102, 102), (105, 105), (300, 309), (320, 369), (390, 399), (410, 419),
               (430, 439), (470, 481), (1000, 1003), (1005, 1009)]),
        ("chunk", [(310, 319), (1004, 1004)]),
        ("bool", [(290, 299)]),
        ("h", [(60, 79), (170, 179), (270, 289), (370, 389), (400, 409), (1060, 1070)]),
        ("i", [(90, 99), (420, 429), (440, 459), (1071, 1071)]),
        ("q", [(160, 169)]),
        ("d", [(10, 59), (110, 149), (210, 239), (460, 469), (1010, 1059)]),
    ]
    for kind, spans in ranges:
        if any(lo <= code <= hi for lo, hi in spans):
            return kind
    raise ValueError(f"no binary type for group {code}")


def binary_value(code, value):
    kind = _binary_type(code)
    if kind == "s":
        return (value.encode("utf-8") if isinstance(value, str) else value) + b"\0"
    if kind == "chunk":
        return bytes([len(value)]) + value
    if kind == "bool":
        return bytes([int(value)])
    if kind == "d":
        return struct.pack("<d", float(value))
    return struct.pack("<" + kind, int(value))


def binary_dxf(pairs, wide_codes=False):
    """The binary twin of `pairs`: one-byte codes (255 and a 16-bit code above 254) or
    two-byte codes throughout."""
    out = bytearray(SENTINEL)
    for code, value in pairs:
        if wide_codes:
            out += struct.pack("<H", code)
        elif code < 255:
            out.append(code)
        else:
            out += b"\xff" + struct.pack("<H", code)
        out += binary_value(code, value)
    return bytes(out)


# ---- IGES ---------------------------------------------------------------------------------

def _card(text, section, seq):
    return text.ljust(72)[:72] + section + f"{seq:7d}" + "\n"


def iges_file(entities, start="built by the test suite", param_lines=None):
    """entities: (type, [parameters], matrix_entry_index or None). Parameters are written
    64 columns to a P card with the directory back pointer in columns 65-72; each entity's
    directory entry is two D cards. `param_lines` may override the P cards of an entity
    (index -> list of 64-column texts)."""
    s = [_card(start, "S", 1)]
    g = [_card("1H,,1H;,4Htest,8Htest.igs;", "G", 1)]
    d, p = [], []
    for index, (etype, params, matrix) in enumerate(entities):
        de = 2 * index + 1
        if param_lines and index in param_lines:
            texts = param_lines[index]
        else:
            body = ",".join([str(etype)] + [_num(v) for v in params]) + ";"
            texts = [body[i:i + 64] for i in range(0, len(body), 64)]
        first = len(p) + 1
        for text in texts:
            p.append(text.ljust(64)[:64] + f"{de:8d}" + "P" + f"{len(p) + 1:7d}" + "\n")
        mat = 0 if matrix is None else 2 * matrix + 1
        d.append(f"{etype:8d}{first:8d}{0:8d}{0:8d}{0:8d}{0:8d}{mat:8d}{0:8d}{0:08d}" + "D" + f"{de:7d}" + "\n")
        d.append(f"{etype:8d}{0:8d}{0:8d}{len(texts):8d}{0:8d}{'':8}{'':8}{'':8}{0:8d}" + "D" + f"{de + 1:7d}" + "\n")
    t = [_card(f"S{len(s):7d}G{len(g):7d}D{len(d):7d}P{len(p):7d}", "T", 1)]
    return "".join(s + g + d + p + t).encode("ascii")


def _num(v):
    if isinstance(v, float):
        return repr(v)
    return str(v)


def rotation_z(degrees, tx=0.0, ty=0.0, tz=0.0):
    """The twelve parameters of a 124 matrix turning about z."""
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    return [c, -s, 0.0, tx, s, c, 0.0, ty, 0.0, 0.0, 1.0, tz]


def polyface(locations, faces, layer="0"):
    """A polyface mesh as writers lay it out: POLYLINE flag 64 with the counts, the location
    vertices (flag 192), then one face record (flag 128) per face of 1-based indices, a
    negative one hiding the edge that starts there; then SEQEND."""
    pairs = [(0, "POLYLINE"), (8, layer), (66, 1), (10, 0), (20, 0), (30, 0), (70, 64),
             (71, len(locations)), (72, len(faces))]
    for x, y in locations:
        pairs += [(0, "VERTEX"), (8, layer), (10, x), (20, y), (30, 0), (70, 192)]
    for face in faces:
        pairs += [(0, "VERTEX"), (8, layer), (10, 0), (20, 0), (30, 0), (70, 128)]
        pairs += [(71 + k, index) for k, index in enumerate(face)]
    return pairs + [(0, "SEQEND"), (8, layer)]
