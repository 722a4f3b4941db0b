"""Translucent shapes are drawn without a page-sized layer each (their opacity moved into the
paint's): the pictures are the same as those drawn through layers."""

import pytest

from imaging.imaging_case_helpers import png_file_pixels
from reverse_helpers import reverse, svg_page, write

# An empty style sheet keeps every shape on its layer (rules could change paints), so the
# same page with one is the twin drawn the renderer's own way.
LAYERED = "<style></style>"

GRADIENT = ('<linearGradient id="g"><stop offset="0" stop-color="#f00"/>'
            '<stop offset="1" stop-color="#00f" stop-opacity="0.6"/></linearGradient>')


def pixels(tmp_path, name, svg):
    """The page's PNG composited on white: RGB rows, with the count of inked pixels."""
    reverse(write(tmp_path / f"{name}.svg", svg), tmp_path / f"{name}.png")
    width, height, colour, rows = png_file_pixels((tmp_path / f"{name}.png").read_bytes())
    assert colour == 6
    out, inked = [], 0
    for row in rows:
        line = []
        for x in range(0, width * 4, 4):
            alpha = row[x + 3]
            inked += alpha > 0
            line += [(c * alpha + 255 * (255 - alpha) + 127) // 255 for c in row[x:x + 3]]
        out.append(line)
    return width, height, out, inked


def worst_difference(a, b):
    assert a[:2] == b[:2]
    return max(abs(p - q) for row_a, row_b in zip(a[2], b[2]) for p, q in zip(row_a, row_b))


@pytest.mark.parametrize("body", [
    # Overlapping fills: each one is composited over what lies under it.
    "".join(f'<circle cx="{20 + 9 * i}" cy="30" r="18" fill="#{i % 3 * 7}0c" opacity="0.8"/>' for i in range(8)),
    # Opacity times the fill opacity, own and inherited.
    '<g fill-opacity="0.5"><rect x="5" y="5" width="60" height="40" fill="green" opacity="0.7"/>'
    '<rect x="30" y="20" width="60" height="30" fill="red" fill-opacity="0.9" opacity="0.6"/></g>',
    # Strokes only, a self-crossing one among them: a stroke covers each pixel once.
    '<path d="M5 5 L95 55 L95 5 L5 55 Z" fill="none" stroke="#036" stroke-width="9" opacity="0.5"/>'
    '<line x1="0" y1="30" x2="100" y2="30" stroke="orange" stroke-width="12" style="opacity:.65"/>',
    # A gradient fill with a translucent stop.
    GRADIENT + '<ellipse cx="50" cy="30" rx="45" ry="25" fill="url(#g)" opacity="0.75"/>',
    # Inside a translucent group (whose own layer stays) and under a transform.
    '<g opacity="0.5"><g transform="rotate(20 50 30)"><rect x="20" y="10" width="60" height="40" fill="#808"'
    ' opacity="0.5"/></g></g>',
], ids=["overlapping-fills", "fill-opacity", "strokes", "gradient", "group"])
def test_folded_shapes_draw_as_their_layers(tmp_path, body):
    folded = pixels(tmp_path, "folded", svg_page("100", "60", body))
    layered = pixels(tmp_path, "layered", svg_page("100", "60", LAYERED + body))
    assert folded[3] > 500
    assert worst_difference(folded, layered) <= 2


def test_many_translucent_paths_and_texts(tmp_path):
    # The page of the speed bench in small: the translucent paths and the texts among them.
    body = "".join(f'<path d="M{i % 20 * 5} {i // 20 * 3} l 30 10 l -20 15 z" fill="#{i % 7}6{i % 5}"'
                   f' opacity="0.8"/>' for i in range(200))
    body += "".join(f'<text x="{i % 5 * 20}" y="{5 + i // 5 * 6}" font-size="5">t{i}</text>' for i in range(50))
    folded = pixels(tmp_path, "folded", svg_page("100", "60", body))
    layered = pixels(tmp_path, "layered", svg_page("100", "60", LAYERED + body))
    assert worst_difference(folded, layered) <= 3


@pytest.mark.parametrize("body", [
    '<rect x="20" y="10" width="50" height="30" transform="rotate(25 45 25)" fill="#0a6" stroke="#333"'
    ' stroke-width="4" opacity="0.6"/>',
    '<circle cx="40" cy="30" r="22" fill="#c30" stroke="#036" stroke-width="7" opacity="0.8"/>'
    '<ellipse cx="60" cy="30" rx="35" ry="12" fill="#fc0" stroke="#000" stroke-width="0.7" opacity="0.8"/>',
    # A sharp miter reaches far past the points; a square cap past the line's end.
    '<polygon points="10,50 90,40 12,46" fill="#09c" stroke="#900" stroke-width="5" stroke-miterlimit="10"'
    ' opacity="0.7"/><line x1="10" y1="10" x2="80" y2="15" stroke="#000" stroke-width="8"'
    ' stroke-linecap="square" fill="red" opacity="0.5"/>',
    # Curves and arcs bulge past their end points; a stroke width inherited from a group.
    '<g stroke-width="6" stroke="#222"><path d="M 10 40 c 20 -60 40 60 60 0 a 12 18 0 1 1 -25 10 z" fill="#6c6"'
    ' opacity="0.75"/></g>',
    # Under a scaling group, and a stroke width in other units (left on its page-sized layer).
    '<g transform="translate(5 2) scale(0.5)"><rect x="10" y="10" width="150" height="90" fill="#36c"'
    ' stroke="#f0f" stroke-width="10" opacity="0.5"/></g><rect x="60" y="5" width="30" height="20" fill="#333"'
    ' stroke="#0f0" stroke-width="5%" opacity="0.4"/>',
], ids=["rotated-rect", "circle-ellipse", "miter-and-cap", "curves-arcs", "scaled-and-units"])
def test_shapes_with_both_paints_draw_as_their_layers(tmp_path, body):
    bounded = pixels(tmp_path, "bounded", svg_page("100", "60", body))
    layered = pixels(tmp_path, "layered", svg_page("100", "60", LAYERED + body))
    assert bounded[3] > 500
    assert worst_difference(bounded, layered) <= 3
