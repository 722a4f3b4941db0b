"""The language's own operators as real prologs use them: bind (a printer driver's prolog
defines short names in a dictionary it closes again, and its procedures run by the
operators those names were bound to), the named dictionaries of systemdict, resource
categories and their implementation procedures, and arrays that share their elements with
the intervals taken of them. Each program draws a stroke in a colour its tests chose, so the
colour shows what the language computed."""

import json
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native

SVG = "{http://www.w3.org/2000/svg}"
BOX = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 200 100\n"
GREEN = "{ 0 1 0 setrgbcolor } { 1 0 0 setrgbcolor } ifelse 0 0 moveto 5 5 lineto stroke\n"


def convert(tmp_path, text):
    source = tmp_path / "drawing.eps"
    source.write_bytes(text.encode("latin-1"))
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out)))
    return report, [ET.fromstring((out / page["svg"]).read_text(encoding="utf-8")) for page in report["pages"]]


def strokes(page):
    return [e.get("stroke").lower() for e in page.iter(SVG + "path") if (e.get("id") or "").startswith("eps-path-")]


def test_bound_names_of_a_closed_dictionary_draw(tmp_path):
    # A driver's prolog: short names for operators live in its own dictionary, which is not
    # open when the bound procedure runs.
    program = ("/P 8 dict def P begin /m /moveto load def /l /lineto load def /s /stroke load def\n"
               "/draw { 0 0 m 50 50 l s } bind def end\nP /draw get exec showpage\n")
    report, pages = convert(tmp_path, BOX + program)
    assert strokes(pages[0]) == ["#000000"]
    assert not any("undefined" in w for w in report["warnings"])


@pytest.mark.parametrize("program", [
    # An operator redefined after the bind leaves the bound procedure as it was.
    "/p { setgray } bind def /setgray { pop } def 0.5 p",
    # Nested procedures are bound too.
    "/p { true { setgray } if } bind def /setgray { pop } def 0.5 p",
    # Names that stand for procedures stay names.
    "/q { 0.5 } def /p { q setgray } bind def /q { 0.75 } def p",
    # So do those of the interpreter's values (a barcode encoder keeps its own version).
    "/p { version setgray } bind def /version 0.75 def p",
])
def test_bind_takes_the_operators_of_its_time(tmp_path, program):
    _, pages = convert(tmp_path, BOX + program + " 0 0 moveto 5 5 lineto stroke\n")
    expected = "#bfbfbf" if "0.75" in program else "#7f7f7f"
    assert strokes(pages[0]) == [expected]


def test_bind_of_a_procedure_that_holds_itself_ends(tmp_path):
    program = "/a [ /moveto 1 ] cvx def /a load 1 /a load put /a load bind length 2 eq " + GREEN
    _, pages = convert(tmp_path, BOX + program)
    assert strokes(pages[0]) == ["#00ff00"]


@pytest.mark.parametrize("test", [
    "systemdict /userdict get userdict eq",
    "/globaldict where { /globaldict get begin currentdict end type /dicttype eq } { false } ifelse",
    "systemdict /systemdict get /moveto known",
    "systemdict /statusdict get type /dicttype eq",
])
def test_systemdict_holds_the_named_dictionaries(tmp_path, test):
    _, pages = convert(tmp_path, BOX + test + " " + GREEN)
    assert strokes(pages[0]) == ["#00ff00"]


# ---- resource categories ----

@pytest.mark.parametrize("test", [
    # A category's own procedure run inside its dictionary (Illustrator's CID prolog).
    "/Category /Category findresource begin /CIDFont ResourceStatus end { pop pop true } { false } ifelse",
    "/CIDFont /Category resourcestatus { pop pop true } { false } ifelse",
    "/Nope /Category resourcestatus not",
    # A category copied from Generic keeps its instances under its own name.
    "/Generic /Category findresource dup length dict copy /Kit exch /Category defineresource "
    "/Category get /Kit eq /k (v) /Kit defineresource pop /k /Kit findresource (v) eq and "
    "/k /ProcSet resourcestatus not and",
    # A category whose procedures are the program's own is run through them.
    "/Counting 8 dict dup begin /Category /Counting def /InstanceType /dicttype def "
    "/FindResource { pop 42 } def /DefineResource { exch pop } def /ResourceStatus { pop false } def "
    "/UndefineResource { pop } def /ResourceForAll { pop pop pop } def end /Category defineresource pop "
    "/any /Counting findresource 42 eq",
    # resourceforall with a template, the key copied into the scratch string; exit ends it.
    "/ab 1 /Kit2 defineresource pop /ac 2 /Kit2 defineresource pop /b 3 /Kit2 defineresource pop "
    "/n 0 def (a*) { pop /n n 1 add def } 10 string /Kit2 resourceforall "
    "(a?) { cvn exit } 10 string /Kit2 resourceforall /ab eq n 2 eq and",
    "/found false def (Gen*) { (Generic) eq { /found true def } if } 20 string /Category resourceforall found",
])
def test_resource_categories_and_their_procedures(tmp_path, test):
    _, pages = convert(tmp_path, BOX + test + " " + GREEN)
    assert strokes(pages[0]) == ["#00ff00"]


@pytest.mark.parametrize("test", [
    "1183615869 internaldict type /dicttype eq count 1 eq and",
    "currentsystemparams /MaxPatternCache get 0 gt << /MaxPatternItem 1 >> setuserparams",
    "currentuserparams /MaxOpStack get 0 gt",
    "currenthalftone /HalftoneType get 1 eq",
    "SharedFontDirectory FontDirectory eq",
])
def test_interpreter_parameters_a_prolog_reads(tmp_path, test):
    _, pages = convert(tmp_path, BOX + test + " " + GREEN)
    assert strokes(pages[0]) == ["#00ff00"]


# ---- parts of arrays ----

PARTS = "/a [1 2 3 4 5] def /b a 1 3 getinterval def /c b 1 2 getinterval def "


@pytest.mark.parametrize("test", [
    "b 0 (x) put a 1 get (x) eq",                        # a write into a part shows in the array
    "a 2 9 put b 1 get 9 eq c 0 get 9 eq and",           # and one into the array in its parts
    "c 1 7 put a 3 get 7 eq b 2 get 7 eq and",           # a part of a part
    # A barcode encoder's last row: a part written by putinterval, the array read after.
    "/last a 3 2 getinterval def last 0 [8 9] putinterval a 4 get 9 eq a 3 get 8 eq and",
    "6 7 8 b astore pop a 1 get 6 eq c 1 get 8 eq and",
    "[0 0] c copy pop a 2 get 0 eq a 3 get 0 eq and b 1 get 0 eq and",
    "/d a 0 2 getinterval def d 1 [a] put b 0 get 0 get 0 get 1 eq",  # a composite, which holds its array
    # Parts taken and dropped in a loop leave nothing to copy on to.
    "0 1 20000 { pop a 0 2 getinterval pop } for a 0 4 put a 0 get 4 eq b 0 get 2 eq and",
    # A string's part shares its bytes too.
    "/s (abcd) def s 1 2 getinterval 0 88 put s (aXcd) eq",
])
def test_parts_of_arrays_share_their_elements(tmp_path, test):
    _, pages = convert(tmp_path, BOX + PARTS + test + " " + GREEN)
    assert strokes(pages[0]) == ["#00ff00"]
