"""Shapefile and dBASE fixtures built in the tests: SHP records, the SHX index that matches
them, and dBASE tables."""

import struct


def point_content(x, y, shape_type=1, extra=b""):
    return struct.pack("<i2d", shape_type, x, y) + extra


def poly_content(parts, shape_type=5, zm=b""):
    """Content of a poly record from a list of parts, each a list of (x, y)."""
    points = [p for part in parts for p in part]
    indexes, at = [], 0
    for part in parts:
        indexes.append(at)
        at += len(part)
    body = struct.pack("<i4d2i", shape_type, 0, 0, 0, 0, len(parts), len(points))
    body += struct.pack("<%di" % len(indexes), *indexes)
    body += b"".join(struct.pack("<2d", x, y) for x, y in points)
    return body + zm


def multipoint_content(points, shape_type=8, zm=b""):
    body = struct.pack("<i4di", shape_type, 0, 0, 0, 0, len(points))
    return body + b"".join(struct.pack("<2d", x, y) for x, y in points) + zm


def shp(shape_type, contents, numbers=None):
    """(SHP bytes, SHX bytes) holding the record contents in order."""
    records, index, offset = b"", b"", 100
    for i, content in enumerate(contents):
        number = numbers[i] if numbers else i + 1
        records += struct.pack(">2i", number, len(content) // 2) + content
        index += struct.pack(">2i", offset // 2, len(content) // 2)
        offset += 8 + len(content)

    def header(length):
        return struct.pack(">7i", 9994, 0, 0, 0, 0, 0, length // 2) + struct.pack("<2i8d", 1000, shape_type, *([0.0] * 8))

    return header(100 + len(records)) + records, header(100 + len(index)) + index


def square(x0, y0, size, clockwise=True):
    ring = [(x0, y0), (x0, y0 + size), (x0 + size, y0 + size), (x0 + size, y0), (x0, y0)]
    return ring if clockwise else ring[::-1]


def dbf(fields, records, version=0x03, ldid=0x57, deleted=(), eof=True):
    """A dBASE table: fields are (name, type, width), records lists of byte values."""
    header_len = 32 + 32 * len(fields) + 1
    record_len = 1 + sum(width for _, _, width in fields)
    head = struct.pack("<B3BIHH2xBB13xB2x", version, 124, 1, 1, len(records), header_len, record_len, 0, 0, ldid)
    for name, kind, width in fields:
        head += name.encode("ascii").ljust(11, b"\0") + kind.encode("latin-1") + b"\0" * 4 + bytes([width, 0]) + b"\0" * 14
    head += b"\r"
    body = b""
    for i, values in enumerate(records):
        body += b"*" if i in deleted else b" "
        for (name, kind, width), value in zip(fields, values):
            body += value.ljust(width, b" ")[:width]
    return head + body + (b"\x1a" if eof else b"")


def transverse_mercator(lon, lat, a, inv_f, lon0, k0=0.9996, fe=500000.0, fn=0.0):
    """Forward Transverse Mercator (the ellipsoidal series), metres from degrees."""
    import math
    f = 1 / inv_f
    e2 = f * (2 - f)
    ep2 = e2 / (1 - e2)
    phi, lam = math.radians(lat), math.radians(lon - lon0)
    n = a / math.sqrt(1 - e2 * math.sin(phi) ** 2)
    t = math.tan(phi) ** 2
    c = ep2 * math.cos(phi) ** 2
    big_a = lam * math.cos(phi)
    m = a * ((1 - e2 / 4 - 3 * e2 ** 2 / 64 - 5 * e2 ** 3 / 256) * phi
             - (3 * e2 / 8 + 3 * e2 ** 2 / 32 + 45 * e2 ** 3 / 1024) * math.sin(2 * phi)
             + (15 * e2 ** 2 / 256 + 45 * e2 ** 3 / 1024) * math.sin(4 * phi)
             - (35 * e2 ** 3 / 3072) * math.sin(6 * phi))
    x = fe + k0 * n * (big_a + (1 - t + c) * big_a ** 3 / 6
                       + (5 - 18 * t + t * t + 72 * c - 58 * ep2) * big_a ** 5 / 120)
    y = fn + k0 * (m + n * math.tan(phi) * (big_a ** 2 / 2 + (5 - t + 9 * c + 4 * c * c) * big_a ** 4 / 24
                                            + (61 - 58 * t + t * t + 600 * c - 330 * ep2) * big_a ** 6 / 720))
    return x, y


def web_mercator(lon, lat, r=6378137.0):
    """Forward spherical Web Mercator, metres from degrees."""
    import math
    return r * math.radians(lon), r * math.log(math.tan(math.pi / 4 + math.radians(lat) / 2))


def albers(lon, lat, a, inv_f, lon0, lat0, lat1, lat2, fe=0.0, fn=0.0):
    """Forward Albers equal-area conic on the ellipsoid (Snyder's formulas), metres from degrees."""
    import math
    f = 1 / inv_f
    e2 = f * (2 - f)
    e = math.sqrt(e2)

    def q(phi):
        s = math.sin(phi)
        return (1 - e2) * (s / (1 - e2 * s * s) - math.log((1 - e * s) / (1 + e * s)) / (2 * e))

    def m(phi):
        return math.cos(phi) / math.sqrt(1 - e2 * math.sin(phi) ** 2)

    p0, p1, p2, p = (math.radians(v) for v in (lat0, lat1, lat2, lat))
    n = (m(p1) ** 2 - m(p2) ** 2) / (q(p2) - q(p1))
    c = m(p1) ** 2 + n * q(p1)
    rho0 = a * math.sqrt(c - n * q(p0)) / n
    rho = a * math.sqrt(c - n * q(p)) / n
    theta = n * math.radians(lon - lon0)
    return fe + rho * math.sin(theta), fn + rho0 - rho * math.cos(theta)
