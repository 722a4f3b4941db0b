"""Conversion helpers of the DICOM and JPEG 2000 tests: convert bytes written in the test and
read the pages back (title, description, warnings, the embedded PNG decoded to its pixels)."""

import base64
import json
import re
import shutil
import subprocess
import xml.etree.ElementTree as ET
import zlib

from lanternquill import _native

SVG = "{http://www.w3.org/2000/svg}"


def convert(tmp_path, name, data, **options):
    source = tmp_path / name
    source.parent.mkdir(parents=True, exist_ok=True)
    source.write_bytes(data)
    out = tmp_path / ("out-" + name.replace("/", "_"))
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    roots = [ET.fromstring((out / page["svg"]).read_text(encoding="utf-8")) for page in report["pages"]]
    return report, roots


def error_of(tmp_path, name, data, **options):
    source = tmp_path / name
    source.write_bytes(data)
    out = tmp_path / ("out-" + name)
    try:
        _native._convert_json(str(source), str(out), **options)
    except (ValueError, OSError, RuntimeError) as error:
        return str(error)
    raise AssertionError("the conversion succeeded")


def page_warnings(root):
    return json.loads(root.find(SVG + "metadata").text)["warnings"]


def image_node(root):
    return root.find(SVG + "image")


def png_pixels(root):
    """(width, height, colour type, rows of samples) of the page's embedded PNG."""
    href = image_node(root).get("href")
    assert href.startswith("data:image/png;base64,")
    return png_file_pixels(base64.b64decode(href[len("data:image/png;base64,"):]))


def png_file_pixels(data):
    """(width, height, colour type, rows of samples) of an 8-bit PNG file's bytes."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height = int.from_bytes(header[0:4], "big"), int.from_bytes(header[4:8], "big")
    depth, colour = header[8], header[9]
    assert depth == 8
    channels = {0: 1, 2: 3, 4: 2, 6: 4}[colour]
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, colour, rows


def opj_compress(tmp_path, name, width, height, samples, maxval=255, channels=1, args=()):
    """A JPEG 2000 file written by the codec's own encoder from a PGM/PPM of the samples."""
    tool = shutil.which("opj_compress")
    assert tool, "opj_compress is installed by scripts/setup.sh (libopenjp2-tools)"
    kind = b"P5" if channels == 1 else b"P6"
    size = 1 if maxval < 256 else 2
    body = b"".join(v.to_bytes(size, "big") for v in samples)
    src = tmp_path / (name + (".pgm" if channels == 1 else ".ppm"))
    src.write_bytes(kind + b"\n%d %d\n%d\n" % (width, height, maxval) + body)
    out = tmp_path / name
    subprocess.run([tool, "-i", str(src), "-o", str(out), "-n", "1", *args], check=True, capture_output=True)
    return out.read_bytes()
