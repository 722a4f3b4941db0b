"""Component code, HTML pages, data URIs and path data; text from the SVG never becomes
code of the generated component."""

import base64

import pytest

from reverse_helpers import reverse, write

NS = 'xmlns="http://www.w3.org/2000/svg"'


def code(tmp_path, svg, name):
    source = write(tmp_path / "in.svg", svg)
    reverse(source, tmp_path / name)
    return (tmp_path / name).read_text()


def page(body, root_extra=""):
    return f'<?xml version="1.0"?>\n<svg {NS} width="24" height="24"{root_extra}>\n{body}\n</svg>\n'


class TestJsx:
    def test_skeleton_renames_and_props(self, tmp_path):
        svg = page('  <path class="a" stroke-width="2" fill-rule="evenodd" d="M0 0"/><!-- note -->\r\n'
                   '  <svg x="1"/>')
        text = code(tmp_path, svg, "my-icon.tsx")
        assert text == (
            "import React from 'react';\n\n"
            "export const MyIcon: React.FC<React.SVGProps<SVGSVGElement>> = (props) => (\n"
            f'  <svg {{...props}} {NS} width="24" height="24">\n'
            '    <path className="a" strokeWidth="2" fillRule="evenodd" d="M0 0"/>\n'
            '    <svg x="1"/>\n'
            '  </svg>\n'
            ");\n\nexport default MyIcon;\n")

    @pytest.mark.parametrize("attr, converted", [
        ('style="fill: red; stroke-width:2"', "style={{ fill: 'red', strokeWidth: '2' }}"),
        ("style='a:b;c'", "style={{ a: 'b' }}"),
        ('style=""', "style={{}}"),
        ('style="content:\'x\'"', "style={{ content: '\\'x\\'' }}"),
        ('data-style="-webkit-transform: none"', "data-style={{ WebkitTransform: 'none' }}"),
        ('font-style="italic"', 'fontStyle="italic"'),
        # A key that is no identifier is a string (the brace belongs to the quoted value).
        ('style="b}:c"', "style={{ 'b}': 'c' }}"),
    ])
    def test_style_objects(self, tmp_path, attr, converted):
        text = code(tmp_path, page(f"<rect {attr}/>"), "a.jsx")
        assert f"<rect {converted}/>" in text

    def test_text_braces_are_literal(self, tmp_path):
        text = code(tmp_path, page("<text>{alert(1)} and }</text><style>.a{fill:red}</style>"), "a.jsx")
        assert "<text>{'{'}alert(1){'}'} and {'}'}</text>" in text
        # A style sheet is a template literal child: its braces are CSS, not expressions.
        assert "<style>{`.a{fill:red}`}</style>" in text

    def test_style_inside_values_and_text_is_left_alone(self, tmp_path):
        text = code(tmp_path, page("<text>style=\"</text><rect id='style=\"p:{...alert(1)} z=\"'/>"), "a.jsx")
        assert "<text>style=\"</text>" in text
        assert "id='style=\"p:{...alert(1)} z=\"'" in text

    def test_one_line_document_keeps_its_markup(self, tmp_path):
        # The declaration goes, the picture on the same line stays.
        text = code(tmp_path, f'<?xml version="1.0"?><svg {NS} width="1" height="1"/>', "a.jsx")
        assert text == ("import React from 'react';\n\nexport const A = (props) => (\n"
                        f'  <svg {{...props}} {NS} width="1" height="1"/>\n);\n\nexport default A;\n')

    def test_comment_markers_inside_values_are_values(self, tmp_path):
        text = code(tmp_path, page('<desc id="&lt;!--"/><!-- a comment --><rect title="x<!--y"/>'), "a.jsx")
        assert '<desc id="&lt;!--"/><rect title="x<!--y"/>' in text and "a comment" not in text


class TestTemplates:
    def test_vue(self, tmp_path):
        text = code(tmp_path, page('<text class="t">{{ constructor.constructor("alert(1)")() }}</text>\n'
                                   '<rect v-html="x" :fill="y"/>'), "c.vue")
        assert text.startswith(f'<template>\n  <svg {NS} width="24" height="24">\n')
        assert '&#123;&#123; constructor.constructor("alert(1)")() &#125;&#125;' in text
        assert '<rect data-v-html="x" data-:fill="y"/>' in text
        assert text.endswith("</svg>\n</template>\n\n<script setup>\n// Vue 3 SVG Icon component\n</script>\n")

    def test_svelte(self, tmp_path):
        text = code(tmp_path, page('<text>{@html x}</text><rect fill="{alert(1)}"/>'), "c.svelte")
        assert text.startswith("<script>\n  // Svelte SVG Icon component\n</script>\n\n"
                               f'<svg {{...$$restProps}} {NS} width="24" height="24">\n')
        assert "<text>&#123;@html x&#125;</text>" in text and 'fill="&#123;alert(1)&#125;"' in text

    def test_html_page(self, tmp_path):
        text = code(tmp_path, page("<circle r='1'/>"), "A&B's <page>.html")
        lines = text.split("\n")
        assert lines[0] == "<!DOCTYPE html>" and lines[5] == "  <title>A&amp;B&#39;s &lt;page&gt;</title>"
        assert lines[35] == '  <div class="svg-container">'
        assert lines[36] == f'    <svg {NS} width="24" height="24">'
        assert lines[-4:] == ["  </div>", "</body>", "</html>", ""]
        assert len(lines) == 39 + 3 + 1  # 39 fixed lines, three SVG lines, the final line end


class TestDataWriters:
    def test_data_uri_is_the_bytes(self, tmp_path):
        svg = page("<circle r='1'/>")
        text = code(tmp_path, svg, "x.datauri")
        assert text.startswith("data:image/svg+xml;base64,") and not text.endswith("\n")
        assert base64.b64decode(text.split(",", 1)[1]) == svg.encode()

    def test_path_data(self, tmp_path):
        svg = page('<path d=" "/><path d="M0 0L1 1"/><g><path id="b" d="M2 2&#10;Z"/></g>'
                   '<svg:path xmlns:svg="http://www.w3.org/2000/svg" d="M9 9"/>')
        assert code(tmp_path, svg, "x.path") == "M0 0L1 1\nM2 2&#10;Z"

    @pytest.mark.parametrize("body, expected", [
        # Definitions draw nothing where they stand.
        ('<defs><path id="p" d="M0 0 H7777 V7777 H0 Z"/></defs><path d="M1 1"/>', "M1 1"),
        ('<mask id="m"><path d="M2 2"/></mask><clipPath id="c"><path d="M3 3"/></clipPath><path d="M1 1"/>', "M1 1"),
        ('<pattern id="t"><path d="M4 4"/></pattern><marker id="k"><path d="M5 5"/></marker>'
         '<symbol id="s"><path d="M6 6"/></symbol><path d="M1 1"/>', "M1 1"),
        ('<defs><g id="g"><mask id="m"><path d="M2 2"/></mask><path d="M3 3"/></g></defs><path d="M1 1"/>', "M1 1"),
        # What a use draws from them is drawn, where the use stands.
        ('<defs><path id="p" d="M7 7"/></defs><path d="M1 1"/><use href="#p"/>', "M1 1\nM7 7"),
        ('<use xlink:href="#s" xmlns:xlink="http://www.w3.org/1999/xlink"/><symbol id="s"><path d="M6 6"/>'
         '<path d="M8 8"/></symbol>', "M6 6\nM8 8"),
        ('<defs><g id="g"><path d="M2 2"/></g><path id="q" d="M3 3"/></defs><use href="#g"/><use href="#nothing"/>',
         "M2 2"),
    ])
    def test_path_data_lists_only_what_draws(self, tmp_path, body, expected):
        assert code(tmp_path, page(body), "x.path") == expected
