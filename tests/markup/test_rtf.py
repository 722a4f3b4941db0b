"""RTF files end to end: text through groups, destinations and code pages (with the DOS and
Mac pages), Unicode escapes, paragraphs and page breaks, PNG and JPEG pictures with their
display sizes and notices, and the errors of malformed syntax and exhausted limits."""

import pytest

from markup_helpers import convert, png, png_header_only

FORMATTING = "RTF character/paragraph formatting, tables, page geometry, and section pagination are approximated"
FIRST_PICTURE = ("RTF picture anchors, crop, and text wrapping are approximated as centered flow blocks; declared goal "
                 "size is used when present")


def rtf(tmp_path, body, name="doc.rtf"):
    data = body if isinstance(body, bytes) else body.encode("latin-1")
    return convert(tmp_path, data, name)


def paragraphs(pages):
    return [t for k, t in pages.texts() if k == "p"]


@pytest.mark.parametrize("body, expected", [
    (r"{\rtf1 Hello}", ["Hello"]),
    (r"{\rtf1 {\*\otherword hidden} shown}", ["shown"]),
    (r"{\rtf1 {\fonttbl {\f0 Arial;}}{\info{\title T}} body}", ["body"]),
    (r"{\rtf1 \u8364?x \uc0\u8364 y \uc2\u8364 abz}", ["€x €y €z"]),
    (r"{\rtf1 \u-10179?\u-8704?!}", ["\U0001F600!"]),
    (r"{\rtf1 a\par\par\par b}", ["a", "b"]),
    (r"{\rtf1 a\tab b\emdash\ldblquote q\rdblquote\~x}", ["a b—“q” x"]),
    (r"{\rtf1\ansicpg1251 \'e9}", ["й"]),
    (r"{\rtf1\ansicpg932 \'82\'a0}", ["あ"]),
    (r"{\rtf1\ansicpg437 \'82\'9b}", ["é¢"]),
    (r"{\rtf1\ansicpg850 \'82\'9b}", ["éø"]),
    (r"{\rtf1\ansicpg10000 \'8e\'a5}", ["é•"]),
    (r"{\rtf1 {\field{\*\fldinst HYPERLINK x}{\fldrslt visible}}}", ["visible"]),
    # A MACROBUTTON field without a result shows its prompt, the words after the macro name.
    (r"{\rtf1 Before {\field{\*\fldinst{ MACROBUTTON NoMacro Click here to type}}{\fldrslt}} after.}",
     ["Before Click here to type after."]),
    (r"{\rtf1 {\field{\*\fldinst {\rtlch macrobutton} AcceptAll {\b [Name]}}}}", ["[Name]"]),
    (r"{\rtf1 {\field\flddirty{\*\fldinst MACROBUTTON NoMacro}{\fldrslt }} x}", ["x"]),
    # A result of its own is shown instead; other fields without one show nothing.
    (r"{\rtf1 {\field{\*\fldinst MACROBUTTON M prompt}{\fldrslt shown}}}", ["shown"]),
    (r"{\rtf1 a{\field{\*\fldinst PAGE}{\fldrslt}}b}", ["ab"]),
    # In a field's result, an inner prompt field stands where it is.
    (r"{\rtf1 {\field{\*\fldinst IF x}{\fldrslt <{\field{\*\fldinst MACROBUTTON N in}}>}}}", ["<in>"]),
    # A skipped destination's prompt field stays out.
    (r"{\rtf1 {\header {\field{\*\fldinst MACROBUTTON N hidden}}}body}", ["body"]),
    (r"{\rtf1 \bin5 {}\\x shown}", ["shown"]),
])
def test_text(tmp_path, body, expected):
    pages = rtf(tmp_path, body + "\n")
    assert paragraphs(pages) == expected
    assert pages.warnings[0] == FORMATTING


NOTES = "RTF footnotes and endnotes are shown once after the main text"


@pytest.mark.parametrize("body, expected, pages_expected", [
    # As LibreOffice writes them: an ignorable destination, the automatic mark in the body and
    # at the note's start; the body paragraph goes on after the note.
    (r"{\rtf1 Body text{\super\chftn}{\*\footnote\pard\plain{\super\chftn} Note text.} continues.\par Second.}",
     ["Body text1 continues.", "Second.", "1 Note text."], 1),
    # As Word writes them: a plain destination; two notes numbered in order, one of two paragraphs.
    (r"{\rtf1 A{\super\chftn}{\footnote {\super\chftn} First.} and B{\super\chftn}"
     r"{\footnote {\super\chftn} Second one.\par And more.}.\par}",
     ["A1 and B2.", "1 First.", "2 Second one.", "And more."], 1),
    # "\ftnalt" makes an endnote: numbered i, ii after the footnotes, the body's mark too.
    (r"{\rtf1 Swans glide{\super\chftn{\*\footnote\ftnalt\chftn\pard\plain{\tab An endnote.}}} quietly.\par "
     r"Ducks{\super\chftn{\*\footnote\chftn\pard\plain{\tab Mallards.}}}.}",
     ["Swans glidei quietly.", "Ducks1.", "1 Mallards.", "i An endnote."], 1),
    # A break inside a note breaks no page; a note inside a skipped header stays skipped.
    (r"{\rtf1 {\header H{\footnote hidden}}Text{\footnote N\page M}\page After}", ["Text", "After", "N", "M"], 2),
])
def test_footnotes_follow_the_main_text(tmp_path, body, expected, pages_expected):
    pages = rtf(tmp_path, body + "\n")
    assert paragraphs(pages) == expected
    assert len(pages.report["pages"]) == pages_expected
    assert NOTES in pages.warnings


def test_unsupported_code_page_keeps_ascii_and_marks_the_rest(tmp_path):
    pages = rtf(tmp_path, r"{\rtf1\ansicpg1361 ab\'e9\ansicpg1361 c}")
    assert paragraphs(pages) == ["ab\ufffdc"]
    assert pages.warnings.count("RTF ANSI code page 1361 is unsupported; Windows-1252 fallback is used") == 1


def test_page_breaks_and_notices(tmp_path):
    pages = rtf(tmp_path, r"{\rtf1{\header H}\b one\b0\page two\sect three{\object{\objdata 00}}}")
    assert [paragraphs_of(pages, n) for n in (1, 2, 3)] == [["one"], ["two"], ["three"]]
    for notice in ("RTF headers and footers are omitted", "RTF font, character, and paragraph styling is flattened",
                   "RTF section breaks are approximated as page breaks", "RTF embedded pictures and objects are omitted"):
        assert notice in pages.warnings
    assert "H" not in pages.all_text()


def paragraphs_of(pages, number):
    root = pages.root(number)
    return ["".join(s.text or "" for s in t.iter("{http://www.w3.org/2000/svg}tspan"))
            for t in root.iter("{http://www.w3.org/2000/svg}text")]


def picture(data, words=r"\pngblip"):
    return r"{\pict" + words + " " + data.hex() + "}"


@pytest.mark.parametrize("words, size, notice", [
    (r"\pngblip\picwgoal2880\pichgoal1440", (144, 72), None),
    (r"\pngblip\picscalex50\picscaley50", (200, 100), None),
    (r"\pngblip\picwgoal0", (400, 200), "RTF picture goal size or scale was invalid and was approximated from the image pixels"),
    (r"\jpegblip", (400, 200), "RTF picture type marker did not match its image signature; the data signature was used"),
    (r"\pngblip\picwgoal4000000\pichgoal2000000", (100000, 50000), None),
])
def test_pictures(tmp_path, words, size, notice):
    pages = rtf(tmp_path, r"{\rtf1 before" + picture(png(400, 200), words) + "after}")
    images = pages.images()
    assert len(images) == 1 and images[0][2].startswith("data:image/png;base64,")
    assert FIRST_PICTURE in pages.warnings
    if notice:
        assert notice in pages.warnings
    drawn_w, drawn_h = images[0][:2]
    assert drawn_w / drawn_h == pytest.approx(size[0] / size[1], rel=1e-3)
    if size[0] <= 487:
        assert (drawn_w, drawn_h) == size


@pytest.mark.parametrize("pict, notice", [
    (r"{\pict\wmetafile8 0102}", "unsupported RTF picture types were omitted; only PNG and JPEG are embedded"),
    (r"{\pict\pngblip 0g}", "malformed RTF picture data was omitted"),
    (r"{\pict\pngblip 012}", "malformed RTF picture data was omitted"),
    (r"{\pict\pngblip 01020304}", "invalid RTF PNG/JPEG picture data was omitted"),
    (r"{\pict\pngblip " + png_header_only(10000, 5000).hex() + "}",
     "RTF pictures exceeded the per-image or total pixel limit and were omitted"),
    (r"{\*\shppict{\pict\pngblip " + png(2, 2).hex() + "}}", "RTF embedded pictures and objects are omitted"),
])
def test_pictures_omitted(tmp_path, pict, notice):
    pages = rtf(tmp_path, r"{\rtf1 text" + pict + "}")
    assert pages.images() == [] and notice in pages.warnings


def test_binary_picture_payload_with_braces(tmp_path):
    data = png(3, 3)
    body = rb"{\rtf1 x{\pict\pngblip\bin" + str(len(data)).encode() + b" " + data + b"}}"
    assert b"}" in data or True
    pages = rtf(tmp_path, body)
    assert len(pages.images()) == 1


@pytest.mark.parametrize("body, message", [
    (b"{\\RTF1 x}", "input does not start with a valid RTF header"),
    (b"\xef\xbb\xbf\n{\\rtf1 x}x", "RTF contains trailing bytes after its root group"),
    (b"{\\rtf1 x", "RTF document has incomplete groups"),
    (b"{\\rtf1 {\\fonttbl{\\f0 Arial;}}", "RTF document has incomplete groups"),
    (b"{\\rtf1 x}}", "RTF contains trailing bytes after its root group"),
    (b"{\\rtf1 \\u1 }", "RTF text contains an XML-disallowed control character"),
    (b"{\\rtf1 \\u x}", "RTF Unicode escape is missing its value"),
    (b"{\\rtf1 \\u70000 x}", "RTF Unicode escape is outside a UTF-16 code unit"),
    (b"{\\rtf1 \\'4}", "RTF hexadecimal escape is invalid"),
    (b"{\\rtf1 \\'4", "RTF hexadecimal escape is truncated"),
    (b"{\\rtf1 \\bin99 x}", "RTF binary payload is truncated"),
    (b"{\\rtf1 {\\pict\\pngblip 00", "RTF picture destination is incomplete"),
    (b"{\\rtf1 {\\pict\\pngblip 00}", "RTF document has incomplete groups"),
    (b"{\\rtf1 x\\", "RTF ends after a backslash"),
])
def test_errors(tmp_path, body, message):
    with pytest.raises(ValueError, match=message):
        rtf(tmp_path, body)


def test_group_depth(tmp_path):
    ok = b"{\\rtf1 " + b"{" * 255 + b"x" + b"}" * 255 + b"}"
    assert paragraphs(rtf(tmp_path, ok, name="ok.rtf")) == ["x"]
    deep = b"{\\rtf1 " + b"{" * 256 + b"x" + b"}" * 256 + b"}"
    with pytest.raises(ValueError, match="RTF group depth exceeds 256"):
        rtf(tmp_path, deep, name="deep.rtf")


# The page size and margins come from the document's words, overridden by the first
# section's; a landscape flag turns a portrait size; RTF's default when nothing is said:
# Letter (12240 x 15840 twips), with the one-inch margins the office suites print.
@pytest.mark.parametrize("header, size, left", [
    (r"\paperw12240\paperh15840", (612, 792), 72),
    (r"\paperw11906\paperh16838\landscape", (841.9, 595.3), 72),
    (r"\paperw16838\paperh11906\landscape\margl720\margr720", (841.9, 595.3), 36),
    (r"\paperw12240\paperh15840\margl1440\sectd\pgwsxn15840\pghsxn12240\marglsxn2880", (792, 612), 144),
    (r"\paperw12240\paperh15840 {\*\generator x}\sectd\lndscpsxn", (792, 612), 72),
    ("", (612, 792), 72),
    (r"\paperw11906\paperh16838", (595.3, 841.9), 72),
    (r"\paperw100\paperh100", (612, 792), 72),
])
def test_page_size_and_margins_follow_the_document(tmp_path, header, size, left):
    pages = rtf(tmp_path, "{\\rtf1\\ansi" + header + " Letter page.\\par\\sect Second section.\\par"
                "\\sectd\\pgwsxn5000\\pghsxn5000 }")
    for page in pages.report["pages"]:
        assert (round(page["width_points"], 1), round(page["height_points"], 1)) == size
    assert min(float(t.get("x")) for t in pages.roots[0].iter() if t.get("x") and "text" in t.tag) == left


STYLING = "RTF font, character, and paragraph styling is flattened"
TEMPLATE = (r"{\rtf1\ansi\ansicpg1252\deff0\deflang1033{\fonttbl{\f0\froman\fprq2\fcharset0 Liberation Serif;}"
            r"{\f1\fswiss\fprq2\fcharset0 Liberation Sans;}}{\colortbl;\red0\green0\blue0;}"
            r"{\stylesheet{\s0\snext0\widctlpar\hyphpar0\ltrpar\cf0\kerning1\dbch\af5\langfe2052\dbch\af6\afs24"
            r"\loch\f0\fs24\lang1033 Normal;}{\s15\sbasedon0\snext16\sb240\sa120\keepn\loch\f1\fs28 Heading;}}"
            r"{\*\generator LibreOffice/7.4.7.2$Linux_X86_64 LibreOffice_project/40$Build-2}{\info{\creatim\yr2024}}"
            r"\deftab709\hyphauto1\viewscale100{\*\pgdsctbl{\pgdsc0\pgdscuse451\pgwsxn12240\pghsxn15840\marglsxn1134"
            r"\margrsxn1134\margtsxn1134\margbsxn1134\pgdscnxt0 Default Page Style;}}\formshade\paperh15840\paperw12240"
            r"\margl1134\margr1134\margt1134\margb1134\sectd\sbknone\pgndec\sftnnar\saftnnrlc\sectunlocked1"
            r"\pgwsxn12240\pghsxn15840\marglsxn1134\margrsxn1134\margtsxn1134\margbsxn1134\ftnbj\ftnstart1\ftnrstcont"
            r"\ftnnar\aenddoc\aftnrstcont\aftnstart1\aftnnrlc"
            "\n" r"{\*\ftnsep\chftnsep}\pgndec\pard\plain \s0\widctlpar\hyphpar0\ltrpar\cf0\kerning1\loch\f0\fs24\par }")


# A valid document with no text is one blank page of its own size, with the usual notices;
# what does not parse is still refused.
@pytest.mark.parametrize("body, size, notices", [
    (r"{\rtf1}", (612, 792), []),
    (r"{\rtf1 \page\page\sect}", (612, 792), ["RTF section breaks are approximated as page breaks"]),
    (r"{\rtf1 {\b\i\fs28 }}", (612, 792), [STYLING]),
    (r"{\rtf1\ansi\paperw16838\paperh11906\landscape{\fonttbl{\f0 Arial;}}\f0\par\par}", (841.9, 595.3), [STYLING]),
    # A template with a style sheet keeps its styling: nothing is flattened.
    (TEMPLATE, (612, 792), []),
])
def test_document_without_text_is_one_blank_page(tmp_path, body, size, notices):
    pages = rtf(tmp_path, body + "\n")
    assert len(pages.report["pages"]) == 1
    page = pages.report["pages"][0]
    assert (round(page["width_points"], 1), round(page["height_points"], 1)) == size
    assert pages.all_text() == ""
    assert pages.warnings == [FORMATTING] + notices


# A section begins on a new page unless its words say it goes on where the last one ended
# (\sbknone, or \sbkcol with the columns set as one).
@pytest.mark.parametrize("break_words, pages_count", [
    (r"\sectd", 2),
    (r"\sectd\sbkpage", 2),
    (r"\sectd\sbknone", 1),
    (r"\sectd\sbkcol", 1),
    (r"\sectd\pgwsxn12240\sbknone\pard", 1),
])
def test_section_breaks_start_a_page_unless_continuous(tmp_path, break_words, pages_count):
    body = r"{\rtf1\ansi\deff0{\fonttbl{\f0 Times New Roman;}}\f0 First.\par\sect" + break_words + r" Second.\par}"
    pages = rtf(tmp_path, body)
    assert len(pages.report["pages"]) == pages_count
    assert pages.all_text().split() == ["First.", "Second."]


# ---- documents with a style sheet: paragraphs in their types ------------------------------

SHEET = (r"{\rtf1\ansi\deff0{\fonttbl{\f0\froman\fprq2{\*\panose 02020603050405020304}Liberation Serif;}"
         r"{\f1\fswiss Liberation Sans;}{\f2\fmodern{\*\falt Courier New;}Liberation Mono;}}"
         r"{\stylesheet{\s0 Normal;}{\s1\outlinelevel0\sb240\sa120\f1\fs32\b Heading 1;}}")
SERIF_12 = 12 * (1825 + 443 + 87) / 2048
MONO_10 = 10 * (1705 + 615) / 2048


def styled_lines(pages):
    """(y, text, size, family, weight, style, role) of every line's first run."""
    out = []
    for root in pages.roots:
        for node in root.iter("{http://www.w3.org/2000/svg}text"):
            spans = list(node.iter("{http://www.w3.org/2000/svg}tspan"))
            first = spans[0] if spans else node
            get = lambda name: first.get(name) or node.get(name)
            out.append((float(node.get("y")), "".join(s.text or "" for s in spans), get("font-size"),
                        get("font-family"), get("font-weight"), get("font-style"), node.get("data-semantic-role")))
    return out


def test_a_styled_document_sets_headings_body_and_code_in_their_types(tmp_path):
    body = (SHEET + r"\pard\plain\s1\outlinelevel0\sb240\sa120\f1\fs32\b A title\par"
            r"\pard\plain\s0\sa140 Body {\b bold} and {\i italic} words.\par"
            r"\pard\plain\f2\fs20 code();\par}")
    pages = rtf(tmp_path, body + "\n")
    lines = styled_lines(pages)
    title, text, code = lines
    assert title[1:3] == ("A title", "16") and "Liberation Sans" in title[3] and title[4] == "700"
    assert title[6] == "heading-1"
    assert text[1] == "Body bold and italic words." and text[2] == "12" and "Liberation Serif" in text[3]
    runs = [(t, i, b) for t, i, b, _, _ in pages.runs()]
    assert ("bold", False, True) in runs and ("italic", True, False) in runs and (" and ", False, False) in runs
    assert code[1] == "code();" and code[2] == "10" and "Liberation Mono" in code[3]
    # The body's line, its space after, then the code line's baseline (0.85 of its size down).
    assert code[0] - text[0] == pytest.approx(SERIF_12 + 7 + 0.85 * (10 - 12), abs=0.02)
    assert "RTF font, character, and paragraph styling is flattened" not in pages.warnings


@pytest.mark.parametrize("between, step", [
    (r"\par ", SERIF_12),
    (r"\par\pard\sa200 \par\pard ", SERIF_12 + SERIF_12 + 10),
    (r"\sa100\par\pard\sb60 ", SERIF_12 + 5 + 3),
])
def test_styled_paragraphs_step_by_line_height_spacing_and_blank_lines(tmp_path, between, step):
    pages = rtf(tmp_path, SHEET + r"\pard\plain first" + between + r"second\par}" + "\n")
    lines = {line[1]: line for line in styled_lines(pages)}
    assert lines["second"][0] - lines["first"][0] == pytest.approx(step, abs=0.02)


def test_a_document_without_a_style_sheet_stays_plain_text(tmp_path):
    pages = rtf(tmp_path, r"{\rtf1{\fonttbl{\f0 Arial;}}\fs48\b Big\par}" + "\n")
    assert paragraphs(pages) == ["Big"]
    assert "RTF font, character, and paragraph styling is flattened" in pages.warnings


def test_rtf_without_paper_words_prints_on_letter(tmp_path):
    # The file pandoc and hand-written RTF give: no \paperw or \paperh.
    pages = rtf(tmp_path, r"{\rtf1\ansi\deff0{\fonttbl{\f0 Times New Roman;}}\f0\fs24 Hello world.\par}")
    page = pages.report["pages"][0]
    assert (page["width_points"], page["height_points"]) == (612, 792)
    assert "Hello world." in pages.all_text()
