"""iWork packages built in the tests: the kind by extension, the marker rows and the refusals."""

import io
import json
import xml.etree.ElementTree as ET
import zipfile

import pytest

from lanternquill import _native

SVG = "{http://www.w3.org/2000/svg}"


def package(names):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as z:
        for name in names:
            z.writestr(name, b"x")
    return buffer.getvalue()


def convert(tmp_path, data, name):
    tmp_path.mkdir(parents=True, exist_ok=True)
    source = tmp_path / name
    source.write_bytes(data)
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out)))
    svg = (out / report["pages"][0]["svg"]).read_text(encoding="utf-8")
    cells = ["".join(t.itertext()).strip() for t in ET.fromstring(svg).iter(SVG + "text")]
    return report, svg, cells


def test_numbers_rows_in_order(tmp_path):
    data = package(["Index/Sheet.iwa", "QuickLook/Thumbnail.png", "Data/x.png"])
    report, svg, cells = convert(tmp_path, data, "Budget.NUMBERS")
    metrics = [c for c in cells if c in ("Application", "Package bytes", "ZIP entries", "spreadsheet payload",
                                         "QuickLook thumbnail", "Known markers")]
    assert metrics == ["Application", "Package bytes", "ZIP entries", "spreadsheet payload", "QuickLook thumbnail",
                       "Known markers"]
    assert cells[cells.index("Known markers") + 1] == "2" and cells[cells.index("ZIP entries") + 1] == "3"
    assert cells[cells.index("Application") + 1] == "Numbers"
    assert "<title>Apple Numbers package</title>" in svg
    assert report["warnings"][0].startswith("IWA protobuf records")


def test_extension_and_marker_refusals(tmp_path):
    with pytest.raises(ValueError, match="iWork ZIP package does not contain a recognized Index/Metadata/QuickLook marker"):
        convert(tmp_path / "a", package(["a.txt"]), "x.key")
    with pytest.raises(ValueError, match="iWork package extension must be .pages, .numbers, or .key"):
        from lanternquill import _native as n
        source = tmp_path / "b.zip"
        source.write_bytes(package(["Index/Document.iwa"]))
        # Detection routes .zip elsewhere; the entry is asked directly through a .pages copy
        # without its extension instead.
        bare = tmp_path / "Index"
        bare.write_bytes(package(["Index/Document.iwa"]))
        n._convert_json(str(bare), str(tmp_path / "o"))
