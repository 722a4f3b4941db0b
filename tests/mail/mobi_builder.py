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
