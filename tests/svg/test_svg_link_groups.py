"""SVG links (`<a>`) are groups: their transform, opacity and clip hold for what they hold.
Icons of a theme place their tiles with `<a transform="translate(24,0)">`; the tiles were all
drawn over the first one. Inside a text a link is a run of the text."""

import json
import re
import shutil
import subprocess

import pytest
from PIL import Image, ImageChops

from lanternquill import _native


def doc(body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="100" '
            f'height="50">{body}</svg>')


def convert(tmp_path, svg_text):
    source = tmp_path / "in.svg"
    source.write_text(svg_text, encoding="utf-8")
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out)))
    return (out / report["pages"][0]["svg"]).read_text(encoding="utf-8")


def render(tmp_path, name, svg_text):
    rsvg = shutil.which("rsvg-convert")
    if rsvg is None:
        pytest.skip("rsvg-convert is not installed")
    (tmp_path / (name + ".svg")).write_text(svg_text, encoding="utf-8")
    subprocess.run([rsvg, "-b", "white", "-w", "100", "-h", "50", str(tmp_path / (name + ".svg")), "-o",
                    str(tmp_path / (name + ".png"))], check=True)
    return Image.open(tmp_path / (name + ".png")).convert("RGB")


def agreement(a, b, tolerance=40):
    diff = ImageChops.difference(a, b).getdata()
    return sum(1 for px in diff if max(px) <= tolerance) / len(diff)


TILE = '<rect width="20" height="20" fill="#2a2"/>'
CASES = {
    "translated tiles": doc(f'<a>{TILE}</a><a transform="translate(24,0)">{TILE}</a>'
                            f'<a xlink:href="#x" transform="translate(48,24)">{TILE}</a>'),
    "opacity": doc(f'<a opacity="0.3" transform="translate(10,10)"><rect width="60" height="30" fill="#00f"/></a>'),
    "nested in a group": doc(f'<g transform="scale(2)"><a transform="translate(20,5)">{TILE}</a></g>'),
    "clipped": doc('<clipPath id="c"><rect width="10" height="50"/></clipPath>'
                   f'<a clip-path="url(#c)" transform="translate(5,5)"><rect width="60" height="40" fill="#c00"/></a>'),
}


@pytest.mark.parametrize("name", sorted(CASES))
def test_a_link_is_drawn_as_a_group(tmp_path, name):
    svg_text = CASES[name]
    page = convert(tmp_path, svg_text)
    ours, peer = render(tmp_path, "ours", page), render(tmp_path, "peer", svg_text)
    # What was drawn: the link's content without its own attributes.
    as_plain = render(tmp_path, "plain", re.sub(r"<a\b[^>]*>", "<g>", svg_text).replace("</a>", "</g>"))
    assert agreement(ours, peer) >= 0.99 > agreement(as_plain, peer)


def test_a_link_inside_a_text_is_a_run_of_it(tmp_path):
    page = convert(tmp_path, doc('<text x="5" y="30" font-size="12">Go <a href="#x" transform="translate(50 0)">'
                                 'there</a> now</text>'))
    assert "Go" in page and "there" in page and "now" in page
    assert page.count("<text") == 1
