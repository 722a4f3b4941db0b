"""Small picture parts for the presentation tests: a real PNG, a real JPEG, and minimal EMF
and WMF metafiles written record by record; and the p:pic element that shows them."""

import io
import struct
import zlib

from PIL import Image

from pptx_builder import xfrm


def png(width=2, height=2, rgb=(255, 0, 0)):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    row = b"\x00" + bytes(rgb) * width
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(row * height)) + chunk(b"IEND", b""))


def _jpeg():
    out = io.BytesIO()
    Image.new("RGB", (2, 2), (200, 30, 40)).save(out, "JPEG")
    return out.getvalue()


# A 2 x 2 JPEG of a JFIF header and no metadata: the page keeps it byte for byte.
JPEG = _jpeg()


def emf(records=None, eof=True):
    """An EMF of 100 x 100 device units holding a rectangle (or the given record bytes)."""
    body = records if records is not None else struct.pack("<II4i", 43, 24, 10, 10, 90, 90)
    tail = struct.pack("<IIIII", 14, 20, 0, 16, 20) if eof else b""
    total = 88 + len(body) + len(tail)
    header = struct.pack("<II4i4iIIIIHHIII2i2i", 1, 88, 0, 0, 100, 100, 0, 0, 2646, 2646, 0x464D4520, 0x10000,
                         total, 3, 1, 0, 0, 0, 0, 1024, 768, 320, 240)
    return header + body + tail


def wmf_record(function, *words):
    return struct.pack("<IH", 3 + len(words), function) + struct.pack(f"<{len(words)}h", *words)


def wmf(records=None, placeable=True):
    """A WMF of 100 x 100 logical units holding a rectangle (or the given record bytes)."""
    body = records if records is not None else (wmf_record(0x020B, 0, 0) + wmf_record(0x020C, 100, 100)
                                                + wmf_record(0x041B, 90, 90, 10, 10))
    body += wmf_record(0x0000)
    words = (18 + len(body)) // 2
    header = struct.pack("<HHHIHIH", 1, 9, 0x0300, words, 0, 7, 0)
    if not placeable:
        return header + body
    fields = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, 0, 0, 100, 100, 96, 0)
    checksum = 0
    for (word,) in struct.iter_unpack("<H", fields[:20]):
        checksum ^= word
    return fields + struct.pack("<H", checksum) + header + body


def pic(rid="rId5", name="Pic", frame=(10, 20, 100, 50), blip_extra="", fill_extra="", sppr="", nv_pr="<p:nvPr/>",
        link=False):
    attr = "r:link" if link else "r:embed"
    blip = f'<a:blip {attr}="{rid}">{blip_extra}</a:blip>' if rid is not None else ""
    return (f'<p:pic><p:nvPicPr><p:cNvPr id="3" name="{name}"/><p:cNvPicPr/>{nv_pr}</p:nvPicPr>'
            f"<p:blipFill>{blip}{fill_extra}<a:stretch><a:fillRect/></a:stretch></p:blipFill>"
            f'<p:spPr>{xfrm(*frame)}<a:prstGeom prst="rect"><a:avLst/></a:prstGeom>{sppr}</p:spPr></p:pic>')


def crop(l=0, t=0, r=0, b=0):
    return f'<a:srcRect l="{l}" t="{t}" r="{r}" b="{b}"/>'
