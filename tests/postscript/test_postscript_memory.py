"""The memory bound of a PostScript program holds what the program keeps, not what its pages
drew: each conversion in a process of its own, its pages handed on as they finish.

- a prolog with an embedded Type 1 font and 400 pages of one line each (every page some
  650 KB of outlines and paths, a quarter of a gigabyte in all, which a converter holding
  every page until the end keeps at once) converts whole, and its peak memory is that of its
  40-page twin;
- what the program keeps adds up across pages: a megabyte string kept under a new name on
  every page ends at the bound, while the same string defined again under one name does not;
- the path, text run, image and clip budgets are each page's: a document holding more than one
  budget's worth converts whole, a page past it is still refused."""

import shutil

import pytest

from conversion_alone import SANITIZED, convert_alone
from type1_font_builder import type1_font

# Glyphs named after the letters they draw in, so every string has its characters.
GLYPHS = {"a": [0, 600, "hsbw", 100, 0, "rmoveto", 400, "hlineto", 400, "vlineto", -400, "hlineto",
                     "closepath", "endchar"],
          "b": [0, 500, "hsbw", 0, 0, "rmoveto", 400, 0, "rlineto", -200, 300, "rlineto", "closepath",
                       "endchar"]}
# Ninety lines of the page's string in the embedded font, and a zigzag of 3,000 segments.
PROLOG = (b"/L { /s exch def /Emb findfont 6 scalefont setfont 0 1 89 { 8 mul 40 add 20 exch moveto s show } for\n"
          b"  0.1 setlinewidth 20 20 moveto 0 1 3000 { dup 7 mod 3 mul exch 0.19 mul 20 add exch 20 add lineto } for"
          b" stroke } def\n")


def document(pages, line):
    head = b"%!PS-Adobe-3.0\n%%BoundingBox: 0 0 612 792\n%%Pages: " + str(pages).encode() + b"\n"
    font = type1_font("Emb", GLYPHS, {0x61: "a", 0x62: "b"})
    body = b"".join(b"%%%%Page: %d %d\n" % (i + 1, i + 1) + line(i) for i in range(pages))
    return head + font + PROLOG + body + b"%%EOF\n"


def one_line(i):
    return b"(" + b"ab" * 60 + b") L showpage\n"


def test_an_embedded_font_prolog_and_400_one_line_pages_convert_in_the_memory_of_40(tmp_path):
    twin = convert_alone(tmp_path, "forty.ps", document(40, one_line))
    shutil.rmtree(twin["out"])
    result = convert_alone(tmp_path, "four-hundred.ps", document(400, one_line))
    shutil.rmtree(result["out"])
    assert (twin["pages"], twin["warnings"]) == (40, [])
    assert (result["pages"], result["warnings"]) == (400, [])
    if not SANITIZED:
        assert result["peak_over_import_mib"] <= twin["peak_over_import_mib"] + 16


CONCAT = (b"/concat { exch dup length 2 index length add string dup 0 4 index putinterval"
          b" dup 4 -1 roll length 4 -1 roll putinterval } def\n")
# What each page does with a megabyte string, and whether the program keeps it.
KEEPING = {
    "a new name each page": (b"(k) %d 4 string cvs concat cvn 1048576 string def", True),
    "one name again": (b"/k 1048576 string def", False),
    # An array holding itself and the string, dropped when the name is defined again: the
    # cycle keeps both alive, so it is counted though the program can no longer reach it.
    "a dropped cycle": (b"/a 2 array def a 0 a put a 1 1048576 string put", True),
    "a dropped array": (b"/a 2 array def a 1 1048576 string put", False),
}


@pytest.mark.parametrize("case", list(KEEPING))
def test_what_the_program_keeps_adds_up_across_pages(tmp_path, case):
    line, kept = KEEPING[case]
    pages = b"".join((line.replace(b"%d", b"%d" % i)) + b" 10 10 moveto 20 20 lineto stroke showpage\n"
                     for i in range(400))
    result = convert_alone(tmp_path, "keep.ps", b"%!PS\n" + CONCAT + pages)
    if kept:
        assert result["error"] == ("ValueError: safety limit exceeded: PostScript program exceeds 268435456 "
                                   "bytes of memory")
    else:
        assert (result["pages"], result["warnings"]) == (400, [])
        if not SANITIZED:
            assert result["peak_over_import_mib"] <= 64


# Each page draws a little more than a third of the path, text run or image budget, so the
# document holds more than the budget and every page converts.
PER_PAGE = {
    "paths": "0 1 79999 { pop 10 10 moveto 20 20 lineto stroke } for",
    "text runs": "/Helvetica findfont 1 scalefont setfont 0 1 169999 { 700 mod 10 exch moveto (x) show } for",
    "images": "0 1 3399 { pop gsave 1 1 8 [1 0 0 1 0 0] {<7f>} image grestore } for",
    # 70,000 clips of their own (squares no page sets twice, each set and let go), and a line.
    "clips": "/k where { pop } { /k 0 def } ifelse 0 1 69999 { pop gsave k 300 mod 10 add k 300 idiv 0.01 mul"
             " 10 add 5 5 rectclip grestore /k k 1 add def } for 10 10 moveto 20 20 lineto stroke",
}


@pytest.mark.parametrize("kind", list(PER_PAGE))
def test_the_node_budgets_are_each_pages(tmp_path, kind):
    text = "%!PS\n" + (PER_PAGE[kind] + " showpage\n") * 3
    result = convert_alone(tmp_path, "nodes.ps", text)
    shutil.rmtree(result["out"])
    assert (result["pages"], result["warnings"]) == (3, []), result


PAST_A_PAGE = {
    "paths": ("0 1 200000 { pop 10 10 moveto 20 20 lineto stroke } for showpage\n", "200000 paths"),
    "clips": ("10 10 moveto 20 20 lineto stroke showpage\n"
              "0 1 200000 { gsave dup 400 mod 10 add exch 400 idiv 10 add 5 5 rectclip grestore } for showpage\n",
              "200000 clipping paths on a page"),
}


@pytest.mark.parametrize("kind", list(PAST_A_PAGE))
def test_a_page_past_its_budget_is_still_refused(tmp_path, kind):
    text, limit = PAST_A_PAGE[kind]
    result = convert_alone(tmp_path, "page.ps", "%!PS\n" + text)
    assert result["error"] == "ValueError: safety limit exceeded: PostScript exceeds " + limit


@pytest.mark.parametrize("arrays, outcome", [(3000000, "refused"), (1400000, "operations")])
def test_many_small_arrays_are_counted_at_what_they_hold(tmp_path, arrays, outcome):
    # Kept past the bound they are refused near it in real memory; kept under it, with a
    # loop allocating on, each recount costs operations and the program ends at its budget.
    text = (f"%!PS\n/keep {arrays} array def 0 1 {arrays - 1} {{ keep exch 1 array put }} for\n"
            "10 10 moveto 20 20 lineto stroke showpage\n{ 1000 string pop } loop\n")
    result = convert_alone(tmp_path, "arrays.ps", text)
    if outcome == "refused":
        assert result["error"] == ("ValueError: safety limit exceeded: PostScript program exceeds 268435456 "
                                   "bytes of memory")
    else:
        assert result["pages"] == 1
        assert result["warnings"] == ["PostScript program stopped at an error: PostScript exceeds 50000000 operations"]
    if not SANITIZED:
        assert result["peak_over_import_mib"] <= 384
