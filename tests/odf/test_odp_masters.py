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
