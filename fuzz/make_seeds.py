#!/usr/bin/env python3
"""Writes the binary seed inputs of the fuzz targets: small ZIP packages, OLE compound files,
gzip streams and an HDF5 head, built here from scratch so that no opaque file is committed.

    fuzz/make_seeds.py OUT_DIR     writes OUT_DIR/<target>/<seed> for every target below

The output is the same on every run (fixed timestamps, sorted entries), so the build can
regenerate it at will. Text seeds live in fuzz/corpus/<target>/ instead.
"""

import base64
import gzip
import io
import os
import struct
import sys
import zipfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from cfb_builder import CompoundFile, STORAGE  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "mail"))

_DATE = (2020, 1, 1, 0, 0, 0)

_CONTENT_TYPES = (
    b'<?xml version="1.0" encoding="UTF-8"?>'
    b'<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    b'<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    b'<Default Extension="xml" ContentType="application/xml"/></Types>'
)


def _rels(*targets):
    body = b"".join(
        b'<Relationship Id="rId%d" Type="%s" Target="%s"%s/>'
        % (i + 1, kind, target, b' TargetMode="External"' if external else b"")
        for i, (kind, target, external) in enumerate(targets)
    )
    return (
        b'<?xml version="1.0" encoding="UTF-8"?>'
        b'<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        + body + b"</Relationships>"
    )


_DOC_REL = b"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument"


def zip_bytes(entries, compression=zipfile.ZIP_DEFLATED, zip64=False, comment=b""):
    """A ZIP archive of (name, data) pairs, in the order given."""
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", compression) as zf:
        zf.comment = comment
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=_DATE)
            info.compress_type = compression
            with zf.open(info, "w", force_zip64=zip64) as out:
                out.write(data)
    return buf.getvalue()


def package(main_part, main_xml, extra=()):
    """An OPC package: content types, the package relationships to the main part, extras."""
    return zip_bytes(
        [
            ("[Content_Types].xml", _CONTENT_TYPES),
            ("_rels/.rels", _rels((_DOC_REL, main_part.encode(), False))),
            (main_part, main_xml),
        ]
        + list(extra)
    )


def compound(streams):
    """A compound file from (path, data) pairs; "a/b" puts stream b in storage a."""
    cf = CompoundFile()
    storages = {}
    for path, data in streams:
        parent = 0
        parts = path.split("/")
        for i, part in enumerate(parts[:-1]):
            key = "/".join(parts[: i + 1])
            if key not in storages:
                storages[key] = cf.storage(part, parent)
            parent = storages[key]
        cf.stream(parts[-1], data, parent)
    return cf.build()


def gzip_bytes(data):
    return gzip.compress(data, mtime=0)


def hdf5_head():
    # Signature, then a version 0 superblock: versions, offset and length widths of 8.
    sb = b"\x89HDF\r\n\x1a\n" + bytes([0, 0, 0, 0, 0, 8, 8, 0]) + struct.pack("<HHI", 4, 16, 0)
    return sb + b"\0" * (96 - len(sb))


def zip_seeds():
    return {
        "empty.zip": zip_bytes([]),
        "stored.zip": zip_bytes([("a.txt", b"hello"), ("dir/", b""), ("dir/b.xml", b"<b/>")], zipfile.ZIP_STORED),
        "deflated.zip": zip_bytes([("a.txt", b"hello " * 50)], comment=b"a comment"),
        "zip64.zip": zip_bytes([("big.bin", b"\0" * 64)], zipfile.ZIP_STORED, zip64=True),
        "end_record_only.zip": b"PK\x05\x06" + b"\0" * 18,
        "docx.zip": package(
            "word/document.xml",
            b"<w:document xmlns:w='urn:w'><w:body/></w:document>",
            [
                (
                    "word/_rels/document.xml.rels",
                    _rels(
                        (b"urn:image", b"media/image1.png", False),
                        (b"urn:link", b"http://example.invalid/", True),
                        (b"urn:up", b"../../outside.xml", False),
                    ),
                ),
                ("word/media/image1.png", b"\x89PNG\r\n\x1a\n"),
            ],
        ),
    }


def compound_seeds():
    return {
        "doc.cfb": compound([("WordDocument", b"\xec\xa5" + b"\0" * 62), ("1Table", b"\0" * 32)]),
        "ppt.cfb": compound([("Current User", b"\0" * 20), ("PowerPoint Document", b"\0" * 40)]),
        "msg.cfb": compound([("__properties_version1.0", b"\0" * 32), ("__substg1.0_0037001F", "Subject".encode("utf-16-le"))]),
        "vsd.cfb": compound([("VisioDocument", b"\0" * 48)]),
        "nested.cfb": compound([("a/b/c", b"deep"), ("a/x", b"side"), ("Big", bytes(range(256)) * 20)]),
        "signature_only.cfb": b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1",
    }


def word97_section_seed(w):
    """A document whose section table points at page properties (Letter, landscape flag, a
    variable-size operation among them) stored before its text."""
    main = "Letter page.\r"
    plc = struct.pack("<2I", 0, len(main)) + struct.pack("<HIHI", 0, 0x700, 0, 0xFFFFFFFF)
    stream, table = w.complex_doc([(main, True)], table_head=plc, pairs_at={6: (8, len(plc))})
    grpprl = (struct.pack("<HB", 0xD227, 3) + b"abc" + struct.pack("<HH", 0xB01F, 12240) +
              struct.pack("<HH", 0xB020, 15840) + struct.pack("<HH", 0x9023, 0xFA60) + struct.pack("<HB", 0x301D, 2))
    sepx = struct.pack("<H", len(grpprl)) + grpprl
    return w.container(stream[:0x700] + sepx + stream[0x700 + len(sepx):], table)


def word97_styled_seed(w):
    """A document of a style sheet with paragraph and character styles, property runs and a
    footer with page fields."""
    styles = [{"name": "Normal", "sti": 0, "chars": w.char_sprms(size=12, font=0)},
              {"name": "heading 1", "sti": 1, "base": 0, "chars": w.char_sprms(size=18, bold=True, font=1),
               "para": w.para_sprms(before=12, after=6, outline=0)},
              {"name": "Code", "base": 0, "chars": w.char_sprms(size=10, font=2),
               "para": w.para_sprms(after=0, contextual=True)},
              {"name": "Strong", "kind": "char", "base": 0, "chars": w.char_sprms(bold=0x81, color=(1, 2, 3))}]
    paragraphs = [(1, b"", [("Title", b"")]), (0, w.para_sprms(before=3), [("a ", b""), ("b", w.char_sprms(char_style=3))]),
                  (2, b"", [("code();", w.char_sprms(hidden=True, italic=0x80))]), (2, b"", []), (7, b"", [("x", b"")])]
    paragraphs += [(0, w.para_sprms(list_item=(1, 0)), [("bullet", b"")]),
                   (0, w.para_sprms(list_item=(2, 1)), [("number", b"")])]
    lists = [(7, [(23, "\uf0b7", 1)]), (9, [(0, "\x00.", 1), (2, "\x00.\x01\x08)", 40000)])]
    return w.styled_doc(paragraphs, styles, ("Liberation Serif", "Liberation Sans", "Liberation Mono"),
                        header="Head\r", footer="\x13 PAGE \x14" "1\x15 of \x13 NUMPAGES \x15\r", lists=lists)


def word97_table_seed(w):
    """A table of two rows (one cell of two paragraphs) between two paragraphs: cell marks and
    row-end marks with the row's definition, lined and unlined."""
    styles = [{"name": "Normal", "sti": 0, "chars": w.char_sprms(size=12, font=0)}]
    paragraphs = [(0, b"", [("Before", b"")]), (0, w.in_table_sprms(), [("a", b"")], "\x07"),
                  (0, w.in_table_sprms(), [("b1", b"")]), (0, w.in_table_sprms(), [("b2", b"")], "\x07"),
                  (0, w.table_row_sprms((1440, 2880)), [], "\x07"),
                  (0, w.in_table_sprms(), [("c", b"")], "\x07"), (0, w.in_table_sprms(), [], "\x07"),
                  (0, w.table_row_sprms((1440, 2880), lined=False), [], "\x07"), (0, b"", [("After", b"")])]
    return w.styled_doc(paragraphs, styles, ("Liberation Serif",), per_page=4)


def word97_seeds():
    import word97_builder as w
    stream, table = w.complex_doc([("Caf\u00e9 \x13 HYPERLINK x \x14link\x15\rA\x07B\x07\x07\r", True),
                                   ("\u0416\u0443\u043a\x0c\r", False)], prc=(b"\x00\x01",))
    return {
        "complex.doc": w.container(stream, table),
        "simple.doc": w.doc_file(text="Simple text\ron two lines\r"),
        "shift_jis.doc": w.doc_file(runs=[("\u65e5\u672c\r", True)], codec="cp932", lid=0x0411),
        "section.doc": word97_section_seed(w),
        "styled.doc": word97_styled_seed(w),
        "table.doc": word97_table_seed(w),
        "style_sheet.bin": w.style_sheet([{"name": "Normal", "sti": 0, "chars": w.char_sprms(size=11)},
                                          {"name": "Loop", "base": 2}, {"name": "Back", "base": 1}]),
        "font_table.bin": w.font_table(["Liberation Serif", "Courier New"]),
        "chpx_page.bin": w.chpx_page([(0, 4, w.char_sprms(bold=True)), (4, 9, b"")]),
        "papx_page.bin": w.papx_page([(0, 9, 1, w.para_sprms(before=6))]),
        "lists.bin": b"".join(w.list_tables([(3, [(4, "\x00)", 2)] * 9), (5, [(23, "\uf0a7", 1)])])),
        "stream.bin": stream,
        "vsd.cfb": compound([("Drawing/VisioDocument", b"\0" * 48)]),
    }


# A 1 x 1 grey PNG.
PNG_SEED = (b"\x89PNG\r\n\x1a\n" + struct.pack(">I", 13) + b"IHDR" + struct.pack(">IIBBBBB", 1, 1, 8, 0, 0, 0, 0) +
            struct.pack(">I", zlib.crc32(b"IHDR" + struct.pack(">IIBBBBB", 1, 1, 8, 0, 0, 0, 0))) +
            struct.pack(">I", len(zlib.compress(b"\0\x80"))) + b"IDAT" + zlib.compress(b"\0\x80") +
            struct.pack(">I", zlib.crc32(b"IDAT" + zlib.compress(b"\0\x80"))) + struct.pack(">I", 0) + b"IEND" +
            struct.pack(">I", zlib.crc32(b"IEND")))


def ppt97_seeds():
    import ppt97_builder as p
    slides = [p.slide("Title\rBody line", outline=["Outline"]), p.slide(outline=["Only outline"]),
              p.Slide(p.drawing(p.shape(p.textbox(p.outline_ref(0)))), outline=["ref"])]
    doc, edit = p.document_stream(slides, edits=2)
    user = p.current_user(edit)
    return {
        "deck.ppt": p.ppt_file(slides, edits=2),
        "streams.bin": bytes([len(user)]) + user + doc,
        "bytes.ppt": p.ppt_file([p.Slide(p.drawing(p.shape(p.textbox(p.text_header(), p.byte_text(b"caf\xe9")))))]),
        "geometry.ppt": p.ppt_file([p.Slide(p.placed_drawing([
            p.placed_shape(202, (160, 400, 5360, 800), [(0x01BF, 0x00100000)], 0x0A00,
                           p.textbox(p.text_header(0), p.chars("Title"))),
            p.placed_shape(1, (1200, 3200, 5280, 2400), [(0x0181, 0x0000FF), (0x01BF, 0x00110011)]),
            p.placed_shape(3, (2640, 3200, 5280, 3000), [(0x0181, 0x08000005)], small_anchor=True),
            p.placed_shape(20, (3100, 480, 5280, 3100), [(0x01C0, 0x112233)], 0x0AC0),
            p.group((0, 0, 1000, 1000), (800, 800, 1600, 1600),
                    p.child_shape(1, (0, 0, 500, 500), [(0x0181, 0)])),
        ], 0x00ECC8A0))], slide_size=(5760, 3240)),
        # A picture in the Pictures stream, one in its store entry, a picture fill and a
        # freeform whose arrays leave their headers out of their lengths.
        "pictures.ppt": p.ppt_file([p.Slide(p.placed_drawing([
            p.placed_shape(75, (0, 0, 800, 800), [(0x4104, 1)]),
            p.placed_shape(75, (800, 0, 1600, 800), [(0x4104, 2)]),
            p.placed_shape(1, (0, 800, 1600, 1600), [(0x0180, 3), (0x4186, 2), (0x01BF, 0x00110011)]),
            p.placed_shape(0, (1600, 0, 3200, 1600), [(0x0142, 1000), (0x0143, 1000)], complex=[
                (0x0145, p.msoarray([(0, 0), (1000, 0), (500, 1000), (0, 500), (0, 0), (9, 9)], "hh", size=0xFFF0), 24),
                (0x0146, p.msoarray([0x4000, 0xAC00, 1, 0x2001, 0x6001, 0x8000], "H"), 12)]),
        ]))], extra_doc_children=p.drawing_group(
            p.store_entry(size=len(p.blip("png", PNG_SEED)), delay=4),
            p.store_entry(p.blip("dib", struct.pack("<IiiHHIIiiII", 40, 1, 1, 1, 24, 0, 4, 0, 0, 0, 0) + bytes(4)))),
            pictures=bytes(4) + p.blip("png", PNG_SEED)),
        "master.ppt": p.ppt_file([p.slide("words")], follow=7, master=[
            p.rec(0x07F0, bytes(range(32)), inst=1),
            p.placed_drawing([p.placed_shape(1, (3000, 0, 5760, 3240), [(0x0181, 0x08000005)]),
                              p.placed_shape(202, (0, 0, 800, 800), [], 0x0A00,
                                             p.cont(0xF011, p.rec(0x0BC3, bytes(8))),
                                             p.textbox(p.text_header(0), p.chars("prompt")))],
                             0x08000000)]),
        # Text styles: the master's title and centred-body styles, a box's own paragraph and
        # character runs, a subtitle placeholder whose header says only "other".
        "styles.ppt": p.ppt_file([p.Slide(p.placed_drawing([
            p.placed_shape(202, (1000, 480, 5280, 2000), [], 0x0A00, p.textbox(
                p.text_header(1), p.chars("Big\rsmall"),
                p.rec(0x0FA1, struct.pack("<IHIH", 4, 0, 1 << 11, 1) + struct.pack("<IHIHH", 7, 1, 0x3EB7 | 1 << 17,
                                                                                   0, 0)
                      + struct.pack("<IIHH", 11, (1 << 17) | 1, 1, 40)))),
            p.placed_shape(202, (2000, 480, 5280, 3000), [], 0x0A00, p.cont(0xF011, p.rec(0x0BC3, bytes([0] * 4 + [0x10] + [0] * 3))),
                           p.textbox(p.text_header(4), p.chars("Subtitle"))),
        ]))], master=[p.rec(0x0FA3, struct.pack("<HIHIHH", 1, 1 << 11, 0, (1 << 17) | 1, 1, 44), inst=0),
                      p.rec(0x0FA3, struct.pack("<HHIHI", 1, 0, 1 << 11, 1, 0), inst=5)]),
    }


def xls_seeds():
    import biff_builder as b
    cells = (b.number(0, 0, 1.5) + b.rk(1, 0, 10) + b.mulrk(2, 0, [6, 7]) + b.label_sst(3, 0, 0)
             + b.boolerr(4, 0, 7, True) + b.formula(5, 0, kind=0) + b.string("cached") + b.label(6, 1, "label")
             + b.dimensions(0, 7, 0, 2) + b.merged((0, 1, 0, 1)))
    biff8 = b.workbook([("Sheet1", cells), ("Hidden", b.number(0, 0, 2), 1)], b.sst(["shared", "\u0416" * 40]))
    codepage = b.rec(0x0042, b"\xe3\x04")
    biff5 = b.workbook([("\u041b\u0438\u0441\u0442", b.label(0, 0, "\u0434\u0430", biff8=False))], codepage,
                       biff8=False)
    chart = b.workbook([("Sheet1", b.number(0, 0, 1) + b.bof(0x20) + b.number(5, 5, 5) + b.eof() + b.number(1, 0, 2))])
    # Fonts, fills and a palette, with filled blank cells (one BLANK, one MULBLANK) and an
    # XF naming a font past the end.
    styles = (b"".join(b.font(color=c) for c in (0x7FFF, 10, 12, 0x40, 9)) + b.palette([(1, 2, 3)] * 3)
              + b"".join(b.xf_record(font_index=i % 7, pattern=i % 4, fore=8 + i) for i in range(20)))
    colored = (b.number(0, 0, 1) + b.blank(0, 1, 16) + b.mulblank(1, 0, [17, 18, 99]) + b.number(2, 2, 5)
               + b.rec(0x0201, b"\x00"))
    colors = b.workbook([("Sheet1", colored)], styles)
    styles5 = (b"".join(b.font(color=c, biff8=False) for c in (0x7FFF, 10, 12, 0x40, 9))
               + b"".join(b.xf_record(font_index=i % 7, pattern=1, fore=8 + i, biff8=False) for i in range(20)))
    colors5 = b.workbook([("S", b.label(0, 0, "x", biff8=False) + b.blank(0, 1, 17))], styles5, biff8=False)
    # How the sheet prints: paper, margins, widths, heights, breaks, merged ranges and the
    # grid, with short and out-of-range records among them, and fonts and alignment.
    printed = (b.page_setup(paper=9, portrait=False) + b"".join(b.margin(i, 0.4 + i) for i in range(4))
               + b.margin(0, float("nan")) + b.colinfo(0, 2, 30 * 256) + b.colinfo(5, 2, 1) + b.colinfo(250, 300, 9000, True)
               + b.default_col_width(9) + b.default_row_height(400) + b.row_height(1, 900)
               + b.row_height(2, 0x8000 | 300, True) + b.wsbool(True) + b.print_gridlines()
               + b.page_breaks(rows=[3, 3, 70000 % 65536], columns=[2]) + b.merged((0, 0, 0, 3), (6, 7, 1, 1))
               + b.rec(0x00A1, b"\x01") + b.rec(0x0208, b"\x00\x00") + b.rec(0x007D, b"")
               + b.rec(0x001B, b"\xff\xff") + b.rec(0x0026, b"\x00")
               + b"".join(b.number(r, c, r + c) for r in range(8) for c in range(5)))
    faces = (b"".join(b.font(height=h, bold=h > 200, name=n) for h, n in ((200, "Arial"), (0, ""), (240, "Courier New"),
                                                                           (65535, "x" * 200), (160, "Tahoma")))
             + b"".join(b.xf_record(font_index=i % 8, align=i % 8, wrap=i % 2 == 1) for i in range(20)))
    faces += b.rec(0x008C, b"\x31\x00\x00\x00") + b.rec(0x008C, b"\x01")  # COUNTRY: Germany, then a short one
    printed_book = b.workbook([("Sheet1", printed)], faces)
    return {
        "printed.stream": printed_book,
        "printed.xls": compound([("Workbook", printed_book)]),
        "biff8.stream": biff8,
        "biff5.stream": biff5,
        "chart.stream": chart,
        "biff8.xls": compound([("Workbook", biff8)]),
        "biff5.xls": compound([("Book", biff5)]),
        "large.xls": compound([("Workbook", b.workbook([("S", b"".join(b.number(r, r % 20, r) for r in range(300)))]))]),
        "colors.stream": colors,
        "colors5.stream": colors5,
    }


def _text(data):
    """A text field of the page builder: its length byte, then the bytes."""
    return bytes([len(data)]) + data


def _small(value):
    """A number field of the page builder: a small integer."""
    return bytes([0, value & 0xFF, 0])


def pdf_bytes(bodies, xref_offsets=True, trailer_extra=b""):
    """A PDF of numbered objects (bodies as bytes) with a classic cross-reference table; with
    `xref_offsets` False the table points at wrong offsets, so readers must rebuild it."""
    out = b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"
    offsets = []
    for i, body in enumerate(bodies):
        offsets.append(len(out) if xref_offsets else 7 * i + 3)
        out += b"%d 0 obj\n%s\nendobj\n" % (i + 1, body)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(bodies) + 1)
    out += b"".join(b"%010d 00000 n \n" % off for off in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R %s>>\nstartxref\n%d\n%%%%EOF\n" % (len(bodies) + 1, trailer_extra, xref)
    return out


def _stream(data, extra=b""):
    return b"<< /Length %d %s>>\nstream\n%s\nendstream" % (len(data), extra, data)


def glyph_reuse_pdf():
    """An embedded Type 1 font whose glyphs strings show again and again: filled with a
    colour (drawn by reference, at two sizes and in a joined array), stroked, in a pattern
    and as a clip, so that the page's glyph table is built, reused and dropped again."""
    from type1_font_builder import type1_font

    square = [0, 600, "hsbw", 100, 0, "rmoveto", 400, "hlineto", 700, "vlineto", -400, "hlineto", "closepath",
              "endchar"]
    bar = [0, 500, "hsbw", 50, 0, "rmoveto", 100, "hlineto", 600, "vlineto", -100, "hlineto", "closepath", "endchar"]
    program = type1_font("Lanternish-Reuse", {"A": square, "B": bar}, {65: "A", 66: "B"})
    content = (b"BT /F1 12 Tf 10 100 Td (ABBA) Tj (AB) Tj [(A) -300 (BA)] TJ /F1 7 Tf 0 -20 Td (BAB) Tj "
               b"2 Tr (AB) Tj 7 Tr (BA) Tj ET /Pattern cs /P1 scn BT /F1 9 Tf 10 40 Td (ABA) Tj ET "
               b"BT /F1 12 Tf 10 20 Td (A\000Z) Tj ET")
    font = (b"<< /Type /Font /Subtype /Type1 /BaseFont /Lanternish-Reuse /FirstChar 65 /LastChar 66 "
            b"/Widths [600 500] /FontDescriptor 6 0 R >>")
    pattern = (b"<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] "
               b"/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >>")
    return pdf_bytes([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 2 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R >> /Pattern << /P1 8 0 R >> >> >>",
        _stream(content),
        font,
        b"<< /Type /FontDescriptor /FontName /Lanternish-Reuse /Flags 32 /FontFile 7 0 R >>",
        _stream(program, b"/Length1 %d /Length2 0 /Length3 0 " % len(program)),
        pattern,
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R >> /Pattern << /P1 8 0 R >> >> >>",
    ])


def pdf_document_seeds():
    import zlib

    content = b"q 1 0 0 1 10 10 cm 0 0 m 50 50 l S Q BT /F1 12 Tf 20 100 Td (Hi) Tj ET"
    font = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    page = (
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R >> >> >>"
    )
    bodies = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        page,
        _stream(content),
        font,
    ]
    flate = list(bodies)
    flate[3] = _stream(zlib.compress(content), b"/Filter /FlateDecode ")
    # The compressed content cut in half: drawn as far as read, with the damage notice.
    flate_cut = list(bodies)
    flate_cut[3] = _stream(zlib.compress(content)[:len(zlib.compress(content)) // 2], b"/Filter /FlateDecode ")
    two_pages = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 /MediaBox [0 0 100 100] >>",
        b"<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Rotate 90 >>",
        _stream(b"0 0 10 10 re f"),
        font,
        b"<< /Type /Page /Parent 2 0 R /Contents [4 0 R 4 0 R] >>",
    ]
    import make_pdf_golden  # tests/: the golden pages' builders

    return {
        # The text layer over outlined strings: kerned word pieces, a ligature and an
        # unmapped code in an embedded Type 1 subset.
        "text_layer_kerned.pdf": make_pdf_golden.tex_kerned_words(),
        # CIDs of the four Adobe collections read through their tables.
        "cid_collections.pdf": make_pdf_golden.cid_collections(),
        "glyph_reuse.pdf": glyph_reuse_pdf(),
        "one_page.pdf": pdf_bytes(bodies),
        "flate.pdf": pdf_bytes(flate),
        "flate_cut.pdf": pdf_bytes(flate_cut),
        "two_pages.pdf": pdf_bytes(two_pages),
        "broken_xref.pdf": pdf_bytes(bodies, xref_offsets=False),
        "encrypted.pdf": pdf_bytes(bodies, trailer_extra=b"/Encrypt << /Filter /Standard /V 1 /R 2 >> "),
    }


def page_writer_seeds():
    # switches (precision 3, metadata), two leading number checks and the page header:
    # number, width, height, source format, title, description, no embedded source.
    head = (
        b"\x43" + _small(1) + b"\x80" + b"\x81"
        + b"\0\0\0\1" + _small(100) + _small(50) + _text(b"seed") + _text(b"T <&>") + _text(b"D") + b"\0"
    )
    path = b"\x00" + _text(b"p1") + _text(b"M0 0L10 10Z") + b"\0" + b"\x01" + _text(b"#f00") + _small(1) + b"\0\0\0\0"
    text = b"\x02" + _text(b"t1") + _small(5) + _small(9) + b"\x01" + _text(b"Hi \xff\xfe") + _text(b"serif") + _small(12)
    group_open = b"\x05" + _text(b"g") + b"\0" + _small(1) + b"\0\0"
    group_close = b"\x06"
    warning = b"\x09" + _text(b"a warning \x01 \"quoted\"")
    return {
        "path.bin": head + path,
        "text.bin": head + text,
        "groups.bin": head + group_open * 6 + path + group_close * 3 + warning,
    }


def detect_seeds():
    seeds = {
        "docx.zip": package("word/document.xml", b"<w:document/>"),
        "xlsx.zip": package("xl/workbook.xml", b"<workbook/>"),
        "pptx.zip": package("ppt/presentation.xml", b"<presentation/>"),
        "xps.zip": zip_bytes([("_rels/.rels", _rels((b"http://schemas.microsoft.com/xps/2005/06/fixedrepresentation", b"FixedDocSeq.fdseq", False)))]),
        "epub.zip": zip_bytes([("mimetype", b"application/epub+zip"), ("META-INF/container.xml", b"<container/>")], zipfile.ZIP_STORED),
        "stc.zip": zip_bytes([("mimetype", b"application/vnd.sun.xml.calc.template")], zipfile.ZIP_STORED),
        "hwpx.zip": zip_bytes([("Contents/section0.xml", b"<sec/>")]),
        "xmind.zip": zip_bytes([("content.json", b"[]")]),
        "omex.zip": zip_bytes([("manifest.xml", b'<omexManifest xmlns="http://identifiers.org/combine.specifications/omex-manifest"/>')]),
        "odf_formula.zip": zip_bytes([("mimetype", b"application/vnd.oasis.opendocument.formula"),
                                      ("content.xml", b"<math/>"),
                                      ("META-INF/manifest.xml", b'<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"/>')],
                                     zipfile.ZIP_STORED),
        "kmz.zip": zip_bytes([("doc.kml", b"<kml/>")]),
        "3mf.zip": zip_bytes([("3D/3dmodel.model", b"<model/>")]),
        "iwork.zip": zip_bytes([("Index/Document.iwa", b"\0")]),
        "wacz.zip": zip_bytes([("datapackage.json", b"{}"), ("pages/pages.jsonl", b"{}\n")]),
        "bcf.zip": zip_bytes([("bcf.version", b"<Version/>"), ("t/markup.bcf", b"<Markup/>")]),
        "svgz.gz": gzip_bytes(b'<svg xmlns="http://www.w3.org/2000/svg"/>'),
        "warc.gz": gzip_bytes(b"WARC/1.0\r\nWARC-Type: warcinfo\r\n\r\n"),
        "hdf5.h5": hdf5_head(),
    }
    for name, data in compound_seeds().items():
        seeds[name] = data
    return seeds


def pdf_mesh_seeds():
    # Header: type (4 + n), widths, colour space and flag width, Decode count,
    # VerticesPerRow, cell counter; see fuzz/pdf_mesh_fuzz.cpp. Index 0 picks 8 bits and
    # DeviceRGB.
    def vertex(flag, x, y, *color):
        return (bytes([flag]) if flag is not None else b"") + bytes([x, y, *color])

    triangle = vertex(0, 0, 0, 255, 0, 0) + vertex(0, 90, 0, 0, 255, 0) + vertex(0, 0, 90, 0, 0, 255)
    lattice = b"".join(vertex(None, x, y, x, y, 0) for y in (0, 50) for x in (0, 50, 100))
    coons = b"\0" + bytes(range(0, 240, 10)) + bytes([255, 0, 0] * 4)
    coons_reuse = b"\1" + bytes(range(5, 165, 10)) + bytes([0, 255, 0] * 2)
    tensor_gray = b"\0" + bytes(range(0, 224, 7)) + bytes([0, 85, 170, 255])
    return {
        "free-form.bin": bytes([0, 0, 0, 10, 0, 0]) + triangle + vertex(1, 90, 90, 9, 9, 9) + vertex(2, 50, 50, 1, 2, 3),
        "lattice.bin": bytes([1, 0, 0, 10, 3, 0]) + lattice,
        "coons.bin": bytes([2, 0, 0, 10, 0, 0]) + coons + coons_reuse + b"\7",
        "tensor-gray.bin": bytes([3, 0, 1, 6, 0, 0]) + tensor_gray,
        "budget-spent.bin": bytes([0, 0, 0, 10, 0, 250]) + triangle,
        "short-decode.bin": bytes([0, 0, 0, 6, 0, 0]) + triangle,
    }


def pdf_image_seeds():
    # Header: width - 1, height - 1, bits and colour space, filter, extras (stencil mask,
    # Decode, soft mask, Interpolate), CCITT K and flags; see fuzz/pdf_image_fuzz.cpp.
    def head(w, h, bits, space, filt=0, extras=0, k=0):
        return bytes([w - 1, h - 1, (space << 3) | bits, filt, extras, k])

    ramp = bytes(range(0, 256, 4))
    return {
        "gray.bin": head(8, 8, 0, 0) + ramp,
        "rgb-decode-smask.bin": head(4, 4, 0, 1, extras=6) + ramp[:48],
        "cmyk-16bit.bin": head(2, 2, 4, 2) + ramp[:32],
        "indexed-2bit.bin": head(4, 4, 2, 3) + bytes([0x1B, 0xE4, 0x1B, 0xE4]),
        "icc-lab-sep.bin": head(3, 3, 0, 4) + ramp[:27],
        "lab.bin": head(2, 2, 0, 5) + ramp[:12],
        "separation-1bit.bin": head(8, 2, 1, 6) + b"\xaa\x55",
        "stencil.bin": head(8, 4, 0, 0, extras=3) + b"\xf0\x0f\xf0\x0f",
        "ccitt-g4.bin": head(8, 8, 0, 0, filt=3, k=0) + b"\xff\x00\x10\x01",
        "ccitt-g3.bin": head(8, 2, 0, 0, filt=3, k=1) + b"\x00\x1b\x58\x00\x1b\x58",
        "dct.bin": head(8, 8, 0, 1, filt=1) + b"\xff\xd8\xff\xdb\x00\x43\x00" + bytes(64) + b"\xff\xd9",
        "jpx.bin": head(8, 8, 0, 1, filt=2) + b"\x00\x00\x00\x0cjP  \r\n\x87\n\x00\x00\x00\x14ftypjp2 ",
        "runlength.bin": head(8, 1, 0, 0, filt=4) + b"\x07" + bytes(range(8)) + b"\x80",
        "hex.bin": head(2, 2, 0, 0, filt=5) + b"00 40 80 ff>",
    }


def metafile_seeds():
    # The metafiles of the presentation tests, and a few shapes of record the walkers check.
    import pptx_media_fixtures as m  # noqa: E402

    bitmap = struct.pack("<II10iIIII", 81, 136, *([0] * 10), 80, 40, 120, 16) + bytes(16)
    bitmap += struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, 24, 0, 16, 0, 0, 0, 0) + bytes(16)
    plus = struct.pack("<IIII", 70, 44, 32, 0x2B464D45) + struct.pack("<HHII", 0x4001, 1, 28, 16) + bytes(16)
    polyline = m.wmf_record(0x0325, 2, 0, 0, 50, 50)
    text = struct.pack("<IH", 8, 0x0521) + struct.pack("<H", 3) + b"abc\x00" + struct.pack("<hh", 10, 10)
    return {
        "rect.emf": m.emf(),
        "bitmap.emf": m.emf(bitmap),
        "emfplus.emf": m.emf(plus),
        "rect.wmf": m.wmf(),
        "bare.wmf": m.wmf(placeable=False),
        "lines-text.wmf": m.wmf(polyline + text),
        "rect.emz": gzip_bytes(m.emf()),
    }


def dxf_binary_seeds():
    from dxf_builder import binary_dxf, drawing, line, arc, insert, block, layer_table
    pairs = drawing(line(0, 0, 10, 5) + arc(0, 0, 3, 0, 90) + insert("B", 1, 1, rotation=30),
                    tables=layer_table({"name": "0", "color": 1}), blocks=block("B", line(0, 0, 1, 1)))
    # the fuzz target puts the sentinel in front of its input itself
    sentinel = 22
    return {"narrow": binary_dxf(pairs)[sentinel:], "wide": binary_dxf(pairs, wide_codes=True)[sentinel:]}
def xps_seeds():
    """Whole XPS packages; the leading byte is the fuzz target's budget byte."""
    fixed = b"http://schemas.microsoft.com/xps/2005/06/fixedrepresentation"
    page = (b'<FixedPage Width="816" Height="1056"><Path Data="M 0,0 L 200,0 200,100 0,100 Z">'
            b'<Path.Fill><ImageBrush ImageSource="../../a.png"/></Path.Fill></Path>'
            b'<Glyphs UnicodeString="Hi" FontRenderingEmSize="12" OriginY="20" Fill="#000000"/></FixedPage>')
    entries = [
        ("_rels/.rels", _rels((fixed, b"/seq.fdseq", False))),
        ("seq.fdseq", b'<FixedDocumentSequence><DocumentReference Source="D/doc.fdoc"/></FixedDocumentSequence>'),
        ("D/doc.fdoc", b'<FixedDocument><PageContent Source="P/1.fpage"/><PageContent Source="P/1.fpage"/>'
                       b"</FixedDocument>"),
        ("D/P/1.fpage", page),
        ("a.png", b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x04\0\0\0\x02\x08\x02\0\0\0"),
    ]
    # A TIFF picture through the colour-converted bitmap extension, placed by its Viewbox and
    # Viewport under a brush transform given as a MatrixTransform element.
    tiff_page = (b'<FixedPage Width="816" Height="1056"><Path Data="M 0,0 L 816,0 816,1056 0,1056 Z">'
                 b'<Path.Fill><ImageBrush ImageSource="{ColorConvertedBitmap /I/0.tif /I/0.icc}" Viewbox="0,0,2,2"'
                 b' ViewboxUnits="Absolute" Viewport="0,0,20,20" ViewportUnits="Absolute" TileMode="None">'
                 b'<ImageBrush.Transform><MatrixTransform Matrix="2,0,0,2,10,900"/></ImageBrush.Transform>'
                 b"</ImageBrush></Path.Fill></Path></FixedPage>")
    tiff = _tiff_gray(2, 2)
    tiff_entries = [
        ("_rels/.rels", _rels((fixed, b"/seq.fdseq", False))),
        ("seq.fdseq", b'<FixedDocumentSequence><DocumentReference Source="D/doc.fdoc"/></FixedDocumentSequence>'),
        ("D/doc.fdoc", b'<FixedDocument><PageContent Source="P/1.fpage"/></FixedDocument>'),
        ("D/P/1.fpage", tiff_page),
        ("I/0.tif", tiff),
        ("I/0.icc", b"\0" * 128),
    ]
    # Glyphs in an embedded, obfuscated TrueType font, placed by Indices: outlines and the
    # text layer over them.
    from truetype_font_builder import truetype_font  # tests/

    guid = "0C9BEEF4-2A6D-4E1B-9F3C-5D7A8B1E2F30"
    font = truetype_font({"H": (600, [[(100, 0), (400, 0), (400, 700), (100, 700)]]), "space": (250, [])},
                         cmap={0x48: "H", 0x20: "space"})
    key = bytes.fromhex(guid.replace("-", ""))[::-1]
    font = bytes(b ^ key[i % 16] for i, b in enumerate(font[:32])) + font[32:]
    glyph_page = (b'<FixedPage Width="816" Height="1056"><Glyphs FontUri="/R/' + guid.encode() + b'.odttf" '
                  b'FontRenderingEmSize="24" OriginX="20" OriginY="60" UnicodeString="HH H" Indices=",50;(1:1)1,,5,5"'
                  b' Fill="#000000"/></FixedPage>')
    glyph_entries = [
        ("_rels/.rels", _rels((fixed, b"/seq.fdseq", False))),
        ("seq.fdseq", b'<FixedDocumentSequence><DocumentReference Source="D/doc.fdoc"/></FixedDocumentSequence>'),
        ("D/doc.fdoc", b'<FixedDocument><PageContent Source="P/1.fpage"/></FixedDocument>'),
        ("D/P/1.fpage", glyph_page),
        ("R/" + guid + ".odttf", font),
    ]
    # Cluster mappings: a ligature (2:1), one character as two glyphs (1:2), a surrogate pair
    # (2:1) of one character, and broken mappings.
    cluster_page = glyph_page.replace(b'UnicodeString="HH H" Indices=",50;(1:1)1,,5,5"',
                                      b'UnicodeString="HH \xf0\x9f\x98\x80H HH" Indices="(2:1)1;(1:2)1;2;(2:1)1;(0:9)1;(:)1;(3:1"')
    cluster_entries = [(name, cluster_page if name == "D/P/1.fpage" else data) for name, data in glyph_entries]
    return {"package.xps": b"\0" + zip_bytes(entries), "tiff_picture.xps": b"\0" + zip_bytes(tiff_entries),
            "embedded_glyphs.xps": b"\0" + zip_bytes(glyph_entries),
            "glyph_clusters.xps": b"\0" + zip_bytes(cluster_entries)}


def _tiff_gray(width, height):
    """An uncompressed 8-bit grey TIFF, little-endian, one strip."""
    import struct
    pixels = bytes((x * 97 + y * 31) & 0xFF for y in range(height) for x in range(width))
    tags = [(256, 4, width), (257, 4, height), (258, 3, 8), (259, 3, 1), (262, 3, 1), (273, 4, 8),
            (277, 3, 1), (278, 4, height), (279, 4, len(pixels))]
    ifd_at = 8 + len(pixels)
    ifd = struct.pack("<H", len(tags)) + b"".join(
        struct.pack("<HHI", tag, kind, 1) + (struct.pack("<HH", value, 0) if kind == 3 else struct.pack("<I", value))
        for tag, kind, value in tags) + struct.pack("<I", 0)
    return b"II*\0" + struct.pack("<I", ifd_at) + pixels + ifd


def hwpx_seeds():
    """A whole HWPX package; the leading byte is the fuzz target's budget byte."""
    section = (b'<hs:sec xmlns:hp="p" xmlns:hs="s"><hp:p><hp:t>Hello</hp:t><hp:img binaryItemIDRef="image1"/>'
               b"</hp:p></hs:sec>")
    png = b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x04\0\0\0\x02\x08\x02\0\0\0"
    entries = [("mimetype", b"application/hwp+zip"), ("Contents/section0.xml", section),
               ("Contents/section10.xml", section), ("BinData/image1.png", png)]
    return {"package.hwpx": b"\0" + zip_bytes(entries)}


def idml_seeds():
    """A small IDML package; the leading byte is the fuzz target's budget byte."""
    story = b"<Story><ParagraphStyleRange><Paragraph/><Character/></ParagraphStyleRange><HyperLink/></Story>"
    entries = [("mimetype", b"application/vnd.adobe.indesign-idml-package"), ("designmap.xml", b"<Document/>"),
               ("Stories/Story_u1.xml", story), ("Spreads/Spread_a.xml", b"<Spread><Rectangle/></Spread>"),
               ("Resources/Graphic.xml", b"<Graphic><Color/></Graphic>"), ("Resources/Images/a.png", b"x")]
    return {"package.idml": b"\0" + zip_bytes(entries)}


def msg_seeds():
    """Outlook items: the property stream with code pages, UTF-16 and 8-bit strings, an HTML
    body and an attachment storage."""
    props = b"\x00" * 32 + struct.pack("<HHIIi", 3, 0x3FFD, 0, 1252, 0) + struct.pack("<HHIIi", 3, 0x3FDE, 0, 65001, 0)
    cf = CompoundFile()
    cf.stream("__properties_version1.0", props)
    cf.stream("__substg1.0_0037001F", "Subject".encode("utf-16-le"))
    cf.stream("__substg1.0_0C1A001E", b"Sender \xe9")
    cf.stream("__substg1.0_1000001F", "Body\r\n\r\nline".encode("utf-16-le"))
    cf.stream("__substg1.0_10130102", b"<p>Hello <b>there</b></p>")
    att = cf.storage("__attach_version1.0_#00000000")
    cf.stream("__properties_version1.0", b"\x00" * 32, parent=att)
    return {"message.msg": cf.build()}


def epub_seeds():
    """A small book: container, package document with a spine of two chapters, one image."""
    png = (b"\x89PNG\r\n\x1a\n" + struct.pack(">I", 13) + b"IHDR" + struct.pack(">IIBBBBB", 1, 1, 8, 0, 0, 0, 0)
           + b"\x00" * 4)
    container = (b'<?xml version="1.0"?><container xmlns="urn:oasis:names:tc:opendocument:xmlns:container">'
                 b'<rootfiles><rootfile full-path="OEBPS/content.opf"/></rootfiles></container>')
    opf = (b'<package><manifest><item id="c1" href="text/ch1.xhtml"/><item id="c2" href="text/ch2.xhtml#x"/>'
           b'<item id="i" href="images/a.png"/></manifest><spine><itemref idref="c2"/><itemref idref="c1"/>'
           b'<itemref idref="missing"/></spine></package>')
    ch1 = b'<html><body><h1>One</h1><p>First <img src="../images/a.png" alt="a"/></p></body></html>'
    ch2 = b'<html><body><h1>Two</h1><p>Second</p><img src="http://x/y.png"/></body></html>'
    # Spine items by type: a picture page, a PDF through its fallback, a fallback loop, a
    # picture's bytes declared as a document, and a drawing of a package picture.
    spine_opf = (b'<package><manifest><item id="c1" href="text/ch1.xhtml" media-type="application/xhtml+xml"/>'
                 b'<item id="p" href="images/a.png" media-type="image/png"/>'
                 b'<item id="d" href="x.pdf" media-type="application/pdf" fallback="c3"/>'
                 b'<item id="g" href="images/a.png" media-type="image/gif" fallback="h"/>'
                 b'<item id="h" href="images/b.gif" media-type="image/gif" fallback="g"/>'
                 b'<item id="b" href="images/a.png" media-type="application/xhtml+xml"/>'
                 b'<item id="c3" href="text/ch3.xhtml" media-type="application/xhtml+xml"/></manifest><spine>'
                 b'<itemref idref="c1"/><itemref idref="p"/><itemref idref="d"/><itemref idref="g"/>'
                 b'<itemref idref="b"/></spine></package>')
    ch3 = (b'<html xmlns:xlink="http://www.w3.org/1999/xlink"><body><p>Three</p><svg width="20" height="10">'
           b'<image width="20" height="10" xlink:href="../images/a.png"/></svg></body></html>')
    # Chapters linking style sheets of the package (one read twice, one not UTF-8, one
    # missing, one leaving the package) that hide a sprite.
    sheets_ch = (b'<html><head><link rel="stylesheet" href="../css/a.css"/><link rel="stylesheet" href="../css/b.css"/>'
                 b'<link rel="stylesheet" href="../css/none.css"/><link rel="stylesheet" href="../../../x.css"/>'
                 b'</head><body><svg class="sprite"><rect width="9" height="9"/></svg><p>S</p></body></html>')
    return {"book.epub": zip_bytes([("mimetype", b"application/epub+zip"), ("META-INF/container.xml", container),
                                    ("OEBPS/content.opf", opf), ("OEBPS/text/ch1.xhtml", ch1),
                                    ("OEBPS/text/ch2.xhtml", ch2), ("OEBPS/images/a.png", png)]),
            "spine_types.epub": zip_bytes([("mimetype", b"application/epub+zip"),
                                           ("META-INF/container.xml", container), ("OEBPS/content.opf", spine_opf),
                                           ("OEBPS/text/ch1.xhtml", ch1), ("OEBPS/text/ch3.xhtml", ch3),
                                           ("OEBPS/x.pdf", b"%PDF-1.4\n"), ("OEBPS/images/a.png", png),
                                           ("OEBPS/images/b.gif", b"GIF89a\x01\x00\x01\x00")]),
            "style_sheets.epub": zip_bytes([("mimetype", b"application/epub+zip"),
                                            ("META-INF/container.xml", container), ("OEBPS/content.opf", opf),
                                            ("OEBPS/text/ch1.xhtml", sheets_ch), ("OEBPS/text/ch2.xhtml", sheets_ch),
                                            ("OEBPS/css/a.css", b".sprite{display:none} svg#x{display:none"),
                                            ("OEBPS/css/b.css", b"\xff\xfe not text")])}


def mobi_seeds():
    from mobi_builder import book, calibre_style_book
    return {"plain.pdb": book(b"Plain PalmDOC text " * 300),
            "utf8.mobi": book("<html><body><h1>T</h1><p>\u00e9</p></body></html>".encode(), encoding=65001,
                              full_name=b"Name"),
            "backref.mobi": book(b"AAAAA", raw_records=[b"\x41\x80\x09\xe1"]),
            "trailers.mobi": calibre_style_book([(b"<html><body><p>One</p><br></br>", b"\xc3\xb6\x02\x07\x83"),
                                                 (b"<p>Two</p></body></html>", b"\x00\x81")], 0b11)}


def wacz_seeds():
    """A package with a manifest, a page list of a header and two pages, and an unopened WARC;
    one whose page list is blank, and one of the list's header alone."""
    manifest = (b'{"profile": "data-package", "title": "Crawl", "description": "Seed", "resources": ['
                b'{"path": "pages/pages.jsonl"}, {"path": "archive/data.warc"}, {"path": "x.warc.gz"}]}')
    pages = (b'{"format": "json-pages-1.0", "id": "pages", "title": "All Pages"}\n\n'
             b'{"url": "https://u:pw@example.org/?a=1&token=t", "ts": "2024-01-01T00:00:00Z", "title": "Home",'
             b' "status": 200}\r\n{"pageId": "p-2", "originalUrl": "https://example.org/b", "mime": "text/html"}\n')
    return {"crawl.wacz": zip_bytes([("datapackage.json", manifest), ("pages/pages.jsonl", pages),
                                     ("archive/data.warc", b"WARC/1.1\r\nContent-Length: 0\r\n\r\n")]),
            "no-pages.wacz": zip_bytes([("datapackage.json", b"[]"), ("pages/pages.jsonl", b"\n \n")],
                                       compression=zipfile.ZIP_STORED),
            "header-only.wacz": zip_bytes([("datapackage.json", manifest),
                                           ("pages/pages.jsonl", pages.split(b"\n", 1)[0] + b"\n")])}


def las_seeds():
    # Small LAZ files of each layout the decoder reads, written by the tests' LAZ writer.
    from points.laz_builder import laz14_from_las, laz_from_las
    from points.points_builder import las
    points = [(i * 37 % 101, i * 11, (i * i) % 17 - 8, i * 1600, 65535 - i * 999, 7) for i in range(40)]
    seeds = {}
    for fmt in range(4):
        plain = las(points, fmt=fmt, record_length={0: 20, 1: 28, 2: 26, 3: 34}[fmt] + (fmt == 3))
        seeds[f"format{fmt}.laz"] = laz_from_las(plain, chunk_size=16)
    seeds["variable.laz"] = laz_from_las(las(points, fmt=2), chunk_sizes=[1, 9, 30])
    seeds["table-at-end.laz"] = laz_from_las(las(points, fmt=3, minor=4), chunk_size=25, table_at_end=True)
    for fmt in (6, 7, 8):
        plain = bytearray(las(points, fmt=fmt, minor=4))
        offset, length = struct.unpack_from("<I", plain, 96)[0], struct.unpack_from("<H", plain, 105)[0]
        for i in range(len(points)):
            plain[offset + i * length + 14] = (1 + i % 3) | 3 << 4
            plain[offset + i * length + 15] = (i // 10 % 4) << 4
        seeds[f"format{fmt}.laz"] = laz14_from_las(bytes(plain), chunk_size=16, gps_change=lambda i: i % 3 == 0)
    return seeds


# A 4 x 4 grey codestream and a 5 x 3 RGB JP2 file as the codec writes them (kept as hex so that
# the seeds need no encoder at build time).
_J2K_4X4 = bytes.fromhex(
    "ff4fff510029000000000004000000040000000000000000000000040000000400000000000000000001070101ff52000c00000001000004040001ff5c00044040ff640025000143726561746564206279204f70656e4a5045472076657273696f6e20322e352e30ff90000a00000000001d0001ff93df8060120f849642e1ba6df1cfbd07ffd9")
# Lossless JPEG-LS: a 4 x 4 grey frame, and a 5 x 5 RGB frame coded as three scans.
_JLS_GREY = bytes.fromhex(
    "ffd8fff7000b080004000401011100ffda000801010000000080000a0000527000001d600003140000180ee4036000001d648468ffd9")
_JLS_RGB = bytes.fromhex(
    "ffd8fff70011080005000503011100021100031100ffda00080101000000008000a00056ed400000770000ce1b0001804728078000003b"
    "9dba72833d0b7d80ffda000801020000000000000200015b80015a800000ee4000001dcf8000616fd4a389b7e3b386cdc0ffda00080103"
    "00000000000001a90002b76a0005000001dc9000000770000c2dfcf5417e6cfa70d7f160ffd9")
_JP2_RGB = bytes.fromhex(
    "0000000c6a5020200d0a870a00000014667479706a703220000000006a7032200000002d6a703268000000166968647200000003000000050003070700000000000f636f6c7201000000000010000000ab6a703263ff4fff51002f000000000005000000030000000000000000000000050000000300000000000000000003070101070101070101ff52000c00000001010004040001ff5c00044040ff640025000143726561746564206279204f70656e4a5045472076657273696f6e20322e352e30ff90000a0000000000330001ff93cfb444056a03157ca7a0f9c889dd88662a2e434fc0f84302346cdf804019c5a4a6cd800944ffd9")


def jpeg2000_seeds():
    siz = b"\xff\x4f\xff\x51" + struct.pack(">HHIIIIIIIIH", 41, 0, 100, 50, 0, 0, 100, 50, 0, 0, 1) + b"\x07\x01\x01"
    return {"codestream.j2k": _J2K_4X4, "rgb.jp2": _JP2_RGB, "siz-only.j2k": siz,
            "signature-only.jp2": b"\0\0\0\x0cjP  \r\n\x87\n"}


def _dicom_writer():
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "imaging"))
    import dicom_fixture_writer as w  # noqa: E402
    return w


def dicom_seeds():
    w = _dicom_writer()
    sr_item = w.el(0x40, 0xA040, "CS", "TEXT") + w.el(0x40, 0xA160, "UT", "see http://x now")
    return {
        "gray.dcm": w.image(2, 2, bytes([0, 64, 128, 255]), frames="1"),
        "ct16.dcm": w.image(1, 3, struct.pack("<3H", 0, 1000, 2000), bits=16, stored=12,
                            extra_after=w.el(0x28, 0x1050, "DS", "40") + w.el(0x28, 0x1051, "DS", "400")),
        "zero-window.dcm": w.image(2, 2, struct.pack("<4h", -7, 0, 7, 14), bits=16, stored=16, representation=1,
                                   extra_after=w.el(0x28, 0x1050, "DS", "0") + w.el(0x28, 0x1051, "DS", "0")),
        "rgb-planar.dcm": w.image(1, 2, bytes(range(6)), samples=3, photometric="RGB", planar=1),
        "implicit.dcm": w.file_meta(w.SECONDARY_CAPTURE, w.IMPLICIT_LE)
        + w.el(8, 0x16, "UI", w.SECONDARY_CAPTURE, implicit=True) + w.el(0x7FE0, 0x10, "OB", b"\0\0", implicit=True),
        "j2k.dcm": w.image(4, 4, b"", transfer_syntax="1.2.840.10008.1.2.4.90",
                           pixel_element=w.encapsulated_pixels([_J2K_4X4])),
        "jpeg-ls.dcm": w.image(4, 4, b"", transfer_syntax="1.2.840.10008.1.2.4.80",
                               pixel_element=w.encapsulated_pixels([_JLS_GREY])),
        "jpeg-ls-rgb.dcm": w.image(5, 5, b"", samples=3, photometric="RGB", planar=1,
                                   transfer_syntax="1.2.840.10008.1.2.4.81",
                                   pixel_element=w.encapsulated_pixels([_JLS_RGB])),
        "sr.dcm": w.part10(w.BASIC_TEXT_SR, w.seq(0x40, 0xA730, [sr_item])),
        "pdf.dcm": w.part10(w.ENCAPSULATED_PDF, w.el(0x42, 0x11, "OB", b"%PDF-1.4\n%%EOF")
                            + w.el(0x42, 0x12, "LO", "application/pdf")),
    }


def xml_utf16_seeds():
    text = '<?xml version="1.0" encoding="UTF-16"?>\n<a b="c">Jos\u00e9<d/></a>\n'
    return {"utf16-le-mark.xml": text.encode("utf-16"), "utf16-le-bare.xml": text.encode("utf-16-le"),
            "utf16-be-bare.xml": text.encode("utf-16-be"),
            "utf16-odd.xml": text.encode("utf-16-le") + b"x"}


def dicomdir_seeds():
    w = _dicom_writer()
    records = [{"type": "PATIENT", "lower": 1}, {"type": "STUDY", "lower": 2}, {"type": "SERIES", "lower": 3},
               {"type": "IMAGE", "file_id": ["IMG", "A"], "next": 4}, {"type": "IMAGE", "file_id": ["B"]}]
    looped = [dict(r) for r in records]
    looped[4]["next"] = 3  # the second image links back to the first
    return {"media-set": w.dicomdir(records), "one-record": w.dicomdir([{"type": "PATIENT"}]),
            "record-loop": w.dicomdir(looped)}


TARGETS = {
    "las_fuzz": las_seeds,
    "jpeg2000_fuzz": jpeg2000_seeds,
    "dicom_fuzz": dicom_seeds,
    "xml_fuzz": xml_utf16_seeds,
    "dicomdir_fuzz": dicomdir_seeds,
    "mobi_fuzz": mobi_seeds,
    "epub_fuzz": epub_seeds,
    "wacz_fuzz": wacz_seeds,
    "msg_fuzz": msg_seeds,
    "hwpx_fuzz": hwpx_seeds,
    "idml_fuzz": idml_seeds,
    "xps_fuzz": xps_seeds,
    "zip_fuzz": zip_seeds,
    "compound_file_fuzz": compound_seeds,
    "detect_fuzz": detect_seeds,
    "page_writer_fuzz": page_writer_seeds,
    "pdf_document_fuzz": pdf_document_seeds,
    "pdf_mesh_fuzz": pdf_mesh_seeds,
    "pdf_image_fuzz": pdf_image_seeds,
    "metafile_fuzz": metafile_seeds,
    "xls_fuzz": xls_seeds,
    "dxf_binary_fuzz": dxf_binary_seeds,
    "word97_fuzz": word97_seeds,
    "ppt97_fuzz": ppt97_seeds,
}


def raster_seeds():
    """One small image per decoder path, led by the extension byte (0: none, the signature
    decides; 7: pgm; 8: pam)."""
    from raster_image_builder import bmp, gif, png, tiff  # noqa: E402

    card = [[(0, 0, 0), (255, 255, 255)], [(255, 0, 0), (0, 0, 0)]]
    palette = [(0, 0, 0), (255, 255, 255)]
    colormap = b"".join(v.to_bytes(2, "little") for v in [0, 65535] + [0] * 254 + [0, 65535] + [0] * 254 +
                        [0, 65535] + [0] * 254)
    return {
        "rgb.png": b"\0" + png(card),
        "palette.png": b"\0" + png([[0, 1], [1, 0]], color_type=3, palette=palette, trns=b"\0\xff"),
        "anim.gif": b"\0" + gif((3, 2), palette, [{"rows": [[0, 1], [1, 0]], "transparent": 1}, {"rows": [[0]]}]),
        "card.bmp": b"\0" + bmp(card),
        "alpha.bmp": b"\0" + bmp([[(0, 0, 0, 200), (0, 0, 0, 0)]], bpp=32),
        "rgb.tif": b"\0" + tiff(card),
        "palette.tif": b"\0" + tiff([[0, 1], [1, 0]], photometric=3, samples=1, colormap=colormap),
        "gray16.tif": b"\0" + tiff([[0, 65535]], photometric=1, bits=16, samples=1),
        "card.pgm": b"\7P5 2 2 65535\n" + bytes(8),
        "card.pam": b"\x08P7\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nENDHDR\n\0\x80\0\x7f",
        **{"jpeg-" + name: b"\2" + data for name, data in jpeg_variants().items()},
        # The chunk filter of kept PNG files: metadata before and after the image data, a
        # text chunk that breaks off; the inflate budget: a header far past it.
        "metadata.png": b"\0" + png_with_chunks(png(card), [(b"tIME", bytes(7)), (b"tEXt", b"Comment\0hello")],
                                                 [(b"zTXt", b"Raw\0\0x"), (b"iTXt", b"XML:com.adobe.xmp\0\0\0\0\0x")]),
        "metadata_cut.png": b"\0" + png_with_chunks(png(card), [(b"eXIf", b"MM\0*")], [])[:-20],
        "inflate_bomb.png": b"\0" + png_header_only(65535, 65535),
    }


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png_with_chunks(data, before, after):
    """The PNG file with chunks added after its header and before its end."""
    header_end = 8 + 25
    return (data[:header_end] + b"".join(png_chunk(k, d) for k, d in before) + data[header_end:-12]
            + b"".join(png_chunk(k, d) for k, d in after) + data[-12:])


def png_header_only(width, height):
    """A grey PNG declaring width x height whose image data is a few rows of zeros."""
    ihdr = png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
    return b"\x89PNG\r\n\x1a\n" + ihdr + png_chunk(b"IDAT", zlib.compress(bytes(width + 1) * 4)) + png_chunk(b"IEND", b"")


TARGETS["raster_fuzz"] = raster_seeds


# A 16 x 16 colour picture as a progressive JPEG of quality 50 (ten scans), fixed bytes so
# that no encoder is needed to write the seeds.
_PROGRESSIVE_JPEG = bytes.fromhex(
    "ffd8ffe000104a46494600010100000100010000ffdb004300100b0c0e0c0a100e0d0e1211101318281a181616183123251d"
    "283a333d3c3933383740485c4e404457453738506d51575f626768673e4d71797064785c656763ffdb004301111212181518"
    "2f1a1a2f63423842636363636363636363636363636363636363636363636363636363636363636363636363636363636363"
    "6363636363636363ffc20011080010001003012200021101031101ffc4001500010100000000000000000000000000000405"
    "ffc4001501010100000000000000000000000000000002ffda000c030100021003100000019ab4aa5fffc400161001010100"
    "000000000000000000000000020003ffda000801010001050239c738888bffc4001511010100000000000000000000000000"
    "000300ffda0008010301013f0107bfffc40017110003010000000000000000000000000000011112ffda0008010201013f01"
    "da87ffc40014100100000000000000000000000000000020ffda0008010100063f021fffc400181000030101000000000000"
    "0000000000000001211051ffda0008010100013f2124709a98ff00ffda000c03010002000300000010bbffc4001511010100"
    "000000000000000000000000000061ffda0008010301013f10b3ffc400161101010100000000000000000000000000010021"
    "ffda0008010201013f1044e5ffc4001a1000020203000000000000000000000000000111217191f1ffda0008010100013f10"
    "5b52d514237283224e1fffd9")


def _jpeg_segment(marker, payload):
    return bytes([0xFF, marker]) + struct.pack(">H", len(payload) + 2) + payload


def _exif_orientation(value):
    """An Exif payload (big-endian) whose first directory holds the orientation."""
    return (b"Exif\0\0MM\0\x2a\0\0\0\x08\0\x01" + b"\x01\x12\0\x03\0\0\0\x01" + struct.pack(">H", value) +
            b"\0\0\0\0\0\0")


def jpeg_variants():
    """The JPEG shapes the page path tells apart: whole, with metadata and an orientation, cut
    short in a scan, past the scan limit, with fill bytes and with data after its end."""
    data = _PROGRESSIVE_JPEG
    sos = [i for i in range(len(data) - 1) if data[i] == 0xFF and data[i + 1] == 0xDA]
    last_scan = data[sos[-1]:-2]
    marked = (data[:2] + _jpeg_segment(0xE1, _exif_orientation(6)) + _jpeg_segment(0xFE, b"hello") +
              _jpeg_segment(0xED, b"Photoshop 3.0\0") + data[2:] + b"trailing")
    return {
        "whole.jpg": data,
        "marked.jpg": marked,
        "cut.jpg": data[:sos[3] + 10],
        "scan_limit.jpg": data[:-2] + last_scan * 300 + b"\xff\xd9",
        "filled.jpg": data[:-2] + b"\xff\xff\xff\xd9",
    }


TARGETS["jpeg_page_fuzz"] = jpeg_variants


def fits_seeds():
    """A small cube of every sample type, one with infinities, one with its END card in the
    second block."""
    from fits_image_builder import fits  # noqa: E402

    seeds = {f"bitpix{abs(b)}{'f' if b < 0 else ''}.fits": fits([0, 1, 2, 3, 4, 5, 6, 7], (2, 2, 2), bitpix=b)
             for b in (8, 16, 32, 64, -32, -64)}
    seeds["inf.fits"] = fits([0.0, float("inf"), float("nan"), 1.0], (4,), extra=[("BSCALE", "2.0D0"), ("BZERO", "1")])
    seeds["second-block.fits"] = fits([1, 2], (2, 1), bitpix=8, pad_header_blocks=1)
    return seeds


TARGETS["fits_fuzz"] = fits_seeds


def mrc_seeds():
    """Maps of every mode, both byte orders and an extended header."""
    from mrc_image_builder import mrc  # noqa: E402

    seeds = {f"mode{m}.mrc": mrc([0, 1, 2, 3, 4, 5, 6, 7], 2, 2, 2, mode=m) for m in (0, 1, 2, 6)}
    seeds["big.mrc"] = mrc([-1.0, 1.0], 2, 1, 1, big_endian=True)
    seeds["ext.mrc"] = mrc([1, 2], 2, 1, 1, mode=1, nsymbt=80)
    return seeds


TARGETS["mrc_fuzz"] = mrc_seeds


def nifti_seeds():
    """Images of every datatype, both byte orders, slope and offset fields."""
    from nifti_image_builder import nifti  # noqa: E402

    seeds = {f"type{t}.nii": nifti([0, 1, 2, 3, 4, 5, 6, 7], (2, 2, 2), datatype=t)
             for t in (2, 256, 4, 512, 8, 768, 16, 64)}
    seeds["big.nii"] = nifti([-1.0, 1.0], (2, 1, 1, 1), big_endian=True, slope=2.0, inter=1.0)
    seeds["offset.nii"] = nifti([1, 2], (2,), datatype=2, vox_offset=400.0)
    return seeds


TARGETS["nifti_fuzz"] = nifti_seeds


def hdf5_superblock_seeds():
    """Superblocks of versions 0, 2 and 4, one after a 512-byte user block."""
    sig = b"\x89HDF\r\n\x1a\n"
    return {
        "v0.h5": sig + bytes([0, 0, 0, 0, 0, 8, 8, 0]) + struct.pack("<HHI", 4, 16, 0) + bytes(40),
        "v2-user-block.h5": bytes(512) + sig + bytes([2, 8, 8, 0]) + bytes(36),
        "v4.h5": sig + bytes([4]) + bytes(20),
    }


TARGETS["hdf5_superblock_fuzz"] = hdf5_superblock_seeds


def tiff_seeds():
    """One small file per layout the TIFF walk reads: gray depths, RGB chunky and planar,
    strips and tiles, both byte orders, BigTIFF, Deflate and PackBits, palette, CMYK with
    alpha, YCbCr, orientation and resolution tags, two directories, signed and
    floating-point gray samples, and multiband images."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "tiff"))
    from tiff_file_builder import RATIONAL, SHORT, Image, tiff_bytes  # noqa: E402

    rgb = [[(x * 60, y * 80, 90) for x in range(5)] for y in range(3)]
    tags = {274: (SHORT, [6]), 282: (RATIONAL, [(300, 1)]), 283: (RATIONAL, [(150, 1)]), 296: (SHORT, [3])}
    seeds = {f"gray{b}.tif": tiff_bytes([Image([[v % (1 << min(b, 16)) for v in range(7)]] * 2, bits=b)])
             for b in (1, 2, 4, 8, 16, 32, 64)}
    seeds.update({
        "white-is-zero.tif": tiff_bytes([Image([[0, 1, 0]], photometric=0, bits=1)]),
        "rgb-strips.tif": tiff_bytes([Image(rgb, photometric=2, rows_per_strip=1, tags=tags)]),
        "rgb-planar-deflate.tif": tiff_bytes([Image(rgb, photometric=2, planar=True, compression=8)], big_endian=True),
        "rgb-tiles-bigtiff.tif": tiff_bytes([Image(rgb, photometric=2, tile=(16, 16), compression=32773)], bigtiff=True),
        "palette4.tif": tiff_bytes([Image([[0, 1, 2, 3]], photometric=3, bits=4,
                                          tags={320: (SHORT, list(range(0, 65536, 4096)) * 3)})]),
        "cmyka.tif": tiff_bytes([Image([[(0, 0, 0, 0, 255), (10, 20, 30, 40, 50)]], photometric=5, extra_samples=[1])]),
        "rgba16.tif": tiff_bytes([Image([[(1, 2, 3, 65535)]], photometric=2, bits=16, extra_samples=[2])]),
        "ycbcr.tif": tiff_bytes([Image([[(128, 128, 128), (76, 85, 255)]], photometric=6,
                                       tags={530: (SHORT, [1, 1])})]),
        "two-directories.tif": tiff_bytes([Image([[1, 2]]), Image(rgb, photometric=2)]),
        "float.tif": tiff_bytes([Image([[(0.5,)]], bits=32, sample_format=3)]),
        # Graded from their value range: signed integers and floats with NaN, infinities and
        # a no-data value.
        "int16-no-data.tif": tiff_bytes([Image([[-32768, -5, 0, 300], [7, -32768, 12, 9]], bits=16, sample_format=2,
                                               tags={42113: (2, b"-32768\0")})], big_endian=True),
        "int8-tiles.tif": tiff_bytes([Image([[-128, 0, 127]] * 3, bits=8, sample_format=2, tile=(16, 16))]),
        "float32-nan.tif": tiff_bytes([Image([[0.5, float("nan"), 1.5], [float("inf"), 1.0, -float("inf")]], bits=32,
                                             sample_format=3, compression=8)]),
        "float64-planes.tif": tiff_bytes([Image([[1e300, -1e300]], bits=64, sample_format=3),
                                          Image([[(1, 2)]], bits=32, sample_format=2)]),
        # Multiband: the first band as gray, the first three as RGB.
        "six-bands.tif": tiff_bytes([Image([[tuple(range(k, k + 6)) for k in range(4)]] * 2, compression=8)]),
        "five-bands-rgb-planar.tif": tiff_bytes([Image([[tuple(range(k, k + 5)) for k in range(3)]] * 2, photometric=2,
                                                       planar=True, bits=16)]),
    })
    return seeds


TARGETS["tiff_fuzz"] = tiff_seeds


def postscript_font_seeds():
    """PostScript pages whose fonts carry their programs, as pdftops writes them: a Type 0
    font over a Type 42 descendant (TrueType data in sfnts strings) and over a Type 1
    descendant (its eexec section in hexadecimal), a Type 1 program in binary with named
    glyphs, and a CIDFontType 2 font composed with composefont. The leading byte is the fuzz
    target's page-limit byte."""
    from truetype_font_builder import sfnts_array, truetype_font  # noqa: E402
    from type1_font_builder import cid_glyph_data, type1_font  # noqa: E402
    box = b"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 200 100\n"
    square = [[(100, 0), (500, 0), (500, 400), (100, 400)]]
    sfnts = sfnts_array(truetype_font({"s": (600, square), "t": (500, [[(0, 0), (400, 0), (200, 300)]])},
                                      cmap={0x41: "s"}), piece=200).encode()
    type42 = (b"10 dict begin /FontName /T42 def /FontType 42 def /FontMatrix [1 0 0 1 0 0] def /PaintType 0 def\n"
              b"/FontBBox [0 0 1000 1000] def /sfnts " + sfnts + b" def\n/Encoding 256 array dup 1 /c01 put dup 2 /c02 put"
              b" def /CharStrings 3 dict dup begin /.notdef 0 def /c01 1 def /c02 2 def end def\n"
              b"FontName currentdict end definefont pop\n")
    glyph = [0, 600, "hsbw", 100, 0, "rmoveto", 400, "hlineto", 400, "vlineto", -400, "hlineto", "closepath", "endchar"]
    program = type1_font("T1", {"c01": glyph, "A": glyph}, {1: "c01", 65: "A"})
    head, rest = program.split(b"currentfile eexec\n", 1)
    body, trailer = rest.split(b"0" * 64, 1)
    hexed = head + b"currentfile eexec\n" + body.hex().upper().encode() + b"\n" + b"0" * 64 + trailer

    def type0(name, descendant):
        return (b"16 dict begin /FontName /" + name + b" def /FontType 0 def /FontMatrix [1 0 0 1 0 0] def"
                b" /FMapType 2 def /Encoding [0] def /FDepVector [/" + descendant + b" findfont] def"
                b" FontName currentdict end definefont pop\n")
    shows = (b"10 30 moveto <0001 0002 0003> show 10 60 moveto <0001> false charpath fill\n"
             b"10 80 moveto <0001 0002> [5 0 5 0] xyshow <0001> stringwidth pop pop\n"
             b"{pop pop pop} <0001 0002> cshow showpage\n")
    cidfont = (b"20 dict begin /CIDFontName /C def /CIDFontType 2 def /FontType 42 def /GDBytes 2 def\n"
               b"/CIDMap <0000 0002 0001 ffff> def /FontMatrix [1 0 0 1 0 0] def /CharStrings 1 dict def\n"
               b"/sfnts " + sfnts + b" def CIDFontName currentdict end /CIDFont defineresource pop\n"
               b"/CT /Identity-H [/C] composefont pop\n")
    # A CIDFontType 0 font as pdftops writes level 3 PostScript: its CID map and charstrings
    # after StartData, in hexadecimal.
    data = cid_glyph_data([[0, 500, "hsbw", "endchar"], glyph])
    cid0 = (b"/CIDInit /ProcSet findresource begin 20 dict begin /CIDFontName /Z def /CIDFontType 0 def\n"
            b"/FontMatrix [0.001 0 0 0.001 0 0] def /CIDCount 2 def /FDBytes 1 def /GDBytes 2 def /CIDMapOffset 0 def\n"
            b"/FDArray 1 array dup 0 10 dict begin /FontType 1 def /Private 4 dict begin currentdict end def"
            b" currentdict end put def\n(Hex) " + str(len(data)).encode() + b" StartData\n" + data.hex().encode() +
            b">\n/ZT /Identity-H [/Z] composefont pop\n")
    return {
        "cidfont-type0.eps": b"\0" + box + cid0 + b"/ZT findfont 10 scalefont setfont " + shows,
        "type0-type42.eps": b"\0" + box + type42 + type0(b"T0", b"T42") + b"/T0 findfont 12 scalefont setfont " + shows,
        "type0-type1-hex.eps": b"\0" + box + hexed + type0(b"T0", b"T1") + b"/T0 findfont 10 scalefont setfont " + shows,
        "type1-binary.eps": b"\1" + box + program + b"/T1 findfont 10 scalefont setfont 10 30 moveto (AA) show\n"
                                                      b"(A) glyphshow showpage\n",
        "cidfont-type2.eps": b"\0" + box + cidfont + b"/CT findfont 10 scalefont setfont " + shows,
        # Binary tokens of every kind read, run from an ASCII85 section as packaged resources
        # are, with a procedure bound by //name and a category made from Generic.
        "binary-tokens.eps": b"\0" + box + b"/Generic /Category findresource dup length 1 add dict copy /C exch"
                             b" /Category defineresource pop /w 2 def\ncurrentfile /ASCII85Decode filter cvx exec\n" +
                             base64.a85encode(b"/p{//w\x88\x05\x92\x01 0\x92\x3e\x92\x85}\x92\x0e\x92\x33 /p\x92\x38\x92\x64 /C"
                                              b" defineresource\x92\x75 10 10\x92\x6b\x95\x30\x00\x01\x3f\x80\x00\x00"
                                              b"\x86\x00\x02 \x8a\x40\x00\x00\x00\x8d\x01\x8e\x02ok") +
                             b"~>\n/p /C findresource exec stroke pop pop pop pop pop showpage\n",
    }


TARGETS["postscript_fuzz"] = postscript_font_seeds


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    for target, make in TARGETS.items():
        out = os.path.join(argv[1], target)
        os.makedirs(out, exist_ok=True)
        for name, data in sorted(make().items()):
            path = os.path.join(out, name)
            # Rewritten only when changed, so a rebuild leaves a libFuzzer corpus alone.
            try:
                with open(path, "rb") as fh:
                    if fh.read() == data:
                        continue
            except FileNotFoundError:
                pass
            with open(path, "wb") as fh:
                fh.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
