"""Conversion of NetCDF and Exodus II inputs through the module, and the texts of their pages."""

import json
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native

SVG = "{http://www.w3.org/2000/svg}"


def convert(tmp_path, data, name="x.nc", **options):
    tmp_path.mkdir(parents=True, exist_ok=True)
    source = tmp_path / name
    source.write_bytes(data)
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    pages = [ET.fromstring((out / page["svg"]).read_bytes()) for page in report["pages"]]
    return report, pages


def texts(pages):
    """Every text of the pages in document order."""
    found = []
    for page in pages:
        for text in page.iter(SVG + "text"):
            found.append("".join(span.text or "" for span in text.iter(SVG + "tspan")))
    return found


def failure(tmp_path, data, name="x.nc", **options):
    with pytest.raises((ValueError, OSError, RuntimeError)) as caught:
        convert(tmp_path, data, name=name, **options)
    return str(caught.value)
