"""Conversion of FITS files through the module and the gray planes read back from the pages'
PNG data URIs."""

import base64
import gzip
import json
import re
import struct
import zlib

from lanternquill import _native

from fits_image_builder import card, fits  # noqa: F401 - re-exported for the tests


def convert(tmp_path, name, data, **options):
    tmp_path.mkdir(parents=True, exist_ok=True)
    source = tmp_path / name
    source.write_bytes(gzip.compress(data) if name.lower().endswith(".gz") else data)
    out = tmp_path / ("out-" + name)
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    return report, [(out / p["svg"]).read_text() for p in report["pages"]]


def png_gray(data):
    """Width, height and gray bytes of an 8-bit grayscale PNG (filters undone)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, ctype = struct.unpack(">IIBB", body[:10])
            assert (depth, ctype) == (8, 0)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    rows, prev = [], bytes(width)
    for y in range(height):
        f, line = raw[y * (width + 1)], bytearray(raw[y * (width + 1) + 1:(y + 1) * (width + 1)])
        for x in range(width):
            a = line[x - 1] if x else 0
            b, c = prev[x], prev[x - 1] if x else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = bytes(line)
    return width, height, b"".join(rows)


FRAME = (487, 360)


def enlargement(width, height):
    """The whole factor a plane of stored size width x height is enlarged by on its page."""
    return max(1, min(FRAME[0] // width, FRAME[1] // height))


def shown_planes(svg):
    """(alt text, width, height, gray bytes) of every image on a page, as drawn."""
    out = []
    for href, alt in re.findall(r'href="data:image/png;base64,([^"]*)"[^>]*aria-label="([^"]*)"', svg):
        w, h, gray = png_gray(base64.b64decode(href))
        out.append((alt, w, h, gray))
    return out


def planes(svg):
    """(alt text, width, height, gray bytes) of every image on a page at its stored size: an
    enlarged plane is read back one pixel per repeated block, taking the largest factor whose
    stored size would be enlarged by it and whose blocks are uniform."""
    out = []
    for alt, w, h, gray in shown_planes(svg):
        for f in range(min(w, h), 0, -1):
            if w % f or h % f or enlargement(w // f, h // f) != f:
                continue
            sw, sh = w // f, h // f
            stored = bytes(gray[(y * f) * w + x * f] for y in range(sh) for x in range(sw))
            if f == 1 or all(gray[y * w + x] == stored[(y // f) * sw + x // f] for y in range(h) for x in range(w)):
                break
        out.append((alt, sw, sh, stored))
    return out


def headings(svg):
    return re.findall(r'data-semantic-role="heading-2">\s*<tspan[^>]*>([^<]*)</tspan>', svg)
