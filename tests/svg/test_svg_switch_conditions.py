"""A `switch` of SVG input draws the first of its direct children whose conditions hold:
requiredExtensions names no extension (none is supported) and systemLanguage names English,
the language pages are drawn for; requiredFeatures is no condition. The others are not
drawn, nor is anything when no child qualifies."""

import re

import pytest

from svg_input_helpers import SVG_NS, drawn_part, svg_input_page


def fills_of(tmp_path, body):
    page = drawn_part(svg_input_page(tmp_path, f'<svg {SVG_NS} width="100" height="50">{body}</svg>'))
    return re.findall(r'<path id="svg-[^"]*"[^>]* fill="([^"]*)"', page)


def switch(first_conditions, *more):
    """A red square with the conditions, then a green one (and those `more` gives) after it."""
    children = f'<rect fill="red" width="50" height="50" {first_conditions}/>' + "".join(more)
    return f'<switch>{children}<rect fill="green" x="50" width="50" height="50"/></switch>'


@pytest.mark.parametrize("conditions, fills", [
    ('requiredExtensions="http://example.org/bogus"', ["#008000"]),
    ('requiredExtensions="http://ns.adobe.com/AdobeIllustrator/10.0/ http://example.org/x"', ["#008000"]),
    ('requiredExtensions=""', ["#ff0000"]),
    ('systemLanguage="en"', ["#ff0000"]),
    ('systemLanguage="fr, en-GB"', ["#ff0000"]),
    ('systemLanguage="EN-us"', ["#ff0000"]),
    ('systemLanguage="de"', ["#008000"]),
    ('systemLanguage="eng"', ["#008000"]),
    ('systemLanguage=""', ["#008000"]),
    ('requiredFeatures="http://www.w3.org/TR/SVG11/feature#Extensibility"', ["#ff0000"]),
    ('requiredFeatures="http://example.org/bogus"', ["#ff0000"]),
    ('systemLanguage="en" requiredExtensions="http://example.org/bogus"', ["#008000"]),
    ("", ["#ff0000"]),
])
def test_first_child_whose_conditions_hold(tmp_path, conditions, fills):
    assert fills_of(tmp_path, switch(conditions)) == fills


def test_later_children_are_tested_in_order(tmp_path):
    body = ('<switch><rect fill="red" width="9" height="9" systemLanguage="de"/>'
            '<g systemLanguage="fr"><rect fill="blue" width="9" height="9"/></g>'
            '<g requiredExtensions="x"/>'
            '<circle fill="yellow" r="4" cx="5" cy="5" systemLanguage="en"/>'
            '<rect fill="green" width="9" height="9"/></switch>')
    assert fills_of(tmp_path, body) == ["#ffff00"]


def test_no_child_qualifies(tmp_path):
    body = ('<switch><rect fill="red" width="9" height="9" systemLanguage="de"/>'
            '<rect fill="blue" width="9" height="9" requiredExtensions="x"/></switch>'
            '<rect fill="green" width="9" height="9"/>')
    assert fills_of(tmp_path, body) == ["#008000"]


def test_conditions_of_nested_switches(tmp_path):
    body = ('<switch><switch systemLanguage="de"><rect fill="red" width="9" height="9"/></switch>'
            '<switch><rect fill="blue" width="9" height="9" requiredExtensions="x"/>'
            '<rect fill="green" width="9" height="9"/></switch>'
            '<rect fill="yellow" width="9" height="9"/></switch>')
    assert fills_of(tmp_path, body) == ["#008000"]
