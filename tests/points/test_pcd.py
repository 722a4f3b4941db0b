"""PCD files end to end: the three data modes as identical twins, packed and separate
colours, the header warnings, the even sample of large organized frames and the refusals of
the header, the layout and the point data, LZF included."""

import ctypes
import ctypes.util
import re
import struct

import pytest

from cad.cad_helpers import convert
from points.points_builder import lzf_compress, pcd

XYZ = [("x", "F", 4), ("y", "F", 4), ("z", "F", 4)]
ROWS = [(0.0, 0.0, 0.0), (1.0, 0.5, -2.0), (0.25, 3.0, 1.0)]
IGNORED = "PCD non-coordinate fields such as normals or intensity were ignored"


def page(tmp_path, data):
    folder = tmp_path / f"ok-{len(list(tmp_path.iterdir()))}"
    folder.mkdir()
    report, pages = convert(folder, "cloud.pcd", data)
    assert report["source_format"] == "pcd"
    return report, pages[0]


def refusal(tmp_path, data):
    folder = tmp_path / f"refused-{len(list(tmp_path.iterdir()))}"
    folder.mkdir()
    with pytest.raises((ValueError, OSError)) as err:
        convert(folder, "bad.pcd", data)
    return str(err.value)


def fills(svg):
    return sorted(re.findall(r'<path id="point-cloud-\d+" d="[^"]*"[^>]*? fill="(#[0-9A-F]{6})"', svg))


def count(svg):
    return len(re.findall(r"a2\.5 2\.5 0 1 0 5 0", svg))


@pytest.mark.parametrize("fields,rows,colours", [
    (XYZ + [("rgb", "U", 4)], [r + (c,) for r, c in zip(ROWS, (0xFF0000, 0x0000FF, 0x7F00FF00))],
     ["#0000FF", "#00FF00", "#FF0000"]),
    (XYZ + [("r", "U", 1), ("g", "U", 1), ("b", "U", 1)], [r + (255, 128, 0) for r in ROWS], ["#FF8000"]),
    (XYZ + [("red", "U", 2), ("green", "U", 2), ("blue", "U", 2)],
     [r + (32768, 32767, 65535) for r in ROWS], ["#807FFF"]),
    ([("x", "F", 8), ("y", "I", 2), ("z", "U", 8)], [(0.0, 0, 0), (1.5, -3, 2), (0.25, 7, 1)], ["#2563EB"]),
])
def test_ascii_binary_and_compressed_twins_draw_the_same_page(tmp_path, fields, rows, colours):
    pages = []
    for mode in ("ascii", "binary", "binary_compressed"):
        report, svg = page(tmp_path, pcd(mode, fields, rows))
        assert report["warnings"] == []
        pages.append(svg)
    assert pages[0] == pages[1] == pages[2]
    assert fills(pages[0]) == colours
    assert count(pages[0]) == 3
    assert "<title>PCD Point Cloud</title>" in pages[0]
    assert "<desc>PCD point cloud with 3 renderable points</desc>" in pages[0]
    assert 'data-semantic-role="pcd:point-cloud"' in pages[0]


def test_packed_float_rgb_in_ascii_and_binary(tmp_path):
    bits = struct.unpack("<f", struct.pack("<I", 0x00FF8000))[0]
    fields = XYZ + [("rgb", "F", 4)]
    rows = [r + (bits,) for r in ROWS]
    for mode in ("ascii", "binary"):
        _, svg = page(tmp_path, pcd(mode, fields, rows))
        assert fills(svg) == ["#FF8000"]


def test_header_warnings_and_omitted_points(tmp_path):
    fields = XYZ + [("normal_x", "F", 4)]
    rows = [(0.0, 0.0, 0.0, 1.0), (float("nan"), 0.5, -2.0, 1.0), (0.25, 3.0, 1.0, 1.0)]
    data = pcd("ascii", fields, rows, extra="SENSOR 1\nsensor 2\n").replace(
        b"VIEWPOINT 0 0 0 1 0 0 0", b"viewpoint 1 0 0 1.0 -0 0 0")
    report, svg = page(tmp_path, data)
    assert count(svg) == 2
    assert report["warnings"] == [
        "unknown PCD header field 'SENSOR' was ignored", "unknown PCD header field 'SENSOR' was ignored",
        "PCD VIEWPOINT pose metadata was ignored; stored point coordinates were rendered as-is",
        "1 PCD point(s) with non-finite or out-of-range coordinates were omitted", IGNORED]
    assert svg.count("unknown PCD header field 'SENSOR' was ignored") == 1


@pytest.mark.parametrize("fields,warnings", [
    (XYZ + [("rgb", "U", 1)], ["PCD color fields have an unsupported layout and were ignored", IGNORED]),
    (XYZ + [("normal_x", "F", 4)], [IGNORED]),
    ([("X", "F", 4), ("Y", "F", 4), ("Z", "F", 4), ("r", "U", 1), ("g", "U", 1), ("b", "U", 1)], []),
])
def test_colour_layout_warnings(tmp_path, fields, warnings):
    rows = [r + (1,) * (len(fields) - 3) for r in ROWS]
    report, _ = page(tmp_path, pcd("binary", fields, rows))
    assert report["warnings"] == warnings


def test_coordinate_range_edges(tmp_path):
    rows = [(1e12, 0.0, 0.0), (1.0000001e12, 0.0, 0.0), (0.0, 1.0, 0.0)]
    report, svg = page(tmp_path, pcd("ascii", [("x", "F", 8), ("y", "F", 8), ("z", "F", 8)], rows))
    assert count(svg) == 2
    assert report["warnings"] == ["1 PCD point(s) with non-finite or out-of-range coordinates were omitted"]
    data = pcd("ascii", XYZ, [("inf", 0, 0), ("-Infinity", 1, 1)])
    assert refusal(tmp_path, data).endswith("PCD contains no finite, in-range XYZ points")


def test_organized_frame_is_sampled_evenly(tmp_path):
    header = (b"VERSION .7\nFIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nWIDTH 640\nHEIGHT 480\nPOINTS 307200\n"
              b"DATA binary\n")
    body = b"".join(struct.pack("<fff", i % 640, i // 640, 0) for i in range(307200))
    report, svg = page(tmp_path, header + body)
    assert count(svg) == 200000
    assert report["warnings"] == [
        "PCD point cloud was evenly sampled from 307200 source points to at most 200000 preview points"]
    assert "<desc>PCD point cloud with 200000 renderable points</desc>" in svg


def test_liblzf_output_decodes(tmp_path):
    name = ctypes.util.find_library("lzf")
    if name is None:
        pytest.skip("liblzf is not installed")
    lib = ctypes.CDLL(name)
    rows = [(float(i % 17), float(i // 17), float(i % 5)) for i in range(2000)]
    ascii_svg = page(tmp_path, pcd("ascii", XYZ, rows))[1]
    decoded = b"".join(b"".join(struct.pack("<f", r[k]) for r in rows) for k in range(3))
    out = ctypes.create_string_buffer(len(decoded) * 2)
    size = lib.lzf_compress(decoded, len(decoded), out, len(out))
    assert 0 < size < len(decoded)
    head = pcd("binary_compressed", XYZ, rows)
    head = head[:head.index(b"DATA binary_compressed\n") + 23]
    _, svg = page(tmp_path, head + struct.pack("<II", size, len(decoded)) + out.raw[:size])
    assert svg == ascii_svg


# As the point cloud library writes them: repeated "_" padding fields, zero bytes after the
# points of a binary file, binary_compressed padded to a whole 4 KiB page.
RED = struct.unpack("<f", struct.pack("<I", 0xFF0000))[0]
PADDED = XYZ[:] + [("_", "U", 1), ("rgb", "F", 4), ("_", "U", 1)]
PADDED_COUNTS = [1, 1, 1, 4, 1, 12]
FOUR = [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (0.0, 2.0, 0.0), (0.0, 0.0, 3.0)]
PADDED_ROWS = [r + (0,) * 4 + (RED,) + (0,) * 12 for r in FOUR]


def to_page_of(data, size=4096):
    return data + b"\0" * (-len(data) % size)


@pytest.mark.parametrize("data,warnings", [
    (pcd("binary", PADDED, PADDED_ROWS, counts=PADDED_COUNTS, tail=b"\0" * 100), []),
    (pcd("ascii", PADDED, PADDED_ROWS, counts=PADDED_COUNTS), []),
    (to_page_of(pcd("binary_compressed", XYZ, FOUR)), []),
    (pcd("binary", XYZ, FOUR, tail=b"\0\0junk"), ["PCD binary data is followed by 6 bytes after its "
                                                   "declared points; they were ignored"]),
], ids=["binary padded", "ascii padded", "compressed to 4 KiB", "binary with other bytes after"])
def test_clouds_as_the_point_cloud_library_writes_them(tmp_path, data, warnings):
    report, svg = page(tmp_path, data)
    assert report["warnings"] == warnings and count(svg) == 4


def compressed(payload, decoded=None, fields=None):
    fields = fields or [("x", "U", 1), ("y", "U", 1), ("z", "U", 1), ("w", "U", 1)]
    head = pcd("binary_compressed", fields, [(0, 0, 0, 0)])
    head = head[:head.index(b"DATA binary_compressed\n") + 23]
    return head + struct.pack("<II", len(payload), 4 if decoded is None else decoded) + payload


H = b"VERSION .7\nFIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nWIDTH 1\nHEIGHT 1\nPOINTS 1\n"


@pytest.mark.parametrize("data,message", [
    (H, "PCD header is missing DATA"),
    (b"VERSION 0.8\n" + H[11:], "unsupported PCD version '0.8'"),
    (b"VERSION .7\n" + H, "invalid or duplicate PCD VERSION"),
    (H.replace(b"FIELDS x y z", b"FIELDS x y z # note") + b"DATA ascii\n",
     "PCD FIELDS, SIZE, and TYPE entries must have equal lengths"),
    (H.replace(b"FIELDS x y z", b"FIELDS x y X") + b"DATA ascii\n", "PCD field names must be unique"),
    (H.replace(b"TYPE F F F", b"TYPE F FF F"), "invalid PCD TYPE value 'FF'"),
    (H.replace(b"SIZE 4 4 4", b"SIZE 4 -4 4"), "invalid PCD SIZE value '-4'"),
    (H + b"SIZE 4 4 4\n", "duplicate PCD SIZE header"),
    (H.replace(b"WIDTH 1", b"WIDTH 1 2"), "invalid PCD WIDTH value"),
    (H + b"VIEWPOINT 0 0 0 1 0 0\n", "PCD VIEWPOINT must contain translation and quaternion values"),
    (H + b"VIEWPOINT 0 0 0 1 0 0 x\n", "invalid PCD VIEWPOINT value"),
    (H + b"DATA\n", "invalid PCD DATA mode"),
    (H + b"DATA Packed\n", "unsupported PCD DATA mode 'packed'"),
    (H.replace(b"SIZE 4 4 4\n", b"") + b"DATA ascii\n", "PCD header is missing SIZE"),
    (H + b"COUNT 1 1\nDATA ascii\n", "PCD COUNT must contain one value per field"),
    (H.replace(b"SIZE 4 4 4", b"SIZE 2 4 4") + b"DATA ascii\n", "unsupported PCD field 'x' TYPE F SIZE 2"),
    (H + b"COUNT 1 1 16385\nDATA ascii\n", "PCD field 'z' COUNT must be 1..=16384"),
    (H + b"COUNT 2 1 1\nDATA ascii\n1 2 3 4\n", "PCD coordinate field 'x' must have COUNT 1"),
    (H.replace(b"WIDTH 1", b"WIDTH 100").replace(b"HEIGHT 1", b"HEIGHT 2").replace(b"POINTS 1", b"POINTS 199")
     + b"DATA ascii\n", "PCD WIDTH times HEIGHT must equal POINTS"),
    (H.replace(b"WIDTH 1", b"WIDTH 0").replace(b"POINTS 1", b"POINTS 0") + b"DATA ascii\n",
     "PCD file contains no points"),
    (H.replace(b"HEIGHT 1\n", b"") + b"DATA ascii\n", "PCD header is missing HEIGHT"),
    (H.replace(b"FIELDS x y z", b"FIELDS x y w") + b"DATA ascii\n", "PCD point cloud is missing 'z' field"),
    (H.replace(b"WIDTH 1", b"WIDTH 20000000").replace(b"POINTS 1", b"POINTS 20000000") + b"DATA binary\n",
     "PCD point data requires 240000000 bytes; maximum is 134217728"),
    (H + b"DATA ascii\n1,2,3\n", "PCD ASCII point 1 has 1 values; expected 3"),
    (H + b"DATA ascii\n", "PCD ASCII data ended before point 1"),
    (H + b"DATA ascii\n1 2 3\n\n# done\n", "PCD ASCII data contains records after POINTS entries"),
    (H + b"DATA ascii\n1 2 \xff\n", "PCD ASCII point data is not UTF-8"),
    (H.replace(b"TYPE F F F", b"TYPE F F U").replace(b"SIZE 4 4 4", b"SIZE 4 4 1") + b"DATA ascii\n1 2 -3\n",
     "invalid PCD ASCII value in field 'z'"),
    (H + b"DATA binary\n" + b"\0" * 11, "PCD binary data ended before point 1: failed to fill whole buffer"),
    (H + b"DATA binary_compressed\n\x01\0\0", "PCD binary_compressed size header is truncated"),
    (compressed(b"\x00A\x20\x00", decoded=5), "PCD compressed size header is inconsistent (compressed 4, decoded 5, expected 4)"),
    (compressed(b"\x00A\x20"), "truncated PCD LZF offset"),
    (compressed(b"\x20\x00"), "invalid PCD LZF back-reference"),
    (compressed(b"\xe0"), "truncated PCD LZF back-reference"),
    (compressed(b"\x05A"), "invalid PCD LZF literal run"),
    (compressed(b"\x01AB"), "PCD LZF data decoded to 2 bytes; expected 4"),
    (compressed(b"\x00A\x20\x00")[:-1], "PCD compressed payload is truncated"),
    (b"FIELDS x\n" + b"#" * 1048577, "PCD line exceeds 1048576 bytes"),
    ((b"# " + b"-" * 1000 + b"\n") * 1100, "PCD header exceeds 1048576 bytes"),
    (b"FIELDS \xc3\x28\n", "PCD header is not ASCII/UTF-8"),
])
def test_refusals(tmp_path, data, message):
    assert message in refusal(tmp_path, data)


def test_lzf_back_reference_repeats_recent_bytes(tmp_path):
    # A literal 'A' then a back-reference of length 3 at distance 0 decodes to AAAA: the
    # point (65, 65, 65) with a fourth byte ignored.
    report, svg = page(tmp_path, compressed(b"\x00A\x20\x00"))
    assert count(svg) == 1
    assert report["warnings"] == [IGNORED]
    assert lzf_compress(b"AAAA" * 10)
