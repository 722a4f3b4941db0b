"""Windows metafile pages end to end: EMF and WMF (placeable or not) drawn
by the metafile converter and embedded whole as one SVG image sized from its root, and the
refusal of data the converter rejects."""

import base64
import json
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native
from pptx_media_fixtures import emf, wmf

SVG = "{http://www.w3.org/2000/svg}"
XLINK = "{http://www.w3.org/1999/xlink}href"


def convert(tmp_path, data, name):
    tmp_path.mkdir(parents=True, exist_ok=True)
    source = tmp_path / name
    source.write_bytes(data)
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out)))
    pages = [ET.fromstring((out / page["svg"]).read_bytes()) for page in report["pages"]]
    return report, pages


def embedded(page):
    [image] = list(page.iter(SVG + "image"))
    href = image.get("href") or image.get(XLINK)
    prefix = "data:image/svg+xml;base64,"
    assert href.startswith(prefix)
    return image, ET.fromstring(base64.b64decode(href[len(prefix):]))


@pytest.mark.parametrize("name,data", [
    ("pic.emf", emf()),
    ("pic.wmf", wmf()),
    ("plain.wmf", wmf(placeable=False)),
], ids=["emf", "wmf", "plain_wmf"])
def test_metafile_becomes_one_embedded_drawing(tmp_path, name, data):
    report, [page] = convert(tmp_path, data, name)
    assert report["warnings"] == []
    assert page.get("data-source-format") == "metafile"
    image, drawing = embedded(page)
    assert image.get("id") == "metafile-0"
    assert drawing.tag == SVG + "svg"
    # The page is the drawing's own size, and the image covers it.
    width, height = float(image.get("width")), float(image.get("height"))
    assert page.get("viewBox") == f"0 0 {image.get('width')} {image.get('height')}"
    assert width > 0 and height > 0
    assert float(image.get("x") or 0) == 0 and float(image.get("y") or 0) == 0
    # The rectangle of the fixture is drawn.
    shapes = [e for e in drawing.iter() if e.tag.split("}")[-1] in ("rect", "path", "polygon")]
    assert shapes


@pytest.mark.parametrize("name,data,reason", [
    ("bad.emf", emf(eof=False)[:60], ""),
    ("bad.wmf", b"\x01\x00\x09\x00\x00\x03" + b"\xff" * 30, ""),
], ids=["emf", "wmf"])
def test_rejected_metafile(tmp_path, name, data, reason):
    with pytest.raises((ValueError, OSError, RuntimeError)) as caught:
        convert(tmp_path, data, name)
    assert str(caught.value).startswith("invalid input: failed to convert metafile to SVG: ")
