"""Writes uncompressed TIFF files for the tests: classic or BigTIFF, either byte order, one or
more image directories, strips or tiles, chunky or planar samples of any bit depth, and
whatever extra tags a case needs. Compressed variants are made from these by tiffcp."""

import shutil
import struct
import subprocess
import zlib

SHORT, LONG, RATIONAL, UNDEFINED, LONG8 = 3, 4, 5, 7, 16
_TYPE_SIZE = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 6: 1, 7: 1, 8: 2, 9: 4, 10: 8, 11: 4, 12: 8, 16: 8}
_TYPE_CODE = {1: "B", 2: "B", 3: "H", 4: "I", 6: "b", 7: "B", 8: "h", 9: "i", 11: "f", 12: "d", 16: "Q"}


def pack_samples(values, bits, signed=False, floating=False, order="<"):
    """Samples of one row (flat list) at the given depth; other depths than 8, 16, 32 and 64
    packed most significant bit first and the row padded to a whole byte."""
    if bits not in (8, 16, 32, 64):
        acc, used = 0, 0
        for v in values:
            acc = (acc << bits) | (v & ((1 << bits) - 1))
            used += bits
        pad = -used % 8
        return (acc << pad).to_bytes((used + pad) // 8, "big")
    if floating:
        code = {16: "e", 32: "f", 64: "d"}[bits]
    else:
        code = {8: "B", 16: "H", 32: "I", 64: "Q"}[bits]
        if signed:
            code = code.lower()
    return struct.pack(order + code * len(values), *values)


class Image:
    """One image directory: rows of pixels, each a tuple of samples (or an int for one)."""

    def __init__(self, rows, photometric=1, bits=8, planar=False, tile=None, rows_per_strip=None,
                 sample_format=1, extra_samples=None, tags=None, compression=1):
        self.rows = [[p if isinstance(p, tuple) else (p,) for p in row] for row in rows]
        self.width, self.height = len(rows[0]), len(rows)
        self.samples = len(self.rows[0][0])
        self.photometric, self.bits, self.planar, self.tile = photometric, bits, planar, tile
        self.rows_per_strip = rows_per_strip or self.height
        self.sample_format, self.extra_samples = sample_format, extra_samples
        self.tags = dict(tags or {})  # tag -> (type, [values]) or (UNDEFINED, bytes)
        self.compression = compression  # 1 none, 8 Deflate, 32773 PackBits

    def _pack(self, samples, order):
        return pack_samples(samples, self.bits, self.sample_format == 2, self.sample_format == 3, order)

    def chunks(self, order):
        """The uncompressed strips or tiles, in TIFF order (plane by plane when planar)."""
        planes = range(self.samples) if self.planar else [None]

        def row_samples(y, x0, x1, plane):
            out = []
            for x in range(x0, x1):
                px = self.rows[y][x] if x < self.width else (0,) * self.samples
                out += [px[plane]] if plane is not None else list(px)
            return out

        chunks = []
        for plane in planes:
            if self.tile:
                tw, th = self.tile
                for ty in range(0, self.height, th):
                    for tx in range(0, self.width, tw):
                        body = b""
                        for y in range(ty, ty + th):
                            if y < self.height:
                                body += self._pack(row_samples(y, tx, tx + tw, plane), order)
                            else:
                                body += self._pack([0] * (tw * (1 if plane is not None else self.samples)), order)
                        chunks.append(body)
            else:
                for sy in range(0, self.height, self.rows_per_strip):
                    chunks.append(b"".join(self._pack(row_samples(y, 0, self.width, plane), order)
                                           for y in range(sy, min(sy + self.rows_per_strip, self.height))))
        return chunks


def packbits(data):
    """PackBits of literal runs only (a valid, if unsmall, encoding)."""
    out = bytearray()
    for i in range(0, len(data), 128):
        run = data[i:i + 128]
        out += bytes([len(run) - 1]) + run
    return bytes(out)


def compress(data, scheme):
    if scheme == 8:
        return zlib.compress(data, 9)
    if scheme == 32773:
        return packbits(data)
    return data


def tiff_bytes(images, big_endian=False, bigtiff=False):
    """The file of the directories, each followed by its data; chained in the given order."""
    order = ">" if big_endian else "<"
    off_code, off_size = ("Q", 8) if bigtiff else ("I", 4)
    entry_size = 20 if bigtiff else 12
    count_code = "Q" if bigtiff else "H"
    head = (b"MM" if big_endian else b"II") + struct.pack(order + "H", 43 if bigtiff else 42)
    if bigtiff:
        head += struct.pack(order + "HHQ", 8, 0, 0)
    else:
        head += struct.pack(order + "I", 0)
    out = bytearray(head)
    link_at = len(out) - off_size  # where the offset of the next directory goes
    for image in images:
        chunks = [compress(c, image.compression) for c in image.chunks(order)]
        data_at = len(out)
        offsets, pos = [], data_at
        for c in chunks:
            offsets.append(pos)
            pos += len(c)
        out += b"".join(chunks)
        if len(out) % 2:
            out += b"\0"
        tags = {
            256: (LONG, [image.width]), 257: (LONG, [image.height]),
            258: (SHORT, [image.bits] * image.samples), 259: (SHORT, [image.compression]), 262: (SHORT, [image.photometric]),
            277: (SHORT, [image.samples]), 284: (SHORT, [2 if image.planar else 1]),
        }
        if image.sample_format != 1:
            tags[339] = (SHORT, [image.sample_format] * image.samples)
        if image.extra_samples is not None:
            tags[338] = (SHORT, list(image.extra_samples))
        kind = LONG8 if bigtiff else LONG
        if image.tile:
            tags[322], tags[323] = (LONG, [image.tile[0]]), (LONG, [image.tile[1]])
            tags[324], tags[325] = (kind, offsets), (kind, [len(c) for c in chunks])
        else:
            tags[273], tags[278], tags[279] = (kind, offsets), (LONG, [image.rows_per_strip]), (kind, [len(c) for c in chunks])
        tags.update(image.tags)
        # Values that do not fit the entry go before the directory.
        blobs, entries = bytearray(), []
        blob_at = len(out)
        for tag in sorted(tags):
            typ, values = tags[tag]
            if isinstance(values, (bytes, bytearray)):
                payload, count = bytes(values), len(values)
            elif typ in (5, 10):
                payload = b"".join(struct.pack(order + ("II" if typ == 5 else "ii"), *v) for v in values)
                count = len(values)
            else:
                payload, count = struct.pack(order + _TYPE_CODE[typ] * len(values), *values), len(values)
            if len(payload) <= off_size:
                entries.append((tag, typ, count, payload.ljust(off_size, b"\0")))
            else:
                entries.append((tag, typ, count, struct.pack(order + off_code, blob_at + len(blobs))))
                blobs += payload
                if len(blobs) % 2:
                    blobs += b"\0"
        out += blobs
        ifd_at = len(out)
        struct.pack_into(order + off_code, out, link_at, ifd_at)
        out += struct.pack(order + count_code, len(entries))
        for tag, typ, count, value in entries:
            out += struct.pack(order + "HH" + off_code, tag, typ, count) + value
        link_at = len(out)
        out += b"\0" * off_size
    return bytes(out)


def tiffcp(tmp_path, data, *args, name="in.tif"):
    """The file rewritten by libtiff's tiffcp with the given options (compression, tiling)."""
    tool = shutil.which("tiffcp")
    assert tool, "tiffcp is installed by scripts/setup.sh (libtiff-tools)"
    src = tmp_path / ("cp-src-" + name)
    dst = tmp_path / ("cp-dst-" + name)
    src.write_bytes(data)
    subprocess.run([tool, *args, str(src), str(dst)], check=True, capture_output=True)
    return dst.read_bytes()
