"""currentColor in SVG input: the colour property is inherited (attribute, `style`, the file's
own style sheet), and currentColor in a fill, a stroke or a stop colour paints with the
colour of the element that paints, as icon themes colour their symbolic icons."""

import re

import pytest

from svg_input_helpers import SVG_NS, drawn_part, svg_input_page


def page_of(tmp_path, body, root=""):
    return drawn_part(svg_input_page(tmp_path, f'<svg {SVG_NS} width="16" height="16" {root}>{body}</svg>'))


def paints_of(page):
    """(fill, stroke) of every shape of the page."""
    return [(m.group(1), m.group(2)) for m in
            re.finditer(r'<path id="svg-[^"]*"[^>]* fill="([^"]*)"[^>]* stroke="([^"]*)"', page)]


RECT = '<rect width="10" height="10" {}/>'
SCHEME = '<style id="current-color-scheme">.ColorScheme-Text {{ color:#232629; }} .fg {{ color:#eff0f1 }}</style>'


@pytest.mark.parametrize("root, body, paints", [
    pytest.param('color="#ff0000"', RECT.format('fill="currentColor"'), [("#ff0000", "none")], id="root-attribute"),
    pytest.param("", SCHEME.format() + RECT.format('class="fg" fill="currentColor"'), [("#eff0f1", "none")],
                 id="style-sheet-class"),
    pytest.param("", SCHEME.format() + '<path class="ColorScheme-Text" style="fill:currentColor;fill-opacity:1;'
                 'stroke:none" d="M0 0h4v4z"/>', [("#232629", "none")], id="icon-theme-scheme"),
    pytest.param("", SCHEME.format() + '<g class="fg">' + RECT.format('fill="currentColor"') + "</g>",
                 [("#eff0f1", "none")], id="inherited-from-a-group-class"),
    # The keyword is inherited: each element paints with its own colour.
    pytest.param('color="red"', '<g fill="currentColor">' + RECT.format('color="blue"') + RECT.format("") + "</g>",
                 [("#0000ff", "none"), ("#ff0000", "none")], id="keyword-inherited"),
    pytest.param("", RECT.format('style="fill:currentColor;color:#00ff00" stroke="currentColor"'),
                 [("#00ff00", "#00ff00")], id="style-order-does-not-matter"),
    pytest.param('style="color:#123456"', RECT.format('color="inherit" fill="currentColor"'), [("#123456", "none")],
                 id="inherit-and-root-style"),
    pytest.param('color="#123456"', RECT.format('color="currentColor" fill="currentColor"'), [("#123456", "none")],
                 id="colour-of-current-colour-is-inherited"),
    pytest.param("", RECT.format('fill="currentColor"'), [("#000000", "none")], id="initial-black"),
    pytest.param('color="#ff0000"', RECT.format('fill="currentColor" color="bogus"'), [("#ff0000", "none")],
                 id="unreadable-colour-keeps-inherited"),
    pytest.param('color="#ff0000"', '<line x2="9" y2="9" stroke="currentColor"/>', None, id="line-stroke"),
])
def test_current_color_takes_the_colour_property(tmp_path, root, body, paints):
    page = page_of(tmp_path, body, root)
    if paints is None:
        assert re.search(r'<path id="svg-line-1"[^>]* stroke="#ff0000"', page)
    else:
        assert paints_of(page) == paints


def test_stop_colour_and_text(tmp_path):
    body = ('<linearGradient id="g" color="#00ff00"><stop offset="0" stop-color="currentColor"/>'
            '<stop offset="1" stop-color="#0000ff"/></linearGradient>'
            '<rect width="10" height="10" fill="url(#g)"/>'
            '<text x="1" y="12" fill="currentColor" color="#ff00ff">t<tspan color="#00ffff">u</tspan></text>')
    page = page_of(tmp_path, body, 'color="#ff0000"')
    stops = re.findall(r'<stop offset="[^"]*" stop-color="([^"]*)"', page)
    assert stops == ["#00ff00", "#0000ff"]
    assert re.findall(r'<tspan [^>]*fill="([^"]*)"[^>]*>([^<]*)</tspan>', page) == [("#ff00ff", "t"), ("#00ffff", "u")]
