"""FITS files built card by card for the FITS tests and fuzz seeds."""

import struct

FORMATS = {8: "B", 16: "h", 32: "i", 64: "q", -32: "f", -64: "d"}


def card(key, value=None):
    text = f"{key:<8}" if value is None else f"{key:<8}= {value:>20}"
    return text.ljust(80)[:80].encode("ascii")


def fits(values, axes, bitpix=-32, extra=(), pad_header_blocks=0):
    cards = [card("SIMPLE", "T"), card("BITPIX", bitpix), card("NAXIS", len(axes))]
    cards += [card(f"NAXIS{i + 1}", n) for i, n in enumerate(axes)]
    cards += [c if isinstance(c, bytes) else card(*c) for c in extra]
    header = b"".join(cards)
    header += b" " * (2880 * pad_header_blocks)
    header += card("END")
    header += b" " * (-len(header) % 2880)
    data = b"".join(struct.pack(">" + FORMATS[bitpix], v) for v in values)
    return header + data + b"\0" * (-len(data) % 2880)


def extension(kind, values, axes, bitpix=-32, extra=()):
    """An extension HDU (XTENSION kind) of the given axes; PCOUNT 0 and GCOUNT 1 unless `extra`
    sets them. The data of a table is zeros of the axes' size when `values` is empty."""
    cards = [card("XTENSION", f"'{kind:<8}'"), card("BITPIX", bitpix), card("NAXIS", len(axes))]
    cards += [card(f"NAXIS{i + 1}", n) for i, n in enumerate(axes)]
    keys = {c[0] for c in extra if not isinstance(c, bytes)}
    cards += [card(k, v) for k, v in (("PCOUNT", 0), ("GCOUNT", 1)) if k not in keys]
    cards += [c if isinstance(c, bytes) else card(*c) for c in extra]
    header = b"".join(cards) + card("END")
    header += b" " * (-len(header) % 2880)
    if values:
        data = b"".join(struct.pack(">" + FORMATS[bitpix], v) for v in values)
    else:
        size = abs(bitpix) // 8
        for n in axes:
            size *= n
        data = b"\0" * size
    return header + data + b"\0" * (-len(data) % 2880)
