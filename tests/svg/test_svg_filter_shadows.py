"""Shadow filters of SVG input. A shape under a filter that draws only its faint shadow
(SourceAlpha offset, blurred and made 5% opaque) was painted whole, solid black, over what
stood beneath it (112 of 300 icons of a theme). The common primitives a drop shadow is made
of are followed (feOffset, feGaussianBlur, feColorMatrix, feComponentTransfer, feFlood,
feComposite, feMerge, feBlend, feDropShadow) and drawn as the page's shadow of the shape,
beneath it or in its place; a filter that draws nothing of the shape a page can draw leaves
it out, with a notice; one that keeps the shape but does more is drawn without the rest."""

import re
import shutil
import subprocess

import pytest
from PIL import Image, ImageChops

from svg_input_helpers import SVG_NS, svg_input_page

DROPPED = " SVG filter effect(s) were dropped; the elements are drawn without them"
OMITTED = " SVG element(s) drawn only through a filter effect that is not drawn were left out"

RECIPE = (f'<svg {SVG_NS} width="40" height="40"><defs><filter id="s"><feOffset dy="1" in="SourceAlpha"/>'
          '<feGaussianBlur stdDeviation="1"/><feColorMatrix values="0 0 0 0 0  0 0 0 0 0  0 0 0 0 0  0 0 0 0.05 0"/>'
          '</filter></defs><rect x="5" y="5" width="30" height="30" fill="#000" filter="url(#s)"/>'
          '<rect x="10" y="10" width="20" height="20" fill="#8c8"/></svg>')


def shadowed(defs, shape='<rect x="8" y="8" width="24" height="24" fill="#d22" filter="url(#f)"/>'):
    return (f'<svg {SVG_NS} width="40" height="40"><rect width="40" height="40" fill="#fff"/><defs>{defs}</defs>'
            f'{shape}</svg>')


DROP = ('<filter id="f"><feGaussianBlur in="SourceAlpha" stdDeviation="1.5"/><feOffset dx="3" dy="3" result="o"/>'
        '<feFlood flood-color="#000" flood-opacity="0.5"/><feComposite in2="o" operator="in"/>'
        '<feMerge><feMergeNode/><feMergeNode in="SourceGraphic"/></feMerge></filter>')
TRANSFER = ('<filter id="f"><feOffset in="SourceAlpha" dx="2" dy="2" result="o"/><feComponentTransfer in="o">'
            '<feFuncA type="linear" slope="0.4"/></feComponentTransfer><feBlend in="SourceGraphic"/></filter>')
BLUR = '<filter id="f"><feGaussianBlur stdDeviation="{d}"/></filter>'
DROP_SHADOW = '<filter id="f"><feDropShadow dx="2" dy="3" stdDeviation="1" flood-color="#004" flood-opacity="0.6"/></filter>'
MATRIX_MERGE = ('<filter id="f"><feOffset in="SourceAlpha" dy="2"/><feGaussianBlur stdDeviation="1" result="b"/>'
                '<feColorMatrix in="b" values="0 0 0 0 0.1  0 0 0 0 0.2  0 0 0 0 0.3  0 0 0 0.3 0" result="c"/>'
                '<feMerge><feMergeNode in="c"/><feMergeNode in="SourceGraphic"/></feMerge></filter>')


def render(tmp_path, name, svg_text):
    rsvg = shutil.which("rsvg-convert")
    if rsvg is None:
        pytest.skip("rsvg-convert is not installed")
    source = tmp_path / (name + ".svg")
    source.write_text(svg_text, encoding="utf-8")
    png = tmp_path / (name + ".png")
    subprocess.run([rsvg, "-b", "white", "--dpi-x", "72", "--dpi-y", "72", "-w", "80", "-h", "80", str(source),
                    "-o", str(png)], check=True)
    return Image.open(png).convert("RGB")


def agreement(a, b, tolerance=40):
    """The share of pixels whose channels all agree within `tolerance`."""
    diff = ImageChops.difference(a, b).getdata()
    return sum(1 for px in diff if max(px) <= tolerance) / len(diff)


def page_and_warnings(tmp_path, svg_text):
    import json
    from lanternquill import _native
    source = tmp_path / "in.svg"
    source.write_text(svg_text, encoding="utf-8")
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out)))
    return (out / report["pages"][0]["svg"]).read_text(encoding="utf-8"), report["warnings"]


@pytest.mark.parametrize("svg_text", [
    RECIPE, shadowed(DROP), shadowed(TRANSFER), shadowed(MATRIX_MERGE),
    # On a group, and under a transform that scales the offset and the blur.
    shadowed(DROP, '<g filter="url(#f)"><rect x="8" y="8" width="10" height="24" fill="#d22"/>'
                   '<rect x="22" y="8" width="10" height="24" fill="#2a2"/></g>'),
    shadowed(DROP, '<g transform="scale(0.5)"><rect x="16" y="16" width="48" height="48" fill="#d22" '
                   'filter="url(#f)"/></g>'),
    # The shape itself blurred or moved (SourceGraphic): a soft shadow drawn as a blurred dark
    # shape, a glow. It was drawn sharp, with a notice (icon themes' soft shadows became hard
    # dark blobs, a disc's soft rainbow hard wedges).
    shadowed(BLUR.format(d=2)),
    shadowed(BLUR.format(d=3), '<ellipse cx="20" cy="30" rx="14" ry="4" fill="#000" opacity="0.6" filter="url(#f)"/>'),
    shadowed(BLUR.format(d=1.5), '<g filter="url(#f)"><rect x="6" y="6" width="12" height="28" fill="#d22"/>'
                                 '<rect x="22" y="6" width="12" height="28" fill="#22d"/></g>'),
    shadowed('<filter id="f"><feOffset dx="4" dy="4"/></filter>'),
    shadowed('<filter id="f"><feGaussianBlur stdDeviation="2" result="b"/><feMerge><feMergeNode in="b"/>'
             '<feMergeNode in="SourceGraphic"/></feMerge></filter>'),
    shadowed(BLUR.format(d=2), '<g transform="scale(0.5)"><rect x="16" y="16" width="48" height="48" fill="#2a2" '
                               'filter="url(#f)"/></g>'),
    # A gradient of one colour shaded by its stops' opacity: a shadow's usual paint.
    shadowed(BLUR.format(d=2) + '<radialGradient id="g"><stop offset="0" stop-color="#000" stop-opacity="0.8"/>'
             '<stop offset="1" stop-color="#000" stop-opacity="0"/></radialGradient>',
             '<ellipse cx="20" cy="28" rx="16" ry="6" fill="url(#g)" filter="url(#f)"/>'),
], ids=["recipe", "drop shadow", "alpha transfer", "colour matrix", "group", "scaled", "blurred square",
        "soft shadow", "blurred group", "moved", "glow", "scaled blur", "blurred shading"])
def test_shadows_are_drawn_as_the_peer_draws_them(tmp_path, svg_text):
    page, warnings = page_and_warnings(tmp_path, svg_text)
    assert warnings == []
    ours, peer = render(tmp_path, "ours", page), render(tmp_path, "peer", svg_text)
    # The peer clips a blur to the filter region (the box and a tenth round it); the page's
    # shadow is not clipped, so a few edge pixels differ. Closer than the shape drawn
    # without its filter, in any case.
    unfiltered = render(tmp_path, "unfiltered", re.sub(r' filter="url\(#\w+\)"', "", svg_text))
    assert agreement(ours, peer) >= 0.95 and agreement(ours, peer) > agreement(unfiltered, peer), \
        (agreement(ours, peer), agreement(unfiltered, peer))


def test_a_blurred_gradient_of_several_colours_is_drawn_as_it_is(tmp_path):
    # One colour would not stand for it: drawn sharp, with the notice, as before.
    svg_text = shadowed(BLUR.format(d=2) + '<linearGradient id="g"><stop offset="0" stop-color="#fff"/>'
                        '<stop offset="1" stop-color="#08f"/></linearGradient>',
                        '<rect x="8" y="8" width="24" height="24" fill="url(#g)" filter="url(#f)"/>')
    page, warnings = page_and_warnings(tmp_path, svg_text)
    assert warnings == ["1" + DROPPED]
    assert "outer-shadow" not in page and 'fill="url(#' in page


def test_fe_drop_shadow_is_the_pages_shadow(tmp_path):
    # rsvg-convert here draws no feDropShadow (the element vanishes); browsers draw it.
    page, warnings = page_and_warnings(tmp_path, shadowed(DROP_SHADOW))
    assert warnings == []
    shadow = re.search(r"<filter id=\"outer-shadow-[^>]*>(.*?)</filter>", page, re.S).group(1)
    for part in ('stdDeviation="1"', 'dx="2" dy="3"', 'flood-color="#000044" flood-opacity="0.6"',
                 '<feMergeNode in="SourceGraphic"/>'):
        assert part in shadow, shadow


def test_the_recipe_paints_no_black_frame(tmp_path):
    page, _ = page_and_warnings(tmp_path, RECIPE)
    ours = render(tmp_path, "ours", page)
    # Between the shadowed square's edge and the green one: white (a shadow of 5%), not black.
    assert min(ours.getpixel((14, 40))) > 200 and ours.getpixel((40, 40))[1] > 150


@pytest.mark.parametrize("defs, shape, notice, drawn", [
    # Nothing of the shape a page draws: left out, not painted whole.
    ('<filter id="f"><feMorphology in="SourceAlpha" operator="dilate" radius="2"/></filter>', None, OMITTED, False),
    ('<filter id="f"></filter>', None, OMITTED, False),
    ('<filter id="f"><feFlood flood-color="#00f"/></filter>', None, OMITTED, False),
    # The shape kept, with what else the filter does not drawn.
    ('<filter id="f"><feTurbulence baseFrequency="0.1" result="t"/><feMerge><feMergeNode in="t"/>'
     '<feMergeNode in="SourceGraphic"/></feMerge></filter>', None, DROPPED, True),
    ('<filter id="f"><feMorphology operator="dilate" radius="2"/></filter>', None, DROPPED, True),
    # A filter that is not in the document: drawn as it is.
    ("", '<rect x="8" y="8" width="24" height="24" fill="#d22" filter="url(#missing)"/>', DROPPED, True),
], ids=["alpha morphology", "empty filter", "flood only", "turbulence merged", "dilated shape", "missing filter"])
def test_filters_not_drawn(tmp_path, defs, shape, notice, drawn):
    svg_text = shadowed(defs) if shape is None else shadowed(defs, shape)
    page, warnings = page_and_warnings(tmp_path, svg_text)
    assert warnings == ["1" + notice]
    assert ('fill="#dd2222"' in page) == drawn
