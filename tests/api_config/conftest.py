"""Helpers of the API and configuration file tests: convert a text built in the test and
read back the report and the text lines of its pages."""

import json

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
        """Every text element of every page, in page order; the lines of one wrapped table
        cell (same column, next line down) are joined with spaces into one text."""
        return [text for svg in self.pages for text in joined_cell_texts(svg)]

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
        source.parent.mkdir(parents=True, exist_ok=True)
        source.write_bytes(data.encode("utf-8") if isinstance(data, str) else data)
        out = folder / "out"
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
        source.parent.mkdir(parents=True, exist_ok=True)
        source.write_bytes(data.encode("utf-8") if isinstance(data, str) else data)
        with pytest.raises(Exception) as info:
            _native._convert_json(str(source), str(folder / "out"), **options)
        return str(info.value)

    return run
