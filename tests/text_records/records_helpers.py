"""Helpers of the text record and catalogue tests (a module of its own: test folders each
have a conftest, so "conftest" names no one file): convert bytes built in a test and read
back the report and the text lines of its pages, or the message of its failure."""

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
        """Every text element of every page, in page order: the texts of its runs, joined."""
        return ["".join("".join(run.itertext()) for run in t.iter(SVG + "tspan"))
                for svg in self.pages for t in ET.fromstring(svg).iter(SVG + "text")]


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
