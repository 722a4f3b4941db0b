"""Helpers of the JSON data document tests: convert an input built in the test and read back
the report, the page texts and the table cells. Test modules import the fixtures from here."""

import json
import xml.etree.ElementTree as ET

import pytest

from table_texts import joined_cell_texts

from lanternquill import _native

SVG = "{http://www.w3.org/2000/svg}"
DASH = "\u2014"


class Converted:
    def __init__(self, report, pages, folder):
        self.report = report
        self.pages = pages
        self.folder = folder

    @property
    def warnings(self):
        return self.report["warnings"]

    def texts(self):
        """Every text element of every page, in page order; the lines of a wrapped table cell
        are joined into one text."""
        return [text for svg in self.pages for text in joined_cell_texts(svg)]

    def joined(self):
        return "\n".join(self.pages)

    def root(self, page=0):
        return ET.fromstring(self.pages[page])


def write_case(folder, data, name):
    folder.mkdir(parents=True, exist_ok=True)
    source = folder / name
    source.write_bytes(data.encode("utf-8") if isinstance(data, str) else data)
    return source


@pytest.fixture
def convert(tmp_path):
    counter = [0]

    def run(data, name, **options):
        counter[0] += 1
        folder = tmp_path / f"case{counter[0]}"
        source = write_case(folder, data, name)
        out = folder / "out"
        report = json.loads(_native._convert_json(str(source), str(out), **options))
        pages = [(out / p["svg"]).read_text(encoding="utf-8") for p in report["pages"]]
        return Converted(report, pages, folder)

    return run


@pytest.fixture
def fails(tmp_path):
    counter = [0]

    def run(data, name, **options):
        counter[0] += 1
        folder = tmp_path / f"bad{counter[0]}"
        source = write_case(folder, data, name)
        with pytest.raises(Exception) as info:
            _native._convert_json(str(source), str(folder / "out"), **options)
        assert not (folder / "out").exists() or not any((folder / "out").glob("page-*.svg"))
        return str(info.value)

    return run


def cells_after(texts, last_header):
    """The table cells after the header cell `last_header` (perhaps clipped), in reading order."""
    for i, text in enumerate(texts):
        if same_cells([text], [last_header]):
            return texts[i + 1:]
    raise ValueError(f"no header cell {last_header!r} in {texts!r}")


def same_cells(shown, expected):
    """Whether the shown cells are the expected ones, allowing the pager's clipping of a cell
    too wide for its column (the shown text is then a prefix of it followed by "…")."""
    if len(shown) != len(expected):
        return False
    for s, e in zip(shown, expected):
        if s != e and not (s.endswith("\u2026") and e.startswith(s[:-1])):
            return False
    return True


def summary_lines(c, heading):
    """The paragraph lines right after the heading."""
    texts = c.texts()
    i = texts.index(heading)
    return texts[i + 1:]
