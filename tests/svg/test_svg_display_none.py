"""display in the SVG input: an element whose display is none (attribute, style or style
sheet) is not drawn, nor is anything inside it, as a viewer shows the document; a hidden
layer of a drawing program stays hidden."""

import json
from xml.dom import minidom

import pytest

from lanternquill import _native


def drawn(tmp_path, body):
    source = tmp_path / "d.svg"
    source.write_text(f'<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">{body}</svg>',
                      encoding="utf-8")
    out = tmp_path / "out"
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out)))
    page = minidom.parseString((out / report["pages"][0]["svg"]).read_bytes()).documentElement
    rows = []
    for node in page.getElementsByTagName("*"):
        if node.getAttribute("id").startswith("svg-") and node.tagName in ("path", "text"):
            rows.append((node.getAttribute("id"), "".join(t.data for t in _texts(node)) or node.getAttribute("d")))
    return rows


def _texts(node):
    for child in node.childNodes:
        if child.nodeType == child.TEXT_NODE and child.data.strip():
            yield child
        elif child.nodeType == child.ELEMENT_NODE:
            yield from _texts(child)


R = '<rect width="5" height="5"'
R_D = "M 0 0 h 5 v 5 h -5 Z"


@pytest.mark.parametrize("body, rows", [
    pytest.param(f'{R} display="none"/>{R}/>', [("svg-rect-1", R_D)], id="attribute"),
    pytest.param(f'{R} style="fill:red; display : None"/>{R} style="display:inline"/>', [("svg-rect-1", R_D)],
                 id="style"),
    pytest.param(f'<style>.off {{ display: none }}</style>{R} class="off"/>{R}/>', [("svg-rect-1", R_D)],
                 id="style-sheet"),
    # A hidden group hides all it holds, whatever their own display says.
    pytest.param(f'<g style="display:none"><g>{R}/></g>{R} display="inline"/></g>{R}/>', [("svg-rect-1", R_D)],
                 id="hidden-layer"),
    # The last one written wins; a value that is not a keyword changes nothing.
    pytest.param(f'{R} display="none" style="display:block"/>{R} display="inline" style="display:none"/>'
                 f'{R} style="display:none" display="12"/>', [("svg-rect-1", R_D)], id="last-written"),
    pytest.param(f'<defs>{R} id="h" display="none"/>{R} id="s"/></defs><use href="#h"/><use href="#s" '
                 'display="none"/><use href="#s"/>', [("svg-rect-1", R_D)], id="use"),
    pytest.param('<text x="1" y="9">Shown <tspan display="none">hidden </tspan>text</text>'
                 '<text x="1" y="19" display="none">Gone</text>', [("svg-text-1", "Shown text")], id="text"),
])
def test_display_none_is_not_drawn(tmp_path, body, rows):
    assert drawn(tmp_path, body) == rows


def test_hidden_clip_child_adds_no_part(tmp_path):
    source = tmp_path / "c.svg"
    source.write_text('<svg xmlns="http://www.w3.org/2000/svg"><clipPath id="c"><rect width="5" height="5"/>'
                      '<rect x="50" width="5" height="5" style="display:none"/></clipPath>'
                      '<rect width="99" height="99" clip-path="url(#c)"/></svg>', encoding="utf-8")
    out = tmp_path / "out"
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out)))
    page = minidom.parseString((out / report["pages"][0]["svg"]).read_bytes()).documentElement
    (clip,) = page.getElementsByTagName("clipPath")
    assert [p.getAttribute("d") for p in clip.getElementsByTagName("path")] == ["M 0 0 L 5 0 L 5 5 L 0 5 L 0 0 Z"]
