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


def peer_scores(tmp_path, svg_text, score):
    """`score` of our page against the peer's picture of the file, and of the file drawn without
    its masks against it; the page must come with no notice."""
    page, warnings = convert(tmp_path, svg_text)
    assert warnings == []
    ours, peer = render(tmp_path, "ours", page), render(tmp_path, "peer", svg_text)
    unmasked = render(tmp_path, "unmasked", re.sub(r' mask="url\(#\w+\)"', "", svg_text))
    return page, score(ours, peer), score(unmasked, peer)


@pytest.mark.parametrize("name", sorted(CASES))
def test_masks_draw_as_the_peer_draws_them(tmp_path, name):
    page, score, without = peer_scores(tmp_path, CASES[name], agreement)
    assert "<mask" in page
    assert score >= 0.98 > without, (score, without)


def ink(image, level=240):
    """The pixels whose darkest channel is below `level`, as a set of (x, y)."""
    width, _ = image.size
    return {(i % width, i // width) for i, px in enumerate(image.getdata()) if min(px) < level}


def ink_agreement(a, b):
    """The share of the pixels inked in either picture that the other inks within one pixel."""
    ours, theirs = ink(a), ink(b)
    near = lambda p, other: any((p[0] + dx, p[1] + dy) in other for dx in (-1, 0, 1) for dy in (-1, 0, 1))
    either = ours | theirs
    if not either:
        return 1.0
    return sum(1 for p in either if (p in ours or near(p, ours)) and (p in theirs or near(p, theirs))) / len(either)


WHITE = '<rect x="-50" y="-50" width="300" height="300" fill="#fff"/>'
REGIONS = {
    # The default region is the masked element's box widened by a tenth each side: a wide
    # stroke reaching past it is cut there.
    "default region cuts a stroke": doc(f'<mask id="m">{WHITE}</mask><rect x="40" y="15" width="20" height="20" '
                                        'fill="#0a0" stroke="#00f" stroke-width="20" mask="url(#m)"/>'),
    # A region in user space keeps the left part only.
    "user space region": doc(f'<mask id="m" maskUnits="userSpaceOnUse" x="0" y="0" width="30" height="50">{WHITE}'
                             '</mask><rect width="80" height="50" fill="red" mask="url(#m)"/>'),
    # Fractions and percentages of the box.
    "box fractions": doc(f'<mask id="m" x="0.25" y="0" width="0.5" height="0.5">{WHITE}</mask>'
                         '<rect x="20" y="10" width="60" height="30" fill="#c0c" mask="url(#m)"/>'),
    "box percentages": doc(f'<mask id="m" x="50%" y="-10%" width="50%" height="120%">{WHITE}</mask>'
                           '<circle cx="50" cy="25" r="20" fill="#088" mask="url(#m)"/>'),
    # Percentages of the viewport in user space.
    "user space percentages": doc(f'<mask id="m" maskUnits="userSpaceOnUse" x="0" y="50%" width="100%" '
                                  f'height="50%">{WHITE}</mask><rect x="10" y="5" width="80" height="40" '
                                  'fill="#840" mask="url(#m)"/>'),
    # Bounding-box content within a user-space region.
    "box content, user region": doc('<mask id="m" maskUnits="userSpaceOnUse" x="0" y="0" width="50" height="50" '
                                    'maskContentUnits="objectBoundingBox"><rect y="0.5" width="1" height="0.5" '
                                    'fill="#fff"/></mask><rect x="10" y="10" width="80" height="30" fill="#048" '
                                    'mask="url(#m)"/>'),
    # Under a turn, the region turns with the masked element's user space.
    "turned region": doc(f'<mask id="m" maskUnits="userSpaceOnUse" x="0" y="0" width="20" height="40">{WHITE}'
                         '</mask><g transform="translate(50 5) rotate(30)"><rect width="40" height="40" fill="#a50" '
                         'mask="url(#m)"/></g>'),
}


@pytest.mark.parametrize("name", sorted(REGIONS))
def test_mask_regions_limit_what_the_mask_lets_through(tmp_path, name):
    _, score, without = peer_scores(tmp_path, REGIONS[name], ink_agreement)
    assert score >= 0.97 > without, (score, without)


@pytest.mark.parametrize("size, drawn", [('width="0"', False), ('height="0"', False), ('width="-5"', True)])
def test_a_mask_region_of_no_extent_lets_nothing_through(tmp_path, size, drawn):
    """A zero size hides the masked element; a negative one is an error of the file, taken
    as missing (the peer draws the element)."""
    svg_text = doc(f'<mask id="m" {size}>{WHITE}</mask><rect width="50" height="50" fill="red" mask="url(#m)"/>')
    page, _ = convert(tmp_path, svg_text)
    ours, peer = ink(render(tmp_path, "ours", page)), ink(render(tmp_path, "peer", svg_text))
    assert (len(ours) > 1000) == drawn == (len(peer) > 1000) and (drawn or ours == set())


def test_a_mask_that_is_missing_masks_nothing(tmp_path):
    page, _ = convert(tmp_path, doc('<rect width="50" height="50" fill="red" mask="url(#nothing)"/>'))
    assert "<mask" not in page and 'fill="#ff0000"' in page


def test_a_masked_icon_in_a_page_keeps_its_mask(tmp_path):
    html = ("<html><body><p>Icon</p>" + CASES["recipe"].replace('width="100" height="50"', 'width="100" height="50"')
            + "</body></html>")
    page, _ = convert(tmp_path, html, "page.html")
    masks = re.findall(r'<mask id="([^"]+)"', page)
    assert len(masks) == 1 and f'mask="url(#{masks[0]})"' in page
