"""The CSS cascade of SVG input: an element's `style` declarations win over its presentation
attributes, the file's style sheet rules over the attributes too, whatever their order in the
tag. A presentation attribute won over the element's own style (editors leave both forms on
one element), so dimming layers vanished and gradient stops painted nothing."""

import re

import pytest

from svg_input_helpers import SVG_NS, drawn_part, svg_input_page


def painted(tmp_path, body, head=""):
    """(fill, fill-opacity) of each path the page draws, in order."""
    page = drawn_part(svg_input_page(tmp_path, f'<svg {SVG_NS} width="60" height="60">{head}{body}</svg>'))
    return [(re.search(r'fill="([^"]+)"', p).group(1), float(re.search(r'fill-opacity="([^"]+)"', p).group(1))
             if "fill-opacity" in p else 1.0)
            for p in re.findall(r"<path [^>]*>", page) if 'id="page_bg' not in p and "page-background" not in p]


@pytest.mark.parametrize("head, body, expected", [
    # The recipe: style says opacity 1, the attribute 0; the style wins.
    ("", '<rect width="9" height="9" style="fill:#000;opacity:1" opacity="0"/>', [("#000000", 1.0)]),
    ("", '<rect width="9" height="9" opacity="0" style="opacity:1"/>', [("#000000", 1.0)]),
    ("", '<rect width="9" height="9" style="fill:#00ff00" fill="#ff0000"/>', [("#00ff00", 1.0)]),
    ("", '<rect width="9" height="9" style="fill-opacity:0.5" fill-opacity="1"/>', [("#000000", 0.5)]),
    # Inherited: a group's style over its attribute.
    ("", '<g style="fill:#0000ff" fill="#ff0000"><rect width="9" height="9"/></g>', [("#0000ff", 1.0)]),
    ("", '<g style="opacity:0.5" opacity="1"><rect width="9" height="9"/></g>', [("#000000", 0.5)]),
    # A style sheet rule over the attribute, the element's style over the rule.
    ("<style>.a { fill: #00ff00 }</style>", '<rect class="a" width="9" height="9" fill="#ff0000"/>', [("#00ff00", 1.0)]),
    ("<style>.a { fill: #00ff00 }</style>", '<rect class="a" width="9" height="9" style="fill:#0000ff"/>',
     [("#0000ff", 1.0)]),
    ("<style>rect { opacity: 0.25 }</style>", '<rect width="9" height="9" opacity="1"/>', [("#000000", 0.25)]),
    # display: the style's over the attribute, either way round.
    ("", '<rect width="9" height="9" style="display:inline" display="none"/>', [("#000000", 1.0)]),
    ("", '<rect width="9" height="9" display="inline" style="display:none"/>', []),
], ids=["recipe", "attribute after", "fill", "fill-opacity", "group fill", "group opacity", "rule over attribute",
        "style over rule", "type rule", "display shown", "display hidden"])
def test_style_declarations_win_over_presentation_attributes(tmp_path, head, body, expected):
    assert painted(tmp_path, body, head) == expected


def test_gradient_stops_used_through_a_reference_take_their_style(tmp_path):
    # Stops whose attributes say white and clear but whose style says black and opaque,
    # used through another gradient's xlink:href: they painted nothing.
    head = ('<defs><linearGradient id="g0"><stop offset="0" stop-color="#fff" stop-opacity="0" '
            'style="stop-color:#000;stop-opacity:1"/><stop offset="1" style="stop-color:#000;stop-opacity:1" '
            'stop-color="#fff" stop-opacity="0"/></linearGradient>'
            '<linearGradient id="g1" xmlns:xlink="http://www.w3.org/1999/xlink" xlink:href="#g0"/></defs>')
    page = svg_input_page(tmp_path, f'<svg {SVG_NS} width="60" height="60">{head}'
                                    '<rect width="60" height="60" fill="url(#g1)"/></svg>')
    stops = re.findall(r"<stop [^>]*>", page)
    assert stops and all('stop-color="#000000"' in s and 'stop-opacity="1"' in s for s in stops), stops


def test_a_clip_path_given_by_style_wins_over_the_attribute(tmp_path):
    head = ('<defs><clipPath id="small"><rect width="5" height="5"/></clipPath>'
            '<clipPath id="big"><rect width="50" height="50"/></clipPath></defs>')
    page = svg_input_page(tmp_path, f'<svg {SVG_NS} width="60" height="60">{head}'
                                    '<rect width="40" height="40" clip-path="url(#small)" style="clip-path:url(#big)"/>'
                                    '</svg>')
    clips = re.findall(r'<clipPath id="[^"]*"[^>]*><path d="([^"]+)"', page)
    assert clips == ["M 0 0 L 50 0 L 50 50 L 0 50 L 0 0 Z"]
