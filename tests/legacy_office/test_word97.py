"""Word binary documents (Word 97 to 2007) built in the tests and converted end to end: the
container and FIB checks and their messages, the piece table and the simple text run,
code pages and UTF-16, and the walk of the main story into paragraphs, table cells,
fields, page breaks and placeholders."""

import re
import struct

import pytest

from cfb_builder import CompoundFile
from legacy_pages import (all_lines, convert, convert_error, convert_oversized, page_warnings, source_format,
                          title)
from word97_builder import (FIB_FLAGS, TEXT_AT, complex_doc, container, doc_file, encode, fib, piece_table,
                            simple_doc)

FLOW = ("Legacy Word character text is flowed onto A4 pages; original styles, pagination, and exact layout are not "
        "reconstructed")
OMITTED = ("Table cells are laid out in their columns, without merged cells or shading; images, headers, footnotes, comments, and embedded "
           "objects are omitted, and macros are never executed")
CONTROLS = "legacy Word object anchors or nonprinting controls were omitted or shown as placeholders"
FALLBACK = ("legacy Word compressed text has no reliable code page in its FIB language ID; Windows-1252 fallback is "
            "used")
SURROGATE = "legacy Word text contains an invalid UTF-16 surrogate; a replacement character is used"
BAD_BYTES = ("legacy Word compressed characters contain bytes invalid for the inferred code page; replacement "
             "characters are used")


def shown(pages):
    """The page lines with runs of spaces collapsed, as the renderer flows them."""
    return [re.sub(" +", " ", line).strip(" ") for line in all_lines(pages)]


# ---- the main story into blocks -------------------------------------------------------------

STORY_CASES = [
    ("paragraphs", "One\rTwo\r", ["One", "Two"]),
    # Cells are laid out in their columns (test_word97_tables.py); the paragraph after the row
    # stands on its own line.
    ("cells and row mark", "A\x07B\x07\x07\rafter\r", ["A", "B", "after"]),
    ("field shows its result", "See \x13 HYPERLINK \"x\" \x14the link\x15 here\r", ["See the link here"]),
    ("field without separator", "a\x13 PAGE \x15b\r", ["ab"]),
    ("paragraph mark in instructions", "x\x13 A\rB \x14y\x15z\r", ["xyz"]),
    ("nested fields", "\x13 IF \x13 X \x14inner\x15 \x14outer\x15\r", ["outer"]),
    ("stray separator and end", "a\x14b\x15c\r", ["abc"]),
    ("tab", "a\tb\r", ["a b"]),
    ("line break", "first\x0bsecond\r", ["first", "second"]),
    ("no final mark", "One\rlast words", ["One", "last words"]),
]


@pytest.mark.parametrize("text,expected", [c[1:] for c in STORY_CASES], ids=[c[0] for c in STORY_CASES])
def test_main_story_becomes_paragraphs(tmp_path, text, expected):
    _, pages = convert(tmp_path, doc_file(runs=[(text, True)]))
    assert [line for line in shown(pages) if line] == expected


def test_page_break_ends_the_paragraph_and_starts_a_page(tmp_path):
    report, pages = convert(tmp_path, doc_file(runs=[("before\x0cafter\r", True)]))
    assert report["page_count"] == 2
    assert shown(pages[:1]) == ["before"] and shown(pages[1:]) == ["after"]


def test_object_anchors_and_controls_warn_once(tmp_path):
    report, pages = convert(tmp_path, doc_file(runs=[("a\x01b\x08c\x1ed\x1fe\x00f\r", True)]))
    assert shown(pages) == ["a[embedded object]b[embedded object]cdef"]
    assert report["warnings"] == [FLOW, OMITTED, CONTROLS]


def test_pages_carry_the_notices_title_and_format(tmp_path):
    report, pages = convert(tmp_path, doc_file(runs=[("text\r", True)]))
    assert report["source_format"] == "doc" and report["warnings"] == [FLOW, OMITTED]
    assert title(pages[0]) == "Legacy Word document" and source_format(pages[0]) == "doc"
    assert page_warnings(pages[0])[:2] == [FLOW, OMITTED]


def test_template_flag_names_the_page(tmp_path):
    _, pages = convert(tmp_path, doc_file(runs=[("text\r", True)], flags=FIB_FLAGS["dot"]), name="form.dot")
    assert title(pages[0]) == "Legacy Word template"


def test_field_nesting_limit(tmp_path):
    # Each field shows its result, so the text inside the innermost one is on the page.
    _, pages = convert(tmp_path, doc_file(runs=[("\x13\x14" * 128 + "x\r", True)]))
    assert shown(pages) == ["x"]
    message, written = convert_error(tmp_path, doc_file(runs=[("\x13\x14" * 129 + "x\r", True)]), name="deep.doc")
    assert message == "safety limit exceeded: legacy Word field nesting exceeds 128" and written == []


def test_hidden_instructions_only_is_no_text(tmp_path):
    message, _ = convert_error(tmp_path, doc_file(runs=[("\x13 TOC \\o \r\r", True)]))
    assert message == "invalid input: legacy Word document contains no renderable main-story text"


# ---- text runs and code pages ---------------------------------------------------------------

def test_piece_table_mixes_8_bit_and_utf16_pieces(tmp_path):
    _, pages = convert(tmp_path, doc_file(runs=[("Caf\u00e9 ", True), ("\u0416\u0443\u043a \U0001F600", False),
                                                (" end\r", True)]))
    assert shown(pages) == ["Caf\u00e9 \u0416\u0443\u043a \U0001F600 end"]


STORIES = ("Table cells are laid out in their columns, without merged cells or shading; footnotes, endnotes, and text boxes are shown once "
           "after the main text; headers, footers, images, comments, and embedded objects are omitted, and macros are "
           "never executed")


# The stories after the main one, in CP order: footnotes, headers and footers, comments,
# endnotes, text boxes, header text boxes (each story text ends with its paragraph mark).
# Headers and footers belong to the page edges and comments are not printed: neither is
# ever drawn into the body.
@pytest.mark.parametrize("stories, expected", [
    ({0: "\x02 The footnote\r"}, ["main", "The footnote"]),
    ({3: "\x02 The endnote\r", 0: "\x02 Foot\r"}, ["main", "Foot", "The endnote"]),
    ({4: "Boxed text\r\r"}, ["main", "Boxed text"]),
    ({1: "\x03\r\x04\r\r\r\r\rPage header\rPage footer\r", 5: "Header box\r"}, ["main"]),
    ({2: "A comment\r"}, ["main"]),
    ({0: "Note\r", 1: "Head\r", 2: "Comment\r", 3: "End\r", 4: "Box\r", 5: "HBox\r"},
     ["main", "Note", "End", "Box"]),
])
@pytest.mark.parametrize("simple", [False, True])
def test_footnotes_endnotes_text_boxes_and_headers_follow_the_main_story(tmp_path, stories, expected, simple):
    counts = tuple(len(stories.get(k, "")) for k in range(6))
    text = "main\r" + "".join(stories.get(k, "") for k in range(6))
    if simple:
        data = doc_file(text=text + "\r", ccp_text=5, stories=counts)
    else:
        data = doc_file(runs=[("main\r", True)] + [(stories[k], k % 2 == 0) for k in range(6) if k in stories]
                        + [("\r", True)], ccp_text=5, stories=counts)
    report, pages = convert(tmp_path, data)
    assert shown(pages) == expected
    notice = STORIES if expected != ["main"] else OMITTED
    assert report["warnings"][:2] == [FLOW, notice]


def test_note_marks_show_their_numbers_in_the_text_and_the_notes(tmp_path):
    # Footnote references at CPs 1 and 7, an endnote reference at CP 4 of "A. B. C.".
    foot = struct.pack("<3I", 1, 7, 9) + struct.pack("<2H", 1, 1)
    end = struct.pack("<2I", 4, 9) + struct.pack("<H", 1)
    main, notes, endnotes = "A\x02 B\x02 C\x02\r", "\x02 F1\r\x02 F2\r", "\x02 E1\r"
    stream, table = complex_doc([(main + notes + endnotes + "\r", True)], ccp_text=len(main),
                                stories=(len(notes), 0, 0, len(endnotes), 0, 0), table_head=foot + end,
                                pairs_at={2: (8, len(foot)), 46: (8 + len(foot), len(end))})
    _, pages = convert(tmp_path, container(stream, table))
    assert shown(pages) == ["A1 Bi C2", "1 F1", "2 F2", "i E1"]


@pytest.mark.parametrize("foot", [b"", b"\0" * 7, struct.pack("<3I", 7, 1, 9) + struct.pack("<2H", 1, 1)])
def test_marks_without_a_readable_reference_table_are_left_out(tmp_path, foot):
    main, notes = "A\x02 B\x02\r", "\x02 F1\r"
    stream, table = complex_doc([(main + notes + "\r", True)], ccp_text=len(main),
                                stories=(len(notes), 0, 0, 0, 0, 0), table_head=foot,
                                pairs_at={2: (8, len(foot))})
    _, pages = convert(tmp_path, container(stream, table))
    assert shown(pages) == ["A B", "F1"]


def test_stories_the_piece_table_does_not_cover_are_left_out(tmp_path):
    # The counts declare a footnote story that no piece holds: the main story still converts.
    _, pages = convert(tmp_path, doc_file(runs=[("main\r", True)], ccp_text=5, stories=(9, 0, 0, 0, 0, 0)))
    assert shown(pages) == ["main"]


@pytest.mark.parametrize("lid,data,expected,warning", [
    (0x0419, "\u041f\u0440\u0438\u0432\u0435\u0442".encode("cp1251"), "\u041f\u0440\u0438\u0432\u0435\u0442", None),
    (0x0408, "\u0391\u03b8\u03ae\u03bd\u03b1".encode("cp1253"), "\u0391\u03b8\u03ae\u03bd\u03b1", None),
    (0x0405, "\u010ce\u0161tina".encode("cp1250"), "\u010ce\u0161tina", None),
    (0x0C04, "\u4e2d\u6587".encode("big5"), "\u4e2d\u6587", None),
    (0x0804, "\u4e2d\u6587".encode("gbk"), "\u4e2d\u6587", None),
    (0x0411, "\u65e5\u672c".encode("cp932"), "\u65e5\u672c", None),
    (0x0412, "\ud55c\uad6d".encode("cp949"), "\ud55c\uad6d", None),
    (0x041E, "\u0e44\u0e17\u0e22".encode("cp874"), "\u0e44\u0e17\u0e22", None),
    (0x0409, "caf\u00e9 \u20ac".encode("cp1252"), "caf\u00e9 \u20ac", None),
    (0x0408, b"\xaa", "\ufffd", BAD_BYTES),  # unassigned in Greek
], ids=["1251", "1253", "1250", "big5", "gbk", "shift_jis", "euc-kr", "874", "1252", "invalid byte"])
def test_8_bit_text_decodes_in_the_language_code_page(tmp_path, lid, data, expected, warning):
    stream, table = _raw_piece_doc(data + b"\r", lid=lid)
    report, pages = convert(tmp_path, container(stream, table))
    assert shown(pages) == [expected]
    assert report["warnings"][2:] == ([warning] if warning else [])


def _raw_piece_doc(data, lid=0x0409, flags=0):
    """A complex document of one 8-bit piece holding `data` as stored."""
    clx = piece_table([(len(data), (TEXT_AT * 2) | 0x40000000)])
    head = fib(lid=lid, flags=flags | FIB_FLAGS["complex"], fc_min=TEXT_AT, fc_mac=TEXT_AT + len(data),
               cb_mac=TEXT_AT + len(data), ccp_text=len(data), fc_clx=8, lcb_clx=len(clx))
    return head + b"\0" * (TEXT_AT - len(head)) + data, b"\0" * 8 + clx


def test_far_east_english_falls_back_to_windows_1252(tmp_path):
    stream, table = _raw_piece_doc(b"caf\xe9\r", lid=0x0409, flags=FIB_FLAGS["far_east"])
    report, pages = convert(tmp_path, container(stream, table))
    assert shown(pages) == ["caf\u00e9"] and report["warnings"][2:] == [FALLBACK]


def test_lone_high_surrogate_is_replaced(tmp_path):
    report, pages = convert(tmp_path, doc_file(runs=[("ab\ud800", False), ("\r", True)]))
    assert shown(pages) == ["ab\ufffd"] and SURROGATE in report["warnings"]


@pytest.mark.parametrize("text,compressed,range_bytes,stories", [
    ("simple text\r", True, None, (0,) * 6),            # ccpText + 1 bytes
    ("simple text\r", True, 12, (0,) * 6),              # ccpText bytes
    ("wide \u0416\r", False, None, (0,) * 6),           # 2 ccpText + 2
    ("wide \u0416\r", False, 2 * (7 + 3 + 1) + 2, (3, 0, 0, 0, 0, 0)),  # 2 total + 2
])
def test_simple_document_text_run(tmp_path, text, compressed, range_bytes, stories):
    _, pages = convert(tmp_path, doc_file(text=text, compressed=compressed, range_bytes=range_bytes, stories=stories))
    assert shown(pages) == [text.rstrip("\r")]


# ---- refusals ---------------------------------------------------------------------------------

def _fib_stream(**fields):
    return fib(**fields) + b"\0" * 64


def _with_fib(head, tail=b""):
    return container(head + tail)


REFUSALS = [
    ("short stream", container(b"\xec\xa5" + b"\0" * 29),
     "invalid input: legacy WordDocument stream is shorter than its FIB"),
    ("bad signature", container(b"\0" * 64), "invalid input: legacy WordDocument stream has an invalid FIB signature"),
    ("old version", _with_fib(_fib_stream(nfib=0x0065)),
     "unsupported input: legacy Word binary version 0x0065 is outside the Word 97\u20132007 subset"),
    ("version 0x0108", _with_fib(_fib_stream(nfib=0x0108)),
     "unsupported input: legacy Word binary version 0x0108 is outside the Word 97\u20132007 subset"),
    ("csw 257", _with_fib(_fib_stream(csw=257)), "safety limit exceeded: legacy Word FIB FibRgW count is excessive"),
    ("cslw 10", _with_fib(_fib_stream(cslw=10)), "invalid input: legacy Word FIB has an invalid FibRgLw count 10"),
    ("cslw 257", _with_fib(_fib_stream(cslw=257)), "invalid input: legacy Word FIB has an invalid FibRgLw count 257"),
    ("ccpText too large", _with_fib(_fib_stream(ccp_text=16777217)),
     "safety limit exceeded: legacy Word main story declares 16777217 character positions; maximum is 16777216"),
    ("ccpText negative", _with_fib(_fib_stream(ccp_text=-5)),
     "safety limit exceeded: legacy Word main story declares -5 character positions; maximum is 16777216"),
    ("negative story", _with_fib(_fib_stream(ccp_text=1, stories=(0, 0, -1, 0, 0, 0))),
     "invalid input: legacy Word FIB contains a negative story character count"),
    ("stories too large", _with_fib(_fib_stream(ccp_text=1, stories=(134217727, 0, 0, 0, 0, 0))),
     "safety limit exceeded: legacy Word stories declare 134217729 CPs; maximum is 134217728"),
    ("cbMac beyond stream", _with_fib(_fib_stream(ccp_text=1, cb_mac=100000)),
     "invalid input: legacy Word FIB cbMac exceeds its WordDocument stream"),
    ("fc/lcb count", _with_fib(_fib_stream(ccp_text=1, fc_lcb=94)),
     "invalid input: legacy Word FIB has an unsupported fc/lcb count 94"),
    ("encrypted with no text", _with_fib(_fib_stream(flags=FIB_FLAGS["encrypted"])),
     "unsupported input: encrypted or obfuscated legacy Word documents are rejected; access controls are not "
     "bypassed"),
    ("no main story", _with_fib(_fib_stream()), "invalid input: legacy Word document has no main-story text"),
    ("complex without CLX", _with_fib(_fib_stream(ccp_text=1, flags=FIB_FLAGS["complex"])),
     "invalid input: complex legacy Word document has no piece table"),
    ("missing table stream",
     container(_fib_stream(ccp_text=1, flags=FIB_FLAGS["complex"] | FIB_FLAGS["which_table"], lcb_clx=8)),
     "invalid input: legacy Word FIB selects a missing 1Table stream"),
    ("table range beyond stream", container(_fib_stream(ccp_text=1, flags=FIB_FLAGS["complex"], fc_clx=8, lcb_clx=64)),
     "invalid input: legacy Word table range 8..72 exceeds 0Table stream"),
    ("simple range", container(simple_doc("x", range_bytes=5)),
     "unsupported input: simple legacy Word text range has 5 bytes for 1 main-story and 1 total CPs"),
]


@pytest.mark.parametrize("data,message", [c[1:] for c in REFUSALS], ids=[c[0] for c in REFUSALS])
def test_fib_and_container_refusals(tmp_path, data, message):
    assert convert_error(tmp_path, data) == (message, [])


def _clx_doc(clx, ccp_text=4, data=b"abcd"):
    head = fib(flags=FIB_FLAGS["complex"], fc_min=TEXT_AT, fc_mac=TEXT_AT + len(data), cb_mac=TEXT_AT + len(data),
               ccp_text=ccp_text, fc_clx=0, lcb_clx=len(clx))
    return container(head + b"\0" * (TEXT_AT - len(head)) + data, clx)


FC8 = (TEXT_AT * 2) | 0x40000000
CLX_REFUSALS = [
    ("only Prc records", b"\x01\x02\x00ab", "invalid input: legacy Word CLX does not contain a Pcdt"),
    ("trailing bytes", piece_table([(4, FC8)]) + b"\0", "invalid input: legacy Word CLX Pcdt has an invalid PlcPcd size"),
    ("empty PlcPcd", b"\x02" + struct.pack("<I", 4) + b"\0\0\0\0",
     "safety limit exceeded: legacy Word piece table has 0 pieces; maximum is 1000000"),
    ("bad marker", b"\x07abc", "invalid input: legacy Word CLX has unexpected marker 0x07"),
    ("not at zero", piece_table([(4, FC8)], start_cp=1), "invalid input: legacy Word piece table does not start at CP zero"),
    ("short coverage", piece_table([(3, FC8)]),
     "invalid input: legacy Word piece table does not cover its main-story CP range"),
    ("beyond data", piece_table([(4, FC8 + 2)]), "invalid input: legacy Word piece extends beyond WordDocument data"),
    ("big Prc", b"\x01" + struct.pack("<H", 0x3FA3),
     "safety limit exceeded: legacy Word CLX property record exceeds its specification limit"),
]


@pytest.mark.parametrize("clx,message", [c[1:] for c in CLX_REFUSALS], ids=[c[0] for c in CLX_REFUSALS])
def test_piece_table_refusals(tmp_path, clx, message):
    assert convert_error(tmp_path, _clx_doc(clx)) == (message, [])


def test_compressed_piece_offset_is_halved(tmp_path):
    # fc 0x40000800 is an 8-bit piece at byte 0x400.
    clx = piece_table([(4, 0x40000800)])
    head = fib(flags=FIB_FLAGS["complex"], cb_mac=0x404, ccp_text=4, fc_clx=0, lcb_clx=len(clx))
    stream = head + b"\0" * (0x400 - len(head)) + b"abc\r"
    _, pages = convert(tmp_path, container(stream, clx))
    assert shown(pages) == ["abc"]


def test_short_file_with_signature_is_not_a_compound_document(tmp_path):
    data = b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + b"\0" * 503
    message, _ = convert_error(tmp_path, data, name="short.doc")
    assert message == "invalid input: legacy Word input is not a Compound File Binary document"


def test_stream_longer_than_its_container_is_refused_before_reading(tmp_path):
    cfb = CompoundFile()
    cfb.stream("WordDocument", simple_doc("text\r"))
    data = bytearray(cfb.build())
    # The directory's second entry is the WordDocument stream; declare 16 MiB.
    dir_at = data.find("WordDocument".encode("utf-16-le"))
    struct.pack_into("<I", data, dir_at + 0x78, 1 << 24)
    message, _ = convert_error(tmp_path, bytes(data), name="long.doc")
    assert message == "invalid input: legacy Word stream declares more bytes than its container"


def test_no_word_document_stream(tmp_path):
    cfb = CompoundFile()
    cfb.stream("Other", b"x" * 600)
    message, _ = convert_error(tmp_path, cfb.build(), name="x.doc")
    assert message == "invalid input: legacy Word file does not contain a WordDocument stream"


def test_over_the_size_cap_names_the_word_limit(tmp_path):
    # Above 64 MiB a .dot compound file is taken as Word by its name; the refusal names the cap.
    assert convert_oversized(tmp_path, "huge.DOT", 100 << 20) == (
        "safety limit exceeded: legacy Word document exceeds maximum bytes (67108864)")


def test_detected_as_doc_by_content(tmp_path):
    report, _ = convert(tmp_path, doc_file(runs=[("text\r", True)]), name="no_extension")
    assert report["source_format"] == "doc"



# Word saves most files with fComplex clear but with a piece table, and a fcMin..fcMac range
# that does not match the CP counts (here 0x31 bytes of padding past the text): the text is
# read through the piece table whenever the FIB points at one.
@pytest.mark.parametrize("compressed", [True, False])
@pytest.mark.parametrize("which_table", [True, False])
def test_non_complex_files_with_a_piece_table_read_it(tmp_path, compressed, which_table):
    text = "Annual Report Draft\rSecond paragraph\r"
    stream, table = complex_doc([(text, compressed)], which_table=which_table)
    data = bytearray(stream)
    flags = struct.unpack_from("<H", data, 10)[0] & ~FIB_FLAGS["complex"]
    struct.pack_into("<H", data, 10, flags)
    fc_min = struct.unpack_from("<I", data, 24)[0]
    struct.pack_into("<I", data, 28, fc_min + len(encode(text, compressed)) + 0x31)
    data += b"\0" * 0x40
    cb_mac_at = 32 + 2 + 2 * 14 + 2  # cbMac: the first FibRgLw value
    struct.pack_into("<I", data, cb_mac_at, len(data))
    _, pages = convert(tmp_path, container(bytes(data), table, "1Table" if which_table else "0Table"))
    assert [line for line in shown(pages) if line] == ["Annual Report Draft", "Second paragraph"]


def test_header_story_in_a_later_piece_stays_out_of_the_body(tmp_path):
    data = doc_file(runs=[("Main story\r", True), ("HDR\r", True), ("\r", True)], ccp_text=11, stories=(0, 4, 0, 0, 0, 0))
    _, pages = convert(tmp_path, data)
    assert [line for line in shown(pages) if line] == ["Main story"]


# ---- the page of the first section ------------------------------------------------------------

SEPX_AT = 0x700
SECTION_FLOW = ("Legacy Word character text is flowed onto pages of its first section's size; original styles, "
                "pagination, and exact layout are not reconstructed")


def sprms(*ops):
    """A grpprl from (sprm, operand bytes) pairs."""
    return b"".join(struct.pack("<H", op) + operand for op, operand in ops)


def sectioned_doc(grpprl, fc_sepx=SEPX_AT, sections=1):
    """A complex document whose section table's first descriptor points at a SEPX holding
    `grpprl`, stored in the WordDocument stream before the text."""
    main = "Letter page.\r"
    cps = struct.pack(f"<{sections + 1}I", *[len(main) * i // sections for i in range(sections + 1)])
    plc = cps + b"".join(struct.pack("<HIHI", 0, fc_sepx, 0, 0xFFFFFFFF) for _ in range(sections))
    stream, table = complex_doc([(main, True)], table_head=plc, pairs_at={6: (8, len(plc))})
    sepx = struct.pack("<H", len(grpprl)) + grpprl
    stream = stream[:SEPX_AT] + sepx + stream[SEPX_AT + len(sepx):]
    return container(stream, table)


def u16(value):
    return struct.pack("<H", value)


LETTER = ((0xB01F, u16(12240)), (0xB020, u16(15840)))


@pytest.mark.parametrize("grpprl, fc_sepx, size, left", [
    (sprms(*LETTER, (0xB021, u16(1440))), SEPX_AT, (612, 792), 72),
    (sprms((0xD227, b"\x03abc"), (0xB01F, u16(11906)), (0xB020, u16(16838)), (0x301D, b"\x02")), SEPX_AT,
     (841.9, 595.3), 54),
    (sprms((0xB01F, u16(16838)), (0xB020, u16(11906)), (0x9023, u16(0x10000 - 1440)), (0xB021, u16(720))),
     SEPX_AT, (841.9, 595.3), 36),
    (sprms((0xB021, u16(1800)), (0xB022, u16(1800))), SEPX_AT, (595, 842), 90),
    (sprms(*LETTER), 0xFFFFFFFF, (595, 842), 54),
    (sprms(*LETTER)[:-1], SEPX_AT, (612, 842), 54),
    (b"", SEPX_AT, (595, 842), 54),
])
def test_first_section_sets_the_page(tmp_path, grpprl, fc_sepx, size, left):
    report, pages = convert(tmp_path, sectioned_doc(grpprl, fc_sepx, sections=2))
    page = report["pages"][0]
    assert (round(page["width_points"], 1), round(page["height_points"], 1)) == size
    assert min(float(x) for x in re.findall(r'<text [^>]*\bx="([-0-9.]+)"', pages[0])) == left
    assert report["warnings"][0] == (FLOW if size == (595, 842) and left == 54 else SECTION_FLOW)
