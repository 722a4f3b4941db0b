"""Word binary documents (the Word 97 to 2007 generation) for tests: a WordDocument stream
that starts with a File Information Block, text stored as one run (non-complex) or through a
piece table in the table stream (complex), inside a compound file (tests/cfb_builder.py).

Every FIB field the reader looks at can be set; the defaults are those of a Word 97 file
(nFib 0x00C1, 14 FibRgW values, 22 FibRgLw values, 93 fc/lcb pairs)."""

import struct

from cfb_builder import CompoundFile

FIB_FLAGS = {"dot": 0x0001, "complex": 0x0004, "encrypted": 0x0100, "which_table": 0x0200, "far_east": 0x4000}
TEXT_AT = 0x800


def fib(*, nfib=0xC1, lid=0x0409, flags=0, fc_min=0, fc_mac=0, csw=14, cslw=22, cb_mac=0, ccp_text=0,
        stories=(0, 0, 0, 0, 0, 0), fc_lcb=93, fc_clx=0, lcb_clx=0, pairs_at=None):
    """The FIB bytes. `stories` are ccpFtn, ccpHdd, ccpAtn, ccpEdn, ccpTxbx, ccpHdrTxbx;
    `pairs_at` sets further fc/lcb pairs {index: (fc, lcb)} (2: footnote references, 46:
    endnote references)."""
    out = bytearray(32)
    struct.pack_into("<HH", out, 0, 0xA5EC, nfib)
    struct.pack_into("<H", out, 6, lid)
    struct.pack_into("<H", out, 10, flags)
    struct.pack_into("<II", out, 24, fc_min, fc_mac)
    out += struct.pack("<H", csw) + b"\0" * (2 * csw)
    lw = [0] * max(cslw, 11)
    lw[0] = cb_mac
    lw[3] = ccp_text & 0xFFFFFFFF
    for index, value in zip((4, 5, 7, 8, 9, 10), stories):
        lw[index] = value & 0xFFFFFFFF
    out += struct.pack("<H", cslw) + struct.pack(f"<{cslw}I", *lw[:cslw])
    pairs = [0] * (2 * fc_lcb)
    if fc_lcb > 33:
        pairs[66], pairs[67] = fc_clx, lcb_clx
    for index, (fc, lcb) in (pairs_at or {}).items():
        pairs[2 * index], pairs[2 * index + 1] = fc, lcb
    out += struct.pack("<H", fc_lcb) + struct.pack(f"<{2 * fc_lcb}I", *pairs)
    return bytes(out)


def encode(text, compressed, codec="cp1252"):
    return text.encode(codec) if compressed else text.encode("utf-16-le", "surrogatepass")


def container(word_document, table=b"\0" * 16, table_name="0Table", extra=()):
    cfb = CompoundFile()
    cfb.stream("WordDocument", word_document)
    if table is not None:
        cfb.stream(table_name, table)
    for name, data in extra:
        cfb.stream(name, data)
    return cfb.build()


def simple_doc(text, *, compressed=True, codec="cp1252", lid=0x0409, flags=0, ccp_text=None, stories=(0,) * 6,
               range_bytes=None, **fib_fields):
    """A non-complex document: the text as one run at 0x800. The range fcMin..fcMac holds
    the text and its final paragraph mark, as Word writes it, unless `range_bytes` says."""
    data = encode(text, compressed, codec)
    ccp = len(text) if ccp_text is None else ccp_text
    if range_bytes is None:
        range_bytes = len(data) + (1 if compressed else 2)
    body = data + b"\0" * max(0, range_bytes - len(data))
    fc_min = TEXT_AT
    fc_mac = TEXT_AT + range_bytes
    head = fib(lid=lid, flags=flags, fc_min=fc_min, fc_mac=fc_mac, cb_mac=fc_mac, ccp_text=ccp, stories=stories,
               **fib_fields)
    stream = head + b"\0" * (TEXT_AT - len(head)) + body
    return stream


def piece_table(pieces, *, prc=(), start_cp=0):
    """A CLX: optional Prc records (each a bytes grpprl), then the Pcdt over `pieces`, a list
    of (character count, fc value) pairs."""
    clx = bytearray()
    for grpprl in prc:
        clx += b"\x01" + struct.pack("<H", len(grpprl)) + grpprl
    cps = [start_cp]
    for count, _ in pieces:
        cps.append(cps[-1] + count)
    plc = struct.pack(f"<{len(cps)}I", *cps) + b"".join(struct.pack("<HIH", 0, fc, 0) for _, fc in pieces)
    clx += b"\x02" + struct.pack("<I", len(plc)) + plc
    return bytes(clx)


def complex_doc(runs, *, codec="cp1252", lid=0x0409, flags=0, ccp_text=None, stories=(0,) * 6, prc=(),
                which_table=False, clx=None, table_head=b"", **fib_fields):
    """A complex document: each run (text, compressed) is one piece, stored one after the
    other from 0x800; the CLX goes into the table stream, after 8 zero bytes and `table_head`
    (further table data, such as note reference PLCs, from offset 8). Returns (WordDocument,
    table)."""
    body = bytearray()
    pieces = []
    for text, compressed in runs:
        at = TEXT_AT + len(body)
        data = encode(text, compressed, codec)
        body += data
        if len(body) % 2:
            body += b"\0"
        fc = (at * 2) | 0x40000000 if compressed else at
        pieces.append((len(data) // 2 if not compressed else len(data), fc))
    if clx is None:
        clx = piece_table(pieces, prc=prc)
    table = b"\0" * 8 + table_head + clx
    ccp = sum(count for count, _ in pieces) if ccp_text is None else ccp_text
    cb_mac = TEXT_AT + len(body)
    all_flags = flags | FIB_FLAGS["complex"] | (FIB_FLAGS["which_table"] if which_table else 0)
    head = fib(lid=lid, flags=all_flags, fc_min=TEXT_AT, fc_mac=cb_mac, cb_mac=cb_mac, ccp_text=ccp,
               stories=stories, fc_clx=8 + len(table_head), lcb_clx=len(clx), **fib_fields)
    stream = head + b"\0" * (TEXT_AT - len(head)) + bytes(body)
    return stream, table


def doc_file(runs=None, text=None, **options):
    """A whole .doc file: complex when `runs` are given, else simple over `text`."""
    if runs is not None:
        which = options.get("which_table", False)
        stream, table = complex_doc(runs, **options)
        return container(stream, table, "1Table" if which else "0Table")
    return container(simple_doc(text, **options))


# ---- formatting: the style sheet, the font table and the property runs ----------------------

def sprm(code, operand):
    """One property operation: its code and its operand bytes."""
    return struct.pack("<H", code) + operand


def table_row_sprms(widths_twips, lined=True):
    """The row-end paragraph's operations: in a table, the row's end, and its definition
    (the cells' boundaries from 0 and, when `lined`, single lines on every cell's sides)."""
    edges = [0]
    for w in widths_twips:
        edges.append(edges[-1] + w)
    brc = struct.pack("<BBBB", 4, 1, 1, 0) if lined else b"\0\0\0\0"
    tcs = b"".join(struct.pack("<HH", 0, w) + brc * 4 for w in widths_twips)
    operand = struct.pack("<B", len(widths_twips)) + struct.pack(f"<{len(edges)}h", *edges) + tcs
    return (in_table_sprms() + sprm(0x2417, b"\x01") + struct.pack("<HH", 0xD608, len(operand) + 1) + operand)


def in_table_sprms():
    """A paragraph of a table's cell."""
    return sprm(0x2416, b"\x01")


def char_sprms(size=None, bold=None, italic=None, font=None, color=None, char_style=None, hidden=None):
    """Character operations: size in points, bold and italic toggles (True, False or a raw
    byte), a font index, a colour as (r, g, b), a character style."""
    out = b""
    if char_style is not None:
        out += sprm(0x4A30, struct.pack("<H", char_style))
    if size is not None:
        out += sprm(0x4A43, struct.pack("<H", int(round(size * 2))))
    for code, value in ((0x0835, bold), (0x0836, italic), (0x083C, hidden)):
        if value is not None:
            out += sprm(code, bytes([value if isinstance(value, int) and not isinstance(value, bool) else int(value)]))
    if font is not None:
        out += sprm(0x4A4F, struct.pack("<H", font))
    if color is not None:
        out += sprm(0x6870, bytes(color) + b"\0")
    return out


def para_sprms(before=None, after=None, outline=None, contextual=None, list_item=None):
    """Paragraph operations: space before and after in points, outline level, contextual
    spacing, a list item (override index, level)."""
    out = b""
    if list_item is not None:
        out += sprm(0x460B, struct.pack("<H", list_item[0])) + sprm(0x260A, bytes([list_item[1]]))
    if before is not None:
        out += sprm(0xA413, struct.pack("<H", int(round(before * 20))))
    if after is not None:
        out += sprm(0xA414, struct.pack("<H", int(round(after * 20))))
    if outline is not None:
        out += sprm(0x2640, bytes([outline]))
    if contextual is not None:
        out += sprm(0x246D, bytes([int(contextual)]))
    return out


def style_sheet(styles, default_font=0):
    """An STSH: `styles` is a list by istd of None or dicts with name, sti (default 0x0FFE),
    kind ("para" or "char"), base (istd, default none), para and chars (grpprls)."""
    info = struct.pack("<HHHHHH", len(styles), 10, 1, 0x5B, 15, 0) + struct.pack("<HHH", default_font, 0, 0)
    info += struct.pack("<H", 0)
    out = struct.pack("<H", len(info)) + info
    for istd, style in enumerate(styles):
        if style is None:
            out += struct.pack("<H", 0)
            continue
        paragraph = style.get("kind", "para") == "para"
        upxs = [struct.pack("<H", istd) + style.get("para", b""), style.get("chars", b"")] if paragraph \
            else [style.get("chars", b"")]
        base = style.get("base", 0x0FFF)
        head = struct.pack("<HHHHH", style.get("sti", 0x0FFE), (1 if paragraph else 2) | (base << 4),
                           len(upxs) | (0x0FFF << 4), 0, 0)
        name = style.get("name", f"Style {istd}")
        body = head + struct.pack("<H", len(name)) + name.encode("utf-16-le") + b"\0\0"
        for upx in upxs:
            if len(body) % 2:
                body += b"\0"
            body += struct.pack("<H", len(upx)) + upx
        if len(body) % 2:
            body += b"\0"
        out += struct.pack("<H", len(body)) + body
    return out


def font_table(names):
    """An SttbfFfn of the named fonts."""
    out = struct.pack("<HH", len(names), 0)
    for name in names:
        ffn = b"\x04" + struct.pack("<H", 400) + b"\0\0" + b"\0" * 10 + b"\0" * 24 + name.encode("utf-16-le") + b"\0\0"
        out += bytes([len(ffn)]) + ffn
    return out


def list_tables(lists):
    """The PlfLst with its LVLs after it, and the PlfLfo with one override a list: `lists` is
    a list of (lsid, levels), each level (nfc, number text, start); one level makes a simple
    list, else nine are written (the missing ones copies of the last)."""
    lst = struct.pack("<h", len(lists))
    lvls = b""
    for lsid, levels in lists:
        simple = len(levels) == 1
        lst += struct.pack("<iI", lsid, 0) + b"\xff\x0f" * 9 + bytes([1 if simple else 0, 0])
        for level in (levels if simple else (levels + [levels[-1]] * 9)[:9]):
            nfc, text, start = level
            lvlf = struct.pack("<iBB", start, nfc, 0) + b"\0" * 9 + bytes([1]) + b"\0" * 8 + bytes([0, 0, 0, 0])
            lvls += lvlf + struct.pack("<H", len(text)) + text.encode("utf-16-le")
    lfo = struct.pack("<I", len(lists)) + b"".join(struct.pack("<iIIBBBB", lsid, 0, 0, 0, 0, 0, 0)
                                                   for lsid, _ in lists)
    return lst, lvls, lfo


def chpx_page(runs):
    """One character FKP: runs of (fc_begin, fc_end, grpprl)."""
    page = bytearray(512)
    count = len(runs)
    fcs = [r[0] for r in runs] + [runs[-1][1]]
    struct.pack_into(f"<{count + 1}I", page, 0, *fcs)
    at = 511
    for i, (_, _, grpprl) in enumerate(runs):
        if grpprl:
            at -= len(grpprl) + 1
            at -= at % 2
            page[at] = len(grpprl)
            page[at + 1:at + 1 + len(grpprl)] = grpprl
            page[4 * (count + 1) + i] = at // 2
    page[511] = count
    assert 4 * (count + 1) + count <= at
    return bytes(page)


def papx_page(runs):
    """One paragraph FKP: runs of (fc_begin, fc_end, istd, grpprl)."""
    page = bytearray(512)
    count = len(runs)
    fcs = [r[0] for r in runs] + [runs[-1][1]]
    struct.pack_into(f"<{count + 1}I", page, 0, *fcs)
    at = 511
    for i, (_, _, istd, grpprl) in enumerate(runs):
        data = struct.pack("<H", istd) + grpprl
        if len(data) % 2 == 0:
            data += b"\0"  # 2 * cb - 1 bytes follow the size byte
        at -= len(data) + 1
        at -= at % 2
        page[at] = (len(data) + 1) // 2
        page[at + 1:at + 1 + len(data)] = data
        page[4 * (count + 1) + 13 * i] = at // 2
    page[511] = count
    assert 4 * (count + 1) + 13 * count <= at
    return bytes(page)


def styled_doc(paragraphs, styles, fonts=("Times New Roman",), default_font=0, per_page=16, header=None,
               footer=None, lists=None):
    """A complex document whose paragraphs carry styles: `paragraphs` is a list of (istd,
    para grpprl, runs[, mark]), each run (text, chars grpprl); a paragraph mark ends each
    (or `mark`: "\x07" ends a table cell or row). The text
    is one 8-bit piece. `header` and `footer` are the texts of the first section's odd
    header and footer stories (field characters allowed), after the main story. Returns the
    whole .doc file. `lists` are the list definitions of list_tables."""
    text = ""
    char_runs = []
    para_runs = []
    for entry in paragraphs:
        # A fourth member is the paragraph's mark: "\x07" for a table cell or row end.
        istd, para, runs = entry[:3]
        mark = entry[3] if len(entry) > 3 else "\r"
        start = len(text)
        for run_text, chars in runs:
            char_runs.append((TEXT_AT + len(text), TEXT_AT + len(text) + len(run_text), chars))
            text += run_text
        char_runs.append((TEXT_AT + len(text), TEXT_AT + len(text) + 1, b""))
        text += mark
        para_runs.append((TEXT_AT + start, TEXT_AT + len(text), istd, para))
    main_cps = len(text)
    header_text = (header or "") + (footer or "")
    text += header_text
    data = text.encode("cp1252")
    pages_at = (TEXT_AT + len(data) + 511) // 512 * 512
    pages = []
    char_bte = []
    para_bte = []
    for kind, runs, make, bte in (("c", char_runs, chpx_page, char_bte), ("p", para_runs, papx_page, para_bte)):
        for k in range(0, len(runs), per_page):
            chunk = runs[k:k + per_page]
            bte.append((chunk[0][0], chunk[-1][1], (pages_at // 512) + len(pages)))
            pages.append(make(chunk))

    def plc(entries):
        fcs = [e[0] for e in entries] + [entries[-1][1]]
        return struct.pack(f"<{len(fcs)}I", *fcs) + struct.pack(f"<{len(entries)}I", *[e[2] for e in entries])

    piece = piece_table([(len(data), (TEXT_AT * 2) | 0x40000000)])
    stsh = style_sheet(styles, default_font)
    ffn = font_table(list(fonts))
    chars_plc = plc(char_bte)
    paras_plc = plc(para_bte)
    a = len(header or "")
    b = len(header_text)
    hdd = struct.pack("<13I", 0, 0, 0, 0, 0, 0, 0, 0, a, a, b, b, b)
    table = b"\0" * 8
    layout = {}
    for name, blob in (("stsh", stsh), ("ffn", ffn), ("chpx", chars_plc), ("papx", paras_plc), ("hdd", hdd),
                       ("clx", piece)):
        layout[name] = (len(table), len(blob))
        table += blob
    list_pairs = {}
    if lists:
        lst, lvls, lfo = list_tables(lists)
        list_pairs = {73: (len(table), len(lst))}
        table += lst + lvls
        list_pairs[74] = (len(table), len(lfo))
        table += lfo
    cb_mac = pages_at + 512 * len(pages)
    head = fib(flags=FIB_FLAGS["complex"], fc_min=TEXT_AT, fc_mac=TEXT_AT + len(data), cb_mac=cb_mac,
               ccp_text=main_cps, stories=(0, len(header_text), 0, 0, 0, 0), fc_clx=layout["clx"][0],
               lcb_clx=layout["clx"][1],
               pairs_at={1: layout["stsh"], 11: layout["hdd"] if header_text else (0, 0), 12: layout["chpx"],
                         13: layout["papx"], 15: layout["ffn"], **list_pairs})
    stream = head + b"\0" * (TEXT_AT - len(head)) + data + b"\0" * (pages_at - TEXT_AT - len(data)) + b"".join(pages)
    return container(stream, table)
