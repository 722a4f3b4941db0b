"""LAZ files end to end: each fixture is written by the test's own LAZ writer from a LAS twin
holding the same records, and must draw the twin's page exactly. Covers the point-wise
formats with and without GPS time, colour and extra bytes, the layered formats with
scanner channels, colour, NIR and extra bytes, fixed and listed chunk sizes, the chunk
table at the end of the file, the even sample of large clouds, and the refusals of damaged
data and of layouts the decoder does not read."""

import random
import re
import struct

import pytest

from cad.cad_helpers import convert
from points.laz_builder import laz14_from_las, laz_from_las
from points.points_builder import las

AS_STORED = "LAS/LAZ coordinates were projected as stored; no CRS transformation was applied"
NOT_SHOWN = "LAS/LAZ waveform, classification, intensity, GPS time, NIR, and extra-byte attributes are not shown"
STANDARD = {0: 20, 1: 28, 2: 26, 3: 34}


def varied_las(count, fmt, extra=0, seed=1, minor=2):
    """A LAS file whose records vary in every field the models code: a wandering position,
    intensities, return numbers and counts, classes, scan angles, user data, source ids, GPS
    times with steady steps, repeats, reversals and jumps, 16-bit colours (grey and not) and
    extra bytes."""
    rnd = random.Random(seed)
    points, x, y, z = [], 0, 0, 0
    for _ in range(count):
        x += rnd.randint(-40, 70)
        y += rnd.choice([0, 1, -1, rnd.randint(-3000, 3000)])
        z += rnd.randint(-9, 9)
        grey = rnd.random() < 0.3
        r = rnd.choice([0, 255, 256, 65535, rnd.randint(0, 65535)])
        points.append((x, y, z, r, r if grey else rnd.randint(0, 65535), r if grey else rnd.choice([r, 4096])))
    data = bytearray(las(points, fmt=fmt, minor=minor, record_length=STANDARD[fmt] + extra))
    _, offset, _, _, length = struct.unpack_from("<HIIBH", data, 94)
    t = 250000.0
    for i in range(count):
        at = offset + i * length
        n = rnd.randint(1, 7)
        flags = rnd.randint(1, n) | n << 3 | (i // 7 % 2) << 6 | (i // 50 % 2) << 7
        struct.pack_into("<HBBbBH", data, at + 12, rnd.choice([0, 7, rnd.randint(0, 65535)]), flags,
                         rnd.choice([1, 2, 2, 2, 6]), rnd.randint(-90, 90), i // 100 % 3, 1 + i // 400)
        if fmt in (1, 3):
            t += rnd.choice([0.0, 1e-5, 1e-5, 2e-5, 3e-5, -1e-5, 5e3, 1e-3])
            struct.pack_into("<d", data, at + 20, t)
        for k in range(extra):
            data[at + length - extra + k] = rnd.choice([k, i % 256, rnd.randint(0, 255)])
    return bytes(data)


def varied_las14(count, fmt, extra=0, seed=1, flat_z=False, channels=(0, 0, 0, 1, 2, 3)):
    """A LAS 1.4 file of point format 6 to 8 whose records vary in what the layered writer
    codes: position, return numbers and counts over their whole 4-bit range, the scanner
    channel, and colour. Every other field keeps one value (its layers are written empty)."""
    rnd = random.Random(seed)
    points, x, y, z = [], 0, 0, 5
    for _ in range(count):
        x += rnd.randint(-40, 70)
        y += rnd.choice([0, 1, -1, rnd.randint(-3000, 3000)])
        z += 0 if flat_z else rnd.randint(-9, 9)
        grey = rnd.random() < 0.3
        r = rnd.choice([0, 255, 256, 65535, rnd.randint(0, 65535)])
        points.append((x, y, z, r, r if grey else rnd.randint(0, 65535), r if grey else rnd.choice([r, 4096])))
    standard = {6: 30, 7: 36, 8: 38}[fmt]
    data = bytearray(las(points, fmt=fmt, minor=4, record_length=standard + extra))
    _, offset, _, _, length = struct.unpack_from("<HIIBH", data, 94)
    for i in range(count):
        at = offset + i * length
        n = rnd.choice([1, 1, 2, 3, 4, 6, 9, 15, 0])
        r = rnd.randint(0, 15) if rnd.random() < 0.15 else rnd.randint(1, max(n, 1))
        data[at + 14] = r | n << 4
        data[at + 15] = rnd.choice(channels) << 4 if i > count // 3 else 0
        struct.pack_into("<H", data, at + 12, 40)
        struct.pack_into("<BBhHd", data, at + 16, 9, 3, -20, 77, 12.5)
        for k in range(extra):
            data[at + length - extra + k] = k
    return bytes(data)


def convert_one(tmp_path, data, name):
    folder = tmp_path / f"case-{len(list(tmp_path.iterdir()))}"
    folder.mkdir()
    report, pages = convert(folder, name, data)
    assert report["source_format"] == "las"
    return report, pages[0]


def refusal(tmp_path, data, name="bad.laz"):
    folder = tmp_path / f"refused-{len(list(tmp_path.iterdir()))}"
    folder.mkdir()
    with pytest.raises((ValueError, OSError)) as err:
        convert(folder, name, data)
    return str(err.value)


def markers(svg):
    return len(re.findall(r"a2\.5 2\.5 0 1 0 5 0", svg))


def assert_twins(tmp_path, plain, packed):
    plain_report, plain_svg = convert_one(tmp_path, plain, "cloud.las")
    report, svg = convert_one(tmp_path, packed, "cloud.laz")
    assert report["warnings"] == plain_report["warnings"]
    assert svg == plain_svg
    return report, svg


@pytest.mark.parametrize("fmt,extra", [(0, 0), (1, 0), (2, 0), (3, 0), (0, 3), (3, 5), (1, 1)])
def test_twins_draw_the_same_page(tmp_path, fmt, extra):
    plain = varied_las(2500, fmt, extra, seed=fmt * 10 + extra)
    _, svg = assert_twins(tmp_path, plain, laz_from_las(plain, chunk_size=900))
    assert markers(svg) == 2500


def gps_flags(seed):
    rnd = random.Random(seed)
    flags = [rnd.random() < 0.4 for _ in range(20000)]
    return lambda i: flags[i]


@pytest.mark.parametrize("fmt,extra,layout", [
    (6, 0, dict(chunk_size=700)), (7, 0, dict(chunk_size=700)), (8, 0, dict(chunk_size=700)),
    (7, 3, dict(chunk_sizes=[1, 400, 9])), (8, 1, dict(chunk_size=2)), (6, 0, dict(chunk_size=50000)),
])
def test_layered_twins_draw_the_same_page(tmp_path, fmt, extra, layout):
    count = 150 if layout.get("chunk_size") == 2 else 2500
    plain = varied_las14(count, fmt, extra, seed=fmt + extra)
    _, svg = assert_twins(tmp_path, plain, laz14_from_las(plain, gps_change=gps_flags(fmt), **layout))
    assert markers(svg) == count


def test_layered_chunk_with_an_empty_z_layer(tmp_path):
    plain = varied_las14(1200, 7, seed=2, flat_z=True)
    assert_twins(tmp_path, plain, laz14_from_las(plain, chunk_size=500, with_z=False))


def test_layered_single_channel_and_evlr(tmp_path):
    plain = las_with_evlr(varied_las14(900, 8, seed=4, channels=(0,)))
    assert_twins(tmp_path, plain, laz14_from_las(plain, chunk_size=400))


def test_layered_sizes_past_the_data_are_refused(tmp_path):
    plain = varied_las14(600, 7, seed=3)
    packed = bytearray(laz14_from_las(plain, chunk_size=300))
    offset = struct.unpack_from("<I", packed, 96)[0]
    # The Z layer size of the first chunk (after the raw record, the count and the X/Y size).
    struct.pack_into("<I", packed, offset + 8 + 36 + 4 + 4, 1 << 30)
    assert "failed to decode LAZ points: the layers of a LAZ chunk run past the end of the point data" in refusal(
        tmp_path, bytes(packed))


@pytest.mark.parametrize("layout", [
    dict(chunk_size=1), dict(chunk_size=2), dict(chunk_size=50000), dict(chunk_sizes=[1, 700, 3, 250]),
    dict(chunk_size=640, table_at_end=True), dict(chunk_sizes=[999], table_at_end=True), dict(compressor=1),
])
def test_chunk_layouts(tmp_path, layout):
    # Every chunk starts all models afresh, which the test's writer does slowly.
    plain = varied_las(120 if layout.get("chunk_size", 100) < 3 else 1500, 3, 2, seed=7)
    assert_twins(tmp_path, plain, laz_from_las(plain, **layout))


def test_version_1_4_header_and_evlrs(tmp_path):
    plain = varied_las(800, 1, 0, seed=3, minor=4)
    plain = las_with_evlr(plain)
    assert_twins(tmp_path, plain, laz_from_las(plain, chunk_size=300))


def las_with_evlr(data):
    """A 1.4 file with one EVLR after its records."""
    data = bytearray(data)
    struct.pack_into("<QI", data, 235, len(data), 1)
    return bytes(data) + struct.pack("<H16sHQ32s", 0, b"user", 7, 3, b"") + b"abc"


def test_fixed_chunks_decode_without_their_table(tmp_path):
    plain = varied_las(1200, 2, 0, seed=4)
    packed = bytearray(laz_from_las(plain, chunk_size=500))
    offset = struct.unpack_from("<I", packed, 96)[0]
    struct.pack_into("<q", packed, offset, len(packed) + 100)
    assert_twins(tmp_path, plain, bytes(packed))


def test_large_cloud_is_sampled_evenly(tmp_path):
    block = varied_las(1000, 0, 0, seed=9)
    offset = struct.unpack_from("<I", block, 96)[0]
    records = block[offset:] * 200 + block[offset:offset + 20]
    plain = bytearray(block[:offset] + records)
    struct.pack_into("<I", plain, 107, 200001)
    report, svg = assert_twins(tmp_path, bytes(plain), laz_from_las(bytes(plain), chunk_size=1000))
    assert markers(svg) == 200000
    assert report["warnings"][-1] == ("LAS/LAZ point cloud was evenly sampled from 200001 source points to at most "
                                      "200000 preview points")


def test_compressed_data_under_las_name_warns(tmp_path):
    plain = varied_las(50, 2, 0)
    report, _ = convert_one(tmp_path, laz_from_las(plain), "cloud.las")
    assert report["warnings"] == ["compressed LAS point data was detected despite the .las extension", AS_STORED,
                                  NOT_SHOWN]


def cut(data, end):
    return data[:end]


def with_table_pointer(data, value):
    data = bytearray(data)
    struct.pack_into("<q", data, struct.unpack_from("<I", data, 96)[0], value)
    return bytes(data)


def chunk_table_at(data):
    return struct.unpack_from("<q", data, struct.unpack_from("<I", data, 96)[0])[0]


def with_chunk_table_bytes(data, new_table):
    at = chunk_table_at(data)
    return data[:at] + new_table


def layout_record(items, compressor=2):
    payload = struct.pack("<HHBBHIIqqH", compressor, 0, 3, 4, 0, 0, 50000, -1, -1, len(items))
    for t, n, v in items:
        payload += struct.pack("<HHH", t, n, v)
    return ("laszip encoded", 22204, payload)


def fake_laz(fmt, minor, items, compressor=2):
    return las([(1, 2, 3)] * 4, fmt=fmt, minor=minor, format_byte=0x80 | fmt,
               vlrs=[layout_record(items, compressor)])


def corrupt_tables():
    plain = varied_las(1000, 2, 0, seed=5)
    packed = laz_from_las(plain, chunk_size=300)
    table = chunk_table_at(packed)
    # Chunk sizes read from a different table: the second chunk does not begin where the
    # first one ends.
    other = laz_from_las(varied_las(1000, 2, 0, seed=6), chunk_size=300)
    yield with_chunk_table_bytes(packed, other[chunk_table_at(other):]), "does not end where the chunk table says"
    # Truncated inside chunk 2, with the table gone.
    yield cut(packed, table - 700), "failed to decode LAZ points: the compressed data of LAZ chunk"
    variable = laz_from_las(plain, chunk_sizes=[300])
    yield with_table_pointer(variable, 1 << 40), "invalid LAS/LAZ file: the LAZ chunk table is missing"
    yield with_chunk_table_bytes(packed, struct.pack("<II", 0, 2000)), "the LAZ chunk table lists 2000 chunks for 1000"
    yield with_chunk_table_bytes(variable, struct.pack("<II", 0, 2)), "the LAZ chunk table ends early"


def test_damaged_data_is_refused(tmp_path):
    for data, message in corrupt_tables():
        assert message in refusal(tmp_path, data)


def test_fixed_chunks_ignore_a_table_of_unknown_version(tmp_path):
    plain = varied_las(700, 2, 0, seed=5)
    packed = laz_from_las(plain, chunk_size=300)
    assert_twins(tmp_path, plain, with_chunk_table_bytes(packed, struct.pack("<II", 1, 4)))


def test_data_ending_at_a_chunk_boundary(tmp_path):
    plain = varied_las(1000, 2, 0, seed=5)
    packed = laz_from_las(plain, chunk_size=300)
    # Without a table, the data of the first two chunks alone.
    one_chunk = laz_from_las(varied_las(600, 2, 0, seed=5), chunk_size=300)
    head = bytearray(with_table_pointer(one_chunk[:chunk_table_at(one_chunk)], -2))
    struct.pack_into("<I", head, 107, 1000)
    assert refusal(tmp_path, bytes(head)).endswith("LAZ ended after 600 points; header declares 1000")
    # A table that lists fewer chunks than the points need.
    table = packed[chunk_table_at(packed):]
    short = bytearray(table)
    struct.pack_into("<I", short, 4, 2)
    message = refusal(tmp_path, with_chunk_table_bytes(packed, bytes(short)))
    assert message.endswith("LAZ ended after 600 points; header declares 1000")


@pytest.mark.parametrize("data,message", [
    (fake_laz(9, 4, [(10, 30, 3), (14, 29, 3)], compressor=3),
     "LAZ unknown item (type 14) version 3 in layered chunks is unsupported; only version 2 POINT10, GPSTIME11, "
     "RGB12 and BYTE items (point formats 0 to 3) and version 3 layered POINT14, RGB14, RGBNIR14 and BYTE14 items "
     "(point formats 6 to 8) are decoded"),
    (fake_laz(4, 3, [(6, 20, 2), (7, 8, 2), (9, 29, 1)]),
     "LAZ WAVEPACKET13 item (type 9) version 1 in point-wise chunks is unsupported"),
    (fake_laz(0, 2, [(6, 20, 1)]), "LAZ POINT10 item (type 6) version 1 in point-wise chunks is unsupported"),
    (fake_laz(6, 4, [(10, 30, 2)]), "LAZ POINT14 item (type 10) version 2 in point-wise chunks is unsupported"),
    (fake_laz(6, 4, [(6, 20, 2), (0, 10, 2)], compressor=3), "LAZ POINT10 item (type 6) version 2 in layered"),
    (fake_laz(7, 4, [(11, 6, 3), (10, 30, 3)], compressor=3),
     "invalid LAS/LAZ file: LASzip items must begin with one POINT14 item"),
    (fake_laz(0, 2, [(6, 20, 2), (8, 6, 2)]),
     "invalid LAS/LAZ file: LASzip items hold 26 bytes per point but the point record length is 20"),
    (fake_laz(2, 2, [(8, 6, 2), (6, 20, 2)]), "invalid LAS/LAZ file: LASzip items must begin with one POINT10 item"),
    (fake_laz(1, 2, [(6, 20, 2), (7, 4, 2), (0, 4, 2)]), "invalid LAS/LAZ file: LASzip GPSTIME11 item is 4 bytes"),
    (las([(1, 2, 3)], fmt=0, format_byte=0x80, vlrs=[("laszip encoded", 22204, b"")]),
     "invalid LAS/LAZ file: LASzip record is 0 bytes; at least 34 are needed"),
    (las([(1, 2, 3)], fmt=0, format_byte=0x80, vlrs=[("laszip encoded", 22204, b"\2\0" * 10)]),
     "invalid LAS/LAZ file: LASzip record is 20 bytes; at least 34 are needed"),
    (las([(1, 2, 3)], fmt=0, format_byte=0x80, vlrs=[layout_record([(6, 20, 2)])[:2] + (
        layout_record([(6, 20, 2)])[2][:36],)]), "invalid LAS/LAZ file: LASzip record lists 1 items but holds only 36"),
])
def test_layouts_refused(tmp_path, data, message):
    assert message in refusal(tmp_path, data)


def test_random_point_data_fails_cleanly(tmp_path):
    rnd = random.Random(11)
    plain = varied_las(400, 3, 0, seed=8)
    packed = bytearray(laz_from_las(plain, chunk_size=100))
    offset = struct.unpack_from("<I", packed, 96)[0]
    table = chunk_table_at(packed)
    for trial in range(6):
        damaged = bytearray(packed)
        for _ in range(1 + trial * 3):
            at = rnd.randrange(offset + 8 + 34, table)
            damaged[at] ^= 1 << rnd.randrange(8)
        folder = tmp_path / f"flip-{trial}"
        folder.mkdir()
        try:
            convert(folder, "flip.laz", bytes(damaged))
        except (ValueError, OSError):
            pass

