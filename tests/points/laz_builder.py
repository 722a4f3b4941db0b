"""A small LAZ writer for the tests: the range encoder with its adaptive models, the integer
compressor, the version 2 point-wise item models (core point, GPS time, RGB, extra bytes) and
the chunk table. `laz_from_las` compresses the records of a LAS file built by
`points_builder.las`, so every LAZ fixture has an uncompressed twin holding the same records."""

import struct

MIN_LENGTH = 0x01000000
MASK32 = 0xFFFFFFFF


def i32(v):
    v &= MASK32
    return v - (1 << 32) if v & 0x80000000 else v


def fold8(v):
    return v & 0xFF


def clamp8(v):
    return 0 if v < 0 else 255 if v > 255 else v


def half(v):
    """Integer division by two rounding toward zero, as the coder's C arithmetic does."""
    return -((-v) // 2) if v < 0 else v // 2


class BitModel:
    def __init__(self):
        self.bit_0_count, self.bit_count, self.bit_0_prob = 1, 2, 1 << 12
        self.update_cycle = self.bits_until_update = 4

    def update(self):
        self.bit_count += self.update_cycle
        if self.bit_count > 1 << 13:
            self.bit_count = (self.bit_count + 1) >> 1
            self.bit_0_count = (self.bit_0_count + 1) >> 1
            if self.bit_0_count == self.bit_count:
                self.bit_count += 1
        scale = 0x80000000 // self.bit_count
        self.bit_0_prob = (self.bit_0_count * scale) >> 18
        self.update_cycle = min((5 * self.update_cycle) >> 2, 64)
        self.bits_until_update = self.update_cycle


class SymbolModel:
    def __init__(self, symbols):
        self.symbols = symbols
        self.last_symbol = symbols - 1
        self.count = [1] * symbols
        self.distribution = [0] * symbols
        self.total = 0
        self.update_cycle = symbols
        self.update()
        self.update_cycle = self.until_update = (symbols + 6) >> 1

    def update(self):
        self.total += self.update_cycle
        if self.total > 1 << 15:
            self.count = [(c + 1) >> 1 for c in self.count]
            self.total = sum(self.count)
        scale = 0x80000000 // self.total
        acc = 0
        for k in range(self.symbols):
            self.distribution[k] = ((scale * acc) & MASK32) >> 16
            acc += self.count[k]
        self.update_cycle = min((5 * self.update_cycle) >> 2, (self.symbols + 6) << 3)
        self.until_update = self.update_cycle


class Encoder:
    def __init__(self, out):
        self.out = out
        self.start = len(out)
        self.base, self.length = 0, MASK32

    def _carry(self):
        p = len(self.out) - 1
        while p >= self.start and self.out[p] == 0xFF:
            self.out[p] = 0
            p -= 1
        self.out[p] += 1

    def _renorm(self):
        while True:
            self.out.append(self.base >> 24)
            self.base = (self.base << 8) & MASK32
            self.length = (self.length << 8) & MASK32
            if self.length >= MIN_LENGTH:
                break

    def _add(self, x):
        self.base += x
        if self.base > MASK32:
            self.base &= MASK32
            self._carry()

    def bit(self, m, sym):
        x = m.bit_0_prob * (self.length >> 13)
        if sym == 0:
            self.length = x
            m.bit_0_count += 1
        else:
            self._add(x)
            self.length -= x
        if self.length < MIN_LENGTH:
            self._renorm()
        m.bits_until_update -= 1
        if m.bits_until_update == 0:
            m.update()

    def symbol(self, m, sym):
        if sym == m.last_symbol:
            x = m.distribution[sym] * (self.length >> 15)
            self._add(x)
            self.length -= x
        else:
            self.length >>= 15
            x = m.distribution[sym] * self.length
            self._add(x)
            self.length = m.distribution[sym + 1] * self.length - x
        if self.length < MIN_LENGTH:
            self._renorm()
        m.count[sym] += 1
        m.until_update -= 1
        if m.until_update == 0:
            m.update()

    def bits(self, n, value):
        if n > 19:
            self.bits(16, value & 0xFFFF)
            value >>= 16
            n -= 16
        self.length >>= n
        self._add(value * self.length)
        if self.length < MIN_LENGTH:
            self._renorm()

    def done(self):
        init_base = self.base
        another = True
        if self.length > 2 * MIN_LENGTH:
            self.base = (self.base + MIN_LENGTH) & MASK32
            self.length = MIN_LENGTH >> 1
        else:
            self.base = (self.base + (MIN_LENGTH >> 1)) & MASK32
            self.length = MIN_LENGTH >> 9
            another = False
        if init_base > self.base:
            self._carry()
        self._renorm()
        self.out += b"\0\0\0" if another else b"\0\0"


class IntegerCompressor:
    def __init__(self, bits=16, contexts=1, bits_high=8):
        self.corr_bits = bits if 0 < bits < 32 else 32
        self.corr_range = 1 << bits if 0 < bits < 32 else 0
        self.corr_min = -(self.corr_range // 2) if self.corr_range else -(1 << 31)
        self.corr_max = self.corr_min + self.corr_range - 1 if self.corr_range else (1 << 31) - 1
        self.bits_high = bits_high
        self.m_bits = [SymbolModel(self.corr_bits + 1) for _ in range(contexts)]
        self.m0 = BitModel()
        self.m_corr = [None] + [SymbolModel(1 << min(i, bits_high)) for i in range(1, self.corr_bits + 1)]
        self.k = 0

    def compress(self, enc, pred, real, context=0):
        corr = real - pred
        if self.corr_range:
            if corr < self.corr_min:
                corr += self.corr_range
            elif corr > self.corr_max:
                corr -= self.corr_range
        else:
            corr = i32(corr)
        c1 = -corr if corr <= 0 else corr - 1
        self.k = c1.bit_length()
        enc.symbol(self.m_bits[context], self.k)
        k = self.k
        if k == 0:
            enc.bit(self.m0, corr)
        elif k < 32:
            c = corr + ((1 << k) - 1) if corr < 0 else corr - 1
            if k <= self.bits_high:
                enc.symbol(self.m_corr[k], c)
            else:
                low = k - self.bits_high
                enc.symbol(self.m_corr[k], c >> low)
                enc.bits(low, c & ((1 << low) - 1))


class Median5:
    def __init__(self):
        self.v = [0] * 5
        self.high = True

    def get(self):
        return self.v[2]

    def add(self, x):
        v = self.v
        if self.high:
            if x < v[2]:
                v[4], v[3] = v[3], v[2]
                if x < v[0]:
                    v[2], v[1], v[0] = v[1], v[0], x
                elif x < v[1]:
                    v[2], v[1] = v[1], x
                else:
                    v[2] = x
            else:
                if x < v[3]:
                    v[4], v[3] = v[3], x
                else:
                    v[4] = x
                self.high = False
        else:
            if v[2] < x:
                v[0], v[1] = v[1], v[2]
                if v[4] < x:
                    v[2], v[3], v[4] = v[3], v[4], x
                elif v[3] < x:
                    v[2], v[3] = v[3], x
                else:
                    v[2] = x
            else:
                if v[1] < x:
                    v[0], v[1] = v[1], x
                else:
                    v[0] = x
                self.high = True


RETURN_MAP = [[15, 14, 13, 12, 11, 10, 9, 8], [14, 0, 1, 3, 6, 10, 10, 9], [13, 1, 2, 4, 7, 11, 11, 10],
              [12, 3, 4, 5, 8, 12, 12, 11], [11, 6, 7, 8, 9, 13, 13, 12], [10, 10, 11, 12, 13, 14, 14, 13],
              [9, 10, 11, 12, 13, 14, 15, 14], [8, 9, 10, 11, 12, 13, 14, 15]]
RETURN_LEVEL = [[abs(n - r) for r in range(8)] for n in range(8)]


class Point10Writer:
    size = 20

    def __init__(self, first):
        self.changed = SymbolModel(64)
        self.intensity = IntegerCompressor(16, 4)
        self.scan_angle = [SymbolModel(256), SymbolModel(256)]
        self.source = IntegerCompressor(16)
        self.flags, self.classes, self.user = {}, {}, {}
        self.dx, self.dy, self.dz = IntegerCompressor(32, 2), IntegerCompressor(32, 22), IntegerCompressor(32, 20)
        self.mx, self.my = [Median5() for _ in range(16)], [Median5() for _ in range(16)]
        self.last_intensity, self.last_height = [0] * 16, [0] * 8
        self.last = bytearray(first)
        self.last[12:14] = b"\0\0"

    @staticmethod
    def _model(table, key):
        if key not in table:
            table[key] = SymbolModel(256)
        return table[key]

    def write(self, enc, item):
        x, y, z, intensity, flags, cls, angle, user, source = struct.unpack("<iiiHBBBBH", item)
        lx, ly, _, _, lflags, lcls, langle, luser, lsource = struct.unpack("<iiiHBBBBH", self.last)
        r, n = flags & 7, (flags >> 3) & 7
        m, lv = RETURN_MAP[n][r], RETURN_LEVEL[n][r]
        changed = ((lflags != flags) << 5 | (self.last_intensity[m] != intensity) << 4 | (lcls != cls) << 3 |
                   (langle != angle) << 2 | (luser != user) << 1 | (lsource != source))
        enc.symbol(self.changed, changed)
        if changed & 32:
            enc.symbol(self._model(self.flags, lflags), flags)
        if changed & 16:
            self.intensity.compress(enc, self.last_intensity[m], intensity, min(m, 3))
            self.last_intensity[m] = intensity
        if changed & 8:
            enc.symbol(self._model(self.classes, lcls), cls)
        if changed & 4:
            enc.symbol(self.scan_angle[(flags >> 6) & 1], fold8(angle - langle))
        if changed & 2:
            enc.symbol(self._model(self.user, luser), user)
        if changed & 1:
            self.source.compress(enc, lsource, source)
        single = 1 if n == 1 else 0
        diff = i32(x - lx)
        self.dx.compress(enc, self.mx[m].get(), diff, single)
        self.mx[m].add(diff)
        k = self.dx.k
        diff = i32(y - ly)
        self.dy.compress(enc, self.my[m].get(), diff, single + (k & ~1 if k < 20 else 20))
        self.my[m].add(diff)
        k = (self.dx.k + self.dy.k) // 2
        self.dz.compress(enc, self.last_height[lv], z, single + (k & ~1 if k < 18 else 18))
        self.last_height[lv] = z
        self.last = bytearray(item)


class GpsTime11Writer:
    """Codes each time as unchanged, a 32-bit difference, a whole multiple of the last
    difference, a new difference or a full value; a subset of the codes a decoder reads."""
    size = 8
    UNCHANGED, FULL = 511, 512

    def __init__(self, first):
        self.multi = SymbolModel(516)
        self.zero = SymbolModel(6)
        self.ic = IntegerCompressor(32, 9)
        self.time = struct.unpack("<q", first)[0]
        self.diff = 0
        self.extreme = 0

    def _full(self, enc, t):
        self.ic.compress(enc, i32(self.time >> 32), i32(t >> 32), 8)
        enc.bits(32, t & MASK32)
        self.time, self.diff, self.extreme = t, 0, 0

    def write(self, enc, item):
        t = struct.unpack("<q", item)[0]
        d = t - self.time
        fits = -(1 << 31) <= d < (1 << 31)
        if self.diff == 0:
            if d == 0:
                enc.symbol(self.zero, 0)
            elif fits:
                enc.symbol(self.zero, 1)
                self.ic.compress(enc, 0, d, 0)
                self.diff, self.time, self.extreme = d, t, 0
            else:
                enc.symbol(self.zero, 2)
                self._full(enc, t)
            return
        if d == 0:
            enc.symbol(self.multi, self.UNCHANGED)
        elif not fits:
            enc.symbol(self.multi, self.FULL)
            self._full(enc, t)
        elif d % self.diff == 0 and 2 <= d // self.diff < 500:
            k = d // self.diff
            enc.symbol(self.multi, k)
            self.ic.compress(enc, i32(k * self.diff), d, 2 if k < 10 else 3)
            self.time = t
        elif (d < 0) != (self.diff < 0):
            enc.symbol(self.multi, 0)
            self.ic.compress(enc, 0, d, 7)
            self.extreme += 1
            if self.extreme > 3:
                self.diff, self.extreme = d, 0
            self.time = t
        else:
            enc.symbol(self.multi, 1)
            self.ic.compress(enc, self.diff, d, 1)
            self.time, self.extreme = t, 0


class Rgb12Writer:
    size = 6

    def __init__(self, first):
        self.used = SymbolModel(128)
        self.diff = [SymbolModel(256) for _ in range(6)]
        self.last = struct.unpack("<3H", first)

    def write(self, enc, item):
        c = struct.unpack("<3H", item)
        lst = self.last
        lo = [v & 0xFF for v in c]
        hi = [v >> 8 for v in c]
        llo = [v & 0xFF for v in lst]
        lhi = [v >> 8 for v in lst]
        sym = 0
        for k in range(3):
            sym |= (llo[k] != lo[k]) << (2 * k) | (lhi[k] != hi[k]) << (2 * k + 1)
        sym |= (lo[0] != lo[1] or lo[0] != lo[2] or hi[0] != hi[1] or hi[0] != hi[2]) << 6
        enc.symbol(self.used, sym)
        dl = dh = 0
        if sym & 1:
            dl = lo[0] - llo[0]
            enc.symbol(self.diff[0], fold8(dl))
        if sym & 2:
            dh = hi[0] - lhi[0]
            enc.symbol(self.diff[1], fold8(dh))
        if sym & 64:
            if sym & 4:
                enc.symbol(self.diff[2], fold8(lo[1] - clamp8(dl + llo[1])))
            if sym & 16:
                dl = half(dl + lo[1] - llo[1])
                enc.symbol(self.diff[4], fold8(lo[2] - clamp8(dl + llo[2])))
            if sym & 8:
                enc.symbol(self.diff[3], fold8(hi[1] - clamp8(dh + lhi[1])))
            if sym & 32:
                dh = half(dh + hi[1] - lhi[1])
                enc.symbol(self.diff[5], fold8(hi[2] - clamp8(dh + lhi[2])))
        self.last = c


class ByteWriter:
    def __init__(self, first):
        self.size = len(first)
        self.models = [SymbolModel(256) for _ in first]
        self.last = bytes(first)

    def write(self, enc, item):
        for k, m in enumerate(self.models):
            enc.symbol(m, fold8(item[k] - self.last[k]))
        self.last = bytes(item)


STANDARD = {0: 20, 1: 28, 2: 26, 3: 34}
ITEM_TYPES = {Point10Writer: 6, GpsTime11Writer: 7, Rgb12Writer: 8, ByteWriter: 0}


def item_layout(fmt, record_length):
    items = [(Point10Writer, 20)]
    if fmt in (1, 3):
        items.append((GpsTime11Writer, 8))
    if fmt in (2, 3):
        items.append((Rgb12Writer, 6))
    if record_length > STANDARD[fmt]:
        items.append((ByteWriter, record_length - STANDARD[fmt]))
    return items


def compress_records(records, fmt, record_length, chunk_sizes):
    """The point data: the chunk-table offset, the chunks, the chunk table (as written with
    fixed chunks when `chunk_sizes` is an int, with listed sizes when it is a list), and the
    byte offset of the table inside the result."""
    items = item_layout(fmt, record_length)
    count = len(records) // record_length
    fixed = isinstance(chunk_sizes, int)
    sizes = []
    left = count
    while left > 0:
        size = chunk_sizes if fixed else chunk_sizes[len(sizes) % len(chunk_sizes)]
        sizes.append(min(size, left))
        left -= sizes[-1]
    out = bytearray(8)
    chunk_bytes = []
    at = 0
    made = {}  # chunks of the same records code to the same bytes: large fixtures repeat them
    for size in sizes:
        begin = len(out)
        block = bytes(records[at * record_length:(at + size) * record_length])
        if block in made:
            out += made[block]
            chunk_bytes.append(len(out) - begin)
            at += size
            continue
        first = records[at * record_length:(at + 1) * record_length]
        out += first
        writers, pos = [], 0
        for kind, n in items:
            writers.append(kind(first[pos:pos + n]))
            pos += n
        enc = Encoder(out)
        for j in range(1, size):
            rec = records[(at + j) * record_length:(at + j + 1) * record_length]
            pos = 0
            for w in writers:
                w.write(enc, rec[pos:pos + w.size])
                pos += w.size
        enc.done()
        chunk_bytes.append(len(out) - begin)
        made[block] = bytes(out[begin:])
        at += size
    table_at = len(out)
    out += struct.pack("<II", 0, len(sizes))
    enc = Encoder(out)
    ic = IntegerCompressor(32, 2)
    for k in range(len(sizes)):
        if not fixed:
            ic.compress(enc, sizes[k - 1] if k else 0, sizes[k], 0)
        ic.compress(enc, chunk_bytes[k - 1] if k else 0, chunk_bytes[k], 1)
    enc.done()
    return out, table_at, items


def laszip_record(items, chunk_size):
    payload = struct.pack("<HHBBHIIqqH", 2, 0, 2, 2, 0, 0, chunk_size, -1, -1, len(items))
    for kind, n in items:
        payload += struct.pack("<HHH", ITEM_TYPES[kind], n, 2)
    return struct.pack("<H16sHH32s", 0, b"laszip encoded", 22204, len(payload), b"") + payload


def laz_from_las(data, chunk_size=50000, chunk_sizes=None, table_at_end=False, item_version=None, compressor=None):
    """The LAS file `data` (formats 0 to 3) with its records LAZ-compressed. `chunk_sizes`
    lists variable chunk sizes (repeated); `table_at_end` stores the table offset as -1 and
    repeats it in the last eight bytes; `item_version` and `compressor` override the record.
    Compressor 1 writes the oldest layout: one chunk of every point, with neither the table
    nor its offset."""
    header_size, offset, vlr_count, fmt, length, legacy = struct.unpack_from("<HIIBHI", data, 94)
    minor = data[25]
    count = legacy or (struct.unpack_from("<Q", data, 247)[0] if minor == 4 else 0)
    records = data[offset:offset + count * length]
    tail = data[offset + count * length:]
    if compressor == 1:
        chunk_size = count
    points, table_at, items = compress_records(records, fmt, length, chunk_sizes or chunk_size)
    vlr = bytearray(laszip_record(items, 0xFFFFFFFF if chunk_sizes else chunk_size))
    if item_version is not None:
        struct.pack_into("<H", vlr, 54 + 34 + 4, item_version)
    if compressor is not None:
        struct.pack_into("<H", vlr, 54, compressor)
    head = bytearray(data[:offset]) + vlr
    new_offset = offset + len(vlr)
    if compressor == 1:
        points = points[8:table_at]
    else:
        struct.pack_into("<q", points, 0, -1 if table_at_end else new_offset + table_at)
    if table_at_end:
        points += struct.pack("<q", new_offset + table_at)
    struct.pack_into("<IIB", head, 96, new_offset, vlr_count + 1, fmt | 0x80)
    if minor == 4 and struct.unpack_from("<I", head, 243)[0]:
        struct.pack_into("<Q", head, 235, new_offset + len(points))
    return bytes(head) + bytes(points) + tail


# Layered chunks (point formats 6 to 8). Only the layers that carry what changes in the
# fixtures are written: the returns/X/Y layer (with the scanner channel), Z and RGB. Every
# other field must stay as in the chunk's first record; its layers are written empty.
RETURN_MAP_6 = [
    [0, 1, 2, 3, 4, 5, 3, 4, 4, 5, 5, 5, 5, 5, 5, 5],
    [1, 0, 1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3],
    [2, 1, 2, 4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3],
    [3, 3, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4],
    [4, 3, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4],
    [5, 3, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4],
    [3, 3, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4],
    [4, 3, 4, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4],
    [4, 3, 4, 4, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4],
    [5, 3, 4, 4, 4, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4],
    [5, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4],
    [5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 4, 4, 4],
    [5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 4, 4],
    [5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 4],
    [5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5],
    [5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5],
]


class _Point14Context:
    def __init__(self, seed):
        self.changed = [SymbolModel(128) for _ in range(8)]
        self.channel = SymbolModel(3)
        self.n_models, self.r_models = {}, {}
        self.r_same = SymbolModel(13)
        self.dx, self.dy, self.dz = IntegerCompressor(32, 2), IntegerCompressor(32, 22), IntegerCompressor(32, 20)
        self.mx, self.my = [Median5() for _ in range(12)], [Median5() for _ in range(12)]
        self.last = bytearray(seed)
        self.last_z = [struct.unpack_from("<i", seed, 8)[0]] * 8
        self.gps_change = False


class Point14Layers:
    """The returns/X/Y and Z layers of a chunk, written from its records. `gps_change`
    gives, per record, the changed-GPS-time flag coded for it (the GPS layer stays empty)."""

    def __init__(self, first, with_z=True):
        self.xy, self.z = bytearray(), bytearray()
        self.enc_xy, self.enc_z = Encoder(self.xy), Encoder(self.z)
        self.with_z = with_z
        self.current = (first[15] >> 4) & 3
        self.contexts = {self.current: _Point14Context(first)}

    def write(self, item, gps_change):
        ctx = self.contexts[self.current]
        last = ctx.last
        lr, ln = last[14] & 15, last[14] >> 4
        lpr = (lr == 1) + 2 * (lr >= ln) + 4 * ctx.gps_change
        channel = (item[15] >> 4) & 3
        if channel != self.current and channel in self.contexts:
            last = self.contexts[channel].last
        last_n, last_r = last[14] >> 4, last[14] & 15
        n, r = item[14] >> 4, item[14] & 15
        changed = (channel != self.current) << 6 | gps_change << 4 | (n != last_n) << 2
        if r != last_r:
            changed |= 1 if r == (last_r + 1) % 16 else 2 if r == (last_r + 15) % 16 else 3
        enc = self.enc_xy
        enc.symbol(ctx.changed[lpr], changed)
        if changed & 64:
            diff = channel - self.current
            enc.symbol(ctx.channel, diff - 1 if diff > 0 else diff + 3)
            if channel not in self.contexts:
                self.contexts[channel] = _Point14Context(ctx.last)
            self.current = channel
            ctx = self.contexts[channel]
        if changed & 4:
            enc.symbol(ctx.n_models.setdefault(last_n, SymbolModel(16)), n)
        if (changed & 3) == 3:
            if gps_change:
                enc.symbol(ctx.r_models.setdefault(last_r, SymbolModel(16)), r)
            else:
                diff = r - last_r
                enc.symbol(ctx.r_same, diff - 2 if diff > 1 else diff + 14)
        m, lv = RETURN_MAP_6[n][r], min(abs(n - r), 7)
        med = m << 1 | gps_change
        single = 1 if n == 1 else 0
        x, y, z = struct.unpack_from("<iii", item)
        lx, ly = struct.unpack_from("<ii", ctx.last)
        d = i32(x - lx)
        ctx.dx.compress(enc, ctx.mx[med].get(), d, single)
        ctx.mx[med].add(d)
        k = ctx.dx.k
        d = i32(y - ly)
        ctx.dy.compress(enc, ctx.my[med].get(), d, single + (k & ~1 if k < 20 else 20))
        ctx.my[med].add(d)
        if self.with_z:
            k = (ctx.dx.k + ctx.dy.k) // 2
            ctx.dz.compress(self.enc_z, ctx.last_z[lv], z, single + (k & ~1 if k < 18 else 18))
            ctx.last_z[lv] = z
        ctx.last = bytearray(item)
        ctx.gps_change = bool(gps_change)
        return self.current

    def done(self):
        self.enc_xy.done()
        if self.with_z:
            self.enc_z.done()
        return [bytes(self.xy), bytes(self.z)] + [b""] * 7


class Rgb14Layers:
    def __init__(self, first, channel):
        self.out = bytearray()
        self.enc = Encoder(self.out)
        self.current = channel
        self.writers = {channel: Rgb12Writer(first)}

    def write(self, item, channel):
        if channel != self.current:
            if channel not in self.writers:
                w = Rgb12Writer(struct.pack("<3H", *self.writers[self.current].last))
                self.writers[channel] = w
            self.current = channel
        self.writers[channel].write(self.enc, item)

    def done(self):
        self.enc.done()
        return [bytes(self.out)]


def compress_layered(records, fmt, length, chunk_sizes, gps_change=lambda i: 0, with_z=True):
    standard = {6: 30, 7: 36, 8: 38}[fmt]
    items = [(10, 30)] + ([(11, 6)] if fmt == 7 else [(12, 8)] if fmt == 8 else [])
    if length > standard:
        items.append((13, length - standard))
    count = len(records) // length
    fixed = isinstance(chunk_sizes, int)
    sizes, left = [], count
    while left > 0:
        sizes.append(min(chunk_sizes if fixed else chunk_sizes[len(sizes) % len(chunk_sizes)], left))
        left -= sizes[-1]
    out, chunk_bytes, at = bytearray(8), [], 0
    for size in sizes:
        begin = len(out)
        first = records[at * length:(at + 1) * length]
        point = Point14Layers(first[:30], with_z)
        rgb = Rgb14Layers(first[30:36], point.current) if fmt in (7, 8) else None
        for j in range(1, size):
            rec = records[(at + j) * length:(at + j + 1) * length]
            channel = point.write(rec[:30], gps_change(at + j))
            if rgb:
                rgb.write(rec[30:36], channel)
        layers = point.done()
        if rgb:
            layers += rgb.done()
            if fmt == 8:
                layers.append(b"")
        if length > standard:
            layers += [b""] * (length - standard)
        out += first + struct.pack("<I", size) + b"".join(struct.pack("<I", len(x)) for x in layers)
        out += b"".join(layers)
        chunk_bytes.append(len(out) - begin)
        at += size
    table_at = len(out)
    out += struct.pack("<II", 0, len(sizes))
    enc, ic = Encoder(out), IntegerCompressor(32, 2)
    for k in range(len(sizes)):
        if not fixed:
            ic.compress(enc, sizes[k - 1] if k else 0, sizes[k], 0)
        ic.compress(enc, chunk_bytes[k - 1] if k else 0, chunk_bytes[k], 1)
    enc.done()
    return out, table_at, items


def laz14_from_las(data, chunk_size=50000, chunk_sizes=None, gps_change=lambda i: 0, with_z=True):
    """The LAS 1.4 file `data` of point format 6 to 8 with its records in layered LAZ chunks."""
    header_size, offset, vlr_count, fmt, length = struct.unpack_from("<HIIBH", data, 94)
    count = struct.unpack_from("<I", data, 107)[0] or struct.unpack_from("<Q", data, 247)[0]
    records = data[offset:offset + count * length]
    tail = data[offset + count * length:]
    points, table_at, items = compress_layered(records, fmt, length, chunk_sizes or chunk_size, gps_change, with_z)
    payload = struct.pack("<HHBBHIIqqH", 3, 0, 3, 4, 0, 0, 0xFFFFFFFF if chunk_sizes else chunk_size, -1, -1,
                          len(items))
    payload += b"".join(struct.pack("<HHH", t, n, 3) for t, n in items)
    vlr = struct.pack("<H16sHH32s", 0, b"laszip encoded", 22204, len(payload), b"") + payload
    head = bytearray(data[:offset]) + vlr
    new_offset = offset + len(vlr)
    struct.pack_into("<q", points, 0, new_offset + table_at)
    struct.pack_into("<IIB", head, 96, new_offset, vlr_count + 1, fmt | 0x80)
    if struct.unpack_from("<I", head, 243)[0]:
        struct.pack_into("<Q", head, 235, new_offset + len(points))
    return bytes(head) + bytes(points) + tail
