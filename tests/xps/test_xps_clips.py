"""XPS Clip attributes of Canvas, Path and Glyphs, converted end to end: each is a clip of the
page in the element's own space (its RenderTransform, not its geometry's), wrapped around the
element's node from outside, with the fill rule of its geometry."""

import json
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native
from xps_builder import build_xps, fixed_page, png

SVG = "{http://www.w3.org/2000/svg}"


def convert(tmp_path, body, **extra):
    source = tmp_path / "doc.xps"
    source.write_bytes(build_xps([fixed_page(body)], **extra))
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out)))
    return report, ET.fromstring((out / report["pages"][0]["svg"]).read_bytes())


def clip_chain(page, node_id):
    """The clip paths (outermost first) of the clip groups around the node, and the node."""
    parents = {child: parent for parent in page.iter() for child in parent}
    node = next(e for e in page.iter() if e.get("id") == node_id)
    chain, at = [], node
    while at in parents:
        at = parents[at]
        if at.get("clip-path"):
            chain.insert(0, next(e for e in page.iter() if e.get("id") == at.get("clip-path")[5:-1]))
    return chain, node


@pytest.mark.parametrize("body, node_id, clip_transform, clip_rule", [
    # A Canvas's clip lies in the canvas's own space: under its RenderTransform.
    ('<Canvas RenderTransform="1,0,0,1,10,20" Clip="M0,0 L50,0 50,50 0,50 Z">'
     '<Path Data="M0,0 L100,0 100,100 Z" Fill="#FF0000"/></Canvas>', "xps-canvas-1", "matrix(1 0 0 1 10 20)",
     "evenodd"),
    # A Path's clip takes its RenderTransform but not its geometry's transform.
    ('<Path Fill="#00FF00" RenderTransform="2,0,0,2,0,0" Clip="F 1 M0,0 L5,0 5,5 Z"><Path.Data>'
     '<PathGeometry Transform="3,0,0,3,0,0" Figures="M0,0 L9,9 0,9 Z"/></Path.Data></Path>', "xps-path-1",
     "matrix(2 0 0 2 0 0)", "nonzero"),
    ('<Glyphs UnicodeString="Hi" FontRenderingEmSize="12" OriginY="20" Fill="#000000" RenderTransform="1,0,0,1,5,0" '
     'Clip="M0,0 L40,0 40,30 Z"/>', "xps-glyphs-1", "matrix(1 0 0 1 5 0)", "evenodd"),
])
def test_clip_wraps_the_element_in_its_own_space(tmp_path, body, node_id, clip_transform, clip_rule):
    report, page = convert(tmp_path, body)
    [clip], _ = clip_chain(page, node_id)
    [outline] = list(clip)
    assert outline.get("transform") == clip_transform and outline.get("clip-rule") == clip_rule
    assert not any("Clip" in w for w in report["warnings"])


def test_clip_of_a_path_with_an_image_fill_encloses_the_image_clip(tmp_path):
    body = ('<Path Data="M0,0 L100,0 100,100 0,100 Z" Clip="M0,0 L30,0 30,30 Z"><Path.Fill>'
            '<ImageBrush ImageSource="/a.png" Viewbox="0,0,1,1" ViewboxUnits="Absolute" Viewport="0,0,100,100" '
            'ViewportUnits="Absolute"/></Path.Fill></Path>')
    _, page = convert(tmp_path, body, extra={"a.png": png(1, 1)})
    image = page.find(f".//{SVG}image")
    chain, _ = clip_chain(page, image.get("id"))
    assert [c.get("id") for c in chain][0] == "xps-clip-1" and len(chain) >= 2


def test_clip_without_area_hides_the_element(tmp_path):
    _, page = convert(tmp_path, '<Path Data="M0,0 L9,9 0,9 Z" Fill="#000000" Clip="M 5,5"/>')
    [clip], _ = clip_chain(page, "xps-path-1")
    assert list(clip)[0].get("d").split() == ["M", "0", "0", "Z"]


@pytest.mark.parametrize("body, warning", [
    ('<Canvas OpacityMask="#80000000"><Path Data="M0,0 L1,1" Fill="#000000"/></Canvas>',
     "XPS Canvas OpacityMask properties are not applied"),
    ('<Glyphs UnicodeString="a" FontRenderingEmSize="9" OpacityMask="#80000000"/>',
     "XPS Glyphs OpacityMask properties are not applied"),
])
def test_opacity_masks_are_still_reported(tmp_path, body, warning):
    report, _ = convert(tmp_path, body)
    assert warning in report["warnings"]


def test_clip_geometry_is_bounded(tmp_path):
    source = tmp_path / "doc.xps"
    source.write_bytes(build_xps([fixed_page('<Canvas Clip="M 0,0 L 2000000,0 0,5 Z"><Path Data="M0,0 L1,1"/></Canvas>')]))
    with pytest.raises(ValueError) as info:
        _native._convert_json(str(source), str(tmp_path / "out"))
    assert "XPS path coordinate is outside the supported finite range" in str(info.value)
