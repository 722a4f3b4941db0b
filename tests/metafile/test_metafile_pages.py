"""Windows metafiles end to end: EMF and WMF become one page with the
converted SVG embedded, sized from the SVG root; a rejected metafile names the converter's
reason."""

import base64
import json
import re

import pytest

from lanternquill import _native
from pptx_media_fixtures import emf, wmf


def convert(tmp_path, name, data):
    src = tmp_path / name
    src.write_bytes(data)
    out = tmp_path / ("out-" + name)
    report = json.loads(_native._convert_json(str(src), str(out)))
    return report, [(out / p["svg"]).read_text() for p in report["pages"]]


def embedded(svg):
    href = re.search(r'id="metafile-0" href="data:image/svg\+xml;base64,([^"]*)"', svg).group(1)
    return base64.b64decode(href).decode("utf-8")


@pytest.mark.parametrize("name, data", [("r.emf", emf()), ("r.wmf", wmf())])
def test_one_page_with_the_drawing(tmp_path, name, data):
    report, [page] = convert(tmp_path, name, data)
    assert report["source_format"] == "emf" and report["warnings"] == []
    assert report["pages"][0]["warnings"] == []
    assert 'data-source-format="metafile"' in page
    inner = embedded(page)
    assert "<svg" in inner
    m = re.search(r'width="([\d.]+)pt" height="([\d.]+)pt"', page)
    assert float(m.group(1)) > 0 and float(m.group(2)) > 0


def test_rejected_metafile(tmp_path):
    with pytest.raises(ValueError, match=r"^invalid input: failed to convert metafile to SVG: .+"):
        convert(tmp_path, "bad.emf", emf(eof=False)[:60])
