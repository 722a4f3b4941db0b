"""Helpers of the XML vocabulary tests: the convert and fails fixtures (imported by each test
module) and the Converted result that reads back the report and the pages' texts and cells."""

import io
import json
import xml.etree.ElementTree as ET
import zipfile

import pytest

from table_texts import joined_cell_texts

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
        """Every text element of every page, in page order; the lines of a wrapped table cell
        are joined into one text."""
        return [text for svg in self.pages for text in joined_cell_texts(svg)]

    def cells(self):
        """The table cells of every page in reading order; the lines of a wrapped cell (texts
        that follow one another at the same x) are joined by single spaces."""
        cells, last_x = [], None
        for svg in self.pages:
            last_x = None
            for t in ET.fromstring(svg).iter(SVG + "text"):
                if t.get("data-semantic-role") != "table-cell":
                    last_x = None
                    continue
                text = "".join(t.itertext()).strip()
                if t.get("x") == last_x:
                    cells[-1] += " " + text
                else:
                    cells.append(text)
                last_x = t.get("x")
        return cells

    def rows(self, header, width):
        """The table cells grouped `width` to a row (`header`, the last header cell, names
        the table for the reader of the test)."""
        cells = self.cells()
        assert len(cells) % width == 0, cells
        return [cells[i:i + width] for i in range(0, len(cells), width)]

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


def package(members, compression=zipfile.ZIP_DEFLATED):
    """A ZIP of (name, bytes-or-text) members, in order."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", compression) as z:
        for name, data in members:
            z.writestr(zipfile.ZipInfo(name), data.encode() if isinstance(data, str) else data)
    return out.getvalue()
