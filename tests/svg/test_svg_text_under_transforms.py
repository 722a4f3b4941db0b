"""SVG input text under transforms: a text stands where its anchor maps to, and is drawn at
the scale, turn and skew of the groups around it (its font-size is in its own
units), as a viewer draws it. Once it kept its written size and ran across, so that a label
turned up an axis lay flat and a graph shrunk to fit its page kept full-size labels."""

import json
from xml.dom import minidom

import pytest

from lanternquill import _native


def text_nodes(tmp_path, root_attributes, body):
    source = tmp_path / "t.svg"
    source.write_text(f'<svg xmlns="http://www.w3.org/2000/svg" {root_attributes}>{body}</svg>', encoding="utf-8")
    out = tmp_path / "out"
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out)))
    doc = minidom.parseString((out / report["pages"][0]["svg"]).read_bytes())
    return [(t.getAttribute("x"), t.getAttribute("y"), t.getAttribute("transform"),
             [r.getAttribute("font-size") for r in t.getElementsByTagName("tspan")])
            for t in doc.getElementsByTagName("text")]


@pytest.mark.parametrize("root, body, expected", [
    pytest.param('width="200" height="200"', '<text x="10" y="20" font-size="10">a</text>',
                 [("10", "20", "matrix(1 0 0 1 0 0)", ["10"])], id="untransformed"),
    pytest.param('width="200" height="200"', '<g transform="scale(2)"><text x="10" y="20" font-size="10">a</text></g>',
                 [("20", "40", "matrix(2 0 0 2 -20 -40)", ["10"])], id="group-scaled"),
    pytest.param('width="200" height="200"', '<text transform="rotate(-90 100 100)" x="100" y="100">up</text>',
                 [("100", "100", "matrix(0 -1 1 0 0 200)", ["12"])], id="turned-up-an-axis"),
    pytest.param('width="200" height="200"', '<g transform="translate(50 50) scale(1 -1)"><text>m</text></g>',
                 [("50", "50", "matrix(1 0 0 -1 0 100)", ["12"])], id="mirrored"),
    pytest.param('width="200" height="200"', '<g transform="skewX(45)"><text x="0" y="10">s</text></g>',
                 [("10", "10", "matrix(1 0 1 1 -10 0)", ["12"])], id="skewed"),
])
def test_text_takes_the_transform_around_it(tmp_path, root, body, expected):
    assert text_nodes(tmp_path, root, body) == expected
