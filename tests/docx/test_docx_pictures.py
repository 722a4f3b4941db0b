"""Word document pictures in every form they are stored: DrawingML pictures of PNG, EMF and
WMF parts (metafiles drawn as SVG), VML pictures of w:pict and of w:object previews with their
VML size and place, header logos, and the notice of a picture that cannot be drawn."""

import base64
import gzip
import struct
import xml.etree.ElementTree as ET

import pytest

from docx_builder import package, para, part, rels
from golden_pages import GOLDEN, check_golden_files, convert_case, expected_files
from pptx_media_fixtures import emf, png, wmf, wmf_record
from test_docx import SVG, convert, drawing, texts

XLINK = "{http://www.w3.org/1999/xlink}href"


def href(image):
    return image.get("href", image.get(XLINK))


def box(image):
    return tuple(float(image.get(k)) for k in ("x", "y", "width", "height"))


def drawn_svg(image):
    prefix = "data:image/svg+xml;base64,"
    assert href(image).startswith(prefix)
    return ET.fromstring(base64.b64decode(href(image)[len(prefix):]))


def vml(style, rid="rImg", wrapper="pict", title="logo"):
    shape = (f'<v:shape id="s1" type="#_x0000_t75" style="{style}"><v:imagedata r:id="{rid}" o:title="{title}"/>'
             '</v:shape>')
    extra = '<o:OLEObject Type="Embed" ProgID="Package" ShapeID="s1" r:id="rOle"/>' if wrapper == "object" else ""
    return (f'<w:r><w:{wrapper} xmlns:o="urn:schemas-microsoft-com:office:office">'
            f'<v:shapetype id="_x0000_t75" coordsize="21600,21600"/>{shape}{extra}</w:{wrapper}></w:r>')


def logo_wmf():
    """A 100 x 100 WMF logo: a blue brush and an ellipse inside a rectangle."""
    records = (wmf_record(0x020B, 0, 0) + wmf_record(0x020C, 100, 100)
               + wmf_record(0x02FC, 0, 0x3366, 0x00CC, 0)  # solid brush of colour 0x00CC3366 (BGR)
               + wmf_record(0x012D, 0) + wmf_record(0x041B, 90, 90, 10, 10) + wmf_record(0x0418, 80, 80, 20, 20))
    data = bytearray(wmf(records))
    data[32:34] = struct.pack("<H", 1)  # the header counts the one brush
    return bytes(data)


PLAIN_WMF = wmf(placeable=False)


@pytest.mark.parametrize("run, name, data, kind, frame", [
    # DrawingML pictures: the metafile parts are drawn as SVG, whatever their name says.
    (drawing("rImg", 914400, 457200), "image1.wmf", wmf(), "svg", (72, 72, 72, 36)),
    (drawing("rImg", 914400, 457200), "image1.wmf", PLAIN_WMF, "svg", (72, 72, 72, 36)),
    (drawing("rImg", 914400, 457200), "image1.emf", emf(), "svg", (72, 72, 72, 36)),
    (drawing("rImg", 914400, 457200), "image1.wmz", gzip.compress(wmf(), mtime=0), "svg", (72, 72, 72, 36)),
    (drawing("rImg", 914400, 457200), "image1.bin", wmf(), "svg", (72, 72, 72, 36)),
    (drawing("rImg", 914400, 457200), "image1.wmf", png(), "png", (72, 72, 72, 36)),
    # VML pictures take the size of their shape, inline or placed.
    (vml("width:81pt;height:40.5pt"), "image1.png", png(), "png", (72, 72, 81, 40.5)),
    (vml("width:1in;height:0.5in"), "image1.wmf", wmf(), "svg", (72, 72, 72, 36)),
    (vml("width:60pt;height:45pt", wrapper="object"), "image1.wmf", PLAIN_WMF, "svg", (72, 72, 60, 45)),
    (vml("position:absolute;margin-left:100pt;margin-top:30pt;width:40pt;height:20pt;"
         "mso-position-horizontal-relative:page;mso-position-vertical-relative:page"),
     "image1.emf", emf(), "svg", (100, 30, 40, 20)),
], ids=["wmf", "wmf-not-placeable", "emf", "wmz", "wmf-other-name", "png-named-wmf", "vml-png", "vml-wmf",
        "ole-preview", "vml-placed"])
def test_picture_forms_are_drawn_at_their_size(tmp_path, run, name, data, kind, frame):
    body = f"<w:p>{run}</w:p>" + para("after")
    parts = {"word/_rels/document.xml.rels": rels(("rImg", f"media/{name}"), ("rOle", "embeddings/o.bin")),
             f"word/media/{name}": data}
    report, pages = convert(tmp_path, package(body, parts))
    image, = pages[0].iter(SVG + "image")
    assert report["warnings"] == []
    assert box(image) == pytest.approx(frame)
    if kind == "svg":
        assert drawn_svg(image).get("viewBox")
    else:
        assert href(image).startswith("data:image/png;base64,")


def test_vml_picture_keeps_its_title_and_the_text_flows_below_it(tmp_path):
    body = f'<w:p>{vml("width:100pt;height:50pt", title="Company logo")}</w:p>' + para("after")
    parts = {"word/_rels/document.xml.rels": rels(("rImg", "media/image1.png")), "word/media/image1.png": png()}
    _, pages = convert(tmp_path, package(body, parts))
    image, = pages[0].iter(SVG + "image")
    label = image.get("aria-label") or image.get("data-alt-text") or ET.tostring(image, encoding="unicode")
    assert "Company logo" in label
    after, = [t for t in texts(pages[0]) if t[3] == "after"]
    assert after[2] > 72 + 50


def test_header_logo_in_vml_is_drawn_on_every_page(tmp_path):
    header = part("w:hdr", '<w:p>' + vml("position:absolute;margin-left:0;margin-top:0;width:72pt;height:36pt;"
                                         "mso-position-horizontal-relative:margin", rid="rLogo") + '</w:p>')
    body = (para("one") + '<w:p><w:r><w:br w:type="page"/></w:r></w:p>' + para("two")
            + '<w:sectPr><w:headerReference w:type="default" r:id="rH"/></w:sectPr>')
    parts = {"word/_rels/document.xml.rels": rels(("rH", "header1.xml")), "word/header1.xml": header,
             "word/_rels/header1.xml.rels": rels(("rLogo", "media/logo.wmf")), "word/media/logo.wmf": logo_wmf()}
    report, pages = convert(tmp_path, package(body, parts))
    assert len(pages) == 2 and report["warnings"] == []
    for page in pages:
        image, = page.iter(SVG + "image")
        assert drawn_svg(image).get("viewBox")
        assert box(image)[2:] == (72, 36)


@pytest.mark.parametrize("data, reason", [
    (b"\x01\x00\x09\x00" + b"\x00" * 30, "WMF header is missing or damaged"),
    (wmf() [:-6], "WMF"),
])
def test_a_metafile_that_cannot_be_converted_is_left_out_with_a_notice(tmp_path, data, reason):
    body = "<w:p>" + drawing("rImg", 914400, 457200) + "</w:p><w:p>" + vml("width:10pt;height:10pt") + "</w:p>"
    parts = {"word/_rels/document.xml.rels": rels(("rImg", "media/image1.wmf")), "word/media/image1.wmf": data}
    report, pages = convert(tmp_path, package(body, parts))
    assert list(pages[0].iter(SVG + "image")) == []
    notices = [w for w in report["warnings"] if w.startswith("picture word/media/image1.wmf uses WMF")]
    assert len(notices) == 1 and reason in notices[0] and notices[0].endswith("; it was not drawn")


@pytest.mark.parametrize("requires", ["wps", "wpg", "wp14"])
def test_a_drawing_choice_hides_its_vml_fallback_picture(tmp_path, requires):
    choice = drawing("rImg", 914400, 457200)[len("<w:r>"):-len("</w:r>")]
    fallback = vml("width:72pt;height:36pt")[len("<w:r>"):-len("</w:r>")]
    body = (f'<w:p><w:r><mc:AlternateContent><mc:Choice Requires="{requires}">{choice}</mc:Choice>'
            f'<mc:Fallback>{fallback}</mc:Fallback></mc:AlternateContent></w:r></w:p>')
    parts = {"word/_rels/document.xml.rels": rels(("rImg", "media/image1.png")), "word/media/image1.png": png()}
    _, pages = convert(tmp_path, package(body, parts))
    assert len(list(pages[0].iter(SVG + "image"))) == 1


def golden_wmf_logo():
    """A letterhead: a WMF logo in the header (VML), an OLE preview (WMF) and a DrawingML EMF."""
    header = part("w:hdr", '<w:p>' + vml("position:absolute;margin-left:380pt;margin-top:20pt;width:80pt;height:80pt;"
                                         "mso-position-horizontal-relative:page;mso-position-vertical-relative:page",
                                         rid="rLogo") + '<w:r><w:t>Letterhead</w:t></w:r></w:p>')
    body = (para("Dear reader,") + "<w:p>" + vml("width:60pt;height:45pt", rid="rOlePic", wrapper="object") + "</w:p>"
            + "<w:p>" + drawing("rEmf", 1270000, 635000) + "</w:p>" + para("Yours.")
            + '<w:sectPr><w:headerReference w:type="default" r:id="rH"/></w:sectPr>')
    parts = {"word/_rels/document.xml.rels": rels(("rH", "header1.xml"), ("rOlePic", "media/image2.wmf"),
                                                  ("rEmf", "media/image3.emf"), ("rOle", "embeddings/o.bin")),
             "word/header1.xml": header, "word/_rels/header1.xml.rels": rels(("rLogo", "media/image1.wmf")),
             "word/media/image1.wmf": logo_wmf(), "word/media/image2.wmf": PLAIN_WMF, "word/media/image3.emf": emf()}
    return package(body, parts)


def test_golden_wmf_logo(tmp_path, update_golden):
    family = GOLDEN / "docx"
    source = tmp_path / "wmf-logo.docx"
    source.write_bytes(golden_wmf_logo())
    actual = convert_case(source, tmp_path / "out")
    check_golden_files(family, actual, expected_files(family, "wmf-logo"), update_golden)

