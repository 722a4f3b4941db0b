"""XML-based input at shapes that once broke the shared reader: elements nested a million
levels deep (converted or refused at a budget, never a crash), and text made of many short
runs between references, which must come out whole and exactly."""

import json
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native

SVG = "{http://www.w3.org/2000/svg}"
SVG_OPEN = '<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">'
LEVELS = 1_000_000


def convert(tmp_path, name, text):
    source = tmp_path / name
    source.write_text(text, encoding="utf-8")
    out = tmp_path / ("out-" + name)
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out)))
    return [ET.parse(out / page["svg"]).getroot() for page in report["pages"]]


def texts(pages):
    """The text of every text element of the pages, in order."""
    return ["".join(t.text or "" for t in el.iter(SVG + "tspan")) for page in pages for el in page.iter(SVG + "text")]


class TestDeepNesting:
    def test_svg_input_is_refused_at_its_depth_budget(self, tmp_path):
        doc = SVG_OPEN + "<g>" * LEVELS + '<text y="5">x</text>' + "</g>" * LEVELS + "</svg>"
        with pytest.raises(ValueError) as info:
            convert(tmp_path, "deep.svg", doc)
        assert str(info.value) == "safety limit exceeded: SVG nesting depth exceeds 128"

    @pytest.mark.parametrize("tag", ["div", "b"])
    def test_html_input_converts(self, tmp_path, tag):
        doc = "<html><body>" + f"<{tag}>" * LEVELS + "<p>deep</p>" + f"</{tag}>" * LEVELS + "</body></html>"
        pages = convert(tmp_path, "deep.html", doc)
        assert texts(pages) == ["deep"]

    @pytest.mark.parametrize("options", [{}, {"minify": True, "strip_empty_groups": True}], ids=["plain", "strip"])
    def test_svg_transform_keeps_every_level(self, options):
        doc = SVG_OPEN + "<g>" * LEVELS + '<text y="5">x</text>' + "</g>" * LEVELS + "</svg>"
        out = _native._transform_svg(doc.encode(), **options).decode()
        assert out.count("<g>") == LEVELS and out.count("</g>") == LEVELS
        assert '<text y="5">x</text>' in out


# Many runs of one character, each followed by a reference; the last run has no reference
# after it, so the text ends in a run that meets '<' rather than '&'.
RUNS = 50_000


class TestTextBetweenReferences:
    def test_svg_text(self, tmp_path):
        doc = SVG_OPEN + '<text y="5">' + "a&amp;b&#x42;" * RUNS + "z</text></svg>"
        assert texts(convert(tmp_path, "refs.svg", doc)) == ["a&bB" * RUNS + "z"]

    def test_html_paragraph(self, tmp_path):
        # Stray '&' and references alike; the paragraph wraps into lines at its spaces.
        doc = "<html><body><p>" + "a&b &lt;c&gt; " * RUNS + "z</p></body></html>"
        lines = texts(convert(tmp_path, "refs.html", doc))
        assert len(lines) > 1
        assert " ".join(lines) == "a&b <c> " * RUNS + "z"

    @pytest.mark.parametrize("options", [{}, {"minify": True}], ids=["plain", "minify"])
    def test_svg_transform(self, options):
        # No white space at the ends of the runs, which minify would trim.
        doc = SVG_OPEN + '<text y="5">' + "a&amp;b&#x42;" * RUNS + "z</text></svg>"
        assert _native._transform_svg(doc.encode(), **options).decode() == doc
