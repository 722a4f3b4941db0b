"""Filter effects are not drawn by the SVG input: an element that asks for one is drawn as it
is, and the page says how many were dropped."""

import json
import re

import pytest

from lanternquill import _native

NOTICE = "{n} SVG filter effect(s) were dropped; the elements are drawn without them"
# A primitive the page does not draw (a blur of the shape is drawn, as its shadow).
BLUR = '<defs><filter id="b"><feMorphology operator="dilate" radius="2"/></filter></defs>'


def convert(tmp_path, body):
    source = tmp_path / "f.svg"
    source.write_text(f'<svg xmlns="http://www.w3.org/2000/svg" width="50" height="50">{BLUR}{body}</svg>',
                      encoding="utf-8")
    out = tmp_path / "out"
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out)))
    page = (out / report["pages"][0]["svg"]).read_text(encoding="utf-8")
    return report["warnings"], re.findall(r'<(?:path|text) id="([^"]+)"', page)


@pytest.mark.parametrize("body, count, drawn", [
    pytest.param('<rect width="5" height="5" filter="url(#b)"/>', 1, ["svg-rect-1"], id="attribute"),
    pytest.param('<rect width="5" height="5" style="fill:red;filter:url(#b)"/>', 1, ["svg-rect-1"], id="style"),
    pytest.param('<g filter="url(#b)"><rect width="5" height="5"/><circle r="2"/></g>', 1,
                 ["svg-rect-1", "svg-circle-2"], id="group-counts-once"),
    pytest.param('<rect id="r" width="5" height="5" filter="url(#b)"/><use href="#r"/><use href="#r" filter="url(#b)"/>',
                 4, ["svg-rect-1", "svg-rect-2", "svg-rect-3"], id="use-copies-count"),
    pytest.param('<text y="9" filter="url(#b)">Blurred</text>', 1, ["svg-text-1"], id="text"),
    pytest.param('<rect width="5" height="5" filter="none" style="filter: none"/>', 0, ["svg-rect-1"], id="none"),
    # Inside definitions nothing is drawn, so nothing is dropped.
    pytest.param('<defs><rect width="5" height="5" filter="url(#b)"/></defs>', 0, [], id="definitions"),
])
def test_filtered_elements_are_drawn_without_the_effect(tmp_path, body, count, drawn):
    warnings, nodes = convert(tmp_path, body)
    assert nodes == drawn
    assert warnings == ([NOTICE.format(n=count)] if count else [])
