"""A PDF whose few kilobytes show the same embedded glyphs millions of times: a TrueType font
(DejaVu Sans subset to "AB ", WinAnsi, widths 500) and pages that all name one compressed
content stream of `runs` strings of `letters` A's each. Drawn glyph by glyph it would write
hundreds of megabytes a page; shared by tests/pdf and bench/hostile_bench.py.

Needs fontTools and fonts-dejavu-core (scripts/debian-packages-test.txt): `available()`
says whether both are there."""

import io
import pathlib

from pdf_builder import PdfBuilder, ref

DEJAVU = pathlib.Path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")


def available():
    try:
        import fontTools.subset  # noqa: F401
    except ImportError:
        return False
    return DEJAVU.exists()


def subset_font(text="AB "):
    from fontTools import subset
    from fontTools.ttLib import TTFont

    font = TTFont(str(DEJAVU))
    options = subset.Options()
    options.notdef_outline = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=text)
    subsetter.subset(font)
    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


def add_font(pdf):
    """The recipe's font (glyphs A, B and space, widths 500) added to `pdf`: its number."""
    program = subset_font()
    program_ref = pdf.stream(program, f"/Length1 {len(program)}", compress=True)
    descriptor = pdf.add(f"<< /Type /FontDescriptor /FontName /ABCDEF+DejaVuSans /Flags 32 "
                         f"/FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 800 /Descent -200 "
                         f"/CapHeight 700 /StemV 80 /FontFile2 {ref(program_ref)} >>")
    return pdf.add(f"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans /FirstChar 32 "
                   f"/LastChar 66 /Widths [{' '.join(['500'] * 35)}] /Encoding /WinAnsiEncoding "
                   f"/FontDescriptor {ref(descriptor)} >>")


def glyph_reuse_pdf(pages=12, runs=5000, letters=200, size=2):
    """The PDF's bytes: `pages` pages sharing one content stream of `runs` lines
    `1 0 0 1 10 400 Tm (AAA...) Tj` at `size` pt."""
    pdf = PdfBuilder()
    font = add_font(pdf)
    line = b"1 0 0 1 10 400 Tm (" + b"A" * letters + b") Tj\n"
    content = pdf.stream(b"BT /F1 %d Tf\n" % size + line * runs + b"ET", compress=True)
    for _ in range(pages):
        pdf.page(None, contents=ref(content), resources=f"<< /Font << /F1 {ref(font)} >> >>")
    return pdf.build()
