"""Inline SVG and MathML in HTML, mail and EPUB pages. An inline SVG was dropped without a
word and MathML flattened into a misleading run ("a12+12"); a drawing is now drawn in place
through the SVG reader, under its sanitizer and budgets, its texts kept as page text, and a
formula is written as the MathML reader writes it, a line per table row."""

import base64
import io
import json
import os
import re
import subprocess
import sys
import zipfile

import pytest

from lanternquill import _native

SVG = "{http://www.w3.org/2000/svg}"
MATHML = "http://www.w3.org/1998/Math/MathML"
LEFT_OUT = "an HTML inline SVG drawing was left out: "


class Pages:
    def __init__(self, report, svgs):
        self.report, self.svgs = report, svgs

    def roots(self):
        import xml.etree.ElementTree as ET
        return [ET.fromstring(svg) for svg in self.svgs]

    def lines(self):
        """Every text node's text in page order (a drawing's texts where the drawing stands)."""
        return [text for root in self.roots() for t in root.iter(SVG + "text")
                if (text := "".join(s.text or "" for s in t.iter(SVG + "tspan")).strip())]

    def drawings(self):
        return [g for root in self.roots() for g in root.iter(SVG + "g")
                if g.get("data-semantic-role") == "document:drawing"]

    def warnings(self):
        return [w for page in self.report["pages"] for w in page["warnings"]]


def convert(tmp_path, data, name):
    source = tmp_path / name
    source.write_bytes(data if isinstance(data, bytes) else data.encode("utf-8"))
    out = tmp_path / ("out-" + name.replace(".", "-"))
    report = json.loads(_native._convert_json(str(source), str(out)))
    return Pages(report, [(out / p["svg"]).read_text(encoding="utf-8") for p in report["pages"]])


def page(body):
    return f"<html><body>{body}</body></html>"


RECIPE = page('<p>Before.</p><svg xmlns="http://www.w3.org/2000/svg" width="200" height="50">'
              '<text x="5" y="30">Inline SVG text</text></svg><p>After.</p>')


def test_inline_svg_is_drawn_in_place_with_its_text(tmp_path):
    result = convert(tmp_path, RECIPE, "page.html")
    assert result.lines() == ["Before.", "Inline SVG text", "After."]
    [drawing] = result.drawings()
    assert [t.tag for t in drawing] == [SVG + "text"]
    assert result.warnings() == []


@pytest.mark.parametrize("svg, texts, shapes", [
    # No namespace declaration, as HTML writes it; xlink without its declaration.
    ('<svg width="60" height="20"><defs><rect id="r" width="10" height="10"/></defs>'
     '<use xlink:href="#r"/><use xlink:href="#r" x="20"/><text x="35" y="15">two</text></svg>', ["two"], 2),
    # HTML's named references in the drawing's text.
    ('<svg width="90" height="20"><text x="1" y="15">Caf&eacute;&nbsp;&amp; b&auml;r</text></svg>',
     ["Caf\u00e9\u00a0& b\u00e4r"], 0),
    ('<svg viewBox="0 0 10 10"><circle cx="5" cy="5" r="4"/></svg>', [], 1),
    # XHTML's prefixed form, the prefix declared by the page's root (or by no one).
    ('<svg:svg width="60" height="20"><svg:rect width="10" height="10"/><svg:text x="20" y="15">pre</svg:text>'
     "</svg:svg>", ["pre"], 1),
], ids=["no namespace", "references", "viewbox only", "prefixed"])
def test_inline_svg_forms(tmp_path, svg, texts, shapes):
    result = convert(tmp_path, page(f"<p>A</p>{svg}<p>B</p>"), "page.html")
    assert result.lines() == ["A"] + texts + ["B"]
    [drawing] = result.drawings()
    assert len([n for n in drawing.iter(SVG + "path")]) == shapes
    assert result.warnings() == []


@pytest.mark.parametrize("inner, reason", [
    ("<script>alert(1)</script>", "active SVG element <script> is not allowed"),
    ('<rect width="5" height="5" onclick="alert(1)"/>', "SVG event attribute onclick is not allowed"),
    ('<foreignObject width="5" height="5"><p>x</p></foreignObject>', "active SVG element <foreignobject> is not allowed"),
    ('<a href="javascript:alert(1)"><rect width="5" height="5"/></a>', "javascript"),
])
def test_a_drawing_the_sanitizer_refuses_is_left_out_with_a_notice(tmp_path, inner, reason):
    svg = f'<svg width="50" height="50">{inner}<text x="1" y="20">Hidden</text></svg>'
    result = convert(tmp_path, page(f"<p>Before.</p>{svg}<p>After.</p>"), "page.html")
    assert result.lines() == ["Before.", "After."]
    assert result.drawings() == []
    [notice] = result.warnings()
    assert notice.startswith(LEFT_OUT) and reason in notice


def test_a_drawing_in_a_table_cell_gives_the_cell_its_texts(tmp_path):
    table = ('<table><tr><th>Name</th><th>Mark</th></tr><tr><td>a</td><td><svg width="40" height="10">'
             '<text x="0" y="9">ok</text><text x="20" y="9">go</text></svg></td></tr></table>')
    assert convert(tmp_path, page(table), "page.html").lines() == ["Name", "Mark", "a", "ok go"]


def test_drawings_past_the_document_budget_are_left_out(tmp_path):
    one = '<svg width="4" height="4"><rect width="4" height="4"/></svg>'
    result = convert(tmp_path, page("<p>x</p>" + one * 1001), "page.html")
    assert len(result.drawings()) == 1000
    assert "HTML inline SVG drawings beyond the document's budget were left out" in result.warnings()


def test_mail_html_body_draws_its_inline_svg(tmp_path):
    message = ("From: a@example.org\nSubject: Chart\nMIME-Version: 1.0\nContent-Type: text/html; charset=utf-8\n\n"
               + RECIPE + "\n")
    result = convert(tmp_path, message, "chart.eml")
    assert result.lines()[-3:] == ["Before.", "Inline SVG text", "After."]
    assert len(result.drawings()) == 1


def fixed_layout_epub(pages, cover=False):
    """A fixed-layout book whose pages are inline SVG, each holding its text."""
    chapters = {f"p{i}": f"p{i}.xhtml" for i in range(len(pages))}
    if cover:
        chapters = {"cover": "cover.xhtml", **chapters}
    items = "".join(f'<item id="{k}" href="{v}" media-type="application/xhtml+xml"/>' for k, v in chapters.items())
    spine = "".join(f'<itemref idref="{k}"/>' for k in chapters)
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        z.writestr("mimetype", "application/epub+zip")
        z.writestr("META-INF/container.xml", '<?xml version="1.0"?><container xmlns="urn:oasis:names:tc:'
                   'opendocument:xmlns:container"><rootfiles><rootfile full-path="c.opf"/></rootfiles></container>')
        z.writestr("c.opf", f'<package xmlns="http://www.idpf.org/2007/opf"><manifest>{items}</manifest>'
                   f"<spine>{spine}</spine></package>")
        if cover:
            z.writestr("cover.xhtml", '<html xmlns="http://www.w3.org/1999/xhtml"><body><h1>Cover</h1></body></html>')
        for i, text in enumerate(pages):
            z.writestr(f"p{i}.xhtml", '<html xmlns="http://www.w3.org/1999/xhtml"><body>'
                       '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 600 800" width="100%" height="100%">'
                       f'<rect width="600" height="800" fill="#fff8e0"/><text x="50" y="100" font-size="40">{text}'
                       "</text></svg></body></html>")
    return out.getvalue()


@pytest.mark.parametrize("cover", [False, True])
def test_fixed_layout_epub_pages_keep_their_texts(tmp_path, cover):
    texts = [f"Page {i} words" for i in range(13)]
    result = convert(tmp_path, fixed_layout_epub(texts, cover), "book.epub")
    assert result.lines() == (["Cover"] if cover else []) + texts
    assert len(result.svgs) == 13 + cover


# The MathML reader's own formula for the same markup, from a MathML file's summary table.
def mathml_formula(tmp_path, markup):
    result = convert(tmp_path, f'<math xmlns="{MATHML}">{markup}</math>', "f.mml")
    lines = result.lines()
    return lines[lines.index("Formula") + 1]


@pytest.mark.parametrize("markup", [
    "<msub><mi>a</mi><mn>12</mn></msub><mo>+</mo><mfrac><mn>1</mn><mn>2</mn></mfrac>",
    "<msubsup><mi>x</mi><mi>i</mi><mn>2</mn></msubsup><mo>=</mo><mroot><mi>y</mi><mn>3</mn></mroot>",
    "<semantics><mrow><mi>&#x3b1;</mi><mo>&#x2062;</mo><msqrt><mi>b</mi></msqrt></mrow>"
    "<annotation encoding='TeX'>\\alpha\\sqrt b</annotation></semantics>",
    "<mfenced open='[' close=']'><mi>u</mi><mi>v</mi></mfenced>",
], ids=["script and fraction", "subsup and root", "semantics", "fenced"])
def test_inline_formula_is_the_mathml_readers_formula(tmp_path, markup):
    expected = mathml_formula(tmp_path, markup)
    html = page(f'<p>x = <math xmlns="{MATHML}">{markup}</math> holds.</p>')
    assert convert(tmp_path, html, "f.html").lines() == [f"x = {expected} holds."]


def test_recipe_formula_reads_as_script_and_fraction(tmp_path):
    html = page(f'<p>x = <math xmlns="{MATHML}"><msub><mi>a</mi><mn>12</mn></msub><mo>+</mo>'
                "<mfrac><mn>1</mn><mn>2</mn></mfrac></math></p>")
    assert convert(tmp_path, html, "f.html").lines() == ["x = a_(12) + (1)/(2)"]


def test_a_matrix_is_a_line_per_row_and_a_display_a_paragraph(tmp_path):
    matrix = ("<mtable>" + "".join(f"<mtr><mtd><mn>{a}</mn></mtd><mtd><mn>{b}</mn></mtd></mtr>"
                                   for a, b in [(1, 2), (3, 4), (5, 6)]) + "</mtable>")
    html = page(f'<p>Before</p><math display="block"><mi>A</mi><mo>=</mo>{matrix}</math><p>After</p>')
    assert convert(tmp_path, html, "m.html").lines() == ["Before", "A = 1 | 2", "3 | 4", "5 | 6", "After"]


def test_deep_formula_keeps_its_text(tmp_path):
    deep = "<mrow>" * 300 + "<mi>z</mi>" + "</mrow>" * 300
    assert convert(tmp_path, page(f"<p><math>{deep}<mo>!</mo></math></p>"), "d.html").lines() == ["z !"]


# A page's text area is 487 points wide (A4 less its margins); a drawing is never wider.
TEXT_WIDTH = 487


def drawing_scale(drawing):
    values = drawing.get("transform").removeprefix("matrix(").rstrip(")").split()
    return float(values[0])


@pytest.mark.parametrize("root, width", [
    # A navigation icon sized as a share of its block, as documentation pages write them.
    ('<svg viewBox="0 0 512 500" width="2%" height="2%">', 0.02 * TEXT_WIDTH),
    ('<svg viewBox="0 0 24 24" width="100%" height="100%">', TEXT_WIDTH),
    ('<svg viewBox="0 0 24 24" width="50%">', 0.5 * TEXT_WIDTH),
    ('<svg viewBox="0 0 24 24" width="24" height="24">', 24),
    ('<svg viewBox="0 0 24 24" width="50 %">', 24),
    # A root of no size standing on its own (a fixed-layout book's page) fits its block.
    ('<svg viewBox="0 0 2000 100">', TEXT_WIDTH),
], ids=["2%", "100%", "50%", "points", "not a percentage", "wider than the text"])
def test_a_percentage_width_is_a_share_of_the_text_area(tmp_path, root, width):
    result = convert(tmp_path, page(f'<p>A</p>{root}<rect width="24" height="24"/></svg>'), "page.html")
    [drawing] = result.drawings()
    view_width = float(re.search(r'viewBox="0 0 (\d+)', root).group(1))
    assert drawing_scale(drawing) * view_width == pytest.approx(width, rel=1e-3)


# Converts in a process of its own under an address-space cap of 1 GiB above what it holds.
CAPPED_CHILD = r"""
import json, resource, sys
from lanternquill import _native
held = int(open("/proc/self/status").read().split("VmSize:")[1].split()[0]) * 1024
resource.setrlimit(resource.RLIMIT_AS, (held + (1 << 30), resource.RLIM_INFINITY))
report = json.loads(_native._convert_json(sys.argv[1], sys.argv[2]))
print(json.dumps(sorted({w for page in report["pages"] for w in page["warnings"]})))
"""


@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="the sanitizer's shadow memory does not fit under an address-space cap")
def test_drawings_of_many_subpaths_stay_within_the_budget(tmp_path):
    # Each drawing is 20,000 subpaths drawing nothing: room the reader kept for their nodes
    # (18 MiB a drawing) was held by every drawing until the pages were written, so that 300
    # of them ran out of memory.
    one = '<svg width="10" height="10"><path d="' + "M0 0L1 1" * 20000 + '"/></svg>'
    source = tmp_path / "many.html"
    source.write_text(page("<p>a</p>" + one * 300 + "<p>b</p>"), encoding="utf-8")
    done = subprocess.run([sys.executable, "-c", CAPPED_CHILD, str(source), str(tmp_path / "out")],
                          capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, done.stderr
    assert "HTML inline SVG drawings beyond the document's budget were left out" in json.loads(done.stdout)


SPRITE = ('<svg style="display: none;"><symbol id="a" viewBox="0 0 24 24"><path d="M9 18l6-6-6-6"/></symbol>'
          '<symbol id="b" viewBox="0 0 32 16"><rect width="32" height="16"/></symbol></svg>')


def drawing_boxes(result):
    """The width and height each drawing stands at on its page, from its clip box."""
    boxes = []
    for root in result.roots():
        for clip in root.iter(SVG + "clipPath"):
            if clip.get("id", "").startswith("svg_") and clip.get("id").endswith("-box"):
                numbers = re.findall(r"[-\d.]+", clip.find(SVG + "path").get("d"))
                boxes.append((float(numbers[2]), float(numbers[3])))
    return boxes


def test_sprite_icons_take_a_line_each_on_one_page(tmp_path):
    # The recipe: a hidden sprite, ten icons that use its symbol. It gave 11 pages of empty
    # 487 x 365 pt boxes.
    items = "".join(f'<li>Item {n} <svg><use href="#a"/></svg></li>' for n in range(10))
    result = convert(tmp_path, page(f"{SPRITE}<p>Before.</p><ul>{items}</ul><p>After.</p>"), "page.html")
    assert len(result.svgs) == 1
    assert len(result.drawings()) == 10
    assert all(len(list(d.iter(SVG + "path"))) == 1 for d in result.drawings())
    assert drawing_boxes(result) == [(16.0, 16.0)] * 10
    assert result.lines()[0] == "Before." and result.lines()[-1] == "After."


@pytest.mark.parametrize("head, svg, boxes", [
    # Hidden by attribute, style, the hidden attribute or the page's style sheet: no room.
    ("", '<svg display="none" width="50" height="50"><rect width="50" height="50"/></svg>', []),
    ("", '<svg style="color: red; display:none" width="50" height="50"><rect width="9" height="9"/></svg>', []),
    ("", '<svg hidden width="50" height="50"><rect width="50" height="50"/></svg>', []),
    ("<style>svg.sprite { display: none }</style>",
     '<svg class="icons sprite" width="50" height="50"><rect width="50" height="50"/></svg>', []),
    ("<style>#icons { display: none }</style>",
     '<svg id="icons" width="50" height="50"><rect width="50" height="50"/></svg>', []),
    # Inside a hidden element (a sprite's container): no room, whatever hides it.
    ("", '<div style="display: none"><svg width="50" height="50"><rect width="50" height="50"/></svg></div>', []),
    ("", '<div hidden><span><svg width="50" height="50"><rect width="50" height="50"/></svg></span></div>', []),
    ("<style>.icons { display: none }</style>",
     '<div class="icons"><svg width="50" height="50"><rect width="50" height="50"/></svg></div>', []),
    # A hidden container's symbols still serve the drawings after it; its end ends the hiding.
    ("", '<div hidden>' + SPRITE.replace(' style="display: none;"', "") + '</div><svg><use href="#b"/></svg>',
     [(32.0, 16.0)]),
    # Nothing to draw: no room.
    ("", '<svg width="300" height="200"></svg>', []),
    ("", '<svg width="300" height="200"><defs><symbol id="c"><rect width="5" height="5"/></symbol></defs></svg>', []),
    # No size: in a line of text, the viewBox's ratio at the line height; on its own, its
    # viewBox (made smaller to fit the block); without one, the replaced element's 300 x 150.
    ("", '<span><svg viewBox="0 0 48 24"><rect width="48" height="24"/></svg></span>', [(32.0, 16.0)]),
    ("", '<a href="#x"><svg viewBox="0 0 512 512"><rect width="9" height="9"/></svg></a>', [(16.0, 16.0)]),
    ("", '<ul><li>Go <svg viewBox="0 0 24 24"><rect width="9" height="9"/></svg></li></ul>', [(16.0, 16.0)]),
    ("", '<svg viewBox="0 0 48 24"><rect width="48" height="24"/></svg>', [(48.0, 24.0)]),
    ("", '<svg><rect width="500" height="500"/></svg>', [(300.0, 150.0)]),
    # A lone use of a sprite's symbol is that symbol's box at the line height.
    ("", SPRITE + '<svg><use href="#b"/></svg>', [(32.0, 16.0)]),
    ("", SPRITE + '<svg><use xlink:href="#a"/></svg>', [(16.0, 16.0)]),
    # A sized drawing keeps its size; a visible sprite's symbols serve later drawings too.
    ("", '<svg width="40" height="20"><defs><symbol id="d" viewBox="0 0 4 2"><rect width="4" height="2"/>'
         '</symbol></defs><circle cx="5" cy="5" r="4"/></svg><svg width="40" height="20"><use href="#d" width="40"'
         ' height="20"/></svg>', [(40.0, 20.0), (40.0, 20.0)]),
], ids=["display attribute", "style", "hidden attribute", "sheet class", "sheet id", "hidden container style",
        "hidden container attribute", "hidden container sheet", "hidden container symbols", "empty", "defs only",
        "viewbox in a span", "viewbox in a link", "viewbox in a list item", "viewbox on its own", "no viewbox", "symbol box", "xlink symbol", "sized and shared"])
def test_inline_svg_room(tmp_path, head, svg, boxes):
    result = convert(tmp_path, f"<html><head>{head}</head><body><p>A</p>{svg}<p>B</p></body></html>", "page.html")
    assert len(result.svgs) == 1
    assert drawing_boxes(result) == boxes
    assert [line for line in result.lines() if line not in ("\u2022 Go", "Go")] == ["A", "B"]
    assert all(len(list(d.iter(SVG + "path"))) >= 1 for d in result.drawings())


def small_png(colour):
    from PIL import Image
    out = io.BytesIO()
    Image.new("RGB", (30, 20), colour).save(out, "PNG")
    return out.getvalue()


def one_chapter_epub(chapter_href, chapter, files):
    """A book of one chapter at OEBPS/`chapter_href` and the package `files` (path -> bytes)."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        z.writestr("mimetype", "application/epub+zip")
        z.writestr("META-INF/container.xml", '<?xml version="1.0"?><container xmlns="urn:oasis:names:tc:'
                   'opendocument:xmlns:container"><rootfiles><rootfile full-path="OEBPS/c.opf"/></rootfiles>'
                   "</container>")
        z.writestr("OEBPS/c.opf", '<package xmlns="http://www.idpf.org/2007/opf"><manifest>'
                   f'<item id="c" href="{chapter_href}" media-type="application/xhtml+xml"/></manifest>'
                   '<spine><itemref idref="c"/></spine></package>')
        z.writestr("OEBPS/" + chapter_href, chapter)
        for path, data in files.items():
            z.writestr(path, data)
    return out.getvalue()


def picture_chapter_epub(svg_href):
    """A chapter of an <img> and an inline drawing's <image>, both PNGs in the package."""
    chapter = ('<html xmlns="http://www.w3.org/1999/xhtml" xmlns:xlink="http://www.w3.org/1999/xlink"><body>'
               '<p>Pictures</p><img src="img/blue.png"/><svg xmlns="http://www.w3.org/2000/svg" width="300" '
               f'height="200"><image width="300" height="200" xlink:href="{svg_href}"/></svg></body></html>')
    return one_chapter_epub("c.xhtml", chapter, {"OEBPS/img/blue.png": small_png("blue"),
                                                 "OEBPS/img/red.png": small_png("red")})


def related_mail(svg_href, html_type="text/html"):
    png = base64.b64encode(small_png("red")).decode()
    return ("From: a@example.org\r\nSubject: art\r\nMIME-Version: 1.0\r\n"
            'Content-Type: multipart/related; boundary="R"\r\n\r\n'
            f"--R\r\nContent-Type: {html_type}; charset=utf-8\r\nContent-Location: http://example.org/page.html\r\n\r\n"
            '<html><body><p>Art</p><svg width="300" height="200"><image width="300" height="200" '
            f'xlink:href="{svg_href}"/></svg></body></html>\r\n'
            "--R\r\nContent-Type: image/png\r\nContent-ID: <red@x>\r\n"
            "Content-Location: http://example.org/red.png\r\nContent-Transfer-Encoding: base64\r\n\r\n"
            f"{png}\r\n--R--\r\n")


@pytest.mark.parametrize("name, data, pictures, external", [
    # A package resource (or a mail's or saved page's own part) is drawn as an <img> is.
    ("book.epub", picture_chapter_epub("img/red.png"), 2, None),
    ("mail.eml", related_mail("cid:red@x"), 1, None),
    ("page.mht", related_mail("http://example.org/red.png"), 1, None),
    # Only what leaves the package is external.
    ("book.epub", picture_chapter_epub("http://example.org/red.png"), 1, "http://example.org/red.png"),
    ("book.epub", picture_chapter_epub("img/missing.png"), 1, "img/missing.png"),
], ids=["epub resource", "mail cid", "mhtml location", "epub remote", "epub missing"])
def test_inline_svg_pictures_of_the_document_are_drawn(tmp_path, name, data, pictures, external):
    result = convert(tmp_path, data, name)
    hrefs = [i.get("href") for root in result.roots() for i in root.iter(SVG + "image")]
    assert len(hrefs) == pictures and all(h.startswith("data:image/png;base64,") for h in hrefs)
    notices = result.warnings() + result.report["warnings"]
    left_out = [w for w in notices if "external SVG reference" in w]
    if external:
        assert left_out and left_out[0].endswith(external)
    else:
        assert left_out == []
    assert not any("attachment" in w for w in notices)


# A page whose sprite is hidden only by a rule of a style sheet it links to, then a visible
# icon and a visible drawing the same rule does not name.
SHEET_RULE = ".sprite { display: none } svg.gone { display: none }"


def linked_page(href, link_attrs='rel="stylesheet"', head_extra=""):
    return (f'<html><head><title>T</title><link {link_attrs} href="{href}"/>{head_extra}</head><body>'
            '<svg class="sprite" width="400" height="300"><symbol id="a" viewBox="0 0 24 24"><path d="M9 18l6-6-6-6"/>'
            '</symbol><rect width="400" height="300" fill="#f00"/></svg>'
            '<p>Before.</p><ul><li>Item <svg><use href="#a"/></svg></li></ul>'
            '<svg class="gone" width="50" height="50"><rect width="50" height="50"/></svg>'
            '<svg width="40" height="20"><rect width="40" height="20" fill="#00f"/></svg><p>After.</p></body></html>')


def sheet_folder(tmp_path, href, page_text, sheet_path, sheet=SHEET_RULE):
    """An HTML file in a folder of its own, with the style sheet file at `sheet_path` (relative
    to the folder's parent when it starts with ../)."""
    folder = tmp_path / "site"
    (folder / sheet_path).parent.mkdir(parents=True, exist_ok=True)
    (folder / sheet_path).write_text(sheet, encoding="utf-8")
    (folder / "page.html").write_text(page_text, encoding="utf-8")
    return folder / "page.html"


def sheet_epub(href):
    """A chapter in OEBPS/text linking `href`; the book's style sheet is OEBPS/css/book.css."""
    chapter = linked_page(href).replace("<html>", '<html xmlns="http://www.w3.org/1999/xhtml">')
    return one_chapter_epub("text/c.xhtml", chapter, {"OEBPS/css/book.css": SHEET_RULE})


def sheet_archive(href, location="http://example.org/site.css", content_id=None):
    """A saved page (or mail) of multipart/related: the page, then its style sheet part."""
    label = f"Content-ID: <{content_id}>\r\n" if content_id else f"Content-Location: {location}\r\n"
    return ("From: a@example.org\r\nSubject: site\r\nMIME-Version: 1.0\r\n"
            'Content-Type: multipart/related; type="text/html"; boundary="R"\r\n\r\n'
            "--R\r\nContent-Type: text/html; charset=utf-8\r\nContent-Location: http://example.org/page.html\r\n\r\n"
            f"{linked_page(href)}\r\n"
            f"--R\r\nContent-Type: text/css\r\n{label}\r\n{SHEET_RULE}\r\n--R--\r\n")


def visible_drawings(result):
    """The fills of the drawings the page shows, and whether the sprite's red was drawn."""
    fills = [p.get("fill") for d in result.drawings() for p in d.iter(SVG + "path")]
    return len(result.drawings()), "#ff0000" in fills


@pytest.mark.parametrize("name, build, hidden", [
    # A file beside the page, in a folder below it, or named with ./; found as images are.
    ("page.html", lambda t: sheet_folder(t, "site.css", linked_page("site.css"), "site.css"), True),
    ("page.html", lambda t: sheet_folder(t, "css/s.css", linked_page("css/s.css"), "css/s.css"), True),
    ("page.html", lambda t: sheet_folder(t, "./css/s.css", linked_page("./css/s.css"), "css/s.css"), True),
    # The sheet's rule hides the sprite's container.
    ("page.html", lambda t: sheet_folder(t, "s.css", linked_page("s.css").replace(
        '<svg class="sprite"', '<div class="sprite"><svg').replace("</svg><p>Before.", "</svg></div><p>Before."),
        "s.css"), True),
    ("page.html", lambda t: sheet_folder(t, "s.css", linked_page("s.css", 'rel="Preload StyleSheet"'), "s.css"),
     True),
    # Outside the page's folder, remote, an alternate sheet, or linked from a template: not read.
    ("page.html", lambda t: sheet_folder(t, "../s.css", linked_page("../s.css"), "../s.css"), False),
    ("page.html", lambda t: sheet_folder(t, "http://example.org/s.css", linked_page("http://example.org/s.css"),
                                         "s.css"), False),
    ("page.html", lambda t: sheet_folder(t, "s.css", linked_page("s.css", 'rel="alternate stylesheet"'), "s.css"),
     False),
    ("page.html", lambda t: sheet_folder(t, "s.css", linked_page("x.css", head_extra='<template><link rel="stylesheet" '
                                                                  'href="s.css"/></template>'), "s.css"), False),
    # An e-book's own style sheet, relative to the chapter; one the package lacks is passed over.
    ("book.epub", lambda t: sheet_epub("../css/book.css"), True),
    ("book.epub", lambda t: sheet_epub("../css/missing.css"), False),
    # A saved page's or a mail's style sheet part, by location or content id.
    ("page.mht", lambda t: sheet_archive("site.css"), True),
    ("page.mht", lambda t: sheet_archive("http://example.org/site.css"), True),
    ("mail.eml", lambda t: sheet_archive("cid:s@x", content_id="s@x"), True),
    ("page.mht", lambda t: sheet_archive("other.css"), False),
], ids=["html beside", "html folder", "html dot", "html container", "html rel words", "html parent", "html remote", "html alternate",
        "html template", "epub", "epub missing", "mhtml relative", "mhtml absolute", "mail cid", "mhtml other"])
def test_a_linked_style_sheet_the_document_carries_hides_its_sprites(tmp_path, name, build, hidden):
    made = build(tmp_path)
    if isinstance(made, (bytes, str)):
        result = convert(tmp_path, made, name)
    else:
        out = tmp_path / "out"
        report = json.loads(_native._convert_json(str(made), str(out)))
        result = Pages(report, [(out / p["svg"]).read_text(encoding="utf-8") for p in report["pages"]])
    assert len(result.svgs) == 1
    count, red = visible_drawings(result)
    # Hidden: the icon and the blue drawing only; else the sprite and the other drawing too.
    assert (count, red) == ((2, False) if hidden else (4, True)), (count, red)
    assert result.lines()[0] == "Before." or "Before." in result.lines()
    assert not any("style sheet" in w for w in result.warnings() + result.report["warnings"])


def test_a_linked_style_sheet_past_its_limit_is_not_read_and_says_so(tmp_path):
    big = SHEET_RULE + " " * (1 << 20)
    made = sheet_folder(tmp_path, "s.css", linked_page("s.css"), "s.css", sheet=big)
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(made), str(out)))
    result = Pages(report, [(out / p["svg"]).read_text(encoding="utf-8") for p in report["pages"]])
    assert visible_drawings(result) == (4, True)
    assert any("linked style sheets over 1048576 bytes were not read" in w
               for w in result.warnings() + report["warnings"])
