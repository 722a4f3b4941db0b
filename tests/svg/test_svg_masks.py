"""SVG masks: the masked content was drawn whole, without a word (design tools clip shapes
with `<mask fill="white"><use xlink:href="#path"/></mask>`). A mask's drawing becomes a mask
of the page: luminance or alpha, its content in the masked element's user space or its
bounding box's (maskContentUnits), `<use>` inside it drawn as anywhere else."""

import json
import re
import shutil
import subprocess

import pytest
from PIL import Image, ImageChops

from lanternquill import _native

XLINK = 'xmlns:xlink="http://www.w3.org/1999/xlink"'


def doc(body, width=100, height=50):
    return f'<svg xmlns="http://www.w3.org/2000/svg" {XLINK} width="{width}" height="{height}">{body}</svg>'


def convert(tmp_path, svg_text, name="in.svg"):
    source = tmp_path / name
    source.write_text(svg_text, encoding="utf-8")
    out = tmp_path / ("out-" + name)
    report = json.loads(_native._convert_json(str(source), str(out)))
    return (out / report["pages"][0]["svg"]).read_text(encoding="utf-8"), report["warnings"]


def render(tmp_path, name, svg_text):
    rsvg = shutil.which("rsvg-convert")
    if rsvg is None:
        pytest.skip("rsvg-convert is not installed")
    source = tmp_path / (name + ".svg")
    source.write_text(svg_text, encoding="utf-8")
    png = tmp_path / (name + ".png")
    subprocess.run([rsvg, "-b", "white", "--dpi-x", "72", "--dpi-y", "72", "-w", "100", "-h", "100", str(source),
                    "-o", str(png)], check=True)
    return Image.open(png).convert("RGB")


def agreement(a, b, tolerance=40):
    diff = ImageChops.difference(a, b).getdata()
    return sum(1 for px in diff if max(px) <= tolerance) / len(diff)


CASES = {
    # The recipe: the left half of a red square.
    "recipe": doc('<mask id="m"><rect width="25" height="50" fill="white"/></mask>'
                  '<rect width="50" height="50" fill="red" mask="url(#m)"/>'),
    # A design tool's mask: white paint inherited by a use of a path.
    "use inside": doc('<defs><path id="p" d="M10 10 H50 V50 Z"/><mask id="m" fill="white"><use xlink:href="#p"/>'
                      '</mask></defs><g mask="url(#m)"><rect width="60" height="30" fill="#06c"/>'
                      '<rect y="30" width="60" height="30" fill="#c60"/></g>', 60, 60),
    # Luminance: grey lets half through; bounding-box content units.
    "bounding box": doc('<mask id="b" maskContentUnits="objectBoundingBox"><rect x="0.5" width="0.5" height="1" '
                        'fill="#fff"/><rect width="0.5" height="1" fill="#808080"/></mask>'
                        '<rect x="10" y="10" width="80" height="30" fill="green" mask="url(#b)"/>'),
    # Under a transform, the mask's content in the masked element's user space.
    "transformed": doc('<mask id="m"><circle cx="20" cy="20" r="15" fill="#fff"/></mask>'
                       '<g transform="translate(40 5) scale(0.8)"><rect width="50" height="50" fill="#909" '
                       'mask="url(#m)"/></g>'),
    # Alpha masks take the content's opacity, not its colour.
    "alpha": doc('<mask id="a" style="mask-type:alpha"><rect width="50" height="50" fill="#000" fill-opacity="0.5"/>'
                 '</mask><rect width="80" height="40" fill="#00f" mask="url(#a)"/>'),
}


@pytest.mark.parametrize("name", sorted(CASES))
def test_masks_draw_as_the_peer_draws_them(tmp_path, name):
    svg_text = CASES[name]
    page, warnings = convert(tmp_path, svg_text)
    assert warnings == []
    assert "<mask" in page
    ours, peer = render(tmp_path, "ours", page), render(tmp_path, "peer", svg_text)
    unmasked = render(tmp_path, "unmasked", re.sub(r' mask="url\(#\w+\)"', "", svg_text))
    assert agreement(ours, peer) >= 0.98 > agreement(unmasked, peer), (agreement(ours, peer), agreement(unmasked, peer))


def test_a_mask_that_is_missing_masks_nothing(tmp_path):
    page, _ = convert(tmp_path, doc('<rect width="50" height="50" fill="red" mask="url(#nothing)"/>'))
    assert "<mask" not in page and 'fill="#ff0000"' in page


def test_a_masked_icon_in_a_page_keeps_its_mask(tmp_path):
    html = ("<html><body><p>Icon</p>" + CASES["recipe"].replace('width="100" height="50"', 'width="100" height="50"')
            + "</body></html>")
    page, _ = convert(tmp_path, html, "page.html")
    masks = re.findall(r'<mask id="([^"]+)"', page)
    assert len(masks) == 1 and f'mask="url(#{masks[0]})"' in page
