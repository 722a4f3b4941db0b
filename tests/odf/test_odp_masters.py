"""The master page's objects on the pages that use it: its own drawings on every page, its
footer, header, date and page-number frames where the page's drawing-page style shows
them, filled with the page's values; its layout placeholders never."""

import re
import struct
import zlib

from odf_builder import NAMESPACES, package, png, styles_xml
from odf_pages import text_nodes, convert

LAYOUT = ('<style:page-layout style:name="L"><style:page-layout-properties fo:page-width="28cm" '
          'fo:page-height="15.75cm"/></style:page-layout>')


def master_frame(paragraph, cls=None, y="14cm"):
    cls_attr = f' presentation:class="{cls}"' if cls else ""
    return (f'<draw:frame{cls_attr} svg:x="1cm" svg:y="{y}" svg:width="8cm" svg:height="1cm">'
            f'<draw:text-box><text:p>{paragraph}</text:p></draw:text-box></draw:frame>')


MASTER = ('<style:master-page style:name="M" style:page-layout-name="L">'
          + master_frame("Click to edit the title", "title", "1cm")
          + master_frame("Company confidential")
          + master_frame('<text:span><presentation:footer/></text:span>', "footer")
          + master_frame('Slide <text:page-number>&lt;number&gt;</text:page-number>', "page-number")
          + master_frame("<presentation:date-time/>", "date-time")
          + '<presentation:notes>' + master_frame("notes master text") + '</presentation:notes>'
          + '</style:master-page>')


def display(name, **flags):
    attrs = " ".join(f'presentation:{k.replace("_", "-")}="{"true" if v else "false"}"' for k, v in flags.items())
    return (f'<style:style style:name="{name}" style:family="drawing-page">'
            f'<style:drawing-page-properties {attrs}/></style:style>')


def texts(page):
    return [t[3] for t in text_nodes(page)]


def deck(pages, automatic="", decls=""):
    return package("presentation", decls + pages, automatic, styles=styles_xml(automatic=LAYOUT, master=MASTER))


def test_pages_show_master_drawings_and_the_frames_their_style_allows(tmp_path):
    automatic = display("all", display_footer=True, display_page_number=True, display_date_time=True) + \
        display("none", background_objects_visible=False, display_footer=False, display_page_number=False,
                display_date_time=False)
    decls = ('<presentation:footer-decl presentation:name="f1">Quarterly review</presentation:footer-decl>'
             '<presentation:date-time-decl presentation:name="d1" presentation:source="fixed">'
             'March 3</presentation:date-time-decl>')
    pages = ('<draw:page draw:name="a" draw:master-page-name="M" draw:style-name="all" '
             'presentation:use-footer-name="f1" presentation:use-date-time-name="d1">'
             '<draw:frame svg:x="1cm" svg:y="1cm" svg:width="8cm" svg:height="2cm"><draw:text-box>'
             '<text:p>Own text</text:p></draw:text-box></draw:frame></draw:page>'
             '<draw:page draw:name="b" draw:master-page-name="M" draw:style-name="all"/>'
             '<draw:page draw:name="c" draw:master-page-name="M" draw:style-name="none"/>')
    _, svgs = convert(tmp_path, deck(pages, automatic, decls), "deck.odp")
    # The master's objects lie under the page's own; layout placeholders and the notes
    # master are never drawn.
    assert texts(svgs[0]) == ["Company confidential", "Quarterly review", "Slide 1", "March 3", "Own text"]
    # A page without declarations shows no footer or date frame, its own number in the other.
    assert texts(svgs[1]) == ["Company confidential", "Slide 2"]
    assert texts(svgs[2]) == []
    ids = [t[0] for page in svgs for t in text_nodes(page)]
    assert len(ids) == len(set(ids))


def test_unset_display_flags_show_the_frames_and_a_current_date_is_left_out(tmp_path):
    # A date that is not fixed is the day the slides are shown: no page shows it, so that
    # the pages of a file are the same whenever they are made.
    decls = ('<presentation:date-time-decl presentation:name="d1" presentation:source="current-date" '
             'style:data-style-name="D1"/>'
             '<presentation:date-time-decl presentation:name="d2" presentation:source="fixed">'
             '</presentation:date-time-decl>')
    pages = ('<draw:page draw:master-page-name="M" presentation:use-date-time-name="d1"/>'
             '<draw:page draw:master-page-name="M" presentation:use-date-time-name="d2"/>')
    _, svgs = convert(tmp_path, deck(pages, "", decls), "deck.odp")
    assert [texts(s) for s in svgs] == [["Company confidential", "Slide 1"], ["Company confidential", "Slide 2"]]


def big_png(size):
    """A valid PNG padded with an ancillary chunk to `size` bytes."""
    small = png()
    pad = size - len(small) - 12
    chunk = struct.pack(">I", pad) + b"zzPd" + b"\0" * pad
    return small[:33] + chunk + struct.pack(">I", zlib.crc32(b"zzPd" + b"\0" * pad)) + small[33:]


def test_a_master_picture_counts_against_the_image_output_on_every_page(tmp_path):
    # One picture of 5 MB on the master and nine pages: each page embeds it again, and once
    # the copies pass the document's data URI budget the later pages go without it.
    master = ('<style:master-page style:name="M" style:page-layout-name="L">'
              '<draw:frame svg:x="0cm" svg:y="0cm" svg:width="4cm" svg:height="3cm">'
              '<draw:image xlink:href="Pictures/logo.png"/></draw:frame></style:master-page>')
    pages = '<draw:page draw:master-page-name="M"/>' * 9
    data = package("presentation", pages, styles=styles_xml(automatic=LAYOUT, master=master),
                   entries={"Pictures/logo.png": big_png(5 << 20)})
    report, svgs = convert(tmp_path, data, "deck.odp")
    shown = [len(s.findall(".//{http://www.w3.org/2000/svg}image")) for s in svgs]
    assert shown == [1] * 7 + [0] * 2
    assert "ODP images exceeding the total data URI byte limit were omitted" in report["warnings"]


def test_a_page_with_an_unknown_master_and_a_flat_deck(tmp_path):
    pages = '<draw:page draw:master-page-name="Nope"/>'
    _, svgs = convert(tmp_path, deck(pages), "deck.odp")
    assert texts(svgs[0]) == []
    # In a flat file the master styles come before the body in the same document.
    flat = (f'<?xml version="1.0" encoding="UTF-8"?><office:document {NAMESPACES}>'
            f'<office:automatic-styles>{LAYOUT}</office:automatic-styles>'
            f'<office:master-styles>{MASTER}</office:master-styles><office:body><office:presentation>'
            '<draw:page draw:master-page-name="M"/><draw:page draw:master-page-name="M"/>'
            '</office:presentation></office:body></office:document>')
    _, svgs = convert(tmp_path, flat.encode(), "deck.fodp")
    assert [texts(s) for s in svgs] == [["Company confidential", "Slide 1"], ["Company confidential", "Slide 2"]]
    assert not any(re.search(r"[\x01\x02]", t) for s in svgs for t in texts(s))


SVG_NS = "{http://www.w3.org/2000/svg}"


def bitmap_style(name, image, repeat=None, extra=""):
    repeat_attr = f' style:repeat="{repeat}"' if repeat else ""
    return (f'<style:style style:name="{name}" style:family="drawing-page"><style:drawing-page-properties '
            f'draw:fill="bitmap" draw:fill-image-name="{image}"{repeat_attr}{extra}/></style:style>')


def background_deck(repeat, page_style="", automatic="", href="Pictures/bg.png", picture=None, pages=1):
    """A master page whose drawing-page style fills it with a named fill image (a 40 x 20
    pixel picture), and one page using it."""
    styles = styles_xml(
        styles=f'<draw:fill-image draw:name="Back_20_1" xlink:href="{href}" xlink:type="simple"/>',
        automatic=LAYOUT + bitmap_style("Mdp1", "Back_20_1", repeat),
        master='<style:master-page style:name="M" style:page-layout-name="L" draw:style-name="Mdp1"/>')
    style_attr = f' draw:style-name="{page_style}"' if page_style else ""
    page = f'<draw:page draw:master-page-name="M"{style_attr}/>' * pages
    return package("presentation", page, automatic=automatic, styles=styles,
                   entries={"Pictures/bg.png": picture or png(40, 20)})


def box(element):
    return tuple(round(float(element.get(k, "0")), 1) for k in ("x", "y", "width", "height"))


# The page is 28 x 15.75 cm (793.7 x 446.5 pt); the picture 40 x 20 pixels, 30 x 15 pt.
def test_a_stretched_bitmap_background_covers_the_page(tmp_path):
    _, svgs = convert(tmp_path, background_deck("stretch"), "deck.odp")
    images = list(svgs[0].iter(SVG_NS + "image"))
    assert len(images) == 1 and images[0].get("href").startswith("data:image/png;base64,")
    assert box(images[0]) == (0, 0, 793.7, 446.5)
    assert images[0].get("preserveAspectRatio") == "none"


def test_a_repeated_bitmap_background_is_tiled_at_its_size(tmp_path):
    for repeat in ("repeat", None):
        _, svgs = convert(tmp_path, background_deck(repeat), "deck.odp")
        pattern = svgs[0].find(f".//{SVG_NS}pattern")
        assert pattern is not None and box(pattern) == (0, 0, 30, 15)
        assert box(pattern.find(SVG_NS + "image")) == (0, 0, 30, 15)
        tiles = [p for p in svgs[0].iter(SVG_NS + "path") if p.get("id") == "odp-slide-background-tiles"]
        assert len(tiles) == 1 and pattern.get("id") in tiles[0].get("fill")


def test_an_unrepeated_bitmap_background_stands_once_in_the_middle(tmp_path):
    _, svgs = convert(tmp_path, background_deck("no-repeat"), "deck.odp")
    images = list(svgs[0].iter(SVG_NS + "image"))
    assert len(images) == 1 and box(images[0]) == (381.9, 215.7, 30, 15)


def test_the_page_style_background_stands_over_the_masters(tmp_path):
    none = ('<style:style style:name="dp1" style:family="drawing-page">'
            '<style:drawing-page-properties draw:fill="none"/></style:style>')
    _, svgs = convert(tmp_path, background_deck("stretch", "dp1", none), "deck.odp")
    assert svgs[0].find(f".//{SVG_NS}image") is None
    # A page style that says nothing of its fill keeps the master's background.
    silent = display("dp2", display_footer=False)
    _, svgs = convert(tmp_path, background_deck("stretch", "dp2", silent), "deck.odp")
    assert len(list(svgs[0].iter(SVG_NS + "image"))) == 1


def test_a_solid_background_colours_the_page(tmp_path):
    def sheet(svg):
        return next(p for p in svg.iter(SVG_NS + "path") if p.get("id") == "odp-slide-background")

    solid = ('<style:style style:name="dp1" style:family="drawing-page">'
             '<style:drawing-page-properties draw:fill="solid" draw:fill-color="#1e86c1"/></style:style>')
    _, svgs = convert(tmp_path, background_deck("stretch", "dp1", solid), "deck.odp")
    assert sheet(svgs[0]).get("fill").upper() == "#1E86C1"
    assert svgs[0].find(f".//{SVG_NS}image") is None
    # Without a fill of its own the sheet stays white.
    _, svgs = convert(tmp_path, background_deck("stretch", "dp2", display("dp2")), "deck.odp")
    assert sheet(svgs[0]).get("fill").upper() in ("#FFFFFF", "WHITE")


def test_bitmap_backgrounds_follow_the_picture_rules_and_budgets(tmp_path):
    report, svgs = convert(tmp_path, background_deck("stretch", href="https://host/bg.png"), "deck.odp")
    assert svgs[0].find(f".//{SVG_NS}image") is None
    assert "external ODP image resources are not fetched" in report["warnings"]
    report, svgs = convert(tmp_path, background_deck("stretch", href="Pictures/none.png"), "deck.odp")
    assert svgs[0].find(f".//{SVG_NS}image") is None
    assert "missing ODP image parts were omitted" in report["warnings"]
    # Each page embeds the picture again: a 12-megapixel background fits eight times under
    # the document's 100-megapixel budget, and the ninth page keeps its white sheet.
    report, svgs = convert(tmp_path, background_deck("stretch", picture=png(6000, 2000), pages=9), "deck.odp")
    assert [page.find(f".//{SVG_NS}image") is not None for page in svgs] == [True] * 8 + [False]
    assert "ODP images exceeding the per-image or total pixel limit were omitted" in report["warnings"]
