"""Builders of point-cloud inputs for the point tests: PLY headers and bodies in ASCII and
both binary byte orders."""

import struct

PLY_CODES = {"char": "b", "int8": "b", "uchar": "B", "uint8": "B", "short": "h", "int16": "h",
             "ushort": "H", "uint16": "H", "int": "i", "int32": "i", "uint": "I", "uint32": "I",
             "float": "f", "float32": "f", "double": "d", "float64": "d"}


def prop_line(p):
    return f"property list {p[1]} {p[2]} {p[3]}" if p[0] == "list" else f"property {p[0]} {p[1]}"


def ply(fmt, props, rows, faces=None, face_props=None, extra_header="", before=None):
    """A PLY file. `props` are (type, name) pairs of the vertex element, `rows` its values.
    `faces` are index lists; `face_props` are the face element's properties as (type, name)
    for scalars or ("list", count type, item type, name), with each face then a list of
    values in property order (lists as Python lists). `before` adds an element ahead of the
    vertices: (name, props, rows)."""
    head = ["ply", f"format {fmt} 1.0"]
    if extra_header:
        head.append(extra_header)
    if before:
        name, bprops, _ = before
        head.append(f"element {name} {len(before[2])}")
        head += [prop_line(p) for p in bprops]
    head.append(f"element vertex {len(rows)}")
    head += [f"property {t} {n}" for t, n in props]
    if faces is not None:
        if face_props is None:
            face_props = [("list", "uchar", "int", "vertex_indices")]
            faces = [[f] for f in faces]
        head.append(f"element face {len(faces)}")
        head += [prop_line(p) for p in face_props]
    head.append("end_header")
    out = [("\n".join(head) + "\n").encode()]
    order = "<" if fmt == "binary_little_endian" else ">"
    records = []
    if before:
        records.append((before[1], before[2]))
    records.append((props, rows))
    if faces is not None:
        records.append((face_props, faces))
    for fprops, frows in records:
        for row in frows:
            if fmt == "ascii":
                tokens = []
                for p, v in zip(fprops, row):
                    if p[0] == "list":
                        tokens += [str(len(v))] + [str(i) for i in v]
                    else:
                        tokens.append(repr(v) if isinstance(v, float) else str(v))
                out.append((" ".join(tokens) + "\n").encode())
            else:
                for p, v in zip(fprops, row):
                    if p[0] == "list":
                        out.append(struct.pack(order + PLY_CODES[p[1]], len(v)))
                        out += [struct.pack(order + PLY_CODES[p[2]], i) for i in v]
                    else:
                        out.append(struct.pack(order + PLY_CODES[p[0]], v))
    return b"".join(out)


XYZ = [("float", "x"), ("float", "y"), ("float", "z")]
XYZ_RGB = XYZ + [("uchar", "red"), ("uchar", "green"), ("uchar", "blue")]


PCD_CODES = {("I", 1): "b", ("U", 1): "B", ("I", 2): "h", ("U", 2): "H", ("I", 4): "i", ("U", 4): "I",
             ("I", 8): "q", ("U", 8): "Q", ("F", 4): "f", ("F", 8): "d"}


def lzf_compress(data):
    """LZF with literal runs of up to 32 bytes and back-references found through a table of
    the last position of every three-byte sequence."""
    out, literal, last = bytearray(), bytearray(), {}
    i = 0

    def flush():
        for k in range(0, len(literal), 32):
            chunk = literal[k:k + 32]
            out.append(len(chunk) - 1)
            out.extend(chunk)
        literal.clear()

    while i < len(data):
        key = bytes(data[i:i + 3])
        ref = last.get(key) if len(key) == 3 else None
        last[key] = i
        if ref is not None and i - ref - 1 < 8192:
            length = 3
            while i + length < len(data) and length < 264 and data[ref + length] == data[i + length]:
                length += 1
            flush()
            code, distance = length - 2, i - ref - 1
            if code < 7:
                out.append((code << 5) | (distance >> 8))
            else:
                out.append((7 << 5) | (distance >> 8))
                out.append(code - 7)
            out.append(distance & 0xFF)
            i += length
            continue
        literal.append(data[i])
        i += 1
    flush()
    return bytes(out)


def pcd(mode, fields, rows, sizes=None, types=None, counts=None, extra="", width=None, height=1, points=None,
        tail=b""):
    """A PCD file. `fields` are (name, type letter, size) triples unless `sizes`/`types` are
    given as header texts; `rows` hold one value per scalar (packed rgb as its integer)."""
    names = " ".join(f[0] for f in fields)
    size_line = sizes if sizes is not None else " ".join(str(f[2]) for f in fields)
    type_line = types if types is not None else " ".join(f[1] for f in fields)
    counts = counts or [1] * len(fields)
    n = len(rows) if points is None else points
    head = (f"# .PCD v0.7\nVERSION 0.7\nFIELDS {names}\nSIZE {size_line}\nTYPE {type_line}\n"
            f"COUNT {' '.join(map(str, counts))}\n{extra}WIDTH {n if width is None else width}\n"
            f"HEIGHT {height}\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS {n}\nDATA {mode}\n").encode()
    codes = [PCD_CODES[(f[1], f[2])] for f in fields]

    def values(row):
        k = 0
        for code, count in zip(codes, counts):
            yield code, row[k:k + count]
            k += count

    if mode == "ascii":
        body = "".join(" ".join(repr(v) if isinstance(v, float) else str(v) for v in row) + "\n" for row in rows)
        return head + body.encode() + tail
    if mode == "binary":
        body = b"".join(b"".join(struct.pack("<" + code * len(vals), *vals) for code, vals in values(row))
                        for row in rows)
        return head + body + tail
    blocks = [bytearray() for _ in fields]
    for row in rows:
        for k, (code, vals) in enumerate(values(row)):
            blocks[k] += struct.pack("<" + code * len(vals), *vals)
    decoded = b"".join(blocks)
    packed = lzf_compress(decoded)
    return head + struct.pack("<II", len(packed), len(decoded)) + packed + tail


LAS_RECORD = {0: 20, 1: 28, 2: 26, 3: 34, 4: 57, 5: 63, 6: 30, 7: 36, 8: 38, 9: 59, 10: 67}
LAS_RGB_AT = {2: 20, 3: 28, 5: 28, 7: 30, 8: 30, 10: 30}


def las(points, fmt=2, minor=2, scale=(0.01, 0.01, 0.01), offset=(0.0, 0.0, 0.0), vlrs=(), evlrs=None,
        format_byte=None, record_length=None, legacy_count=None, header_size=None, vlr_count=None):
    """A LAS file. `points` are (X, Y, Z) stored integers, with (r, g, b) 16-bit values after
    them for the colour formats; `vlrs` and `evlrs` are (user id, record id, payload)."""
    fixed = 227 if minor <= 2 else 235 if minor == 3 else 375
    size = header_size or fixed
    vlr_bytes = b"".join(struct.pack("<H16sHH32s", 0, u.encode(), r, len(p), b"") + p for u, r, p in vlrs)
    offset_to_points = size + len(vlr_bytes)
    length = record_length or LAS_RECORD[fmt]
    records = bytearray()
    for p in points:
        rec = bytearray(length)
        struct.pack_into("<iii", rec, 0, *p[:3])
        if fmt in LAS_RGB_AT and len(p) >= 6 and length >= LAS_RGB_AT[fmt] + 6:
            struct.pack_into("<HHH", rec, LAS_RGB_AT[fmt], *p[3:6])
        records += rec
    head = bytearray(fixed)
    head[0:4] = b"LASF"
    head[24], head[25] = 1, minor
    struct.pack_into("<HIIBHI", head, 94, size, offset_to_points, len(vlrs) if vlr_count is None else vlr_count,
                     fmt if format_byte is None else format_byte, length,
                     len(points) if legacy_count is None else legacy_count)
    struct.pack_into("<3d3d", head, 131, *scale, *offset)
    evlr_bytes = b""
    if minor == 4:
        evlrs = evlrs or []
        start = offset_to_points + len(records)
        evlr_bytes = b"".join(struct.pack("<H16sHQ32s", 0, u.encode(), r, len(p), b"") + p for u, r, p in evlrs)
        struct.pack_into("<QIQ", head, 235, start if evlrs else 0, len(evlrs), len(points))
    return bytes(head) + b"\0" * (size - fixed) + vlr_bytes + bytes(records) + evlr_bytes


def crc32c(data):
    table = _CRC32C_TABLE
    c = 0xFFFFFFFF
    for b in data:
        c = table[(c ^ b) & 0xFF] ^ (c >> 8)
    return c ^ 0xFFFFFFFF


def _crc32c_table():
    table = []
    for i in range(256):
        c = i
        for _ in range(8):
            c = (c >> 1) ^ 0x82F63B78 if c & 1 else c >> 1
        table.append(c)
    return table


_CRC32C_TABLE = _crc32c_table()


def e57_field_xml(name, kind, lo=None, hi=None, scale=None):
    if kind == "double":
        return f'<{name} type="Float"/>'
    if kind == "single":
        return f'<{name} type="Float" precision="single"/>'
    extra = f' scale="{scale}" offset="0"' if scale is not None else ""
    typ = "ScaledInteger" if scale is not None else "Integer"
    return f'<{name} type="{typ}" minimum="{lo}" maximum="{hi}"{extra}/>'


def e57_stream(kind, values, lo=0, hi=0, scale=None):
    if kind == "double":
        return struct.pack(f"<{len(values)}d", *values)
    if kind == "single":
        return struct.pack(f"<{len(values)}f", *values)
    bits = (hi - lo).bit_length()
    acc, n, out = 0, 0, bytearray()
    for v in values:
        raw = (round(v / scale) if scale is not None else v) - lo
        acc |= raw << n
        n += bits
        while n >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            n -= 8
    if n:
        out.append(acc & 0xFF)
    return bytes(out)


def e57(clouds, extra_xml="", per_packet=None):
    """An E57 file. Each cloud is a dict: `fields` [(name, kind, lo, hi, scale)], `values`
    {name: list}, optional `pose` ((w, x, y, z), (tx, ty, tz)) and `limits` XML text. Kinds
    are "double", "single" or "int" (with lo/hi, and a scale for ScaledInteger)."""
    logical = bytearray(48)

    def phys(at):
        return at // 1020 * 1024 + at % 1020

    scans = []
    for cloud in clouds:
        fields = cloud["fields"]
        count = len(cloud["values"][fields[0][0]])
        start = len(logical)
        packets = bytearray()
        step = per_packet or max(count, 1)
        # Each field is one continuous bytestream, cut into the packets at record boundaries
        # (rounded down to whole bytes), as a bitpacking writer flushes them.
        whole = [e57_stream(f[1], cloud["values"][f[0]], *f[2:]) for f in fields]
        bits = [64 if f[1] == "double" else 32 if f[1] == "single" else (f[3] - f[2]).bit_length() for f in fields]
        for first in range(0, max(count, 1), step):
            last = first + step >= count
            streams = [w[first * b // 8:len(w) if last else (first + step) * b // 8] for w, b in zip(whole, bits)]
            body = struct.pack(f"<{len(streams)}H", *map(len, streams)) + b"".join(streams)
            size = 6 + len(body)
            size += (-size) % 4
            packet = struct.pack("<BBHH", 1, 0, size - 1, len(streams)) + body
            packets += packet + b"\0" * (size - len(packet))
        section_len = 32 + len(packets)
        data_at = phys(start + 32)
        logical += struct.pack("<B7xQQQ", 1, section_len, data_at, 0) + packets
        proto = "".join(e57_field_xml(f[0], f[1], *f[2:]) for f in fields)
        pose = ""
        if "pose" in cloud:
            (w, x, y, z), (tx, ty, tz) = cloud["pose"]
            pose = (f'<pose type="Structure"><rotation type="Structure"><w type="Float">{w}</w><x type="Float">{x}</x>'
                    f'<y type="Float">{y}</y><z type="Float">{z}</z></rotation><translation type="Structure">'
                    f'<x type="Float">{tx}</x><y type="Float">{ty}</y><z type="Float">{tz}</z></translation></pose>')
        scans.append(f'<vectorChild type="Structure"><name type="String">scan</name>{pose}{cloud.get("limits", "")}'
                     f'<points type="CompressedVector" fileOffset="{phys(start)}" recordCount="{count}">'
                     f'<prototype type="Structure">{proto}</prototype><codecs type="Vector"/></points></vectorChild>')
    xml = ('<?xml version="1.0" encoding="UTF-8"?><e57Root type="Structure" '
           'xmlns="http://www.astm.org/COMMIT/E57/2010-e57-v1.0"><formatName type="String">ASTM E57 3D Imaging Data File'
           f'</formatName><data3D type="Vector" allowHeterogeneousChildren="1">{"".join(scans)}</data3D>'
           f'{extra_xml}</e57Root>').encode()
    xml_at = len(logical)
    logical += xml
    logical += b"\0" * ((-len(logical)) % 1020)
    pages = len(logical) // 1020
    struct.pack_into("<8sIIQQQQ", logical, 0, b"ASTM-E57", 1, 0, pages * 1024, phys(xml_at), len(xml), 1024)
    out = bytearray()
    for k in range(pages):
        page = bytes(logical[k * 1020:(k + 1) * 1020])
        out += page + struct.pack(">I", crc32c(page))
    return bytes(out)
