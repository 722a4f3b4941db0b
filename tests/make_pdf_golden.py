"""Writes the PDF inputs of tests/golden/pdf/ with tests/pdf_builder.py.

The inputs are small uncompressed documents whose cross-reference offsets the builder
computes, committed as text beside their expected pages. After changing a case here, run
this script, then `pytest tests/test_golden.py --update-golden`, and review both diffs;
tests/pdf/test_pdf_paths.py checks that the committed inputs are what this script builds."""

import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).parent))

from pdf_builder import PdfBuilder  # noqa: E402
from type1_font_builder import type1_font  # noqa: E402

GOLDEN_PDF = pathlib.Path(__file__).parent / "golden" / "pdf"

# Nested clip chains under q/Q with a transform between them, every painting operator,
# stroke styles, a hairline and an even-odd clip, on one 200 x 100 page.
PATHS_AND_CLIPS = b"""\
q
0 0 200 100 re W n
0.9 g 0 0 200 100 re f
q
1 0 0 1 20 10 cm
0 0 80 80 re W* n
1 0 0 rg 0 0 1 RG 2 w
0 0 m 40 0 l 40 40 l b
0 0.5 0 rg 50 0 20 20 re f*
q
0.5 0 0 0.5 0 40 cm
10 10 60 60 re W n
0 0 m 30 60 l 60 0 l s
1 J 1 j [6 2] 1 d 0 0 m 60 60 l S
Q
2 J 2 j 1.5 M 5 70 m 30 50 l 60 70 l S
Q
0 0 0 1 k 0 0 1 0 K
110 10 0 80 re f
120 10 m 160 10 l 160 50 l 120 50 l h B*
0.25 0.5 0.75 rg 120 60 m 130 90 140 60 150 90 c 160 90 170 60 v 180 90 190 60 y F
Q
"""

# A rotated page with a UserUnit: paths and a clip keep user-space data, the page matrix
# carries the turn and the scale.
ROTATED_USER_UNIT = b"""\
q 10 10 80 40 re W n
1 0 0 rg 0 0 100 50 re f
0 0 1 RG 3 w 1 0 0 1 20 5 cm 0 0 m 60 40 l S
Q
0 g 0 0 50 0 re f
"""


def paths_and_clips():
    pdf = PdfBuilder()
    pdf.page(PATHS_AND_CLIPS, media_box=(0, 0, 200, 100))
    return pdf.build()


def rotated_user_unit():
    pdf = PdfBuilder()
    pdf.page(ROTATED_USER_UNIT, media_box=(0, 0, 100, 50), extra="/Rotate 90 /UserUnit 2")
    return pdf.build()


# A coloured tiling pattern selected twice (one tile), an uncoloured one in two colours, and
# an axial shading pattern without Extend under a pattern matrix, filling and stroking.
PATTERNS = b"""\
/Pattern cs /T1 scn 10 10 60 40 re f
q 1 0 0 1 0 50 cm /T1 scn 10 0 30 30 re f Q
/CS0 cs 1 0 0 /U1 scn 80 10 40 30 re f 0 0 1 /U1 scn 80 50 40 30 re f
/Pattern CS /G1 SCN 4 w 130 10 60 80 re S
"""


def patterns():
    pdf = PdfBuilder()
    t1 = pdf.stream(b"0 0.5 0 rg 0 0 4 4 re f 1 0 0 RG 5 5 m 8 8 l S",
                    "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10")
    u1 = pdf.stream(b"0 0 3 3 re f", "/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 6 6] /XStep 6 /YStep 6")
    g1 = pdf.add("<< /PatternType 2 /Matrix [1 0 0 1 130 0] /Shading << /ShadingType 2 /ColorSpace /DeviceRGB "
                 "/Coords [0 0 60 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 0 1] /N 1 >> >> >>")
    resources = (f"<< /Pattern << /T1 {t1} 0 R /U1 {u1} 0 R /G1 {g1} 0 R >> "
                 "/ColorSpace << /CS0 [/Pattern /DeviceRGB] >> >>")
    pdf.page(PATTERNS, media_box=(0, 0, 200, 100), resources=resources)
    return pdf.build()


# A form line labelled in an embedded subset of a well-known family, drawn in the subset's
# own glyphs (block letters here), the text kept as the outline's label.
SUBSET_GLYPHS = {
    "T": [0, 600, "hsbw", 50, 600, "rmoveto", 500, "hlineto", 100, "vlineto", -500, "hlineto", "closepath",
          200, -700, "rmoveto", 100, "hlineto", 600, "vlineto", -100, "hlineto", "closepath", "endchar"],
    "A": [0, 600, "hsbw", 20, 0, "rmoveto", 280, 700, "rlineto", 280, -700, "rlineto", "closepath", "endchar"],
    "X": [0, 600, "hsbw", 300, 0, "rmoveto", 250, 350, "rlineto", -250, 350, "rlineto", -250, -350, "rlineto",
          "closepath", "endchar"],
}


def embedded_subset():
    pdf = PdfBuilder()
    program = type1_font("ABCDEF+Helvetica-Bold", SUBSET_GLYPHS, {65: "A", 84: "T", 88: "X"})
    hex_text = program.hex()
    lines = "\n".join(hex_text[i:i + 64] for i in range(0, len(hex_text), 64))
    program_ref = pdf.stream(lines.encode() + b">", filters="/ASCIIHexDecode")
    descriptor = pdf.add(f"<< /Type /FontDescriptor /FontName /ABCDEF+Helvetica-Bold /Flags 262176 "
                         f"/FontFile {program_ref} 0 R >>")
    font = pdf.add(f"<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Helvetica-Bold /FirstChar 65 /LastChar 88 "
                   f"/Widths [{' '.join(['600'] * 24)}] /FontDescriptor {descriptor} 0 R >>")
    pdf.page(b"0 0 0 RG 0.5 w 20 40 m 180 40 l S BT /F1 18 Tf 20 45 Td (TAX) Tj ET 0 0 1 rg BT 100 45 Td (AT) Tj ET",
             media_box=(0, 0, 200, 100), resources=f"<< /Font << /F1 {font} 0 R >> >>")
    return pdf.build()


# A heading in a font the file does not embed, set in clip mode over an axial shading: it
# clips to the built-in face's bold.
def bold_clip_heading():
    pdf = PdfBuilder()
    shading = pdf.add("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 120 0] /Function "
                      "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 1] /C1 [1 0 0] /N 1 >> >>")
    font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>")
    pdf.page(b"q BT /F1 40 Tf 7 Tr 20 35 Td (Fig) Tj ET /Sh0 sh Q", media_box=(0, 0, 140, 80),
             resources=f"<< /Font << /F1 {font} 0 R >> /Shading << /Sh0 {shading} 0 R >> >>")
    return pdf.build()


# A line as pdfTeX sets it: an embedded Type 1 subset, words kerned into pieces within one
# TJ array ("pac" -27 "k" 28 "age") and word spaces as larger moves, a ligature glyph (its
# ToUnicode entry gives "fi") and a code that maps to no character. The outlines draw the
# glyphs; the text layer over them holds the words whole.
def tex_kerned_words():
    bar = [0, 500, "hsbw", 50, 0, "rmoveto", 400, "hlineto", 500, "vlineto", -400, "hlineto", "closepath", "endchar"]
    names = {97: "a", 99: "c", 101: "e", 103: "g", 107: "k", 112: "p", 84: "T", 104: "h", 120: "x", 2: "fi", 3: "box"}
    glyphs = {name: bar for name in names.values()}
    program = type1_font("QWERTY+CMR10", glyphs, names)
    pdf = PdfBuilder()
    # The lengths of the clear part, the encrypted part and the trailer, which converters to
    # PostScript ask for to copy the program.
    clear = program.index(b"eexec") + len(b"eexec\n")
    trailer = len(program) - program.rindex(b"0" * 64 + b"\n" + b"0" * 64)
    program_ref = pdf.stream(program, f"/Length1 {clear} /Length2 {len(program) - clear - trailer} /Length3 {trailer}")
    descriptor = pdf.add(f"<< /Type /FontDescriptor /FontName /QWERTY+CMR10 /Flags 4 /FontFile {program_ref} 0 R >>")
    to_unicode = pdf.stream(b"1 begincodespacerange <00> <FF> endcodespacerange\n"
                            b"3 beginbfchar <02> <00660069> <61> <0061> <63> <0063> endbfchar\n"
                            b"1 beginbfrange <65> <78> <0065> endbfrange\n"
                            b"2 beginbfchar <54> <0054> <70> <0070> endbfchar\n")
    font = pdf.add(f"<< /Type /Font /Subtype /Type1 /BaseFont /QWERTY+CMR10 /FirstChar 0 /LastChar 255 "
                   f"/Widths [{' '.join(['500'] * 256)}] /FontDescriptor {descriptor} 0 R /ToUnicode {to_unicode} 0 R >>")
    pdf.page(b"BT /F1 10 Tf 20 50 Td [(The)-333(pac)-27(k)28(age)-333(\002x)-333(\003)]TJ ET",
             media_box=(0, 0, 200, 80), resources=f"<< /Font << /F1 {font} 0 R >> >>")
    return pdf.build()


# A CID page as Asian-language reports come: four Type0 fonts of the Adobe collections (CNS1,
# GB1, Japan1, Korea1), Identity-H, not embedded, without ToUnicode. Each CID reads through
# its collection's table (pdftotext: "瀀𠎧", "设砷", "猫熱", "홱홴"), never as a code point.
CID_COLLECTIONS = [("CNS1", "MSung-Light", "2F4A3CB2"), ("GB1", "STSong-Light", "0D210D22"),
                   ("Japan1", "HeiseiMin-W3", "0CE30CE4"), ("Korea1", "HYSMyeongJo-Medium", "0D210D22")]


def cid_collections():
    pdf = PdfBuilder()
    fonts, content = [], b""
    for i, (ordering, base, codes) in enumerate(CID_COLLECTIONS):
        descriptor = pdf.add(f"<< /Type /FontDescriptor /FontName /{base} /Flags 4 >>")
        cid = pdf.add(f"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /{base} /CIDSystemInfo << /Registry (Adobe) "
                      f"/Ordering ({ordering}) /Supplement 0 >> /FontDescriptor {descriptor} 0 R >>")
        font = pdf.add(f"<< /Type /Font /Subtype /Type0 /BaseFont /{base}-Identity-H /Encoding /Identity-H "
                       f"/DescendantFonts [{cid} 0 R] >>")
        fonts.append(f"/F{i} {font} 0 R")
        content += f"BT /F{i} 16 Tf 20 {100 - 25 * i} Td <{codes}> Tj ET ".encode()
    pdf.page(content, media_box=(0, 0, 160, 120), resources=f"<< /Font << {' '.join(fonts)} >> >>")
    return pdf.build()


CASES = {"paths_and_clips.pdf": paths_and_clips, "rotated_user_unit.pdf": rotated_user_unit}
CASES["patterns.pdf"] = patterns
CASES["embedded_subset.pdf"] = embedded_subset
CASES["bold_clip_heading.pdf"] = bold_clip_heading
CASES["tex_kerned_words.pdf"] = tex_kerned_words
CASES["cid_collections.pdf"] = cid_collections


def main():
    GOLDEN_PDF.mkdir(parents=True, exist_ok=True)
    for name, build in CASES.items():
        (GOLDEN_PDF / name).write_bytes(build())
        print(f"wrote {GOLDEN_PDF / name}")


if __name__ == "__main__":
    main()
