"""Helpers of the text record and catalogue tests (a module of its own: test folders each
have a conftest, so "conftest" names no one file): convert bytes built in a test and read
back the report and the text lines of its pages, or the message of its failure."""

import json
import xml.etree.ElementTree as ET

import pytest

from table_texts import joined_cell_texts

from lanternquill import _native

SVG = "{http://www.w3.org/2000/svg}"


def run_texts(t):
    return "".join("".join(run.itertext()) for run in t.iter(SVG + "tspan"))


class Converted:
    def __init__(self, report, pages):
        self.report = report
        self.pages = pages

    @property
    def warnings(self):
        return self.report["warnings"]

    def texts(self):
        """Every text element of every page, in page order: the texts of its runs, joined (and
        the lines of a wrapped table cell joined into one text)."""
        return [text for svg in self.pages for text in joined_cell_texts(svg, run_texts)]


def write_case(folder, name, data):
    folder.mkdir(parents=True, exist_ok=True)
    source = folder / name
    source.write_bytes(data.encode("utf-8") if isinstance(data, str) else data)
    return source


def convert(folder, name, data, **options):
    source = write_case(folder, name, data)
    out = folder / "out"
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    pages = [(out / p["svg"]).read_text(encoding="utf-8") for p in report["pages"]]
    return Converted(report, pages)


def failure(folder, name, data, **options):
    """The exception a conversion raises."""
    source = write_case(folder, name, data)
    with pytest.raises(Exception) as info:
        _native._convert_json(str(source), str(folder / "out"), **options)
    return info.value
