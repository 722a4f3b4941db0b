"""Reverse conversion as users meet it: definitions are not drawn, text that is not CSS is
not judged as CSS, inert references are dropped instead of refusing the file."""

import glob
import os
import shutil

import pytest

from reverse_helpers import leftovers, reverse, svg_page, write

GEOMETRY_SUFFIXES = [".gcode", ".gbr", ".dxf", ".plt", ".stl", ".obj", ".ply", ".step", ".igs", ".vtk", ".msh",
                     ".3mf", ".drl"]

SQUARE = '<rect x="10" y="10" width="20" height="20"/>'
DEFINITIONS = ('<defs><path id="p" d="M0 0 H7777 V7777 H0 Z"/></defs>'
               '<mask id="m"><rect width="8888" height="8888"/></mask>'
               '<clipPath id="c"><rect width="9999" height="9999"/></clipPath>'
               '<pattern id="t"><rect width="6666" height="6666"/></pattern>'
               '<marker id="k"><circle r="5555"/></marker>'
               '<symbol id="s"><rect width="4444" height="4444"/></symbol>')


def written(tmp_path, name, body):
    source = write(tmp_path / (name + ".svg"), svg_page("100", "100", body))
    out = tmp_path / name
    reverse(source, out)
    return out.read_bytes()


@pytest.mark.parametrize("suffix", GEOMETRY_SUFFIXES)
def test_definitions_are_not_drawn(tmp_path, suffix):
    # Every geometry writer is deterministic, so the page with its definitions must give
    # the very file that the visible square alone gives.
    assert written(tmp_path, "recipe" + suffix, DEFINITIONS + SQUARE) == written(tmp_path, "square" + suffix, SQUARE)


@pytest.mark.parametrize("suffix", GEOMETRY_SUFFIXES)
def test_shapes_reached_through_use_are_drawn_where_used(tmp_path, suffix):
    used = ('<defs><rect id="r" x="0" y="0" width="20" height="20"/></defs>'
            '<symbol id="s"><circle cx="0" cy="0" r="5"/></symbol>'
            '<use href="#r" x="10" y="10"/><use xlink:href="#s" transform="translate(60 60)"/>')
    placed = '<rect x="10" y="10" width="20" height="20"/><circle cx="60" cy="60" r="5"/>'
    page = svg_page("100", "100", used, ' xmlns:xlink="http://www.w3.org/1999/xlink"')
    source = write(tmp_path / "use.svg", page)
    reverse(source, tmp_path / ("use" + suffix))
    assert (tmp_path / ("use" + suffix)).read_bytes() == written(tmp_path, "placed" + suffix, placed)


TEXT_NOT_CSS = [
    '<text x="5" y="20" aria-label="\\see">a</text>',
    '<g data-x="C:\\dir"><rect width="5" height="5"/></g>',
    '<title>a /* b */ \\c</title><desc>see C:\\dir</desc>',
]


@pytest.mark.parametrize("body", TEXT_NOT_CSS)
def test_backslash_and_comment_opener_outside_css_are_accepted(tmp_path, body):
    source = write(tmp_path / "page.svg", svg_page(body=body))
    reverse(source, tmp_path / "page.jsx")
    assert (tmp_path / "page.jsx").exists()


@pytest.mark.parametrize("body, message", [
    ('<rect fill="url(#a)\\9" width="1" height="1"/>', "SVG CSS escapes and comments are not allowed"),
    ('<rect style="fill:red/*x*/" width="1" height="1"/>', "SVG CSS escapes and comments are not allowed"),
    ('<style>a{fill:\\72 ed}</style>', "SVG CSS escapes and comments are not allowed"),
    ('<rect mask="url(http://x/m)" width="1" height="1"/>', "external SVG CSS url() reference is not allowed"),
])
def test_css_rule_still_holds_where_css_is(tmp_path, body, message):
    source = write(tmp_path / "page.svg", svg_page(body=body))
    with pytest.raises(ValueError, match=message.replace("(", r"\(").replace(")", r"\)")):
        reverse(source, tmp_path / "page.pdf")
    assert not (tmp_path / "page.pdf").exists() and leftovers(tmp_path) == []


def latex_manual_pages():
    """Our own pages of a LaTeX manual from a Debian documentation package (bench caches)."""
    roots = [os.path.expanduser("~/.cache/lanternquill-bench/pdf/files"),
             os.path.expanduser("~/.cache/lanternquill-bench/pdf/unpacked")]
    for root in roots:
        for pattern in ("*asy-latex*.pdf", "**/asy-latex.pdf", "*texlive*latex*.pdf", "**/latex/**/*.pdf"):
            found = sorted(glob.glob(os.path.join(root, pattern), recursive=True))
            if found:
                return found[0]
    return None


def test_pages_of_a_real_latex_manual_reverse(tmp_path):
    from lanternquill import _native
    manual = latex_manual_pages()
    if manual is None:
        pytest.skip("no LaTeX manual in the bench cache (run bench/fetch_pdfs.sh)")
    converted = tmp_path / "converted"
    converted.mkdir()
    _native._convert_json(manual, str(converted))
    pages = tmp_path / "pages"
    pages.mkdir()
    for page in sorted(converted.glob("page-*.svg"))[:4]:
        shutil.copy(page, pages)
    svgs = sorted(pages.glob("page-*.svg"))
    assert svgs
    # The pages hold text with backslashes (TeX commands) outside CSS.
    for suffix in (".pdf", ".jsx", ".dxf", ".html"):
        out = tmp_path / ("manual" + suffix)
        report = reverse(pages, out)
        assert report["page_count"] == len(svgs) and out.stat().st_size > 0


def test_links_and_metadata_references_are_dropped_with_a_warning(tmp_path):
    body = ('<metadata><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" '
            'xmlns:cc="http://creativecommons.org/ns#"><cc:Work><cc:license '
            'xlink:href="http://creativecommons.org/licenses/by/4.0/"/></cc:Work></rdf:RDF></metadata>'
            '<a href="https://example.com/more"><rect width="10" height="10"/></a>'
            '<a xlink:href="#top"><text x="1" y="20">up</text></a>'
            '<style>@font-face{font-family:Web;src:url(https://fonts.example/w.woff2)}.k{fill:url(#g)}</style>')
    source = write(tmp_path / "page.svg", svg_page(body=body, extra=' xmlns:xlink="http://www.w3.org/1999/xlink"'))
    report = reverse(source, tmp_path / "page.html")
    html = (tmp_path / "page.html").read_text()
    assert "example.com" not in html and "creativecommons.org/licenses" not in html and "fonts.example" not in html
    assert 'xlink:href="#top"' in html and ".k{fill:url(#g)}" in html
    assert report["warnings"][1:] == [
        "1 SVG link(s) were dropped; links are not followed",
        "1 SVG metadata reference(s) were dropped; nothing they name is fetched",
        "1 SVG font rule(s) that load font files were dropped; fonts are not fetched",
    ]


@pytest.mark.parametrize("css", [
    "a{fill:red}@font-face src:url(f)}",   # no opening brace after the at-keyword
    "a{fill:red}@font-face{src:url(f)",    # no closing brace: the rule runs to the end
])
def test_an_unfinished_font_rule_is_dropped_to_the_end_of_the_sheet(tmp_path, css):
    source = write(tmp_path / "page.svg", svg_page(body=f'<style>{css}</style><rect width="1" height="1"/>'))
    report = reverse(source, tmp_path / "page.html")
    html = (tmp_path / "page.html").read_text()
    assert "url(f)" not in html and "a{fill:red}" in html
    assert "1 SVG font rule(s) that load font files were dropped; fonts are not fetched" in report["warnings"]


@pytest.mark.parametrize("uri", ["../resources/SVGFreeSans.svg#ascii", "https://fonts.example/f.svg#a",
                                 "data:font/woff2;base64,AAAA"])
@pytest.mark.parametrize("name", ["x.png", "x.pdf", "x.html"])
def test_svg_font_references_are_dropped_with_a_warning(tmp_path, uri, name):
    body = (f'<defs><font-face font-family="X"><font-face-src><font-face-uri xlink:href="{uri}"/>'
            f'<font-face-uri href="{uri}"/></font-face-src></font-face></defs><rect width="5" height="5"/>')
    source = write(tmp_path / "page.svg", svg_page(body=body, extra=' xmlns:xlink="http://www.w3.org/1999/xlink"'))
    report = reverse(source, tmp_path / name)
    assert (tmp_path / name).stat().st_size > 0
    assert report["warnings"][-1] == "2 SVG font rule(s) that load font files were dropped; fonts are not fetched"
    if name == "x.html":
        assert uri not in (tmp_path / name).read_text()


def test_svg_font_reference_of_the_issue_recipe(tmp_path):
    svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><defs><font-face font-family="X">'
           '<font-face-src><font-face-uri href="../resources/SVGFreeSans.svg#ascii"/></font-face-src></font-face>'
           '</defs><rect width="5" height="5"/></svg>')
    report = reverse(write(tmp_path / "in.svg", svg), tmp_path / "x.png")
    assert (tmp_path / "x.png").read_bytes().startswith(b"\x89PNG")
    assert "1 SVG font rule(s) that load font files were dropped; fonts are not fetched" in report["warnings"]


@pytest.mark.parametrize("body, message", [
    ('<font-face><font-face-src><font-face-uri href="javascript:alert(1)"/></font-face-src></font-face>',
     "external or active SVG reference is not allowed: javascript:alert(1)"),
    ('<a href="javascript:alert(1)"><rect width="1" height="1"/></a>',
     "external or active SVG reference is not allowed: javascript:alert(1)"),
    ('<rect onclick="x()" width="1" height="1"/>', "SVG event attribute onclick is not allowed"),
    ('<script>x()</script>', "active SVG element <script> is not allowed"),
    ('<image href="javascript:alert(1)" width="1" height="1"/>',
     "external or active SVG reference is not allowed: javascript:alert(1)"),
    ('<style>@import url(javascript:x);</style>', "external or active SVG CSS is not allowed"),
])
def test_active_and_fetched_references_are_still_refused(tmp_path, body, message):
    source = write(tmp_path / "page.svg", svg_page(body=body))
    with pytest.raises(ValueError, match=message.replace("(", r"\(").replace(")", r"\)").replace(".", r"\.")):
        reverse(source, tmp_path / "page.svg.jsx")
    assert leftovers(tmp_path) == [] and not (tmp_path / "page.svg.jsx").exists()


CHART = '{"type":"bar","labels":["Q1"],"series":[{"name":"Sales","data":[1]}]}'
MXFILE = '<mxfile><diagram id="d" name="P">x</diagram></mxfile>'


def page_with_source(fmt, source, body='<text x="5" y="20">Sales</text>'):
    import html
    extra = (f' data-source-format="{fmt}"' if fmt else "") + f' content="{html.escape(source, quote=True)}"'
    return svg_page(body=body, extra=extra)


@pytest.mark.parametrize("fmt, source, name", [
    ("chart", CHART, "g.dot"), ("chart", CHART, "m.tex"), ("chart", CHART, "t.md"), ("drawio", MXFILE, "g.dot"),
    ("drawio", MXFILE, "m.tex"), ("csv", "a,b\n1,2\n", "g.mmd"), ("tex", "x^2", "g.dot"),
])
def test_embedded_sources_of_another_kind_are_not_copied(tmp_path, fmt, source, name):
    report = reverse(write(tmp_path / "in.svg", page_with_source(fmt, source)), tmp_path / name)
    data = (tmp_path / name).read_text()
    assert source not in data and "Sales" in data
    assert not any("copied unchecked" in w for w in report["warnings"])


@pytest.mark.parametrize("fmt, source", [("chart", CHART), ("csv", "a,b\n1,2\n"), ("tex", "x^2")])
def test_drawio_draws_pages_whose_source_is_not_a_diagram(tmp_path, fmt, source):
    report = reverse(write(tmp_path / "in.svg", page_with_source(fmt, source)), tmp_path / "d.drawio")
    text = (tmp_path / "d.drawio").read_text()
    assert 'id="page-1-image"' in text and "image=data:image/svg+xml," in text
    assert report["warnings"] == ["SVG pages are embedded as pictures in the diagram; they are not editable shapes, "
                                  "because the SVG carries no diagram source"]


def test_drawio_export_without_a_source_format_is_restored(tmp_path):
    # draw.io's own SVG export names no source format but carries its model.
    report = reverse(write(tmp_path / "in.svg", page_with_source(None, MXFILE)), tmp_path / "d.drawio")
    assert (tmp_path / "d.drawio").read_text().endswith('<diagram id="d" name="P">x</diagram></mxfile>\n')
    assert report["warnings"][1:] == ["1 embedded source(s) were written as they stand; they are copied unchecked"]


@pytest.mark.parametrize("fmt, source, name", [("tex", "x^2 \\alpha", "m.tex"), ("csv", "a,b\n1,2\n", "t.csv"),
                                               ("dot", "digraph { a -> b }", "g.dot"),
                                               ("mermaid", "flowchart TD\n A --> B\n", "g.mmd"),
                                               ("markdown", "| a |\n| - |\n", "t.md")])
def test_sources_of_the_targets_own_kind_are_copied_with_a_warning(tmp_path, fmt, source, name):
    report = reverse(write(tmp_path / "in.svg", page_with_source(fmt, source)), tmp_path / name)
    assert (tmp_path / name).read_text() == source
    assert report["warnings"][1:] == ["1 embedded source(s) were written as they stand; they are copied unchecked"]


@pytest.mark.parametrize("name, expected", [
    ("t.md", ["AT&T", "café"]), ("m.tex", ["AT\\&T", "café"]), ("g.dot", ['"AT&T"', '"café"']),
    ("c.csv", ['"AT&T"', '"café"']),
])
def test_references_in_text_are_unescaped_then_escaped_for_the_target(tmp_path, name, expected):
    body = '<text x="0" y="10">AT&amp;T</text><text x="60" y="10">caf&#233;</text>'
    reverse(write(tmp_path / "in.svg", svg_page(body=body)), tmp_path / name)
    data = (tmp_path / name).read_text()
    for text in expected:
        assert text in data, (text, data)


def test_latex_maps_symbol_bullets_and_drops_other_private_use(tmp_path):
    import subprocess
    body = ('<text x="0" y="10">\uf0b7 first</text><text x="0" y="30">\uf0a7 second \ue123</text>'
            '<text x="0" y="50">a &lt; b | c</text>')
    report = reverse(write(tmp_path / "in.svg", svg_page(body=body)), tmp_path / "m.tex")
    data = (tmp_path / "m.tex").read_text()
    assert data == "\\textbullet{} first \\rule{.6ex}{.6ex} second  a \\textless{} b \\textbar{} c"
    assert report["warnings"][1:] == ["1 private-use character(s) were dropped from the LaTeX text; they mean "
                                      "nothing outside their font"]
    if shutil.which("pdflatex") is None:
        return
    doc = tmp_path / "doc.tex"
    doc.write_text("\\documentclass{article}\\begin{document}\n" + data + "\n\\end{document}\n")
    run = subprocess.run(["pdflatex", "-interaction=nonstopmode", "-halt-on-error", "-no-shell-escape", "doc.tex"],
                         cwd=tmp_path, capture_output=True, text=True)
    assert run.returncode == 0, run.stdout[-400:]


def two_pages(tmp_path):
    folder = tmp_path / "pages"
    folder.mkdir()
    write(folder / "page-0001.svg", '<?xml version="1.0"?>\n' + svg_page(body='<text x="1" y="9">first</text>'))
    write(folder / "page-0002.svg", svg_page(body='<style>.b{fill:blue}</style><text class="b">second</text>'))
    return folder


@pytest.mark.parametrize("suffix", [".jsx", ".tsx", ".vue", ".svelte", ".html"])
def test_several_pages_make_one_valid_component_or_document(tmp_path, suffix):
    from reverse_helpers import component_reader
    out = tmp_path / ("pages" + suffix)
    report = reverse(two_pages(tmp_path), out)
    text = out.read_text()
    assert text.index("first") < text.index("second")
    assert report["warnings"][1:] == []
    counts = {".jsx": ("export default", 1), ".tsx": ("export default", 1), ".vue": ("<template>", 1),
              ".svelte": ("<script>", 1), ".html": ("<html", 1)}
    marker, count = counts[suffix]
    assert text.count(marker) == count and text.count("<svg") == 2
    reader = component_reader(suffix) if suffix != ".html" else None
    if suffix == ".html":
        from lxml import etree
        body = text[text.index("<body>"):text.index("</body>") + 7]
        etree.fromstring(body.encode())
    elif reader is not None:
        assert reader(out) is None


def test_several_pages_as_data_uri_give_the_first_with_the_notice(tmp_path):
    import base64
    out = tmp_path / "pages.datauri"
    report = reverse(two_pages(tmp_path), out)
    text = out.read_text()
    assert text.count("data:") == 1 and b"first" in base64.b64decode(text.split(",", 1)[1])
    assert report["warnings"][1:] == ["1 SVG page(s) after the first were not written; a data URI file holds one "
                                      "drawing"]


CDATA_PAGE = svg_page(body='<style type="text/css"><![CDATA[\n.a{fill:red} .b>c{font-family:"x`${y}"}\n]]></style>'
                           '<text class="a" x="1" y="9"><![CDATA[a{b}<c> & d]]></text>')


@pytest.mark.parametrize("suffix, sheet, text", [
    (".jsx", ['<style type="text/css">{`', '.a{fill:red} .b>c{font-family:"x\\`\\${y}"}', "`}</style>"],
     "{'{'}b{'}'}&lt;c&gt; &amp; d"),
    (".tsx", ['<style type="text/css">{`', '.a{fill:red} .b>c{font-family:"x\\`\\${y}"}', "`}</style>"],
     "{'{'}b{'}'}&lt;c&gt; &amp; d"),
    (".vue", ['<style>\n\n.a{fill:red} .b>c{font-family:"x`${y}"}\n\n</style>\n'], "a&#123;b&#125;&lt;c&gt; &amp; d"),
    (".svelte", ['<style>\n\n.a{fill:red} .b>c{font-family:"x`${y}"}\n\n</style>\n'],
     "a&#123;b&#125;&lt;c&gt; &amp; d"),
])
def test_cdata_is_unwrapped_and_style_sheets_compile(tmp_path, suffix, sheet, text):
    from reverse_helpers import component_reader
    out = tmp_path / ("c" + suffix)
    reverse(write(tmp_path / "in.svg", CDATA_PAGE), out)
    code = out.read_text()
    assert "CDATA" not in code and "]]>" not in code
    assert all(part in code for part in sheet) and text in code, code
    if suffix in (".vue", ".svelte"):
        # The sheet left the markup for the component's own style block.
        assert code.count("<style") == 1 and code.endswith("</style>\n")
    reader = component_reader(suffix)
    if reader is not None:
        assert reader(out) is None


def converted_table(tmp_path, rows, name="t.csv"):
    from lanternquill import _native
    text = "id,name,\"note, quoted\"\n" + "".join(f'{i},item {i},"say ""{i}"""\n' for i in range(1, rows + 1))
    source = write(tmp_path / name, text)
    pages = tmp_path / "pages"
    report = _native._convert_json(str(source), str(pages))
    return text, pages, report


@pytest.mark.parametrize("rows", [99, 100, 101, 250])
def test_csv_round_trip_of_paginated_tables(tmp_path, rows):
    text, pages, report = converted_table(tmp_path, rows)
    assert "not embedded" not in report
    assert len(list(pages.glob("page-*.svg"))) == -(-rows // 100)
    reverse(pages, tmp_path / "back.csv")
    assert (tmp_path / "back.csv").read_bytes() == text.encode()


def test_multi_page_csv_without_source_writes_its_header_once(tmp_path):
    _, pages, _ = converted_table(tmp_path, 350)
    later = tmp_path / "later"
    later.mkdir()
    for page in sorted(pages.glob("page-*.svg"))[1:]:
        shutil.copy(page, later)
    reverse(later, tmp_path / "back.csv")
    lines = (tmp_path / "back.csv").read_text().splitlines()
    assert lines[0] == "Label,Value" and lines.count("Label,Value") == 1 and len(lines) > 3


@pytest.mark.parametrize("size, pixels", [("16.000002px", 16), ("16.5px", 17), ("16.499999px", 16),
                                          ("12.0000015pt", 16)])
def test_raster_size_rounds_to_the_nearest_pixel(tmp_path, size, pixels):
    from PIL import Image
    source = write(tmp_path / "in.svg", svg_page(size, size, '<rect width="100%" height="100%" fill="#36c"/>'))
    reverse(source, tmp_path / "out.png")
    with Image.open(tmp_path / "out.png") as image:
        assert image.size == (pixels, pixels)


def test_compact_arc_flags_stay_on_the_page(tmp_path):
    # Icon sets write arc flags without separators ("0 01-6.03"); a huge radius over a
    # short chord is then an almost straight line, not the far side of a 125 km circle.
    body = '<path d="M18 8a125706.698 125706.698 0 01-6.0349-3.3943a.25.25 0 00-.24 0z"/>'
    reverse(write(tmp_path / "in.svg", svg_page("24", "24", body)), tmp_path / "out.vtk")
    lines = (tmp_path / "out.vtk").read_text().splitlines()
    count = int(lines[4].split()[1])
    points = [tuple(map(float, line.split()[:2])) for line in lines[5:5 + count]]
    assert points and all(11 < x < 19 and 4 < y < 9 for x, y in points)


def test_markdown_cells_keep_one_line_and_page_tables_stay_apart(tmp_path):
    folder = tmp_path / "pages"
    folder.mkdir()
    write(folder / "1.svg", svg_page(body='<text x="0" y="10">Google\n      Cloud\tPlatform</text>'
                                          '<text x="90" y="10">b</text><text x="0" y="40">c</text>'))
    write(folder / "2.svg", svg_page(body='<text x="0" y="10">second</text>'))
    reverse(folder, tmp_path / "t.md")
    assert (tmp_path / "t.md").read_text() == ("| Google Cloud Platform | b   | \n| --------------------- | --- | \n"
                                               "| c                     |     | \n\n| second | \n| ------ | \n")


# A user unit is a CSS pixel whatever unit the root's size is given in, as rsvg-convert
# draws it: a 30-unit square is 30 pixels on a page of one inch.
@pytest.mark.parametrize("size", ["72pt", "1in", "2.54cm", "25.4mm", "6pc", "96px", "96"])
def test_absolute_root_units_keep_user_units_at_css_pixels(tmp_path, size):
    from PIL import Image
    source = write(tmp_path / "in.svg", f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}">'
                   '<rect width="30" height="30"/></svg>')
    reverse(source, tmp_path / "out.png")
    with Image.open(tmp_path / "out.png") as image:
        assert image.size == (96, 96)
        alpha = image.convert("RGBA").getchannel("A")
        assert alpha.getbbox() == (0, 0, 30, 30)
