"""Palm database e-books (PalmDOC and MOBI layouts) for the tests and the fuzz seeds."""

import struct


def palmdoc_compress_literal(data):
    """PalmDOC-encoded bytes that only use literal runs and plain bytes (valid input for the
    decoder; no back-references)."""
    out = bytearray()
    for b in data:
        if 0x09 <= b <= 0x7F:
            out.append(b)
        else:
            out += bytes([1, b])
    return bytes(out)


def palm_database(records, name=b"Book", type_=b"BOOK", creator=b"MOBI"):
    n = len(records)
    header = name.ljust(32, b"\0")[:32] + b"\0" * 28 + type_ + creator + b"\0" * 8 + struct.pack(">H", n)
    offset = 78 + 8 * n + 2
    table = b""
    for r in records:
        table += struct.pack(">II", offset, 0)
        offset += len(r)
    return header + table + b"\0\0" + b"".join(records)


def book(text, compression=2, encoding=None, full_name=None, text_length=None, encryption=0, name=b"Book",
         records_of=4096, raw_records=None):
    chunks = [text[i:i + records_of] for i in range(0, len(text), records_of)] or [b""]
    records = raw_records or [palmdoc_compress_literal(c) if compression == 2 else c for c in chunks]
    length = len(text) if text_length is None else text_length
    rec0 = struct.pack(">HHIHHHH", compression, 0, length, len(records), 4096, encryption, 0)
    if encoding is not None:
        mobi = bytearray(b"MOBI" + struct.pack(">I", 232) + b"\0" * 4 + struct.pack(">I", encoding) + b"\0" * 52)
        rec0 += bytes(mobi)  # 16 + 68 = offset 84
        name_bytes = full_name or b""
        off = len(rec0) + 8
        rec0 += struct.pack(">II", off if name_bytes else 0, len(name_bytes)) + name_bytes
    return palm_database([rec0] + records, name=name)


def calibre_style_book(records, extra_flags):
    """A UTF-8 MOBI book whose 232-byte MOBI header carries extra-data flags at offset 242 of
    record 0, as calibre and other writers lay it out; records are stored (compression 1)."""
    text_length = sum(len(r[0]) for r in records)
    mobi = bytearray(232)
    mobi[0:4] = b"MOBI"
    mobi[4:8] = struct.pack(">I", 232)
    mobi[12:16] = struct.pack(">I", 65001)
    mobi[242 - 16:244 - 16] = struct.pack(">H", extra_flags)
    rec0 = struct.pack(">HHIHHHH", 1, 0, text_length, len(records), 4096, 0, 0) + bytes(mobi)
    return palm_database([rec0] + [text + trailer for text, trailer in records])
