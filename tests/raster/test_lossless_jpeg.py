"""Lossless JPEG of one gray component through our own decoder: samples of 2 to 16 bits are
scaled from their declared precision to the byte range, every predictor and the point
transform decode exactly, restart intervals are honoured, and malformed scans are refused."""

import random
import struct

import pytest

from raster.lossless_jpeg_builder import dht, encode, scan_data, segment, sof3
from raster.raster_case_helpers import convert, dark_set

WARNING = "16-bit lossless JPEG samples were reduced to 8-bit grayscale"


def expected_dark(rows, precision, point_transform=0):
    top = (1 << precision) - 1
    return {(x, y) for y, row in enumerate(rows) for x, v in enumerate(row)
            if (((v >> point_transform) << point_transform) * 255 + top // 2) // top < 128}


@pytest.mark.parametrize("restart_rows", [0, 1])
def test_twelve_bit_ramp_fills_the_gray_range(tmp_path, restart_rows):
    # 0..4095 scales to 0..255 with rounding: exactly the first 2048 columns are below 128
    # (truncating would darken up to 2055, the high byte alone all 4096).
    rows = [list(range(4096))] * 2
    report, svg = convert(tmp_path, "ramp.jpg", encode(rows, 12, restart_rows=restart_rows))
    assert report["warnings"] == [WARNING]
    assert dark_set(svg) == {(x, y) for x in range(2048) for y in range(2)}


def test_sixteen_bit_extremes(tmp_path):
    rows = [[0, 65535, 32767, 32768, 0x1234]]
    report, svg = convert(tmp_path, "deep", encode(rows, 16))
    assert report["warnings"] == [WARNING] and dark_set(svg) == {(0, 0), (2, 0), (4, 0)}


def test_eight_bit_lossless_has_no_warning(tmp_path):
    rows = [[0, 127, 128, 255]]
    report, svg = convert(tmp_path, "eight.jpg", encode(rows, 8))
    assert report["warnings"] == [] and dark_set(svg) == {(0, 0), (1, 0)}


@pytest.mark.parametrize("predictor", range(1, 8))
@pytest.mark.parametrize("precision, point_transform, restart_rows", [(16, 0, 0), (12, 2, 3), (9, 0, 1), (16, 3, 2), (2, 0, 0)])
def test_predictors_decode_exactly(tmp_path, predictor, precision, point_transform, restart_rows):
    rng = random.Random(predictor * 100 + precision)
    rows = [[rng.randrange(1 << precision) for _ in range(23)] for _ in range(11)]
    data = encode(rows, precision, predictor, point_transform, restart_rows)
    _, svg = convert(tmp_path, "p.jpg", data)
    assert dark_set(svg) == expected_dark(rows, precision, point_transform)


def _file(*parts):
    return b"\xFF\xD8" + b"".join(parts) + b"\xFF\xD9"


ROWS = [[100 * x + y for x in range(8)] for y in range(4)]
SCAN = segment(0xDA, bytes([1, 1, 0x00, 1, 0, 0]))
GOOD = scan_data(ROWS, 12)


@pytest.mark.parametrize("data, message", [
    (b"\xFF\xD8" + dht() + sof3(8, 4, 12) + SCAN + GOOD[:3], "invalid input: JPEG error: lossless scan ends before its last sample"),
    (_file(dht(counts=[2] + [0] * 15, symbols=[0, 1]), sof3(8, 4, 12), SCAN, GOOD),
     "invalid input: JPEG error: Huffman table holds more codes than its lengths allow"),
    (_file(dht(counts=[1] + [0] * 15, symbols=[0]), sof3(8, 4, 12), SCAN, b"\xFF\x00" * 8),
     "invalid input: JPEG error: lossless scan holds a Huffman code longer than 16 bits"),
    (_file(dht(counts=[1] + [0] * 15, symbols=[40]), sof3(8, 4, 12), SCAN, b"\x00" * 8),
     "invalid input: JPEG error: lossless scan holds difference category 40"),
    (_file(sof3(8, 4, 12), dht()[:10]), "invalid input: JPEG error: lossless stream has a truncated marker segment"),
    (_file(sof3(8, 4, 12), SCAN, GOOD), "invalid input: JPEG error: lossless scan uses an undefined Huffman table"),
    (_file(dht(), sof3(8, 4, 12), segment(0xDA, bytes([1, 1, 0, 0, 0, 0])), GOOD),
     "invalid input: JPEG error: lossless scan predictor 0 is not 1 to 7"),
    (_file(dht(), sof3(8, 4, 12), segment(0xDA, bytes([1, 1, 0, 1, 0, 12])), GOOD),
     "invalid input: JPEG error: lossless point transform 12 is not below the precision"),
    (_file(dht(), segment(0xDD, struct.pack(">H", 8)), sof3(8, 4, 12), SCAN, GOOD),
     "invalid input: JPEG error: lossless scan lacks restart marker 0"),
    (_file(dht(), segment(0xDD, struct.pack(">H", 12)), sof3(8, 4, 12), SCAN, GOOD),
     "invalid input: JPEG error: lossless restart interval of 12 samples does not cover whole rows"),
    (_file(dht(), sof3(0, 4, 12), SCAN, GOOD), "invalid input: raster image dimensions must be greater than zero"),
    (_file(dht(), sof3(65535, 65535, 16), SCAN, GOOD),
     "safety limit exceeded: raster image has 4294836225 pixels; maximum is 20000000"),
    # A tiny file claiming the largest allowed image is refused before its buffer exists.
    (_file(dht(), sof3(5000, 4000, 16), SCAN, GOOD), "invalid input: JPEG error: lossless scan ends before its last sample"),
    (_file(dht(), sof3(8, 4, 12, components=3), SCAN, GOOD),
     "invalid input: JPEG frame of 3 components at 12-bit precision is not supported"),
    (_file(dht(), sof3(8, 4, 17), SCAN, GOOD), "invalid input: JPEG frame of 1 components at 17-bit precision is not supported"),
])
def test_malformed_lossless_refused(tmp_path, data, message):
    with pytest.raises(ValueError) as caught:
        convert(tmp_path, "bad.jpg", data)
    assert str(caught.value).startswith(message)


def test_twelve_bit_dct_stays_refused(tmp_path):
    # A sequential 12-bit frame: the 8-bit library reads no such samples.
    sof1 = segment(0xC1, struct.pack(">BHHB", 12, 4, 8, 1) + bytes([1, 0x11, 0]))
    with pytest.raises(ValueError, match="invalid input: JPEG"):
        convert(tmp_path, "dct12.jpg", _file(sof1, SCAN, GOOD))


def _fragments(dicom):
    """The encapsulated pixel fragments of a DICOM file (the offset table dropped)."""
    at = dicom.rindex(b"\xe0\x7f\x10\x00OB\x00\x00\xff\xff\xff\xff") + 12
    out = []
    while True:
        _, element, n = struct.unpack_from("<HHI", dicom, at)
        at += 8
        if element == 0xE0DD:
            return out[1:]
        out.append(dicom[at:at + n])
        at += n


@pytest.mark.parametrize("options", [["+e1"]] + [["+el", "+sv", str(p)] for p in range(2, 8)] + [["+el", "+sv", "1", "+pt", "2"]])
def test_streams_of_another_encoder(tmp_path, options):
    # A DICOM toolkit's lossless encoder writes the stream; its samples must come back exactly.
    import shutil
    import subprocess

    from imaging.dicom_fixture_writer import image

    tool = shutil.which("dcmcjpeg")
    if tool is None:
        pytest.skip("dcmcjpeg is not installed")
    rng = random.Random(" ".join(options))
    w, h = 37, 29
    values = [rng.randrange(1 << 16) for _ in range(w * h)]
    (tmp_path / "raw.dcm").write_bytes(image(h, w, struct.pack("<%dH" % len(values), *values), bits=16))
    subprocess.run([tool, *options, str(tmp_path / "raw.dcm"), str(tmp_path / "enc.dcm")], check=True)
    stream = b"".join(_fragments((tmp_path / "enc.dcm").read_bytes()))
    assert b"\xFF\xC3" in stream
    point_transform = 2 if "+pt" in options else 0
    rows = [values[y * w:(y + 1) * w] for y in range(h)]
    report, svg = convert(tmp_path / "out", "peer.jpg", stream)
    assert report["warnings"] == [WARNING] and dark_set(svg) == expected_dark(rows, 16, point_transform)
