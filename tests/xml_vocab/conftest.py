"""Helpers of the XML vocabulary tests: convert a document built in the test and read back
the report and the text lines of its pages."""

import json
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native

SVG = "{http://www.w3.org/2000/svg}"


class Converted:
    def __init__(self, report, pages):
        self.report = report
        self.pages = pages

    @property
    def warnings(self):
        return self.report["warnings"]

    def texts(self):
        """Every text element of every page, in page order."""
        out = []
        for svg in self.pages:
            out += ["".join(t.itertext()).strip() for t in ET.fromstring(svg).iter(SVG + "text")]
        return out

    def rows(self, header, width):
        """The table cells after the last header cell `header`, grouped `width` to a row
        (the header repeats on later pages and is skipped there)."""
        texts = self.texts()
        cells, found = [], False
        for t in texts:
            if t == header:
                found = True
                cells = cells[:len(cells) - len(cells) % width]
                continue
            if found:
                cells.append(t)
        assert found, texts
        return [cells[i:i + width] for i in range(0, len(cells) - len(cells) % width, width)]

    def joined(self):
        return "\n".join(self.pages)


@pytest.fixture
def convert(tmp_path):
    counter = [0]

    def run(data, name, **options):
        counter[0] += 1
        folder = tmp_path / f"case{counter[0]}"
        folder.mkdir()
        source = folder / name
        source.write_bytes(data.encode("utf-8") if isinstance(data, str) else data)
        out = folder / "out"
        out.mkdir()
        report = json.loads(_native._convert_json(str(source), str(out), **options))
        pages = [(out / p["svg"]).read_text(encoding="utf-8") for p in report["pages"]]
        return Converted(report, pages)

    return run


@pytest.fixture
def fails(tmp_path):
    counter = [0]

    def run(data, name, **options):
        counter[0] += 1
        folder = tmp_path / f"bad{counter[0]}"
        folder.mkdir()
        source = folder / name
        source.write_bytes(data.encode("utf-8") if isinstance(data, str) else data)
        out = folder / "out"
        out.mkdir()
        with pytest.raises(Exception) as info:
            _native._convert_json(str(source), str(out), **options)
        assert not list(out.glob("page-*.svg"))
        return str(info.value)

    return run
