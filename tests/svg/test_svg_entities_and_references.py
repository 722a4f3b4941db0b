"""What drawing programs write into SVG files and the SVG paths used to refuse whole: the
internal entities of the document type (namespace names above all), and references to
resources in other files. Both the SVG input and the reverse conversion read them."""

import json
import re
import zlib
from xml.dom import minidom

import pytest

from lanternquill import _native
from imaging.imaging_case_helpers import png_file_pixels
from reverse_helpers import leftovers, reverse, write

ILLUSTRATOR_HEAD = ('<?xml version="1.0" encoding="utf-8"?>\n'
                    '<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" '
                    '"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd" [\n'
                    '\t<!ENTITY ns_extend "http://ns.adobe.com/Extensibility/1.0/">\n'
                    '\t<!ENTITY ns_svg "http://www.w3.org/2000/svg">\n'
                    '\t<!ENTITY ns_xlink "http://www.w3.org/1999/xlink">\n'
                    '\t<!ENTITY st "fill:#FF0000;">\n'
                    '\t<!ENTITY q \'say "hi" &amp; &lt;b&gt;\'>\n'
                    '\t<!ENTITY both "&q; &#x41;">\n'
                    ']>\n')
ENTITY_SVG = (ILLUSTRATOR_HEAD +
              '<svg version="1.1" xmlns="&ns_svg;" xmlns:xlink="&ns_xlink;" xmlns:x="&ns_extend;" '
              'width="120" height="60" viewBox="0 0 120 60">\n'
              '<rect x="0" y="0" width="40" height="30" style="&st;"/>\n'
              '<text x="5" y="50" font-size="10">&both;</text>\n'
              '<desc id="d" title="&q;">&q;</desc>\n'
              '</svg>\n')


def convert(tmp_path, text, name="in.svg"):
    source = write(tmp_path / name, text)
    out = tmp_path / "out"
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out)))
    return report, (out / report["pages"][0]["svg"]).read_text(encoding="utf-8")


def embedded_source(page):
    return minidom.parseString(page.encode()).documentElement.getAttribute("content")


def without_doctype(dom):
    for node in list(dom.childNodes):
        if node.nodeType == node.DOCUMENT_TYPE_NODE:
            dom.removeChild(node)
    return dom.toxml()


def test_entities_are_expanded_as_an_xml_parser_expands_them(tmp_path):
    report, page = convert(tmp_path, ENTITY_SVG)
    assert report["warnings"] == []
    assert 'fill="#ff0000"' in page and '>say "hi"' in page
    # The page keeps the document written out; expat, which expands internal entities
    # itself, reads the same tree from either.
    source = embedded_source(page)
    assert "<!ENTITY" not in source and "&ns_svg;" not in source
    expat = without_doctype(minidom.parseString(ENTITY_SVG))
    assert without_doctype(minidom.parseString(source)) == expat


# Drawing programs put whole attribute values into entities: path data and point lists over
# several lines, transforms with tabs, style declarations quoting a font. In an attribute an
# entity's tabs and line breaks are spaces, as an XML parser reads them, so each value draws
# whole, as it does with the entity written out by hand.
ATTRIBUTE_ENTITIES = ('<!DOCTYPE svg [\n'
                      '<!ENTITY ns_svg "http://www.w3.org/2000/svg">\n'
                      '<!ENTITY w "100"> <!ENTITY h \'100\'>\n'
                      '<!ENTITY d "M 10 10\n\tL 90 10\r\n\tL 90 50 Z">\n'
                      '<!ENTITY t "translate(0\t20)">\n'
                      '<!ENTITY st0 "font-family:\'MyriadPro-Regular\';font-size:14px;fill:#0000FF;">\n'
                      '<!ENTITY pts "10,60\n90,60 90,70">\n'
                      '<!ENTITY quoted \'"a" &amp; b\'>\n'
                      ']>\n'
                      '<svg xmlns="&ns_svg;" width="&w;" height="&h;" viewBox="0 0 &w; &h;">\n'
                      '<path d="&d;" fill="#FF0000"/>\n'
                      '<g transform="&t;"><text x="10" y="60" style="&st0;">Hi</text></g>\n'
                      "<polyline points='&pts;' stroke=\"#000000\" fill=\"none\"><desc id='&quoted;'/></polyline>\n"
                      '</svg>\n')


def test_entities_in_attribute_values_draw_as_written_out(tmp_path):
    report, page = convert(tmp_path, ATTRIBUTE_ENTITIES)
    assert report["warnings"] == []
    assert (report["pages"][0]["width_points"], report["pages"][0]["height_points"]) == (100, 100)
    doc = minidom.parseString(page.encode()).documentElement
    assert [p.getAttribute("d") for p in doc.getElementsByTagName("path")] == [
        "M 10 10 L 90 10 L 90 50 L 10 10 Z", "M 10 60 L 90 60 L 90 70"]
    (text,) = doc.getElementsByTagName("text")
    assert (text.getAttribute("y"), text.firstChild.nextSibling.getAttribute("font-size"),
            text.firstChild.nextSibling.getAttribute("fill")) == ("80", "14", "#0000ff")
    source = embedded_source(page)
    expat = without_doctype(minidom.parseString(ATTRIBUTE_ENTITIES))
    assert without_doctype(minidom.parseString(source)) == expat
    assert "style=\"font-family:'MyriadPro-Regular';" in source and "id='\"a\" &amp; b'" in source


def laughs(levels):
    subset = '<!ENTITY l0 "lol">' + "".join(
        f'<!ENTITY l{i} "' + f"&l{i - 1};" * 10 + '">' for i in range(1, levels + 1))
    return f'<!DOCTYPE svg [{subset}]><svg xmlns="http://www.w3.org/2000/svg"><text>&l{levels};</text></svg>'


WIDE = ('<!DOCTYPE svg [<!ENTITY w "' + "w" * 4000 + '">]><svg xmlns="http://www.w3.org/2000/svg"><text>'
        + "&w;" * 2100 + "</text></svg>")


@pytest.mark.parametrize("text, message", [
    pytest.param(laughs(9), "safety limit exceeded: SVG XML entity replacement text exceeds 4096 bytes",
                 id="billion-laughs"),
    pytest.param(WIDE, "safety limit exceeded: SVG XML entity expansion exceeds 8388608 bytes", id="wide-expansion"),
    pytest.param('<!DOCTYPE svg [<!ENTITY % p SYSTEM "p.ent"> %p;]><svg/>',
                 "invalid input: SVG parameter entities are not read", id="parameter"),
    pytest.param('<!DOCTYPE svg [<!ENTITY e SYSTEM "file:///etc/passwd">]><svg><text>&e;</text></svg>',
                 "invalid input: SVG document type declarations are not supported", id="external"),
    pytest.param('<!DOCTYPE svg [<!ENTITY s "<script>x()</script>">]><svg>&s;</svg>',
                 "invalid input: SVG XML entities that hold markup are not supported", id="markup"),
    pytest.param('<!DOCTYPE svg [<!ENTITY h "javascript:x()">]><svg><a href="&h;"/></svg>',
                 "invalid input: external or active SVG reference is not allowed: javascript:x()",
                 id="script-url-from-entity"),
])
@pytest.mark.parametrize("path", ["forward", "png", "pdf"])
def test_entity_refusals_and_limits(tmp_path, text, message, path):
    source = write(tmp_path / "in.svg", text)
    with pytest.raises(ValueError) as info:
        if path == "forward":
            (tmp_path / "out").mkdir()
            _native._convert_json(str(source), str(tmp_path / "out"))
        else:
            reverse(source, tmp_path / ("out." + path))
    assert str(info.value) == message
    assert not (tmp_path / "out.png").exists() and not (tmp_path / "out.pdf").exists()
    assert leftovers(tmp_path) == []


def pixel(rows, x, y):
    return tuple(rows[y][4 * x:4 * x + 4])


def dark_pixels(rows, x0, y0, x1, y1):
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if pixel(rows, x, y)[3] > 128
               and max(pixel(rows, x, y)[:3]) < 100)


def test_entity_svg_renders_to_png(tmp_path):
    report = reverse(write(tmp_path / "in.svg", ENTITY_SVG), tmp_path / "out.png")
    assert report["warnings"] == ["SVG was rendered directly to a raster PNG image"]
    width, height, _, rows = png_file_pixels((tmp_path / "out.png").read_bytes())
    assert (width, height) == (120, 60)
    assert pixel(rows, 20, 15) == (255, 0, 0, 255)
    assert dark_pixels(rows, 0, 38, 120, 54) > 20


# The recipe: a rect, an image file beside the drawing, another file's symbol and a text.
# The files exist, so a conversion that read them would draw them.
RECIPE = ('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
          'width="100" height="60">'
          '<rect x="0" y="0" width="40" height="30" fill="#0000FF"/>'
          '<image x="60" y="0" width="40" height="30" xlink:href="images/smiley.png"/>'
          '<use xlink:href="../r.svg#a" x="50" y="0"/>'
          '<text x="5" y="50" font-size="12">Kept text</text></svg>')
NOTICE = ("2 external SVG reference(s) were left out; nothing is fetched: images/smiley.png, ../r.svg#a")


def png_bytes(width, height, rgba):
    def chunk(kind, body):
        return len(body).to_bytes(4, "big") + kind + body + zlib.crc32(kind + body).to_bytes(4, "big")
    raw = b"".join(b"\0" + bytes(rgba) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", width.to_bytes(4, "big") + height.to_bytes(4, "big")
                                         + b"\x08\x06\0\0\0") + chunk(b"IDAT", zlib.compress(raw))
            + chunk(b"IEND", b""))


def recipe_tree(tmp_path):
    (tmp_path / "d" / "images").mkdir(parents=True)
    (tmp_path / "d" / "images" / "smiley.png").write_bytes(png_bytes(4, 4, (0, 0, 0, 255)))
    write(tmp_path / "r.svg", '<svg xmlns="http://www.w3.org/2000/svg"><symbol id="a">'
          '<rect width="100" height="100" fill="#000000"/></symbol></svg>')
    return write(tmp_path / "d" / "in.svg", RECIPE)


def test_external_references_are_left_out_of_the_page(tmp_path):
    source = recipe_tree(tmp_path)
    out = tmp_path / "out"
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out)))
    assert report["warnings"] == [NOTICE]
    page = (out / report["pages"][0]["svg"]).read_text()
    assert re.findall(r'<(?:path|text) id="([^"]+)"', page) == ["svg-rect-1", "svg-text-2"]
    assert 'fill="#0000ff"' in page and ">Kept text</tspan>" in page
    assert "smiley" not in embedded_source(page) and "r.svg" not in embedded_source(page)


@pytest.mark.parametrize("suffix", [".png", ".pdf"])
def test_external_references_are_left_out_of_the_raster(tmp_path, suffix):
    source = recipe_tree(tmp_path)
    report = reverse(source, tmp_path / ("out" + suffix))
    assert report["warnings"][1:] == [NOTICE]
    if suffix == ".png":
        width, height, _, rows = png_file_pixels((tmp_path / "out.png").read_bytes())
        assert (width, height) == (100, 60)
        assert pixel(rows, 20, 15) == (0, 0, 255, 255)
        assert dark_pixels(rows, 0, 38, 100, 54) > 20  # the text
        assert dark_pixels(rows, 41, 0, 100, 36) == 0  # neither the image nor the symbol
    assert leftovers(tmp_path) == []


@pytest.mark.parametrize("body, named", [
    ('<image href="file:///etc/passwd" width="5" height="5"/>', "file:///etc/passwd"),
    ('<image href="https://example.com/p.png" width="1" height="1"/>', "https://example.com/p.png"),
    ('<use href="other.svg#a"/>', "other.svg#a"),
    ('<linearGradient id="g" href="base.svg#g"/><rect width="5" height="5" fill="url(#g)"/>', "base.svg#g"),
    ('<filter id="f"><feImage href="tile.jpg"/></filter>', "tile.jpg"),
    ("<style>@import url('https://x/a.css');.a{fill:red}</style><rect class='a' width='5' height='5'/>",
     "https://x/a.css"),
    ('<style>@IMPORT "../../highlights.css" screen;</style>', "../../highlights.css"),
])
@pytest.mark.parametrize("path", ["forward", "png"])
def test_each_kind_of_external_resource_is_named(tmp_path, body, named, path):
    source = write(tmp_path / "in.svg", f'<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">{body}</svg>')
    if path == "forward":
        (tmp_path / "out").mkdir()
        warnings = json.loads(_native._convert_json(str(source), str(tmp_path / "out")))["warnings"]
    else:
        warnings = reverse(source, tmp_path / "out.png")["warnings"][1:]
    assert warnings == [f"1 external SVG reference(s) were left out; nothing is fetched: {named}"]


@pytest.mark.parametrize("body, message", [
    ('<image href="javascript:alert(1)"/>', "external or active SVG reference is not allowed: javascript:alert(1)"),
    ('<use href="data:text/html;base64,PHN2Zy8+"/>',
     "external or active SVG reference is not allowed: data:text/html;base64,PHN2Zy8+"),
    ('<script href="s.js"/>', "active SVG element <script> is not allowed"),
    ('<image href="p.png" onload="x()"/>', "SVG event attribute onload is not allowed"),
])
@pytest.mark.parametrize("path", ["forward", "png"])
def test_scripts_and_handlers_beside_external_references_are_still_refused(tmp_path, body, message, path):
    source = write(tmp_path / "in.svg", f'<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">{body}</svg>')
    with pytest.raises(ValueError) as info:
        if path == "forward":
            (tmp_path / "out").mkdir()
            _native._convert_json(str(source), str(tmp_path / "out"))
        else:
            reverse(source, tmp_path / "out.png")
    assert str(info.value) == "invalid input: " + message


@pytest.mark.parametrize("attribute, refused", [
    ("onload", True), ("ONCLICK", True), ("onfocusin", True), ("onbegin", True), ("ev:onMouseOver", True),
    ("inkscape:only_selected", False), ("on-x", False), ("on", False), ("on2", False), ("online_mode", False),
])
@pytest.mark.parametrize("path", ["forward", "png"])
def test_only_on_followed_by_letters_is_an_event_handler(tmp_path, attribute, refused, path):
    text = ('<svg xmlns="http://www.w3.org/2000/svg" xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" '
            'xmlns:ev="http://www.w3.org/2001/xml-events" width="10" height="10">'
            f'<rect {attribute}="x()" width="10" height="10" fill="#ff0000"/></svg>')
    run = ((lambda: convert(tmp_path, text)) if path == "forward"
           else (lambda: reverse(write(tmp_path / "in.svg", text), tmp_path / "out.png")))
    if refused:
        with pytest.raises(ValueError) as info:
            run()
        name = attribute.split(":")[-1].lower()
        assert str(info.value) == f"invalid input: SVG event attribute {name} is not allowed"
        return
    got = run()
    if path == "forward":
        assert got[0]["warnings"] == [] and 'fill="#ff0000"' in got[1]
    else:
        assert got["warnings"][1:] == []
        assert pixel(png_file_pixels((tmp_path / "out.png").read_bytes())[3], 5, 5) == (255, 0, 0, 255)
