"""PDF text showing end to end: strings in standard 14 fonts positioned glyph by glyph
(character and word spacing, horizontal scaling, rise, TJ adjustments), the rendering
modes, missing fonts, composite fonts without ToUnicode maps, custom embedded fonts and
Type3 glyph procedures. Pages are built with tests/pdf_builder.py and read back as SVG."""

import json
import os
import shutil
import subprocess
import xml.etree.ElementTree as ET

import pytest

from golden_pages import GOLDEN
from lanternquill import _native
from pdf_builder import PdfBuilder, ref
from svg_glyph_runs import layer_texts, text_outlines

SVG = "{http://www.w3.org/2000/svg}"
HELVETICA = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
REPLACED = "font {} required replacement glyphs while decoding text"
CLIP_MODE = "PDF text rendering mode {} requires an unavailable glyph-outline clip"
# Helvetica widths in thousandths: A 667, B 667, C 722, space 278.


def convert(tmp_path, data, **options):
    source = tmp_path / "doc.pdf"
    source.write_bytes(data)
    out = tmp_path / "out"
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    return (out / "page-0001.svg").read_text(), report["pages"][0]["warnings"]


def text_page(tmp_path, content, fonts=None, pdf=None, **options):
    """A 200 x 100 page whose resources hold `fonts` (name -> dictionary text or object
    number); F1 is Helvetica unless given."""
    pdf = pdf or PdfBuilder()
    fonts = {"F1": HELVETICA} if fonts is None else fonts
    entries = " ".join(f"/{name} {ref(v) if isinstance(v, int) else v}" for name, v in fonts.items())
    pdf.page(content, media_box=(0, 0, 200, 100), resources=f"<< /Font << {entries} >> >>")
    return convert(tmp_path, pdf.build(), **options)


def texts(svg):
    """Every text node that paints (not the text layer over outlines): its attributes, its
    run's attributes, text and glyph x offsets."""
    found = []
    for element in ET.fromstring(svg).iter(SVG + "text"):
        if element.get("data-content-kind") == "text-layer":
            continue
        run = element.find(SVG + "tspan")
        glyphs = run.findall(SVG + "tspan")
        found.append({
            **element.attrib,
            "run": dict(run.attrib),
            "text": "".join(g.text or "" for g in glyphs) if glyphs else (run.text or ""),
            "xs": [float(g.get("x")) for g in glyphs],
        })
    return found


def groups(svg):
    return [g for g in ET.fromstring(svg).iter(SVG + "g") if (g.get("id") or "").startswith("pdf-type3-text-")]


# -- positioning ------------------------------------------------------------------------

@pytest.mark.parametrize("state, shown, expected", [
    # (text state, string operators, [(text, glyph x offsets, node transform)])
    ("", b"(AB) Tj", [("AB", [0, 6.67], "matrix(1 0 0 1 20 50)")]),
    # Character spacing is added per code; word spacing only after spaces.
    # Consecutive strings on one baseline join into one node, each at its own place.
    ("2 Tc 3 Tw", b"(A B) Tj (C) Tj", [("A BC", [0, 8.67, 16.45, 25.12], "matrix(1 0 0 1 20 50)")]),
    # Tc 1, Th 0.5: offsets in the run's own space add 2 per code; the advance adds 1.
    ("1 Tc 50 Tz", b"(AB) Tj (C) Tj", [("ABC", [0, 8.67, 17.34], "matrix(0.5 0 0 1 20 50)")]),
    # TJ numbers move by -n / 1000 x Tfs x Th between the strings, which join into one
    # node; a move right by a word gap (0.25 em here) puts a space between their texts.
    ("", b"[(A) -250 (B)] TJ", [("A B", [0, 6.67, 9.17], "matrix(1 0 0 1 20 50)")]),
    ("200 Tz", b"[(A) 500 (B)] TJ", [("AB", [0, 1.67], "matrix(2 0 0 1 20 50)")]),
    # Letters tracked 1 em apart by Tc and pulled back by kerns (as some producers write
    # every line) still join; a kern that takes back less leaves a word gap, and the space
    # stands where that gap begins.
    ("10 Tc", b"[(A) 1000 (B) 750 (C)] TJ", [("AB C", [0, 6.67, 13.34, 15.84], "matrix(1 0 0 1 20 50)")]),
    # Letters set 1.5 em apart by Tc are cells of a chart: a space between every two codes
    # (where the glyph's own advance ends) and between strings; letters spaced 0.3 em apart
    # (a letter-spaced heading) stay one word.
    ("15 Tc", b"(AB) Tj", [("A B", [0, 6.67, 21.67], "matrix(1 0 0 1 20 50)")]),
    ("15 Tc", b"[(AB) -100 (C)] TJ", [("A B C", [0, 6.67, 21.67, 43.34, 44.34], "matrix(1 0 0 1 20 50)")]),
    ("15 Tc", b"(A) Tj 0 Tc (B) Tj", [("A B", [0, 21.67, 21.67], "matrix(1 0 0 1 20 50)")]),
    ("3 Tc", b"(AB) Tj (C) Tj", [("ABC", [0, 9.67, 19.34], "matrix(1 0 0 1 20 50)")]),
    # Elements other than strings and numbers are skipped; a non-array operand does nothing.
    ("", b"[(A) /N [1] (B)] TJ (C) TJ", [("AB", [0, 6.67], "matrix(1 0 0 1 20 50)")]),
    # Rise is in the transform, not in the run (up the page, so a smaller SVG y).
    ("4 Ts", b"(A) Tj", [("A", [0], "matrix(1 0 0 1 20 46)")]),
    # Leading and the next-line operators move the line matrix.
    ("12 TL", b"(A) Tj (B) ' 1 2 (C) \"",
     [("A", [0], "matrix(1 0 0 1 20 50)"), ("B", [0], "matrix(1 0 0 1 20 62)"), ("C", [0], "matrix(1 0 0 1 20 74)")]),
    # Text in a rotated text matrix advances along its own x axis.
    ("0 1 -1 0 20 50 Tm", b"(A) Tj (B) Tj", [("AB", [0, 6.67], "matrix(0 -1 1 0 20 50)")]),
    # A string off the baseline, far ahead or in another font starts a node of its own.
    ("", b"(A) Tj 0 2 Td (B) Tj", [("A", [0], "matrix(1 0 0 1 20 50)"), ("B", [0], "matrix(1 0 0 1 20 48)")]),
    ("", b"(A) Tj 40 0 Td (B) Tj", [("A", [0], "matrix(1 0 0 1 20 50)"), ("B", [0], "matrix(1 0 0 1 60 50)")]),
    ("", b"(A) Tj 9 0 Td (B) Tj", [("A B", [0, 6.67, 9], "matrix(1 0 0 1 20 50)")]),
    ("", b"(A) Tj /F1 12 Tf (B) Tj", [("A", [0], "matrix(1 0 0 1 20 50)"), ("B", [0], "matrix(1 0 0 1 26.67 50)")]),
    ("", b"(A) Tj 1 0 0 rg (B) Tj", [("A", [0], "matrix(1 0 0 1 20 50)"), ("B", [0], "matrix(1 0 0 1 26.67 50)")]),
])
def test_glyphs_are_placed_by_the_text_state(tmp_path, state, shown, expected):
    content = b"BT /F1 10 Tf 1 0 0 1 20 50 Tm " + state.encode() + b" " + shown + b" ET"
    svg, warnings = text_page(tmp_path, content)
    assert warnings == []
    assert [(t["text"], t["xs"], t["transform"]) for t in texts(svg)] == expected


def test_text_node_fields(tmp_path):
    content = b"BT /F1 10 Tf 20 50 Td 0 0 1 rg (AB) Tj ET"
    svg, _ = text_page(tmp_path, content, fonts={"F1": "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-BoldOblique >>"})
    [node] = texts(svg)
    assert node["id"] == "pdf-text-1-1"
    assert node["data-source-id"] == "page:1:font:F1"
    assert node["data-semantic-role"] == "text"
    assert node["aria-label"] == "AB"
    assert node["stroke"] == "none"
    run = node["run"]
    assert (run["font-size"], run["font-weight"], run["font-style"], run["fill"]) == ("10", "700", "italic", "#0000FF")
    assert run["baseline-shift"] == "0"
    assert "textLength" not in run  # the glyph offsets place every character


# -- rendering modes ----------------------------------------------------------------------

@pytest.mark.parametrize("mode, fill, stroke, warned", [
    (0, "#FF0000", "none", False),
    (1, "none", "#00FF00", False),
    (2, "#FF0000", "#00FF00", False),
    (3, "none", "none", False),     # invisible but searchable
    (9, "none", "none", True),      # not a PDF mode: neither fills nor strokes
])
def test_rendering_modes_fill_stroke_and_warn(tmp_path, mode, fill, stroke, warned):
    content = b"BT /F1 10 Tf 20 50 Td 1 0 0 rg 0 1 0 RG 2 w %d Tr (A) Tj ET" % mode
    svg, warnings = text_page(tmp_path, content)
    [node] = texts(svg)
    assert (node["run"]["fill"], node["stroke"]) == (fill, stroke)
    if stroke != "none":
        assert node["stroke-width"] == "2"
    assert warnings == ([CLIP_MODE.format(mode)] if warned else [])


def read_as(svg, element):
    """What a drawn string reads as: the text of its text-layer node (None without one); the
    drawing itself then has no label."""
    assert element.get("aria-label") is None
    for text in ET.fromstring(svg).iter(SVG + "text"):
        if text.get("id") == element.get("id") + "-t":
            return "".join(text.itertext()).strip()
    return None


def outline_paths(svg):
    """The outlined strings: paths, or glyph runs read as the path of their glyphs."""
    return text_outlines(svg)


def clip_of(svg, fill):
    """The clip shapes under which the path filled with `fill` is painted."""
    root = ET.fromstring(svg)
    parents = {child: parent for parent in root.iter() for child in parent}
    [filled] = [p for p in root.iter(SVG + "path") if p.get("fill") == fill]
    clip_ref = filled.get("clip-path") or parents[filled].get("clip-path") or ""
    assert clip_ref.startswith("url(#")
    clip = next(c for c in root.iter(SVG + "clipPath") if c.get("id") == clip_ref[5:-1])
    return clip.findall(SVG + "path")


@pytest.mark.parametrize("mode, fill, stroke", [
    (4, "#FF0000", "none"), (5, "none", "#00FF00"), (6, "#FF0000", "#00FF00"), (7, None, None)])
def test_clip_modes_draw_and_clip_through_glyph_outlines(tmp_path, mode, fill, stroke):
    """A font the file does not embed is outlined in the built-in sans face for clip modes:
    4 to 6 fill and/or stroke those outlines, 7 draws nothing, and every one clips what
    follows to the same outlines, with no warning; the string still advances."""
    content = (b"BT /F1 10 Tf 20 50 Td 1 0 0 rg 0 1 0 RG 2 w %d Tr (AB) Tj 0 Tr (C) Tj ET "
               b"0 0 1 rg 0 0 200 100 re f" % mode)
    svg, warnings = text_page(tmp_path, content)
    assert warnings == []
    [shape] = clip_of(svg, "#0000FF")
    assert shape.get("transform") == "matrix(10 0 0 -10 20 50)"
    drawn = outline_paths(svg)
    if mode == 7:
        # Nothing painted, but the clipping text is still the page's text.
        assert drawn == [] and layer_texts(svg) == ["AB"]
    else:
        [path] = drawn
        assert (path.get("fill"), path.get("stroke")) == (fill, stroke)
        assert path.get("d") == shape.get("d")
        assert path.text == "AB" and path.get("aria-label") is None
    # A and B of the face fill the advance of A and B in Helvetica (0.667 em each) ...
    xs = [float(v) for v in shape.get("d").replace("M", " ").replace("L", " ").replace("Q", " ").replace("C", " ")
          .replace("Z", " ").split()[0::2]]
    assert 0 <= min(xs) < 0.1 and 1.2 < max(xs) <= 1.334
    # ... and C follows at 20 + 13.34.
    [after] = texts(svg)
    assert (after["text"], after["transform"]) == ("C", "matrix(1 0 0 1 33.34 50)")


def raster(tmp_path, svg, width, height):
    """The page drawn by rsvg-convert on white, as rows of RGB tuples."""
    image = pytest.importorskip("PIL.Image")
    if not shutil.which("rsvg-convert"):
        pytest.skip("rsvg-convert is not installed")
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS")}
    page, png = tmp_path / "page.svg", tmp_path / "page.png"
    page.write_text(svg, encoding="utf-8")
    subprocess.run(["rsvg-convert", "-b", "white", "-w", str(width), "-h", str(height), "-o", str(png), str(page)],
                   check=True, env=env)
    with image.open(png) as picture:
        return picture.convert("RGB")


def gradient_text_pdf(mode_ops, font=HELVETICA):
    pdf = PdfBuilder()
    shading = ("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 160 0] /Function "
               "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 1] /C1 [1 0 0] /N 1 >> >>")
    content = b"q BT /F1 60 Tf " + mode_ops + b" 20 25 Td (Fpdf) Tj ET /Sh0 sh Q"
    pdf.page(content, media_box=(0, 0, 300, 100),
             resources=f"<< /Font << /F1 {font} >> /Shading << /Sh0 {shading} >> >>")
    return pdf.build()


@pytest.mark.parametrize("mode_ops", [b"7 Tr", b"1 0 0 RG 5 Tr"])
def test_a_gradient_behind_clipped_text_shows_the_letters(tmp_path, mode_ops):
    """Helvetica at 60 pt in a clip mode, then an axial shading: the gradient shows in the
    letters "Fpdf" and nowhere else, not in their glyph boxes (the counter of the p, the room
    above it and the gap under the arm of the F stay white)."""
    svg, warnings = convert(tmp_path, gradient_text_pdf(mode_ops))
    assert warnings == []
    picture = raster(tmp_path, svg, 300, 100)
    # Baseline at y 75 of the picture; the pens of F, p, d and f at x 20, 56.7, 90 and 123.4.
    def inked(x, y):
        return min(picture.getpixel((x, y))) < 200
    assert inked(27, 50) and inked(27, 72)             # the stem of the F
    assert inked(63, 60) and inked(116, 60)            # the stems of the p and the d
    assert not inked(74, 59)                           # the counter of the p
    assert not inked(74, 38)                           # above the p, inside its glyph box
    assert not inked(45, 65)                           # under the middle arm of the F
    box = [(x, y) for x in range(20, 140) for y in range(33, 88)]
    share = sum(inked(x, y) for x, y in box) / len(box)
    assert 0.15 < share < 0.6
    if mode_ops.startswith(b"1 0 0 RG"):
        [path] = outline_paths(svg)
        assert (path.get("fill"), path.get("stroke")) == ("none", "#FF0000")


def test_bold_text_in_a_clip_mode_clips_to_bold_outlines(tmp_path):
    """Helvetica-Bold clips to bold letters, not to the regular ones at bold widths: about
    half as much ink again as Helvetica (a bold face's share), where widths alone give 7 %."""
    shares = []
    for name, base in (("regular", "Helvetica"), ("bold", "Helvetica-Bold")):
        (tmp_path / name).mkdir()
        svg, warnings = convert(tmp_path / name, gradient_text_pdf(b"7 Tr", f"<< /Type /Font /Subtype /Type1 "
                                                                            f"/BaseFont /{base} >>"))
        assert warnings == []
        picture = raster(tmp_path / name, svg, 300, 100)
        box = [(x, y) for x in range(15, 160) for y in range(25, 95)]
        shares.append(sum(min(picture.getpixel(p)) < 200 for p in box) / len(box))
    assert 1.3 < shares[1] / shares[0] < 1.8


def test_clip_modes_of_characters_the_face_lacks_clip_to_the_glyph_boxes(tmp_path):
    """Greek letters of Symbol, which the built-in face does not hold: the string clips to
    its glyph boxes (one per non-blank glyph) with the warning, never to nothing at all."""
    symbol = "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>"
    content = b"BT /F1 10 Tf 20 50 Td 7 Tr (ab c) Tj ET 0 0 1 rg 0 0 200 100 re f"
    svg, warnings = text_page(tmp_path, content, fonts={"F1": symbol})
    assert warnings == [CLIP_MODE.format(7)]
    [shape] = clip_of(svg, "#0000FF")
    # Half an em per code without widths (the space gives no box), 0.25 em below the
    # baseline to 0.95 em above.
    assert shape.get("transform") == "matrix(10 0 0 -10 20 50)"
    assert shape.get("d") == ("M 0 -0.25 H 0.5 V 0.95 H 0 Z M 0.5 -0.25 H 1 V 0.95 H 0.5 Z "
                              "M 1.25 -0.25 H 1.75 V 0.95 H 1.25 Z")


def test_stroke_width_and_dashes_are_divided_by_the_text_scale(tmp_path):
    content = b"BT /F1 10 Tf 4 0 0 2 20 50 Tm 8 w [4 8] 2 d 1 Tr (A) Tj ET"
    svg, _ = text_page(tmp_path, content)
    [node] = texts(svg)
    assert (node["stroke-width"], node["stroke-dasharray"], node["stroke-dashoffset"]) == ("2", "1 2", "0.5")


# -- fonts that cannot decode -------------------------------------------------------------

def test_missing_font_shows_latin1_in_the_default_family(tmp_path):
    svg, warnings = text_page(tmp_path, b"BT /Nope 10 Tf 20 50 Td (\xe9t\xe9) Tj /F1 10 Tf (A) Tj ET")
    first, second = texts(svg)
    assert first["text"] == "\u00e9t\u00e9" and first["xs"] == []
    assert first["run"]["font-family"] == "Arial, 'Hiragino Sans', 'Yu Gothic', sans-serif"
    assert first["run"]["textLength"] == "15"  # 0.5 em per byte
    assert second["transform"] == "matrix(1 0 0 1 35 50)"
    assert warnings == [REPLACED.format("Nope")]


def test_composite_font_without_tounicode_reads_utf16(tmp_path):
    pdf = PdfBuilder()
    descendant = pdf.add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /XYZ /DW 1000 >>")
    font = pdf.add(f"<< /Type /Font /Subtype /Type0 /BaseFont /XYZ /Encoding /Identity-H /DescendantFonts [{ref(descendant)}] >>")
    content = b"BT /F1 10 Tf 20 50 Td <00410042> Tj <D83DDE00> Tj <004100> Tj ET"
    svg, warnings = text_page(tmp_path, content, fonts={"F1": font}, pdf=pdf)
    nodes = texts(svg)
    # Each two-byte code is 1000 wide; the odd last byte is a short code of its own. The
    # strings join into one node on their baseline.
    assert [(t["text"], t["xs"]) for t in nodes] == [("AB\U0001F600A", [0, 10, 20, 40])]
    assert [t["transform"] for t in nodes] == ["matrix(1 0 0 1 20 50)"]
    assert REPLACED.format("F1") in warnings


def test_tounicode_codes_that_match_no_length_cost_one_byte(tmp_path):
    pdf = PdfBuilder()
    cmap = pdf.stream(b"1 begincodespacerange <00> <FF> endcodespacerange\n2 beginbfchar\n<01> <0048>\n<02> <0069>\nendbfchar\n")
    font = pdf.add(f"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode {ref(cmap)} >>")
    svg, warnings = text_page(tmp_path, b"BT /F1 10 Tf 20 50 Td <010902> Tj ET", fonts={"F1": font}, pdf=pdf)
    # The code no map reads gives no character: a replacement mark is never painted.
    [node] = texts(svg)
    assert (node["text"], node["xs"]) == ("Hi", [])
    assert warnings == [REPLACED.format("F1")]


# -- family stacks and fallbacks ------------------------------------------------------------

@pytest.mark.parametrize("base, family", [
    ("MS-Gothic", "'MS Gothic', 'Hiragino Sans W3', 'Hiragino Sans', 'Yu Gothic', YuGothic, sans-serif"),
    ("ABCDEF+Meiryo-Bold", "'Meiryo Bold', 'Hiragino Sans W6', 'Hiragino Sans', 'Yu Gothic', YuGothic, sans-serif"),
    ("MS-Mincho", "'MS Mincho', 'Hiragino Mincho ProN', 'Yu Mincho', serif"),
    ("Calibri", "'Calibri', Arial, Verdana, sans-serif"),
    # Every other name: the display family with the subset tag and style words off, the
    # standard faces' metric twins and the generic family of its kind.
    ("Courier", "Courier, 'Courier New', 'Liberation Mono', monospace"),
    ("TimesNewRomanPSMT", "'Times New Roman', Times, 'Liberation Serif', serif"),
    ("ABCDEF+TimesNewRomanPS-BoldItalicMT", "'Times New Roman', Times, 'Liberation Serif', serif"),
    ("Times-Roman", "Times, 'Times New Roman', 'Liberation Serif', serif"),
    ("Helvetica-Bold", "Helvetica, Arial, 'Liberation Sans', sans-serif"),
    ("Courier-Oblique", "Courier, 'Courier New', 'Liberation Mono', monospace"),
    ("DejaVuSansMono", "'DejaVu Sans Mono', monospace"),
])
def test_family_lists_by_font_name(tmp_path, base, family):
    font = f"<< /Type /Font /Subtype /TrueType /BaseFont /{base} >>"
    svg, _ = text_page(tmp_path, b"BT /F1 10 Tf (A) Tj ET", fonts={"F1": font})
    assert texts(svg)[0]["run"]["font-family"] == family


@pytest.mark.parametrize("base, family, weight, style", [
    # The style words of the name become the weight and slant, not a family of their own.
    ("Arial,Bold", "'Arial', Arial, Verdana, sans-serif", "700", "normal"),
    ("ABCDEF+Arial,BoldItalic", "'Arial', Arial, Verdana, sans-serif", "700", "italic"),
    ("Calibri-Bold", "'Calibri', Arial, Verdana, sans-serif", "700", "normal"),
    ("Arial-Black", "'Arial Black', Arial, Verdana, sans-serif", "700", "normal"),
])
def test_style_words_of_a_name_are_weight_and_slant(tmp_path, base, family, weight, style):
    font = f"<< /Type /Font /Subtype /TrueType /BaseFont /{base} >>"
    svg, _ = text_page(tmp_path, b"BT /F1 10 Tf (A) Tj ET", fonts={"F1": font})
    run = texts(svg)[0]["run"]
    assert (run["font-family"], run["font-weight"], run.get("font-style")) == (family, weight, style)


@pytest.mark.parametrize("flags, family", [
    (2, "Lanternish, serif"),        # Serif
    (1, "Lanternish, monospace"),    # FixedPitch
    (32, "Lanternish, sans-serif"),  # neither: the name says nothing, sans-serif
])
def test_family_kind_comes_from_the_descriptor_flags(tmp_path, flags, family):
    pdf = PdfBuilder()
    descriptor = pdf.add(f"<< /Type /FontDescriptor /FontName /QZXWVU+Lanternish-Bold /Flags {flags} >>")
    font = pdf.add(f"<< /Type /Font /Subtype /TrueType /BaseFont /QZXWVU+Lanternish-Bold "
                   f"/FontDescriptor {ref(descriptor)} >>")
    svg, _ = text_page(tmp_path, b"BT /F1 10 Tf (A) Tj ET", fonts={"F1": font}, pdf=pdf)
    run = texts(svg)[0]["run"]
    assert (run["font-family"], run["font-weight"]) == (family, "700")


@pytest.mark.parametrize("base, descriptor, weight, style, stretch", [
    # The style part of the PostScript name, alone or run together.
    ("Arial-BoldMT", "/Flags 32", "700", "normal", None),
    ("ABCDEF+Arial-BoldMT", "/Flags 32", "700", "normal", None),
    ("Arial-ItalicMT", "/Flags 96 /ItalicAngle -12", "400", "italic", None),
    ("Arial-BoldItalicMT", "/Flags 32", "700", "italic", None),
    ("MHei-Bold", "/Flags 32", "700", "normal", None),
    ("ABCDEF+Frutiger-BdIt", "/Flags 32", "700", "italic", None),
    ("ABCDEF+Frutiger-Cn", "/Flags 32", "400", "normal", "condensed"),
    ("ABCDEF+HelveticaNeueLTStd-BdCn", "/Flags 32", "700", "normal", "condensed"),
    ("Univers-CondensedBold", "/Flags 32", "700", "normal", "condensed"),
    ("ArialNarrow", "/Flags 32", "400", "normal", "condensed"),
    ("ABCDEF+Frutiger-SemiboldIt", "/Flags 32", "700", "italic", None),
    # What the descriptor says: ForceBold, Italic, ItalicAngle, FontWeight, FontStretch.
    ("MyFont", "/Flags 262176", "700", "normal", None),
    ("MyFont", "/Flags 96 /ItalicAngle -12", "400", "italic", None),
    ("MyFont", "/Flags 32 /ItalicAngle -9.5", "400", "italic", None),
    ("MyFont", "/Flags 32 /FontWeight 700", "700", "normal", None),
    ("MyFont", "/Flags 32 /FontWeight 400", "400", "normal", None),
    ("MyFont", "/Flags 32 /FontStretch /SemiCondensed", "400", "normal", "condensed"),
    ("MyFont", "/Flags 32 /FontStretch /Normal", "400", "normal", None),
    ("Helvetica-Bold", None, "700", "normal", None),
    ("Helvetica", None, "400", "normal", None),
])
def test_weight_and_slant_come_from_the_name_and_descriptor(tmp_path, base, descriptor, weight, style, stretch):
    pdf = PdfBuilder()
    entries = ""
    if descriptor is not None:
        number = pdf.add(f"<< /Type /FontDescriptor /FontName /{base} {descriptor} >>")
        entries = f" /FontDescriptor {ref(number)}"
    font = pdf.add(f"<< /Type /Font /Subtype /TrueType /BaseFont /{base} /Encoding /WinAnsiEncoding{entries} >>")
    svg, _ = text_page(tmp_path, b"BT /F1 24 Tf 20 50 Td (Bold heading) Tj ET", fonts={"F1": font}, pdf=pdf)
    run = texts(svg)[0]["run"]
    assert (run["font-weight"], run["font-style"], run.get("font-stretch")) == (weight, style, stretch)


def test_an_embedded_subset_of_a_known_family_keeps_its_weight(tmp_path):
    pdf = PdfBuilder()
    program = pdf.stream(b"not a font program")
    descriptor = pdf.add(f"<< /Type /FontDescriptor /FontName /ABCDEF+HelveticaNeueLTStd-BdCn /Flags 32 "
                         f"/FontFile2 {ref(program)} >>")
    font = pdf.add(f"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+HelveticaNeueLTStd-BdCn "
                   f"/Encoding /WinAnsiEncoding /FontDescriptor {ref(descriptor)} >>")
    svg, _ = text_page(tmp_path, b"BT /F1 24 Tf 20 50 Td (1040) Tj ET", fonts={"F1": font}, pdf=pdf)
    run = texts(svg)[0]["run"]
    assert (run["font-family"], run["font-weight"]) == ("HelveticaNeueLTStd, sans-serif", "700")


def test_custom_embedded_font_falls_back_to_text_with_its_reason(tmp_path):
    pdf = PdfBuilder()
    program = pdf.stream(b"not a font program")
    descriptor = pdf.add(f"<< /Type /FontDescriptor /FontName /Zapfino /FontFile2 {ref(program)} >>")
    font = pdf.add(f"<< /Type /Font /Subtype /TrueType /BaseFont /Zapfino /FontDescriptor {ref(descriptor)} >>")
    svg, warnings = text_page(tmp_path, b"BT /F1 10 Tf (A) Tj 3 Tr (B) Tj ET", fonts={"F1": font}, pdf=pdf)
    assert [t["text"] for t in texts(svg)] == ["A", "B"]
    # Mode 3 is never outlined and gives no fallback warning of its own.
    assert warnings == ["embedded custom font Zapfino is emitted as editable fallback text: "
                        "embedded font program is neither OpenType, Type1, nor CFF"]


# -- Type3 fonts ------------------------------------------------------------------------------

def type3_font(pdf, procs, widths="[500 600 700]", first=65, extra=""):
    """A Type3 font with FontMatrix 0.001; `procs` maps a glyph name to its content, and
    codes 65, 66, 67... name the glyphs in the order given (code 160 is named space)."""
    numbers = {name: pdf.stream(body) for name, body in procs.items()}
    char_procs = " ".join(f"/{name} {ref(n)}" for name, n in numbers.items())
    differences = " ".join(f"/{name}" for name in procs)
    return pdf.add(
        f"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        f"/CharProcs << {char_procs} >> /Encoding << /Type /Encoding /Differences [{first} {differences} 160 /space] >> "
        f"/FirstChar {first} /LastChar {first + 2} /Widths {widths} {extra} >>")


SQUARE = b"500 0 0 0 500 500 d1 0 0 500 500 re f"


def test_type3_glyphs_draw_into_one_group_each_at_its_own_place(tmp_path):
    pdf = PdfBuilder()
    font = type3_font(pdf, {"A": SQUARE, "B": b"600 0 d0 0 0 m 600 0 l 300 600 l h f"})
    svg, warnings = text_page(tmp_path, b"BT /T 10 Tf 20 50 Td 1 0 0 rg (AB) Tj (A) Tj ET", fonts={"T": font}, pdf=pdf)
    assert warnings == []
    # The second string on the baseline joins the group of the first, as text strings join.
    [first] = groups(svg)
    assert (first.get("id"), first.get("data-content-kind"), read_as(svg, first)) == ("pdf-type3-text-1-3", "type3-text", "ABA")
    assert first.get("data-source-id") == "page:1:font:T"
    paths = first.findall(SVG + "path")
    # The next string starts after the whole first string (5 + 6).
    assert [p.get("transform") for p in paths] == [
        "matrix(0.01 0 0 -0.01 20 50)", "matrix(0.01 0 0 -0.01 25 50)", "matrix(0.01 0 0 -0.01 31 50)"]
    assert [p.get("fill") for p in paths] == ["#FF0000"] * 3  # colour-less glyphs take the fill


@pytest.mark.parametrize("names, shown, label", [
    # Bitmap fonts name their glyphs "a" and the code: not Dingbats in a font that is not one.
    (["a84", "a104", "a101"], b"(The) Tj", "The"),
    (["uni0054", "u0068", "e"], b"(The) Tj", "The"),
    (["T", "h", "e"], b"(The) Tj", "The"),
])
def test_type3_glyph_names_give_the_text(tmp_path, names, shown, label):
    pdf = PdfBuilder()
    codes = [84, 104, 101]
    procs = {name: pdf.stream(b"500 0 0 0 400 700 d1 0 0 400 700 re f") for name in names}
    char_procs = " ".join(f"/{name} {ref(n)}" for name, n in procs.items())
    differences = " ".join(f"{code} /{name}" for code, name in sorted(zip(codes, names)))
    font = pdf.add(
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 400 700] /FontMatrix [0.01 0 0 0.01 0 0] "
        f"/CharProcs << {char_procs} >> /Encoding << /Differences [{differences}] >> "
        "/FirstChar 84 /LastChar 104 /Widths [" + " ".join("500" for _ in range(21)) + "] >>")
    svg, warnings = text_page(tmp_path, b"BT /T3 10 Tf 10 50 Td " + shown + b" ET", fonts={"T3": font}, pdf=pdf)
    assert warnings == []
    assert [read_as(svg, g) for g in groups(svg)] == [label]


@pytest.mark.parametrize("differences, shown, label", [
    # Digits and punctuation named by themselves are those characters, as letters are.
    ("40 /#28 48 /0 57 /9 102 /f 121 /y", rb"(90\(fy) Tj", "90(fy"),
    ("45 /#2D 46 /. 54 /6 98 /b", b"(6b.6-) Tj", "6b.6-"),
])
def test_type3_one_character_glyph_names_are_those_characters(tmp_path, differences, shown, label):
    pdf = PdfBuilder()
    proc = pdf.stream(b"500 0 0 0 400 700 d1 0 0 400 700 re f")
    names = [token[1:] for token in differences.split() if token.startswith("/")]
    char_procs = " ".join(f"/{name} {ref(proc)}" for name in names)
    font = pdf.add(
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 400 700] /FontMatrix [0.01 0 0 0.01 0 0] "
        f"/CharProcs << {char_procs} >> /Encoding << /Differences [{differences}] >> "
        "/FirstChar 40 /LastChar 121 /Widths [" + " ".join("50" for _ in range(82)) + "] >>")
    svg, warnings = text_page(tmp_path, b"BT /T3 10 Tf 10 50 Td " + shown + b" ET", fonts={"T3": font}, pdf=pdf)
    assert warnings == []
    [group] = groups(svg)
    assert read_as(svg, group) == label
    assert len(group.findall(SVG + "path")) == len(label)


def letters_font(pdf):
    """A Type3 font as bitmap-font producers write them: glyph units of 1/100 em, each
    lower-case letter named by itself and 0.5 em wide, no ToUnicode map."""
    proc = pdf.stream(b"50 0 0 0 40 70 d1 0 0 40 70 re f")
    letters = "abcdefghijklmnopqrstuvwxyz"
    char_procs = " ".join(f"/{c} {ref(proc)}" for c in letters)
    return pdf.add(
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 40 70] /FontMatrix [0.01 0 0 0.01 0 0] "
        f"/CharProcs << {char_procs} >> /Encoding << /Differences [97 " + " ".join(f"/{c}" for c in letters) + "] >> "
        "/FirstChar 97 /LastChar 122 /Widths [" + " ".join("50" for _ in letters) + "] >>")


@pytest.mark.parametrize("shown, labels", [
    # Kerns inside a word keep it whole; a TJ gap of a third of an em separates words.
    (b"[(lef) 20 (t) -15 (y)] TJ", ["lefty"]),
    (b"[(left) -333 (y) -333 (t) 30 (w) -10 (o)] TJ", ["left y two"]),
    # Strings placed one after another on a line join as the pieces of a TJ array do.
    (b"(view) Tj (ed) Tj 34 0 Td (as) Tj", ["viewed as"]),
    (b"[(a) -400 (b)] TJ 0 -20 Td [(c) -400 (d)] TJ", ["a b", "c d"]),
    # A glyph colour of its own joins (each glyph keeps its paint); another size is a group
    # of its own, but its text continues the word in the text layer.
    (b"(ab) Tj 1 0 0 rg (cd) Tj", ["abcd"]),
    (b"(ab) Tj /T3 12 Tf (cd) Tj", ["abcd", None]),
])
def test_type3_words_are_whole_and_spaced(tmp_path, shown, labels):
    pdf = PdfBuilder()
    font = letters_font(pdf)
    svg, warnings = text_page(tmp_path, b"BT /T3 10 Tf 10 50 Td " + shown + b" ET", fonts={"T3": font}, pdf=pdf)
    assert warnings == []
    found = groups(svg)
    assert [read_as(svg, g) for g in found] == labels
    # Every glyph is still drawn at its own place, 5 pt on for each letter and kern.
    if labels == ["lefty"]:
        xs = [float(p.get("transform").split()[4]) for p in found[0].findall(SVG + "path")]
        assert xs == pytest.approx([10, 15, 20, 24.8, 29.95])


def test_type3_advance_is_the_width_mapped_by_the_font_matrix(tmp_path):
    """Widths of a Type3 font are in glyph space: with FontMatrix 0.01 a width of 500 is 5
    text-space units, 50 pt at size 10 (not 5 pt as widths in thousandths would give)."""
    pdf = PdfBuilder()
    proc = pdf.stream(b"500 0 d0 0 0 400 700 re f")
    font = pdf.add(
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 400 700] /FontMatrix [0.01 0 0 0.01 0 0] "
        f"/CharProcs << /a {ref(proc)} >> /Encoding << /Differences [65 /a /a] >> "
        "/FirstChar 65 /LastChar 66 /Widths [500 500] >>")
    pdf.page(b"BT /T3 10 Tf 100 100 Td (AB) Tj 2 Tz (A) Tj ET", media_box=(0, 0, 400, 200),
             resources=f"<< /Font << /T3 {ref(font)} >> >>")
    svg, warnings = convert(tmp_path, pdf.build())
    assert warnings == []
    first, second = groups(svg)
    assert [p.get("transform") for p in first.findall(SVG + "path")] == [
        "matrix(0.1 0 0 -0.1 100 100)", "matrix(0.1 0 0 -0.1 150 100)"]
    # The next string starts after both glyphs; horizontal scaling widens the glyph itself.
    assert second.find(SVG + "path").get("transform") == "matrix(0.002 0 0 -0.1 200 100)"


@pytest.mark.parametrize("shown, count, warnings", [
    # A code without a glyph procedure warns unless it is white space; later glyphs move
    # by its width only.
    (b"(C A)", 1, ["PDF Type3 font T has no CharProc for code 67"]),
    (b"<20A041>", 1, []),
    # Mode 1 is approximated; mode 3 only advances.
    (b"1 Tr (A)", 1, ["PDF Type3 text rendering mode 1 is approximated by its CharProc paint operators"]),
    (b"3 Tr (A)", 0, []),
    # A glyph that draws nothing gives no group.
    (b"(B)", 0, []),
])
def test_type3_strings(tmp_path, shown, count, warnings):
    pdf = PdfBuilder()
    font = type3_font(pdf, {"A": SQUARE, "B": b"0 0 d0"})
    # The square keeps the page from being empty when no glyph draws.
    svg, got = text_page(tmp_path, b"0 0 1 1 re f BT /T 10 Tf " + shown + b" Tj ET", fonts={"T": font}, pdf=pdf)
    assert len(groups(svg)) == count
    assert got == warnings


def test_type3_glyph_that_cannot_decode_draws_nothing_and_the_string_still_advances(tmp_path):
    pdf = PdfBuilder()
    bad = pdf.stream(b"garbage", dictionary="/Filter /FlateDecode")
    good = pdf.stream(SQUARE)
    font = pdf.add(
        "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] "
        f"/CharProcs << /A {ref(bad)} /B {ref(good)} >> /Encoding << /Differences [65 /A /B] >> "
        "/FirstChar 65 /LastChar 66 /Widths [400 500] >>")
    svg, warnings = text_page(tmp_path, b"BT /T 10 Tf (AB) Tj (B) Tj ET", fonts={"T": font}, pdf=pdf)
    [group] = groups(svg)
    assert [p.get("transform") for p in group.findall(SVG + "path")] == [
        "matrix(0.01 0 0 -0.01 4 100)", "matrix(0.01 0 0 -0.01 9 100)"]
    assert len(warnings) == 1 and warnings[0].startswith("PDF Type3 glyph stream could not be decoded: ")


def test_type3_glyph_with_its_own_fonts_shows_text(tmp_path):
    pdf = PdfBuilder()
    helvetica = pdf.add(HELVETICA)
    font = type3_font(pdf, {"A": b"500 0 d0 BT /H 100 Tf (x) Tj ET"}, extra=f"/Resources << /Font << /H {ref(helvetica)} >> >>")
    svg, warnings = text_page(tmp_path, b"BT /T 10 Tf 20 50 Td (A) Tj ET", fonts={"T": font}, pdf=pdf)
    [group] = groups(svg)
    [inner] = group.findall(SVG + "text")
    assert inner.get("transform") == "matrix(0.01 0 0 0.01 20 50)"
    assert inner.get("data-source-id") == "page:1:font:H"
    assert warnings == []


def test_type3_text_inside_its_own_glyphs_is_bounded(tmp_path):
    pdf = PdfBuilder()
    number = pdf.reserve()
    proc = pdf.stream(b"500 0 d0 0 0 100 100 re f BT /T 1000 Tf (A) Tj ET")
    pdf.set(number,
            "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] "
            f"/CharProcs << /A {ref(proc)} >> /Encoding << /Differences [65 /A] >> /FirstChar 65 /LastChar 65 "
            f"/Widths [500] /Resources << /Font << /T {ref(number)} >> >> >>")
    svg, warnings = text_page(tmp_path, b"BT /T 10 Tf (A) Tj ET", fonts={"T": number}, pdf=pdf)
    depth = 0
    group = groups(svg)[0]
    while group is not None:  # one square per level, each level one group deeper
        depth += 1
        group = next((g for g in group.findall(SVG + "g") if g.get("id", "").startswith("pdf-type3-text-")), None)
    assert depth == 8
    assert len(warnings) == 1
    assert warnings[0].endswith("PDF Type3 glyph procedures nest deeper than 8; the inner Type3 text is not drawn")
    assert warnings[0].startswith("Type3 glyph: " * 8)



# -- optional content ------------------------------------------------------------------------

def test_hidden_text_advances_without_a_node_or_a_count(tmp_path):
    pdf = PdfBuilder()
    layer = pdf.add("<< /Type /OCG /Name (off) >>")
    pdf.catalog_extra = f"/OCProperties << /OCGs [{ref(layer)}] /D << /OFF [{ref(layer)}] >> >>".encode()
    content = b"BT /F1 10 Tf 20 50 Td /OC /L BDC (A) Tj /Nope 10 Tf (B) Tj EMC /F1 10 Tf (C) Tj ET"
    pdf.page(content, media_box=(0, 0, 200, 100),
             resources=f"<< /Font << /F1 {HELVETICA} >> /Properties << /L {ref(layer)} >> >>")
    svg, warnings = convert(tmp_path, pdf.build())
    # A is 6.67 wide, B half an em without a font.
    assert [(t["id"], t["text"], t["transform"]) for t in texts(svg)] == [("pdf-text-1-1", "C", "matrix(1 0 0 1 31.67 50)")]
    assert warnings == [REPLACED.format("Nope")]


# -- golden page ------------------------------------------------------------------------------
# tests/golden/pdf/text.pdf is built here; `PYTHONPATH=python:tests python3
# tests/pdf/test_pdf_text.py` rewrites it, then `pytest tests/test_golden.py --update-golden`
# its expected page.

def text_golden_pdf():
    pdf = PdfBuilder()
    times = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /Encoding /WinAnsiEncoding >>")
    helvetica = pdf.add(HELVETICA)
    glyph = type3_font(pdf, {"A": SQUARE, "B": b"600 0 d0 0 0 m 600 0 l 300 600 l h f"})
    content = (
        b"BT /F1 24 Tf 1 0 0 1 40 720 Tm (Text showing) Tj "
        b"/F2 12 Tf 0 -30 Td 1 Tc 4 Tw (spaced words here) Tj "
        b"0 Tc 0 Tw 0 -20 Td [(Kerned) -500 (by TJ) 250 (numbers)] TJ "
        b"0 -20 Td 150 Tz (wide) Tj 100 Tz 5 Ts ( raised) Tj 0 Ts "
        b"0 -30 Td 1 0 0 rg 0 0 1 RG 0.5 w 2 Tr /F1 20 Tf (Filled and stroked) Tj 0 Tr "
        b"0 -30 Td 0 g /T 20 Tf (ABA) Tj "
        b"/Missing 12 Tf 0 -30 Td (no font \xe9) Tj ET")
    pdf.page(content, media_box=(0, 0, 612, 792),
             resources=f"<< /Font << /F1 {ref(times)} /F2 {ref(helvetica)} /T {ref(glyph)} >> >>")
    return pdf.build()


def type3_golden_pdf():
    """A Type3 font in glyph units of 1/100 em (FontMatrix 0.01): glyphs of a string stand
    their widths apart, scaled by the FontMatrix, the size and the horizontal scaling."""
    pdf = PdfBuilder()
    procs = {"a": b"50 0 d0 5 0 40 70 re f", "b": b"60 0 0 0 60 70 d1 0 0 m 60 0 l 30 70 l h f",
             "c": b"40 0 d0 0.2 0.4 0.8 rg 0 0 m 40 0 l 40 40 l 0 40 l h f"}
    numbers = {name: pdf.stream(body) for name, body in procs.items()}
    char_procs = " ".join(f"/{name} {ref(n)}" for name, n in numbers.items())
    font = pdf.add(
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 60 70] /FontMatrix [0.01 0 0 0.01 0 0] "
        f"/CharProcs << {char_procs} >> /Encoding << /Differences [97 /a /b /c] >> "
        "/FirstChar 97 /LastChar 99 /Widths [50 60 40] >>")
    content = (b"BT /T3 20 Tf 40 150 Td (abcab) Tj (cba) Tj "
               b"0 -40 Td 2 Tc (aaa) Tj 0 Tc 150 Tz (bcb) Tj 100 Tz "
               b"0 -40 Td 1 0 0 rg [(ab) -500 (c) 300 (ab)] TJ ET")
    pdf.page(content, media_box=(0, 0, 300, 200), resources=f"<< /Font << /T3 {ref(font)} >> >>")
    return pdf.build()


def kerned_paragraph_pdf():
    """A paragraph set the way typesetters write it: each line one TJ array whose strings
    are pieces of words kerned against each other, with interword gaps as TJ numbers and
    no space characters. Each line comes out as one text node holding whole words."""
    pdf = PdfBuilder()
    times = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>")
    lines = [
        b"[(Ins)-28(tructio)15(ns)-333(for)-333(the)-333(in)-10(stallation)-333(of)-333(the)]",
        b"[(ma)20(chine)-333(are)-333(giv)15(en)-333(o)-15(v)15(erleaf;)-333(read)-333(them)]",
        rb"[(W)80(A)120(V)80(E)-280(and)-333(\(T)-70(o)-20(w)10(ard\))-333(a)-333(b)-20(e)-15(tter)]",
    ]
    content = b"BT /F1 12 Tf 14 TL 30 160 Td " + b" TJ T* ".join(lines) + b" TJ ET"
    pdf.page(content, media_box=(0, 0, 320, 200), resources=f"<< /Font << /F1 {ref(times)} >> >>")
    return pdf.build()


def clipped_text_pdf():
    """Text in clip mode 7 in a font the file does not embed, then a gradient painted
    through it: the gradient shows inside the letters of "Fpdf 1.7" only."""
    pdf = PdfBuilder()
    bold = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>")
    shading = ("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 280 0] /Function "
               "<< /FunctionType 2 /Domain [0 1] /C0 [1 0.2 0] /C1 [0 0.3 1] /N 1 >> >>")
    content = (b"0.9 g 0 0 300 120 re f q BT /F1 48 Tf 7 Tr 20 40 Td (Fpdf 1.7) Tj ET /Sh sh Q "
               b"BT /F1 12 Tf 0 g 20 15 Td (clipped to the letters) Tj ET")
    pdf.page(content, media_box=(0, 0, 300, 120),
             resources=f"<< /Font << /F1 {ref(bold)} >> /Shading << /Sh {shading} >> >>")
    return pdf.build()


GOLDEN_INPUTS = {"text.pdf": text_golden_pdf, "type3.pdf": type3_golden_pdf,
                 "kerned_paragraph.pdf": kerned_paragraph_pdf, "clipped_text.pdf": clipped_text_pdf}
GOLDEN_PDF = GOLDEN / "pdf"


@pytest.mark.parametrize("name", sorted(GOLDEN_INPUTS))
def test_golden_inputs_are_what_their_builders_make(name):
    assert (GOLDEN_PDF / name).read_bytes() == GOLDEN_INPUTS[name]()


if __name__ == "__main__":
    GOLDEN_PDF.mkdir(parents=True, exist_ok=True)
    for file_name, build in GOLDEN_INPUTS.items():
        (GOLDEN_PDF / file_name).write_bytes(build())
        print(f"wrote {GOLDEN_PDF / file_name}")
