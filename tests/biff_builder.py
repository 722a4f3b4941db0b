"""A small writer of BIFF workbook streams for tests: records built field by field, a
workbook assembled from globals and sheets with the sheet offsets filled in, and the
stream wrapped in a compound file. BIFF8 unless a builder is told otherwise."""

import struct

from cfb_builder import CompoundFile

MAX_BODY = 8224


def rec(rtype, body=b""):
    return struct.pack("<HH", rtype, len(body)) + bytes(body)


def bof(dt=0x0005, version=0x0600):
    if version == 0x0500:
        return rec(0x0809, struct.pack("<HHHH", version, dt, 0x0DBB, 0x07CC))
    return rec(0x0809, struct.pack("<HHHHII", version, dt, 0x0DBB, 0x07CC, 0, 0))


def eof():
    return rec(0x000A)


def continued(rtype, body, cuts):
    """A record whose body is split at the given offsets into the record and CONTINUEs."""
    pieces, last = [], 0
    for cut in list(cuts) + [len(body)]:
        pieces.append(body[last:cut])
        last = cut
    return rec(rtype, pieces[0]) + b"".join(rec(0x003C, p) for p in pieces[1:])


def unicode_chars(text):
    """(option byte, character bytes) of a BIFF8 string: compressed when it fits in Latin-1."""
    if all(ord(c) < 256 for c in text):
        return 0, text.encode("latin-1")
    return 1, text.encode("utf-16-le")


def xl_string(text):
    """XLUnicodeString: 16-bit count, option byte, characters."""
    option, data = unicode_chars(text)
    return struct.pack("<HB", len(text.encode("utf-16-le")) // 2, option) + data


def boundsheet(offset, name, state=0, kind=0, biff8=True):
    if biff8:
        option, data = unicode_chars(name)
        tail = struct.pack("<BB", len(name), option) + data
    else:
        raw = name.encode("cp1251") if isinstance(name, str) else name
        tail = struct.pack("<B", len(raw)) + raw
    return rec(0x0085, struct.pack("<IBB", offset, state, kind) + tail)


def sst(strings):
    """An SST record; strings that do not fit are carried on in CONTINUE records, each
    continued piece of characters starting with a new option byte."""
    records, body = [], bytearray(struct.pack("<II", len(strings), len(strings)))
    for text in strings:
        option, data = unicode_chars(text)
        width = 2 if option else 1
        header = struct.pack("<HB", len(data) // width, option)
        if len(body) + len(header) + width > MAX_BODY:
            records.append(bytes(body))
            body = bytearray()
        body += header
        while data:
            room = (MAX_BODY - len(body)) // width * width
            body += data[:room]
            data = data[room:]
            if data:
                records.append(bytes(body))
                body = bytearray([option])
    records.append(bytes(body))
    return rec(0x00FC, records[0]) + b"".join(rec(0x003C, r) for r in records[1:])


def cell_head(row, col, xf=15):
    return struct.pack("<HHH", row, col, xf)


def number(row, col, value):
    return rec(0x0203, cell_head(row, col) + struct.pack("<d", value))


def rk(row, col, raw):
    return rec(0x027E, cell_head(row, col) + struct.pack("<I", raw))


def mulrk(row, first, raws):
    body = struct.pack("<HH", row, first) + b"".join(struct.pack("<HI", 15, r) for r in raws)
    return rec(0x00BD, body + struct.pack("<H", first + len(raws) - 1))


def label_sst(row, col, index):
    return rec(0x00FD, cell_head(row, col) + struct.pack("<I", index))


def label(row, col, text, biff8=True, codepage="cp1251", xf=15):
    if biff8:
        return rec(0x0204, cell_head(row, col, xf) + xl_string(text))
    raw = text.encode(codepage)
    return rec(0x0204, cell_head(row, col, xf) + struct.pack("<H", len(raw)) + raw)


def boolerr(row, col, value, is_error=False):
    return rec(0x0205, cell_head(row, col) + struct.pack("<BB", value, 1 if is_error else 0))


def formula(row, col, result=None, kind=None, code=0):
    """A FORMULA record with a cached number, or a special result: kind 0 text (a STRING
    record follows), 1 boolean, 2 error, 3 empty text."""
    if kind is None:
        cached = struct.pack("<d", result)
    else:
        cached = struct.pack("<BBBBBBH", kind, 0, code, 0, 0, 0, 0xFFFF)
    expr = b"\x1e\x01\x00"  # the integer 1; never evaluated
    return rec(0x0006, cell_head(row, col) + cached + struct.pack("<HIH", 0, 0, len(expr)) + expr)


def string(text):
    return rec(0x0207, xl_string(text))


def dimensions(first_row, row_end, first_col, col_end, wide=True):
    if wide:
        return rec(0x0200, struct.pack("<IIHHH", first_row, row_end, first_col, col_end, 0))
    return rec(0x0200, struct.pack("<HHHHH", first_row, row_end, first_col, col_end, 0))


def merged(*ranges):
    return rec(0x00E5, struct.pack("<H", len(ranges)) + b"".join(struct.pack("<HHHH", *r) for r in ranges))


def workbook(sheets, globals_records=b"", biff8=True):
    """The workbook stream: globals (BOF, `globals_records`, one BOUNDSHEET per sheet, EOF),
    then each sheet's substream (BOF, its records, EOF). A sheet is (name, records) or
    (name, records, state)."""
    version = 0x0600 if biff8 else 0x0500
    entries = [s if len(s) == 3 else (s[0], s[1], 0) for s in sheets]
    head = bof(version=version) + globals_records
    directory_len = sum(len(boundsheet(0, name, state, biff8=biff8)) for name, _, state in entries)
    offset = len(head) + directory_len + len(eof())
    directory, bodies = b"", b""
    for name, records, state in entries:
        directory += boundsheet(offset + len(bodies), name, state, biff8=biff8)
        bodies += bof(dt=0x0010, version=version) + records + eof()
    return head + directory + eof() + bodies


def xls_bytes(stream, name="Workbook"):
    cfb = CompoundFile()
    cfb.stream(name, stream)
    return cfb.build()


def font(color=0x7FFF, height=200, bold=False, name="Arial", biff8=True):
    """A FONT record: height in twips, weight, colour index and name."""
    head = struct.pack("<HHHHHBBBB", height, 0, color, 700 if bold else 400, 0, 0, 0, 0, 0)
    if biff8:
        return rec(0x0031, head + struct.pack("<BB", len(name), 0) + name.encode("latin-1"))
    return rec(0x0031, head + struct.pack("<B", len(name)) + name.encode("latin-1"))


def xf_record(font_index=0, ifmt=0, pattern=0, fore=64, back=65, biff8=True, align=0, wrap=False):
    """An XF record with a font, a number format, a fill pattern in its colours (the
    pattern colour `fore`, the background `back`) and a horizontal alignment code."""
    place = align | (0x08 if wrap else 0)
    if biff8:
        return rec(0x00E0, struct.pack("<HHHBBBBIIH", font_index, ifmt, 0, place, 0, 0, 0, 0,
                                       pattern << 26, fore | (back << 7)))
    return rec(0x00E0, struct.pack("<HHHBBII", font_index, ifmt, 0, place, 0,
                                   fore | (back << 7) | (pattern << 16), 0))


def palette(colors):
    """A PALETTE record: (r, g, b) for the colour indexes from 8 on."""
    return rec(0x0092, struct.pack("<H", len(colors)) + b"".join(struct.pack("<BBBB", *c, 0) for c in colors))


def blank(row, col, xf=15):
    return rec(0x0201, cell_head(row, col, xf))


def mulblank(row, first, xfs):
    body = struct.pack("<HH", row, first) + b"".join(struct.pack("<H", x) for x in xfs)
    return rec(0x00BE, body + struct.pack("<H", first + len(xfs) - 1))


# ---- how a sheet prints ----------------------------------------------------------------


def colinfo(first, last, width, hidden=False):
    """A COLINFO record: columns first..last (zero-based), `width` in 1/256 of a digit."""
    return rec(0x007D, struct.pack("<HHHHHH", first, last, width, 15, 1 if hidden else 0, 0))


def row_height(row, twips, hidden=False):
    """A ROW record giving row `row` (zero-based) its own height."""
    options = 0x0100 | 0x0040 | (0x0020 if hidden else 0)
    return rec(0x0208, struct.pack("<HHHHHHI", row, 0, 1, twips, 0, 0, options))


def default_row_height(twips):
    return rec(0x0225, struct.pack("<HH", 0, twips))


def default_col_width(chars):
    return rec(0x0055, struct.pack("<H", chars))


def page_setup(paper=1, scale=100, portrait=True, valid=True, fit=(1, 1)):
    """A SETUP record; `valid` False sets fNoPls (its paper, scale and orientation do not hold)."""
    flags = (0x0002 if portrait else 0) | (0 if valid else 0x0004)
    return rec(0x00A1, struct.pack("<HHHHHHddH", paper, scale, 1, fit[0], fit[1], flags, 0.5, 0.5, 1))


def margin(side, inches):
    """A LEFTMARGIN, RIGHTMARGIN, TOPMARGIN or BOTTOMMARGIN record (`side` 0 to 3)."""
    return rec(0x0026 + side, struct.pack("<d", inches))


def print_gridlines(on=True):
    return rec(0x002B, struct.pack("<H", 1 if on else 0))


def wsbool(fit_to_page=False):
    return rec(0x0081, struct.pack("<H", 0x04C1 | (0x0100 if fit_to_page else 0)))


def page_breaks(rows=(), columns=()):
    """HORIZONTALPAGEBREAKS and VERTICALPAGEBREAKS: the first row (column) of each new page."""
    out = b""
    if rows:
        out += rec(0x001B, struct.pack("<H", len(rows)) + b"".join(struct.pack("<HHH", r, 0, 255) for r in rows))
    if columns:
        out += rec(0x001A, struct.pack("<H", len(columns)) + b"".join(struct.pack("<HHH", c, 0, 65535) for c in columns))
    return out
