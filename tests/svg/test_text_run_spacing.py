"""A line of several styled runs reads as its words: a viewer collapses white space that sits
between two runs of one text element into a space, so the page must put none there; a list
item's bullet keeps its own space from the item's text."""

import json
import re
import tempfile
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native
from tests import docx_builder, odf_builder

SVG = "{http://www.w3.org/2000/svg}"


def shown_lines(svg_bytes):
    """Each text element's characters as a viewer lays them out: the element's own character
    data (between and around its runs) loses newlines, tabs become spaces, runs of spaces
    collapse to one and the ends are stripped; the preserved runs keep theirs."""
    lines = []
    for text in ET.fromstring(svg_bytes).iter(SVG + "text"):
        pieces = []

        def own(chars):
            pieces.append(("own", re.sub(" +", " ", (chars or "").replace("\n", "").replace("\t", " "))))

        own(text.text)
        for run in text:
            pieces.append(("run", "".join(run.itertext()).replace("\n", " ")))
            own(run.tail)
        joined = "".join(chars for _, chars in pieces)
        lines.append(joined.strip(" "))
    return lines


def convert(tmp_path, name, data):
    folder = tempfile.mkdtemp(dir=tmp_path)
    source = tmp_path / folder / name
    source.write_bytes(data)
    out = tmp_path / folder / "out"
    report = json.loads(_native._convert_json(str(source), str(out)))
    return [line for page in report["pages"] for line in shown_lines((out / page["svg"]).read_bytes())]


ODT = odf_builder.flat(
    "text",
    '<text:p>Sales grew in <text:span text:style-name="Red">every region</text:span> this quarter.</text:p>'
    "<text:list><text:list-item><text:p>North: up 4%</text:p></text:list-item></text:list>",
    automatic='<style:style style:name="Red" style:family="text">'
    '<style:text-properties fo:color="#b91c1c" fo:font-style="italic"/></style:style>')

DOCX = docx_builder.package(
    '<w:p><w:r><w:t xml:space="preserve">Sales grew in </w:t></w:r>'
    '<w:r><w:rPr><w:b/></w:rPr><w:t>every region</w:t></w:r>'
    '<w:r><w:t xml:space="preserve"> this quarter.</w:t></w:r></w:p>')


@pytest.mark.parametrize("name, data, expected", [
    ("report.fodt", ODT, ["Sales grew in every region this quarter.", "\u2022 North: up 4%"]),
    ("report.docx", DOCX, ["Sales grew in every region this quarter."]),
], ids=["odt", "docx"])
def test_styled_runs_read_as_their_words(tmp_path, name, data, expected):
    lines = convert(tmp_path, name, data)
    for line in expected:
        assert line in lines, lines
