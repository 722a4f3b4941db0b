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
