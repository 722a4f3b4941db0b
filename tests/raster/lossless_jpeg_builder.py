"""A small encoder of single-component lossless JPEG for building test inputs."""

import struct

# Difference categories 0..6 take 3-bit codes, 7..16 one more bit each (the all-ones code of
# every length stays unused, as real encoders leave it).
COUNTS = [0, 0, 7, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0]
SYMBOLS = list(range(17))


def _codes(counts, symbols):
    codes, code, k = {}, 0, 0
    for length, n in enumerate(counts, start=1):
        for _ in range(n):
            codes[symbols[k]] = (code, length)
            code, k = code + 1, k + 1
        code <<= 1
    return codes


def segment(marker, body):
    return bytes([0xFF, marker]) + struct.pack(">H", len(body) + 2) + body


def dht(counts=COUNTS, symbols=SYMBOLS, table_id=0):
    return segment(0xC4, bytes([table_id]) + bytes(counts) + bytes(symbols))


def sof3(width, height, precision, components=1):
    body = struct.pack(">BHHB", precision, height, width, components)
    for c in range(components):
        body += bytes([c + 1, 0x11, 0])
    return segment(0xC3, body)


def _predict(p, ra, rb, rc):
    return [None, ra, rb, rc, ra + rb - rc, ra + ((rb - rc) >> 1), rb + ((ra - rc) >> 1), (ra + rb) >> 1][p]


class _Bits:
    def __init__(self):
        self.out, self.acc, self.n = bytearray(), 0, 0

    def put(self, value, count):
        for i in range(count - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                if self.acc == 0xFF:
                    self.out.append(0)
                self.acc, self.n = 0, 0

    def pad(self):
        while self.n:
            self.put(1, 1)


def scan_data(rows, precision, predictor=1, point_transform=0, restart_rows=0):
    codes = _codes(COUNTS, SYMBOLS)
    bits = _Bits()
    w = len(rows[0])
    dec = [[0] * w for _ in rows]
    restarts = 0
    for y, row in enumerate(rows):
        first = y == 0
        if restart_rows and y and y % restart_rows == 0:
            bits.pad()
            bits.out += bytes([0xFF, 0xD0 + restarts % 8])
            restarts += 1
            first = True
        for x in range(w):
            v = row[x] >> point_transform
            if first:
                pred = (1 << (precision - point_transform - 1)) if x == 0 else dec[y][x - 1]
            elif x == 0:
                pred = dec[y - 1][0]
            else:
                pred = _predict(predictor, dec[y][x - 1], dec[y - 1][x], dec[y - 1][x - 1])
            dec[y][x] = v
            diff = (v - pred) & 0xFFFF
            if diff >= 32768:
                diff -= 65536
            if diff == -32768:
                cat, extra = 16, None
            else:
                cat = abs(diff).bit_length()
                extra = diff if diff >= 0 else diff + (1 << cat) - 1
            bits.put(*codes[cat])
            if cat and cat != 16:
                bits.put(extra, cat)
    bits.pad()
    return bytes(bits.out)


def encode(rows, precision, predictor=1, point_transform=0, restart_rows=0):
    """A whole file: SOI, table, optional restart interval, frame, scan, EOI."""
    h, w = len(rows), len(rows[0])
    out = b"\xFF\xD8" + dht()
    if restart_rows:
        out += segment(0xDD, struct.pack(">H", restart_rows * w))
    out += sof3(w, h, precision)
    out += segment(0xDA, bytes([1, 1, 0x00, predictor, 0, point_transform]))
    return out + scan_data(rows, precision, predictor, point_transform, restart_rows) + b"\xFF\xD9"
