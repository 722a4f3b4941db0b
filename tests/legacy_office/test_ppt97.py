"""PowerPoint binary presentations (97 to 2003) built in the tests and converted end to
end: slide headings and paragraphs from text boxes and outline texts, the text atoms, the
Current User atom, the edit chain, persist directories and slide list, and their refusals."""

import re
import struct

import pytest

from cfb_builder import CompoundFile
from legacy_pages import all_lines, convert, convert_error, lines, page_warnings, source_format, title
from ppt97_builder import (ENCRYPTED_TOKEN, Slide, byte_text, chars, cont, current_user, document_stream, drawing,
                           outline_ref, persist_directory, ppt_file, rec, shape, slide, slide_persist, text_header,
                           textbox, user_edit)

TEXT_NOTICE = ("Legacy PowerPoint slides are drawn at their slide size with their background, rectangles, ellipses, "
               "lines, freeform shapes, pictures and text boxes at their anchors; text takes the size, alignment and "
               "weight of its box's and its master's styles, one per paragraph, and other shape outlines are not drawn")
OMITTED = ("Charts, tables, notes, audio/video, and embedded objects are omitted; macros and external content are "
           "never opened or executed")
ENCRYPTED = ("unsupported input: encrypted legacy PowerPoint presentations are rejected; access controls are not "
             "bypassed")


def run(tmp_path, slides, **kw):
    report, pages = convert(tmp_path, ppt_file(slides, **kw), name="deck.ppt")
    return report, pages


def refuse(tmp_path, data):
    tmp_path.mkdir(parents=True, exist_ok=True)
    message, written = convert_error(tmp_path, data, name="deck.ppt")
    assert written == []
    return message


def test_slides_become_pages_of_their_text(tmp_path):
    report, pages = run(tmp_path, [slide("Title one\rsecond para"), slide(), slide("Third")])
    assert report["page_count"] == 3 and report["source_format"] == "ppt"
    assert [lines(p) for p in pages] == [["Title one", "second para"], [], ["Third"]]
    assert report["warnings"] == [TEXT_NOTICE, OMITTED]
    for page in pages:
        assert title(page) == "Legacy PowerPoint slide" and source_format(page) == "ppt"
        assert page_warnings(page)[:2] == [TEXT_NOTICE, OMITTED]


def test_outline_texts_stand_in_only_for_slides_without_text_boxes(tmp_path):
    _, pages = run(tmp_path, [slide(outline=["from outline"]), slide("box text", outline=["hidden outline"])])
    assert all_lines(pages) == ["from outline", "box text"]


def test_outline_reference_picks_the_slides_outline_text(tmp_path):
    box = Slide(drawing(shape(textbox(outline_ref(1)))), outline=["zero", "one"])
    _, pages = run(tmp_path, [box])
    assert all_lines(pages) == ["one"]


def test_outline_reference_out_of_range(tmp_path):
    box = Slide(drawing(shape(textbox(outline_ref(2)))), outline=["zero", "one"])
    assert refuse(tmp_path, ppt_file([box])) == "invalid input: legacy PowerPoint textbox outline index is out of range"


def test_text_atom_without_header_is_ignored(tmp_path):
    s = Slide(drawing(shape(textbox(chars("no header"))), shape(textbox(text_header(), chars("kept")))))
    _, pages = run(tmp_path, [s])
    assert all_lines(pages) == ["kept"]


def test_byte_text_is_latin_1_and_nul_fails(tmp_path):
    _, pages = run(tmp_path, [Slide(drawing(shape(textbox(text_header(), byte_text(b"caf\xe9")))))])
    assert all_lines(pages) == ["caf\u00e9"]
    bad = ppt_file([Slide(drawing(shape(textbox(text_header(), byte_text(b"a\0b")))))])
    assert refuse(tmp_path / "nul", bad) == "invalid input: legacy PowerPoint byte text atom contains a NUL byte"


def test_blank_lines_tabs_and_controls(tmp_path):
    _, pages = run(tmp_path, [slide("first\r  \rsec\tond\x0c!")])
    # The blank line is dropped, the tab is four spaces (the renderer flows them as one), the
    # form feed goes without a notice.
    assert all_lines(pages) == ["first", "sec ond!"]


def test_a_deck_without_text_is_still_drawn(tmp_path):
    # A slide of white space only is a page of its own (its background), not a refusal.
    report, pages = run(tmp_path, [slide(" \r\t")])
    assert report["page_count"] == 1 and all_lines(pages) == []


def test_textbox_with_two_text_atoms(tmp_path):
    s = Slide(drawing(shape(textbox(text_header(), chars("a"), chars("b")))))
    assert refuse(tmp_path, ppt_file([s])) == ("unsupported input: legacy PowerPoint textbox contains multiple "
                                               "text-encoding atoms")


def test_outline_keeps_the_last_text_after_a_header(tmp_path):
    raw = text_header() + chars("first") + chars("second")
    _, pages = run(tmp_path, [Slide(raw_outline=raw)])
    assert all_lines(pages) == ["second"]


def test_masters_and_notes_slide_lists_are_ignored(tmp_path):
    notes = cont(0x0FF0, slide_persist(9, 300) + text_header() + chars("notes text"), inst=2)
    _, pages = run(tmp_path, [slide("body")], extra_doc_children=notes)
    assert all_lines(pages) == ["body"]


def test_newer_edit_replaces_an_older_persist_offset(tmp_path):
    # Two edits: the first points slide 1 at a stale container, the newer at the live one.
    doc = bytearray()
    stale = slide(["old text"][0])
    live = slide("new text")
    from ppt97_builder import slide_container
    entries = slide_persist(2, 256)
    document = cont(0x03E8, cont(0x0FF0, entries))
    doc += document
    stale_at = len(doc)
    doc += slide_container(*stale.records)
    dir1 = len(doc)
    doc += persist_directory([(1, [0, stale_at])])
    edit1 = len(doc)
    doc += user_edit(0, dir1)
    live_at = len(doc)
    doc += slide_container(*live.records)
    dir2 = len(doc)
    doc += persist_directory([(2, [live_at])])
    edit2 = len(doc)
    doc += user_edit(edit1, dir2)
    _, pages = run(tmp_path, None, doc_stream=(bytes(doc), edit2))
    assert all_lines(pages) == ["new text"]


def test_surrogate_warning(tmp_path):
    report, pages = run(tmp_path, [slide("ab\ud800c")])
    assert all_lines(pages) == ["ab\ufffdc"]
    assert report["warnings"][2:] == ["legacy PowerPoint contains an invalid UTF-16 surrogate; a replacement "
                                      "character is used"]


STRUCTURE_REFUSALS = [
    ("atom instance 1", dict(user_stream=current_user(0, inst=1)),
     "invalid input: legacy PowerPoint Current User stream has no valid CurrentUserAtom"),
    ("fixed-field size", dict(user_stream=current_user(0, size=21)),
     "invalid input: legacy PowerPoint CurrentUserAtom has an invalid fixed-field size"),
    ("encrypted token", dict(token=ENCRYPTED_TOKEN), ENCRYPTED),
    ("bad token", dict(token=0x12345678), "invalid input: legacy PowerPoint CurrentUserAtom has an invalid encryption token"),
    ("zero edit", dict(user_stream=current_user(0)),
     "invalid input: legacy PowerPoint user-edit chain contains a cycle or zero edit"),
    ("encrypted edit", dict(encrypt_ref=5), ENCRYPTED),
]


@pytest.mark.parametrize("kw,message", [c[1:] for c in STRUCTURE_REFUSALS], ids=[c[0] for c in STRUCTURE_REFUSALS])
def test_structure_refusals(tmp_path, kw, message):
    assert refuse(tmp_path, ppt_file([slide("x")], **kw)) == message


def test_edit_with_zero_encryption_reference_converts(tmp_path):
    _, pages = run(tmp_path, [slide("x")], encrypt_ref=0)
    assert all_lines(pages) == ["x"]


def test_edit_offsets_must_decrease(tmp_path):
    doc, edit_at = document_stream([slide("x")])
    dir_at = edit_at - len(persist_directory([(1, [0, 0])]))
    bad = doc[:edit_at] + user_edit(dir_at, dir_at)  # offsetLastEdit not below offsetPersistDirectory
    assert refuse(tmp_path, ppt_file(None, doc_stream=(bad, edit_at))) == (
        "invalid input: legacy PowerPoint UserEditAtom offsets or document reference are invalid")


def test_persist_entry_with_id_zero(tmp_path):
    doc, edit_at = document_stream([slide("x")])
    dir_at = edit_at - len(persist_directory([(1, [0, 0])]))
    bad_dir = rec(0x1772, struct.pack("<II", 0x00100000, 0))
    bad = doc[:dir_at] + bad_dir + user_edit(0, dir_at)
    assert refuse(tmp_path, ppt_file(None, doc_stream=(bad, dir_at + len(bad_dir)))) == (
        "invalid input: legacy PowerPoint persist directory entry has an invalid ID range")


def test_slide_list_starting_with_a_text_header(tmp_path):
    data = ppt_file(None, doc_stream=document_stream([], slide_list=cont(0x0FF0, text_header())))
    assert refuse(tmp_path, data) == "invalid input: legacy PowerPoint slide outline has an invalid TextHeaderAtom"


def test_duplicate_slide_ids(tmp_path):
    data = ppt_file([slide("a", slide_id=300), slide("b", slide_id=300)])
    assert refuse(tmp_path, data) == ("invalid input: legacy PowerPoint slide IDs are duplicated or persist "
                                      "references are missing")


def test_no_slides(tmp_path):
    assert refuse(tmp_path, ppt_file([])) == "invalid input: legacy PowerPoint presentation contains no slides"


def test_deep_nesting_is_refused(tmp_path):
    inner = textbox(text_header(), chars("deep"))
    for _ in range(70):
        inner = cont(0xF004, inner)
    data = ppt_file([Slide(inner)])
    assert refuse(tmp_path, data) == "safety limit exceeded: legacy PowerPoint record nesting exceeds 64"


def test_nesting_just_inside_the_limit(tmp_path):
    # The slide body is depth 0; a container at depth 62 has its body at 63, the deepest allowed.
    inner = textbox(text_header(), chars("deep"))  # its body is one level below it
    for _ in range(62):
        inner = cont(0xF004, inner)
    _, pages = run(tmp_path, [Slide(inner)])
    assert all_lines(pages) == ["deep"]


def test_missing_streams(tmp_path):
    cfb = CompoundFile()
    cfb.stream("PowerPoint Document", b"\0" * 600)
    assert refuse(tmp_path, cfb.build()) == ("invalid input: legacy PowerPoint file lacks a Current User or "
                                             "PowerPoint Document stream")


def test_detected_as_ppt_by_content(tmp_path):
    report, _ = convert(tmp_path, ppt_file([slide("x")]), name="no_extension")
    assert report["source_format"] == "ppt"


# ---- slide geometry ---------------------------------------------------------------------

import xml.etree.ElementTree as ET

from ppt97_builder import child_shape, group, placed_drawing, placed_shape

SVG = "{http://www.w3.org/2000/svg}"
FILL_ON = (0x01BF, 0x00110011)
FILL_OFF = (0x01BF, 0x00100000)
LINE_OFF = (0x01FF, 0x00080000)


def geometry_deck(tmp_path, shapes, background=None, **kw):
    report, pages = run(tmp_path, [Slide(placed_drawing(shapes, background))], **kw)
    return report, ET.fromstring(pages[0])


def shapes_of(root):
    return {p.get("id"): p for p in root.iter(SVG + "path")}


def test_slide_size_comes_from_the_document_atom(tmp_path):
    # 5760 x 3240 master units (576 to the inch) is a 16:9 slide of 720 x 405 points.
    report, root = geometry_deck(tmp_path, [], slide_size=(5760, 3240))
    page = report["pages"][0]
    assert (page["width_points"], page["height_points"]) == (720.0, 405.0)
    # Without a size in the atom the slide is 10 x 7.5 inches, never an A4 page.
    report, _ = geometry_deck(tmp_path / "default", [])
    assert (report["pages"][0]["width_points"], report["pages"][0]["height_points"]) == (720.0, 540.0)


def test_shapes_and_text_boxes_are_drawn_at_their_anchors(tmp_path):
    title = placed_shape(202, (160, 400, 5360, 800), [FILL_OFF, LINE_OFF], 0x0A00,
                         textbox(text_header(0), chars("Quarterly review")))
    body = placed_shape(202, (1200, 480, 2880, 2800), [FILL_OFF, LINE_OFF], 0x0A00,
                        textbox(text_header(1), chars("first point\rsecond point")))
    box = placed_shape(1, (1200, 3200, 5280, 2400), [(0x0181, 0x0000FF), FILL_ON, (0x01C0, 0x00FF00),
                                                     (0x01CB, 25400)])
    oval = placed_shape(3, (2640, 3200, 5280, 3000), [(0x0181, 0x08000005), FILL_ON], small_anchor=True)
    line = placed_shape(20, (3100, 480, 5280, 3100), [(0x01C0, 0x112233)])
    _, root = geometry_deck(tmp_path, [title, body, box, oval, line], background=0x00ECC8A0,
                            slide_size=(5760, 3240))
    paths = list(root.iter(SVG + "path"))
    back = next(p for p in paths if p.get("id") == "ppt_background")
    assert back.get("fill") == "#A0C8EC"  # the background shape's colour, red byte first
    rect = next(p for p in paths if p.get("fill") == "#FF0000")
    assert rect.get("d") == "M 400,150 L 660,150 L 660,300 L 400,300 Z"
    assert rect.get("stroke") == "#00FF00" and float(rect.get("stroke-width")) == 2
    ellipse = next(p for p in paths if " A " in (p.get("d") or ""))
    assert ellipse.get("fill") == "#333399"  # scheme colour 5 (accent) of the default scheme
    assert ellipse.get("d").startswith("M 400,352.5 A 130 22.5")
    segment = next(p for p in paths if p.get("d", "").startswith("M 60,387.5"))
    assert segment.get("d") == "M 60,387.5 L 660,387.5" and segment.get("stroke") == "#332211"
    texts = {"".join(t.itertext()).strip(): t for t in root.iter(SVG + "text")}
    heading = texts["Quarterly review"]
    assert heading.get("text-anchor") == "middle" and float(heading.get("x")) == 360
    assert 20 < float(heading.get("y")) < 100
    first, second = texts["first point"], texts["second point"]
    assert float(first.get("x")) == 60 + 7.2 and float(first.get("y")) > 150
    assert float(second.get("y")) > float(first.get("y"))


def test_group_children_are_mapped_into_the_group_anchor(tmp_path):
    # The group's frame 0..1000 x 0..1000 is placed at master units 800..1600 (100..200 pt).
    inner = child_shape(1, (0, 0, 500, 500), [(0x0181, 0x000000), FILL_ON])
    grouped = group((0, 0, 1000, 1000), (800, 800, 1600, 1600), inner)
    _, root = geometry_deck(tmp_path, [grouped])
    black = next(p for p in root.iter(SVG + "path") if p.get("fill") == "#000000")
    assert black.get("d") == "M 100,100 L 150,100 L 150,150 L 100,150 Z"


def test_a_slide_without_text_is_a_page(tmp_path):
    report, pages = run(tmp_path, [Slide(placed_drawing([placed_shape(1, (0, 0, 800, 800), [FILL_ON])])),
                                   slide("words")])
    assert report["page_count"] == 2 and lines(pages[0]) == [] and lines(pages[1]) == ["words"]


def test_slides_take_background_scheme_and_shapes_from_their_master(tmp_path):
    # The master: a scheme whose background is dark blue and accent orange, a background
    # shape in scheme colour 0, a footer bar in the accent colour and a title placeholder
    # whose prompt text the slide never shows.
    scheme = rec(0x07F0, b"".join(bytes(c) + b"\0" for c in
                                  [(0x10, 0x20, 0x60), (255, 255, 255), (0, 0, 0), (255, 255, 255),
                                   (0, 0, 0), (0xF0, 0x80, 0x10), (0, 0, 0), (0, 0, 0)]), inst=1)
    placeholder_data = cont(0xF011, rec(0x0BC3, b"\0" * 8))
    prompt = placed_shape(202, (160, 400, 5360, 800), [FILL_OFF, LINE_OFF], 0x0A00, placeholder_data,
                          textbox(text_header(0), chars("Click to edit the title")))
    bar = placed_shape(1, (3000, 0, 5760, 3240), [(0x0181, 0x08000005), FILL_ON, LINE_OFF])
    background = cont(0x040C, cont(0xF002,
                                   cont(0xF003, cont(0xF004, rec(0xF009, b"\0" * 16, ver=1),
                                                     rec(0xF00A, struct.pack("<II", 0, 5), ver=2)),
                                        bar, prompt),
                                   placed_shape(1, None, [(0x0181, 0x08000000), FILL_ON], 0x0C00)))
    body = placed_shape(202, (1200, 480, 2880, 2800), [FILL_OFF, LINE_OFF], 0x0A00,
                        textbox(text_header(1), chars("slide words")))
    deck = [Slide(placed_drawing([body]))]
    report, pages = run(tmp_path, deck, slide_size=(5760, 3240), master=[scheme, background], follow=7)
    root = ET.fromstring(pages[0])
    paths = list(root.iter(SVG + "path"))
    assert next(p for p in paths if p.get("id") == "ppt_background").get("fill") == "#102060"
    assert any(p.get("fill") == "#F08010" for p in paths)  # the master's bar, in its accent colour
    assert lines(pages[0]) == ["slide words"]  # white text of the master's scheme, no prompt
    assert next(t for t in root.iter(SVG + "tspan")).get("fill") == "#FFFFFF"
    # Without the flags the slide keeps its own (default) look and draws nothing of the master.
    _, pages = run(tmp_path / "own", deck, slide_size=(5760, 3240), master=[scheme, background], follow=0)
    root = ET.fromstring(pages[0])
    assert next(p for p in root.iter(SVG + "path") if p.get("id") == "ppt_background").get("fill") == "#FFFFFF"
    assert not any(p.get("fill") == "#F08010" for p in root.iter(SVG + "path"))


import base64
import zlib

import pptx_media_fixtures

from ppt97_builder import blip, drawing_group, store_entry


def tiny_png():
    """A 2 x 1 RGB PNG: one red pixel and one blue."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = zlib.compress(b"\0\xff\0\0\0\0\xff")
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 1, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", raw) + chunk(b"IEND", b""))


# A real JPEG of a JFIF header and no metadata, which the page keeps byte for byte.
JPEG = pptx_media_fixtures.JPEG
# A 1 x 1 24-bit bottom-up DIB: its info header and one padded row.
DIB = struct.pack("<IiiHHIIiiII", 40, 1, 1, 1, 24, 0, 4, 2835, 2835, 0, 0) + b"\x00\x00\xff\x00"
PICTURE_FRAME = 75
PIB = 0x4104  # the picture property, flagged as a store index


def images_of(root):
    return [(i.get("x"), i.get("y"), i.get("width"), i.get("height"), i.get("href") or i.get(XLINK + "href"))
            for i in root.iter(SVG + "image")]


XLINK = "{http://www.w3.org/1999/xlink}"


def picture_deck(tmp_path, shapes, entries, pictures=None, background=None):
    doc_group = drawing_group(*entries)
    report, pages = run(tmp_path, [Slide(placed_drawing(shapes, background))], extra_doc_children=doc_group,
                        pictures=pictures, slide_size=(5760, 3240))
    return report, ET.fromstring(pages[0])


def test_pictures_of_the_store_are_drawn_at_their_anchors(tmp_path):
    png = tiny_png()
    delayed = blip("png", png)
    stream = b"\0" * 24 + delayed  # the BLIP lies after another picture's bytes
    entries = [store_entry(size=len(delayed), delay=24), store_entry(blip("jpeg", JPEG)), store_entry(blip("dib", DIB)),
               store_entry(rec(0xF01E, b"\x22" * 32 + b"\xff" + png, inst=0x6E1))]
    shapes = [placed_shape(PICTURE_FRAME, (800, 400, 2000, 1600), [(PIB, 1)]),
              placed_shape(PICTURE_FRAME, (1600, 2400, 3200, 2400), [(PIB, 2)]),
              placed_shape(PICTURE_FRAME, (0, 0, 80, 80), [(PIB, 3)]),
              # A rectangle filled with a picture (fill type 3) shows the picture, not a colour.
              placed_shape(1, (2400, 4000, 4800, 3200), [(0x0180, 3), (0x4186, 4), FILL_ON])]
    report, root = picture_deck(tmp_path, shapes, entries, pictures=stream, background=0xFFFFFF)
    got = images_of(root)
    assert [g[:4] for g in got] == [("50", "100", "200", "100"), ("300", "200", "100", "100"), ("0", "0", "10", "10"),
                                    ("500", "300", "100", "100")]
    hrefs = [g[4] for g in got]
    assert hrefs[0] == "data:image/png;base64," + base64.b64encode(png).decode()
    assert hrefs[1] == "data:image/jpeg;base64," + base64.b64encode(JPEG).decode()
    bmp = base64.b64decode(hrefs[2].split(",", 1)[1])
    assert hrefs[2].startswith("data:image/bmp;base64,")
    assert bmp[:2] == b"BM" and struct.unpack("<IHHI", bmp[2:14]) == (14 + len(DIB), 0, 0, 54) and bmp[14:] == DIB
    assert hrefs[3] == hrefs[0]  # the second uid of instance 0x6E1 is skipped
    assert not any(p.get("fill") == "#FFFFFF" and p.get("id") != "ppt_background" for p in root.iter(SVG + "path"))
    assert report["warnings"] == [TEXT_NOTICE, OMITTED]


def test_a_background_picture_fills_the_slide(tmp_path):
    entries = [store_entry(blip("png", tiny_png()))]
    back = placed_shape(1, None, [(0x0180, 3), (0x4186, 1), FILL_ON], 0x0C00)
    _, root = picture_deck(tmp_path, [], entries)
    assert images_of(root) == []
    report, pages = run(tmp_path / "b", [Slide(cont(0x040C, cont(0xF002, cont(0xF003), back)))],
                        extra_doc_children=drawing_group(*entries), slide_size=(5760, 3240))
    images = images_of(ET.fromstring(pages[0]))
    assert [i[:4] for i in images] == [("0", "0", "720", "405")]


NOT_DRAWN = [
    ("past_the_stream", [store_entry(size=400, delay=24)], b"\0" * 24 + blip("png", tiny_png()),
     "legacy PowerPoint picture lies outside the Pictures stream; it was not drawn"),
    ("record_past_declared_size", [store_entry(size=20, delay=0)], blip("png", tiny_png()),
     "legacy PowerPoint picture is larger than its declared size; it was not drawn"),
    ("no_pictures_stream", [store_entry(size=40, delay=0)], None,
     "legacy PowerPoint picture lies outside the Pictures stream; it was not drawn"),
    ("not_a_png", [store_entry(blip("png", b"GIF-ish but not an image"))], None,
     "legacy PowerPoint picture is not an image of its declared kind; it was not drawn"),
    ("damaged_dib", [store_entry(blip("dib", struct.pack("<I", 4000) + b"\0" * 40))], None,
     "legacy PowerPoint picture holds a damaged bitmap; it was not drawn"),
    ("index_outside_the_store", [], None, "legacy PowerPoint picture is not in the picture store; it was not drawn"),
]


@pytest.mark.parametrize("entries,stream,warning", [c[1:] for c in NOT_DRAWN], ids=[c[0] for c in NOT_DRAWN])
def test_pictures_that_cannot_be_drawn_are_a_notice(tmp_path, entries, stream, warning):
    shapes = [placed_shape(PICTURE_FRAME, (0, 0, 800, 800), [(PIB, 1)]), placed_shape(202, (0, 0, 800, 800), [],
                                                                                       0x0A00,
                                                                                       textbox(text_header(1),
                                                                                               chars("still here")))]
    report, root = picture_deck(tmp_path, shapes, entries, pictures=stream)
    assert images_of(root) == []
    assert report["warnings"] == [TEXT_NOTICE, OMITTED, warning]
    assert "still" in "".join(root.itertext())


from ppt97_builder import msoarray

VERTICES, SEGMENTS = 0x0145, 0x0146
LINE_TO, CURVE_TO, MOVE_TO, CLOSE, END = 0, 1 << 13, 2 << 13, 3 << 13, 4 << 13
GEOMETRY = [(0x0142, 1000), (0x0143, 1000)]  # the geometry box 0..1000 x 0..1000
RED_FILL = [(0x0181, 0x0000FF), FILL_ON, (0x01C0, 0x00FF00)]
# The shape's anchor is 100..200 pt across and down (master units 800..1600).
FREEFORMS = [
    ("closed_triangle", 0, [(0, 1000), (500, 0), (1000, 1000)], "hhH", [MOVE_TO | 1, LINE_TO | 2, CLOSE | 1, END],
     [], "M 100,200 L 150,100 L 200,200 Z"),
    ("cubic_curve", 0, [(0, 0), (0, 500), (500, 1000), (1000, 1000)], "hhH", [MOVE_TO | 1, CURVE_TO | 1, END], [],
     "M 100,100 C 100,150 150,200 200,200"),
    ("wide_vertices", 0, [(0, 0), (1000, 0), (1000, 500)], "iiH", [MOVE_TO | 1, LINE_TO | 2, END], [],
     "M 100,100 L 200,100 L 200,150"),
    # Without segment info: one line through every vertex, closed for a closed path kind.
    ("no_segments_closed", 0, [(0, 0), (1000, 0), (0, 1000)], "hh", None, [(0x0144, 1)],
     "M 100,100 L 200,100 L 100,200 Z"),
    # A preset other than the primitives, carrying vertices, is drawn through them; vertices
    # that run out end the path.
    ("preset_with_vertices", 5, [(0, 0), (1000, 1000)], "hhH", [MOVE_TO | 1, LINE_TO | 4, END], [],
     "M 100,100"),
]


@pytest.mark.parametrize("kind,vertices,fmt,segments,extra,d", [c[1:] for c in FREEFORMS], ids=[c[0] for c in FREEFORMS])
def test_freeform_shapes_are_drawn_through_their_vertices(tmp_path, kind, vertices, fmt, segments, extra, d):
    vfmt = fmt[:2]
    complex = [(VERTICES, msoarray(vertices, vfmt, size=0xFFF0 if vfmt == "hh" else 8))]
    if segments is not None:
        complex.append((SEGMENTS, msoarray(segments, "H")))
    shape_ = placed_shape(kind, (800, 800, 1600, 1600), RED_FILL + GEOMETRY + extra, complex=complex)
    _, root = geometry_deck(tmp_path, [shape_])
    red = [p for p in root.iter(SVG + "path") if p.get("fill") == "#FF0000"]
    assert [p.get("d") for p in red] == [d]
    assert red[0].get("stroke") == "#00FF00"


def test_array_lengths_without_their_header_are_read_whole(tmp_path):
    # Writers that leave the 6-byte array header out of the declared length: the segment
    # info after the vertices is still found, and the whole outline drawn.
    vertices = msoarray([(0, 0), (1000, 0), (1000, 1000), (0, 1000)], "hh", size=0xFFF0)
    segments = msoarray([MOVE_TO | 1, 0xAC00, LINE_TO | 1, 0xAC00, LINE_TO | 1, 0xAC00, LINE_TO | 1, CLOSE | 1, END],
                        "H")
    complex = [(VERTICES, vertices, len(vertices) - 6), (SEGMENTS, segments, len(segments) - 6)]
    shape_ = placed_shape(0, (800, 800, 1600, 1600), RED_FILL + GEOMETRY, complex=complex)
    _, root = geometry_deck(tmp_path, [shape_])
    red = next(p for p in root.iter(SVG + "path") if p.get("fill") == "#FF0000")
    assert red.get("d") == "M 100,100 L 200,100 L 200,200 L 100,200 Z"


def test_a_flipped_freeform_mirrors_its_vertices(tmp_path):
    complex = [(VERTICES, msoarray([(0, 0), (1000, 500)], "hh", size=0xFFF0))]
    shape_ = placed_shape(0, (800, 800, 1600, 1600), RED_FILL + GEOMETRY, 0x0A00 | 0x40, complex=complex)
    _, root = geometry_deck(tmp_path, [shape_])
    red = next(p for p in root.iter(SVG + "path") if p.get("fill") == "#FF0000")
    assert red.get("d") == "M 200,100 L 100,150"


# Text boxes without an anchor are stacked in the body area in the order they are written,
# whether they stand in the drawing's group, loose beside it or in a group of their own.
def _box(text):
    return shape(textbox(text_header(), chars(text)))


@pytest.mark.parametrize("drawing_records", [
    lambda: drawing(_box("First box"), _box("Second box"), _box("Third box")),
    lambda: cont(0x040C, cont(0xF002, _box("First box"), _box("Second box"), cont(0xF003, _box("Third box")))),
    lambda: cont(0x040C, cont(0xF002, textbox(text_header(), chars("First box")), cont(0xF003, _box("Second box")),
                              _box("Third box"))),
])
def test_unanchored_boxes_keep_their_written_order(tmp_path, drawing_records):
    _, pages = run(tmp_path, [Slide(drawing_records())])
    assert lines(pages[0]) == ["First box", "Second box", "Third box"]
    ys = [float(y) for y in re.findall(r'<text id="[^"]*" x="[^"]*" y="([^"]*)"', pages[0])]
    assert ys == sorted(ys) and len(set(ys)) == 3


# Fills: a colour at its opacity, and a shade fill as a linear gradient from the fill colour
# to the back colour across the shape at the fill angle.
@pytest.mark.parametrize("props, fill, opacity, stops, vector", [
    ([(0x0181, 0x0000FF), (0x0182, 0x8000)], "#FF0000", "0.5", None, None),
    ([(0x0181, 0x0000FF)], "#FF0000", "1", None, None),
    ([(0x0180, 4), (0x0181, 0x0000FF), (0x0183, 0xFF0000)], None, None,
     [("#FF0000", "1"), ("#0000FF", "1")], ("530", "150", "530", "300")),
    ([(0x0180, 7), (0x0181, 0x0000FF), (0x0183, 0xFF0000), (0x018B, (-90 & 0xFFFF) << 16 | 0), (0x0184, 0x4000)],
     None, None, [("#FF0000", "1"), ("#0000FF", "0.25")], ("400", "225", "660", "225")),
])
def test_fill_opacity_and_shade_gradients(tmp_path, props, fill, opacity, stops, vector):
    box = placed_shape(1, (1200, 3200, 5280, 2400), props + [FILL_ON, LINE_OFF])
    _, root = geometry_deck(tmp_path, [box], slide_size=(5760, 3240))
    shape = next(p for p in root.iter(SVG + "path") if p.get("id", "").startswith("ppt_shape"))
    if stops is None:
        assert (shape.get("fill"), shape.get("fill-opacity")) == (fill, opacity)
        return
    ref = shape.get("fill")
    assert ref.startswith("url(#")
    gradient = next(g for g in root.iter(SVG + "linearGradient") if g.get("id") == ref[5:-1])
    assert [(s.get("stop-color").upper(), s.get("stop-opacity")) for s in gradient.iter(SVG + "stop")] == stops
    assert tuple(gradient.get(k) for k in ("x1", "y1", "x2", "y2")) == vector


def pf_align(align):
    """A paragraph exception setting only the alignment (0 left, 1 centre, 2 right)."""
    return struct.pack("<IH", 1 << 11, align)


def cf_size(size, bold=False):
    """A character exception setting the weight and the size in points."""
    return struct.pack("<IHH", (1 << 17) | 1, 1 if bold else 0, size)


def master_style(text_type, pf, cf):
    level = struct.pack("<H", 0) if text_type >= 5 else b""
    return rec(0x0FA3, struct.pack("<H", 1) + level + pf + cf, inst=text_type)


def own_style(text, pf, cf):
    count = struct.pack("<I", len(text) + 1)
    return rec(0x0FA1, count + struct.pack("<H", 0) + pf + count + cf)


MASTER_STYLES = [master_style(0, pf_align(0), cf_size(44, bold=True)), master_style(1, pf_align(0), cf_size(28)),
                 master_style(5, pf_align(1), struct.pack("<I", 0))]


def placeholder(kind):
    return cont(0xF011, rec(0x0BC3, struct.pack("<iBBH", 0, kind, 0, 0)))


# A box's text takes the size, alignment and weight of its own styles, else of the master's
# style for its kind (a text header's type, its placeholder's where the header says only
# "other"), a centred title or
# subtitle inheriting what its own master style leaves out from the title's or the body's;
# without either, titles are 32 points and centred, other text 20 points at the left.
@pytest.mark.parametrize("children, master, size, weight, anchor", [
    ((textbox(text_header(0), chars("Words")),), MASTER_STYLES, "44", "700", "start"),
    ((textbox(text_header(1), chars("Words")),), MASTER_STYLES, "28", "400", "start"),
    ((textbox(text_header(1), chars("Words"), own_style("Words", pf_align(2), cf_size(18, bold=True))),),
     MASTER_STYLES, "18", "700", "end"),
    ((placeholder(0x10), textbox(text_header(4), chars("Words"))), MASTER_STYLES, "28", "400", "middle"),
    ((placeholder(0x0D), textbox(text_header(4), chars("Words"))), MASTER_STYLES, "44", "700", "start"),
    ((placeholder(0x0D), textbox(text_header(1), chars("Words"))), MASTER_STYLES, "28", "400", "start"),
    ((textbox(text_header(6), chars("Words")),), MASTER_STYLES, "44", "700", "start"),
    ((textbox(text_header(4), chars("Words")),), MASTER_STYLES, "20", "400", "start"),
    ((textbox(text_header(0), chars("Words")),), None, "32", "400", "middle"),
    ((textbox(text_header(5), chars("Words")),), None, "20", "400", "middle"),
], ids=["title", "body", "own-style", "subtitle-placeholder", "title-placeholder", "header-over-placeholder",
        "centred-title", "other",
        "title-no-master", "centred-body-no-master"])
def test_each_box_kind_takes_its_size_and_alignment_from_its_styles(tmp_path, children, master, size, weight,
                                                                  anchor):
    box = placed_shape(202, (1000, 480, 5280, 2000), [FILL_OFF, LINE_OFF], 0x0A00, *children)
    _, pages = run(tmp_path, [Slide(placed_drawing([box]))], master=master, follow=0)
    root = ET.fromstring(pages[0])
    text = next(root.iter(SVG + "text"))
    span = next(text.iter(SVG + "tspan"))
    assert (span.get("font-size"), span.get("font-weight"), text.get("text-anchor")) == (size, weight, anchor)
    x = {"start": 60 + 7.2, "middle": 360, "end": 660 - 7.2}[anchor]
    assert float(text.get("x")) == pytest.approx(x)


def test_each_paragraph_takes_the_style_run_it_starts_in(tmp_path):
    text = "Big\rsmall\r\rlast"
    runs = (struct.pack("<IH", 4, 0) + pf_align(1) + struct.pack("<IH", 13, 1) + pf_align(2)
            + struct.pack("<I", 4) + cf_size(40) + struct.pack("<I", 13) + cf_size(12))
    box = placed_shape(202, (1000, 480, 5280, 2000), [FILL_OFF, LINE_OFF], 0x0A00,
                       textbox(text_header(1), chars(text), rec(0x0FA1, runs)))
    _, pages = run(tmp_path, [Slide(placed_drawing([box]))], master=MASTER_STYLES)
    root = ET.fromstring(pages[0])
    got = [("".join(t.itertext()).strip(), next(t.iter(SVG + "tspan")).get("font-size"), t.get("text-anchor"))
           for t in root.iter(SVG + "text")]
    assert got == [("Big", "40", "middle"), ("small", "12", "end"), ("last", "12", "end")]
