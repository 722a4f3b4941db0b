"""Small raster files written from scratch for the raster converter's tests and fuzz seeds:
PNG, GIF (with a literal-only LZW stream), uncompressed TIFF, BMP and Netpbm. Pixels are
given as rows of tuples or of palette indices."""

import struct
import zlib


def _chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(rows, color_type=2, bit_depth=8, palette=None, trns=None, before_idat=()):
    """rows: lists of samples per pixel (tuples for colour types 2, 4, 6; ints for 0 and 3);
    before_idat: (kind, data) chunks written after IHDR, such as (b"gAMA", ...)."""
    height, width = len(rows), len(rows[0])
    raw = b""
    for row in rows:
        samples = []
        for px in row:
            samples.extend(px if isinstance(px, tuple) else (px,))
        if bit_depth == 16:
            raw += b"\0" + b"".join(struct.pack(">H", s) for s in samples)
        elif bit_depth < 8:
            bits = "".join(format(s, f"0{bit_depth}b") for s in samples)
            bits += "0" * (-len(bits) % 8)
            raw += b"\0" + bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
        else:
            raw += b"\0" + bytes(samples)
    out = b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, bit_depth, color_type, 0, 0, 0))
    out += b"".join(_chunk(kind, data) for kind, data in before_idat)
    if palette is not None:
        out += _chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    if trns is not None:
        out += _chunk(b"tRNS", trns)
    return out + _chunk(b"IDAT", zlib.compress(raw)) + _chunk(b"IEND", b"")


def zero_png(side):
    """An 8-bit grey PNG of side x side pixels, every row of zeros, in one IDAT: a few bytes a
    megabyte of image data (the zlib stream is made of one flushed block of zeros written
    again, so that a picture that inflates to gigabytes is built in a moment)."""
    total = side * (side + 1)  # a filter byte and `side` samples a row, all zero
    mib = 1 << 20
    def segment(n):
        c = zlib.compressobj(9, zlib.DEFLATED, -15)
        return c.compress(bytes(n)) + c.flush(zlib.Z_FULL_FLUSH)
    whole, rest = divmod(total, mib)
    stream = segment(mib) * whole if whole else b""
    if rest:
        stream += segment(rest)
    stream += zlib.compressobj(9, zlib.DEFLATED, -15).flush(zlib.Z_FINISH)
    # The Adler-32 of n zero bytes: A stays 1, B is n.
    adler = ((total % 65521) << 16) | 1
    idat = b"\x78\xda" + stream + struct.pack(">I", adler)
    ihdr = struct.pack(">IIBBBBB", side, side, 8, 0, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", ihdr) + _chunk(b"IDAT", idat) + _chunk(b"IEND", b"")


def _lzw_literals(indices, min_code):
    """An LZW stream of literal codes only, with a clear code often enough that the code width
    never grows."""
    clear = 1 << min_code
    width = min_code + 1
    codes, run = [], 0
    for index in indices:
        if run == 0:
            codes.append(clear)
        codes.append(index)
        run = (run + 1) % (clear - 2)
    codes.append(clear + 1)
    acc = nbits = 0
    out = bytearray()
    for code in codes:
        acc |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8
    if nbits:
        out.append(acc & 0xFF)
    blocks = b"".join(bytes([len(out[i:i + 255])]) + bytes(out[i:i + 255]) for i in range(0, len(out), 255))
    return bytes([min_code]) + blocks + b"\0"


def gif(screen, palette, frames):
    """screen: (width, height); palette: (r, g, b) colours (padded to 4); frames: dicts with
    rows (palette indices), left, top and an optional transparent index."""
    colors = list(palette) + [(0, 0, 0)] * (4 - len(palette)) if len(palette) < 4 else list(palette)
    size = 2
    while (1 << size) < len(colors):
        size += 1
    colors += [(0, 0, 0)] * ((1 << size) - len(colors))
    out = b"GIF89a" + struct.pack("<HHBBB", screen[0], screen[1], 0x80 | (size - 1), 0, 0)
    out += b"".join(bytes(c) for c in colors)
    for frame in frames:
        rows = frame["rows"]
        if "transparent" in frame:
            out += b"\x21\xf9\x04\x01\x00\x00" + bytes([frame["transparent"]]) + b"\x00"
        out += b"\x2c" + struct.pack("<HHHHB", frame.get("left", 0), frame.get("top", 0), len(rows[0]), len(rows), 0)
        out += _lzw_literals([i for row in rows for i in row], max(2, size))
    return out + b"\x3b"


def tiff(rows, photometric=2, bits=8, samples=3, colormap=None, extra=None):
    """An uncompressed little-endian TIFF of one strip: rows of sample tuples (ints for one sample)."""
    height, width = len(rows), len(rows[0])
    data = b""
    for row in rows:
        for px in row:
            values = px if isinstance(px, tuple) else (px,)
            data += b"".join(struct.pack("<H", v) for v in values) if bits == 16 else bytes(values)
    entries = [(256, 3, 1, width), (257, 3, 1, height), (258, 3, samples, None), (259, 3, 1, 1), (262, 3, 1, photometric),
               (273, 4, 1, None), (277, 3, 1, samples), (278, 3, 1, height), (279, 4, 1, len(data))]
    if extra is not None:
        entries.append((338, 3, 1, extra))
    if colormap is not None:
        entries.append((320, 3, len(colormap), None))
    entries.sort()
    ifd_size = 2 + 12 * len(entries) + 4
    blob_at = 8 + ifd_size
    blobs = b""
    ifd = struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        if tag == 258:
            payload = struct.pack("<" + "H" * samples, *([bits] * samples))
        elif tag == 320:
            payload = colormap
        else:
            payload = None
        if payload is not None and len(payload) > 4:
            ifd += struct.pack("<HHII", tag, kind, count, blob_at + len(blobs))
            blobs += payload
            continue
        if payload is not None:
            ifd += struct.pack("<HHI", tag, kind, count) + payload.ljust(4, b"\0")
            continue
        if tag == 273:
            value = 0  # patched below
        ifd += struct.pack("<HHI", tag, kind, count) + (struct.pack("<HH", value, 0) if kind == 3 else struct.pack("<I", value))
    ifd += b"\0\0\0\0"
    data_at = blob_at + len(blobs)
    ifd = ifd.replace(struct.pack("<HHII", 273, 4, 1, 0), struct.pack("<HHII", 273, 4, 1, data_at))
    return b"II*\0" + struct.pack("<I", 8) + ifd + blobs + data


def bmp(rows, bpp=24, top_down=False, palette=b"", compression=0, colors_used=0, masks=b""):
    """rows: lists of (r, g, b) or (r, g, b, a) for 24/32 bits, or palette indices for 8 bits."""
    height, width = len(rows), len(rows[0])
    body = b""
    for row in (rows if top_down else rows[::-1]):
        if bpp == 8:
            line = bytes(row)
        elif bpp == 24:
            line = b"".join(bytes((b, g, r)) for r, g, b in row)
        else:
            line = b"".join(bytes((p[2], p[1], p[0], p[3] if len(p) > 3 else 0)) for p in row)
        body += line + b"\0" * (-len(line) % 4)
    offset = 54 + len(masks) + len(palette)
    header = b"BM" + struct.pack("<IHHI", offset + len(body), 0, 0, offset)
    header += struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, bpp, compression, len(body), 2835,
                          2835, colors_used, 0)
    return header + masks + palette + body


def pgm(rows, maxval=255):
    data = b"".join(bytes(row) if maxval < 256 else b"".join(struct.pack(">H", v) for v in row) for row in rows)
    return b"P5\n%d %d\n%d\n" % (len(rows[0]), len(rows), maxval) + data
