#!/usr/bin/env python3
"""White space of SVG texts against rsvg-convert: each recipe is converted by our SVG input,
the characters of the text run it draws are written back into a text element that keeps
every space, and rsvg-convert must draw that element exactly as it draws the recipe itself
(same pixels). Recipes cover xml:space="preserve" on the text and inherited from a group,
xml:space="default" switching back, tabs, line breaks (CR LF once), leading and trailing
spaces under an end anchor, and the default rule.

    PYTHONPATH=python /usr/bin/python3 bench/svg_white_space_peer.py

Prints one line per recipe and exits non-zero when any differs."""

import io
import json
import pathlib
import re
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

from lanternquill import _native

HEAD = '<svg xmlns="http://www.w3.org/2000/svg" width="300" height="40">'
RECIPES = [
    '<text x="10" y="20" xml:space="preserve">a   b\tc\nd</text>',
    '<g xml:space="preserve"><text x="10" y="20">  lead and trail  </text></g>',
    '<g xml:space="preserve"><text x="10" y="20" xml:space="default">  x \n   y  </text></g>',
    '<g xml:space="preserve"><text x="290" y="20" text-anchor="end">end   </text></g>',
    '<text x="290" y="20" text-anchor="end" xml:space="preserve">a\r\nb\rc</text>',
    '<text x="150" y="20" text-anchor="middle" xml:space="preserve"> mid  dle </text>',
    '<text x="10" y="20" xml:space="preserve">a<tspan>  b  </tspan>c</text>',
    '<text x="10" y="20">  p   q  </text>',
]


def render(svg):
    png = subprocess.run(["rsvg-convert", "-f", "png"], input=svg.encode(), capture_output=True, check=True).stdout
    return np.asarray(Image.open(io.BytesIO(png)).convert("RGBA"))


def drawn_run(recipe, work):
    source = work / "in.svg"
    source.write_bytes((HEAD + recipe + "</svg>").encode())
    out = work / "out"
    report = json.loads(_native._convert_json(str(source), str(out)))
    page = (out / report["pages"][0]["svg"]).read_text(encoding="utf-8")
    (text,) = re.findall(r'<tspan xml:space="preserve"[^>]*>([^<]*)</tspan>', page)
    for path in out.iterdir():
        path.unlink()
    out.rmdir()
    return text


def main():
    differing = 0
    with tempfile.TemporaryDirectory() as tmp:
        work = pathlib.Path(tmp)
        for recipe in RECIPES:
            text = drawn_run(recipe, work)
            x, anchor = re.search(r'x="(\d+)"', recipe).group(1), "start"
            found = re.search(r'text-anchor="(\w+)"', recipe)
            if found:
                anchor = found.group(1)
            twin = f'<text x="{x}" y="20" text-anchor="{anchor}" xml:space="preserve">{text}</text>'
            same = np.array_equal(render(HEAD + recipe + "</svg>"), render(HEAD + twin + "</svg>"))
            differing += not same
            print(f"{'same' if same else 'DIFFERS':8s}{recipe!r:90s} drawn {text!r}")
    print(f"{len(RECIPES) - differing} of {len(RECIPES)} recipes drawn as rsvg-convert draws them")
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
