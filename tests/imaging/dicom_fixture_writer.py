"""A small DICOM Part 10 writer for the imaging tests: explicit-VR little-endian (or implicit)
elements, sequences and items, encapsulated pixel data, and the File Meta Information."""

import struct

EXPLICIT_LE = "1.2.840.10008.1.2.1"
IMPLICIT_LE = "1.2.840.10008.1.2"
CT_IMAGE = "1.2.840.10008.5.1.4.1.1.2"
SECONDARY_CAPTURE = "1.2.840.10008.5.1.4.1.1.7"
BASIC_TEXT_SR = "1.2.840.10008.5.1.4.1.1.88.11"
ENCAPSULATED_PDF = "1.2.840.10008.5.1.4.1.1.104.1"
MEDIA_DIRECTORY = "1.2.840.10008.1.3.10"
LONG_VRS = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "UC", "UN", "UR", "UT"}
TEXT_PAD = {"UI": b"\0", "OB": b"\0", "OW": b"\0", "UN": b"\0"}
UNDEFINED = 0xFFFFFFFF


def pad(vr, value):
    if isinstance(value, str):
        value = value.encode("latin-1")
    if len(value) % 2:
        value += TEXT_PAD.get(vr, b" ")
    return value


def el(group, element, vr, value=b"", implicit=False):
    """One element; `value` is bytes or text (padded to an even length)."""
    value = pad(vr, value)
    tag = struct.pack("<HH", group, element)
    if implicit:
        return tag + struct.pack("<I", len(value)) + value
    if vr in LONG_VRS:
        return tag + vr.encode() + b"\0\0" + struct.pack("<I", len(value)) + value
    return tag + vr.encode() + struct.pack("<H", len(value)) + value


def us(group, element, *values):
    return el(group, element, "US", struct.pack("<%dH" % len(values), *values))


def ul(group, element, *values):
    return el(group, element, "UL", struct.pack("<%dI" % len(values), *values))


def item(content, defined=False):
    if defined:
        return struct.pack("<HHI", 0xFFFE, 0xE000, len(content)) + content
    return struct.pack("<HHI", 0xFFFE, 0xE000, UNDEFINED) + content + struct.pack("<HHI", 0xFFFE, 0xE00D, 0)


def seq(group, element, items, defined=False, implicit=False):
    body = b"".join(item(i, defined) for i in items)
    tag = struct.pack("<HH", group, element)
    head = tag if implicit else tag + b"SQ\0\0"
    if defined:
        return head + struct.pack("<I", len(body)) + body
    return head + struct.pack("<I", UNDEFINED) + body + struct.pack("<HHI", 0xFFFE, 0xE0DD, 0)


def encapsulated_pixels(fragments, offsets=None):
    table = b"" if offsets is None else struct.pack("<%dI" % len(offsets), *offsets)
    body = struct.pack("<HHI", 0xFFFE, 0xE000, len(table)) + table
    for f in fragments:
        f = pad("OB", f)
        body += struct.pack("<HHI", 0xFFFE, 0xE000, len(f)) + f
    return (struct.pack("<HH", 0x7FE0, 0x0010) + b"OB\0\0" + struct.pack("<I", UNDEFINED) + body +
            struct.pack("<HHI", 0xFFFE, 0xE0DD, 0))


def file_meta(sop_class, transfer_syntax):
    body = (el(2, 1, "OB", b"\0\1") + el(2, 2, "UI", sop_class) + el(2, 3, "UI", "1.2.3.4") +
            el(2, 0x10, "UI", transfer_syntax) + el(2, 0x12, "UI", "1.2.3.5"))
    return b"\0" * 128 + b"DICM" + ul(2, 0, len(body)) + body


def part10(sop_class, data_set, transfer_syntax=EXPLICIT_LE, sop_in_data_set=True):
    head = el(8, 0x16, "UI", sop_class) if sop_in_data_set else b""
    return file_meta(sop_class, transfer_syntax) + head + data_set


def image(rows, columns, pixels, *, samples=1, bits=8, stored=None, photometric="MONOCHROME2", frames=None,
          representation=0, planar=0, extra=b"", extra_after=b"", sop_class=SECONDARY_CAPTURE,
          transfer_syntax=EXPLICIT_LE, pixel_element=None):
    """A whole image file; elements must come in tag order, so `extra` goes before group 0028
    elements of higher tags only when the caller keeps the order."""
    stored = bits if stored is None else stored
    ds = b"" + extra
    ds += us(0x28, 2, samples) + el(0x28, 4, "CS", photometric)
    if samples == 3:
        ds += us(0x28, 6, planar)
    if frames is not None:
        ds += el(0x28, 8, "IS", frames)
    ds += us(0x28, 0x10, rows) + us(0x28, 0x11, columns) + us(0x28, 0x100, bits) + us(0x28, 0x101, stored)
    ds += us(0x28, 0x102, stored - 1) + us(0x28, 0x103, representation)
    ds += extra_after
    if pixel_element is None:
        pixel_element = el(0x7FE0, 0x10, "OW" if bits == 16 else "OB", pixels)
    return part10(sop_class, ds + pixel_element, transfer_syntax)


def dicomdir(records, root=0):
    """A DICOMDIR whose records are dicts: type, file_id (list of components or None), next and
    lower (indices of other records or None), active (default True), extra (bytes of further
    elements appended to the record, default none). `root` is the index of
    the first record of the root entity. The offsets are the file offsets of the records'
    Item tags, computed from the layout."""

    def record_bytes(rec, offsets):
        def at(key):
            return 0 if rec.get(key) is None else offsets[rec[key]]
        body = ul(4, 0x1400, at("next")) + us(4, 0x1410, 0xFFFF if rec.get("active", True) else 0)
        body += ul(4, 0x1420, at("lower")) + el(4, 0x1430, "CS", rec["type"])
        if rec.get("file_id") is not None:
            body += el(4, 0x1500, "CS", "\\".join(rec["file_id"]))
        return item(body + rec.get("extra", b""))

    meta = file_meta(MEDIA_DIRECTORY, EXPLICIT_LE)
    offsets = [0] * len(records)
    for _ in range(2):
        head = ul(4, 0x1200, offsets[root] if records else 0) + ul(4, 0x1202, 0) + us(4, 0x1212, 0)
        position = len(meta) + len(head) + 12
        items = []
        for i, rec in enumerate(records):
            offsets[i] = position
            items.append(record_bytes(rec, offsets))
            position += len(items[-1])
    body = b"".join(items)
    sequence = struct.pack("<HH", 4, 0x1220) + b"SQ\0\0" + struct.pack("<I", UNDEFINED) + body
    sequence += struct.pack("<HHI", 0xFFFE, 0xE0DD, 0)
    return meta + head + sequence


RLE_LOSSLESS = "1.2.840.10008.1.2.5"


def rle_frame(samples, channels, bytes_per_sample):
    """An RLE Lossless frame (PS3.5 Annex G) of interleaved little-endian samples: one segment
    per sample byte, most significant byte first, each a run of literals padded with the no-op
    byte to even length."""
    pixels = len(samples) // (channels * bytes_per_sample)
    segments = []
    for k in range(channels):
        for byte in reversed(range(bytes_per_sample)):
            plane = bytes(samples[(p * channels + k) * bytes_per_sample + byte] for p in range(pixels))
            seg = b"".join(bytes([len(plane[i:i + 128]) - 1]) + plane[i:i + 128] for i in range(0, len(plane), 128))
            segments.append(seg + (b"\x80" if len(seg) % 2 else b""))
    offsets, at = [], 64
    for seg in segments:
        offsets.append(at)
        at += len(seg)
    return struct.pack("<16I", len(segments), *(offsets + [0] * (15 - len(offsets)))) + b"".join(segments)
