"""Conversion of one SVG document as SVG input, for the tests of what its page draws."""

import json

from lanternquill import _native

SVG_NS = 'xmlns="http://www.w3.org/2000/svg"'


def svg_input_page(tmp_path, svg):
    """The text of the one page `svg` (a whole document, as text) converts to."""
    source = tmp_path / "in.svg"
    source.write_text(svg, encoding="utf-8")
    out = tmp_path / "out"
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out)))
    return (out / report["pages"][0]["svg"]).read_text(encoding="utf-8")


def drawn_part(page):
    """What the page draws: its text after the metadata (which quotes the source)."""
    return page.split("</metadata>", 1)[1]
