"""Peak memory, output bytes and time of small hostile inputs: what a few kilobytes can make.

Each recipe builds a small input that asks for a lot (ten million `q Q` pairs in a
compressed content stream, a stencil drawn a thousand times, a fan-out of a hundred
thousand edges, a ZIP part that lies about its size ...), converts it in a fresh interpreter
(one subprocess per recipe, so its peak RSS is its own) and reports:

- input bytes, peak RSS (VmHWM) in MiB, the bytes left in the output directory (or the
  reverse output file), seconds, and the outcome (pages written, or the error's text);
- for the warnings recipe, the report's size and its number of warnings.

A run never leaves its outputs behind. `--only NAME,...` picks recipes; `--list` names them.

`--pdf-memory [PDF ...]` measures instead how a PDF's memory grows with its pages: a built
document of 1,000 pages of running text (and each PDF given, say a long manual that
bench/fetch_pdfs.sh fetched) cut to 10, 100 and 1,000 pages with `qpdf --empty --pages`,
each converted at jobs=1 in a process of its own; the peak (GNU time's maximum RSS) less
that of a process that only imports the module, beside `mutool draw -F svg`'s whole peak,
and the 1,000 ÷ 10 ratio.

Run: PYTHONPATH=python python3 bench/hostile_bench.py [--only pdf-qq,zip-liar] [--json]
     PYTHONPATH=python python3 bench/hostile_bench.py --pdf-memory [manual.pdf ...]
"""

import argparse
import io
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "imaging"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "pdf"))

import chart_builder  # noqa: E402
import dicom_fixture_writer  # noqa: E402
import glyph_reuse_pdf  # noqa: E402
import long_text_pdf  # noqa: E402
import pdf_builder  # noqa: E402

CHILD = r"""
import json, os, sys, time
from lanternquill import _native

def peak_mib():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return 0.0

def tree_bytes(path):
    if os.path.isfile(path):
        return os.path.getsize(path)
    total = 0
    for root, _, files in os.walk(path):
        for name in files:
            total += os.path.getsize(os.path.join(root, name))
    return total

mode, source, out = sys.argv[1], sys.argv[2], sys.argv[3]
imported = peak_mib()
start = time.perf_counter()
result = {}
try:
    if mode == "reverse":
        report = json.loads(_native._reverse_json(source, out))
        result["outcome"] = "written"
    else:
        text = _native._convert_json(source, out)
        report = json.loads(text)
        result["outcome"] = f"{report['page_count']} pages"
        result["report_bytes"] = len(text)
        result["warnings"] = len(report["warnings"]) + sum(len(p["warnings"]) for p in report["pages"])
except Exception as e:  # the outcome of a refused input is its message
    result["outcome"] = f"{type(e).__name__}: {str(e)[:160]}"
result["seconds"] = time.perf_counter() - start
result["peak_mib"] = peak_mib()
result["peak_over_import_mib"] = result["peak_mib"] - imported
result["output_bytes"] = tree_bytes(out) if os.path.exists(out) else 0
print(json.dumps(result))
"""


def pdf_qq():
    content = b"q Q " * 10_000_000
    return "qq.pdf", pdf_builder.simple_pdf(content, compress=True), "convert"


def pdf_paths():
    content = b"0 0 m 1 1 l " * 5_000_000 + b"S"
    return "paths.pdf", pdf_builder.simple_pdf(content, compress=True), "convert"


def pdf_nested_arrays():
    content = b"[" * 300 + b"]" * 300 + b" pop 0 0 10 10 re f"
    return "nested.pdf", pdf_builder.simple_pdf(content, b"0 0 10 10 re f"), "convert"


def pdf_form_fanout():
    pdf = pdf_builder.PdfBuilder()
    numbers = [pdf.reserve() for _ in range(30)]
    for i, number in enumerate(numbers):
        body = b"0 0 1 1 re f" if i == 29 else b"/X%d Do /X%d Do" % (i + 1, i + 1)
        res = b"" if i == 29 else b"/Resources << /XObject << /X%d %d 0 R >> >>" % (i + 1, numbers[i + 1])
        pdf.set(number, b"<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] " + res +
                b" /Length %d >>\nstream\n" % len(body) + body + b"\nendstream")
    pdf.page(b"/X0 Do", resources=f"/XObject << /X0 {numbers[0]} 0 R >>")
    return "fanout.pdf", pdf.build(), "convert"


def pdf_form_text():
    # One form showing a string of 20,000 characters, drawn 20,000 times: 400 MB of drawn
    # text (and more of glyph positions) from a 60 KB file, every node under the node budget.
    pdf = pdf_builder.PdfBuilder()
    font = pdf.add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    body = b"BT /F1 12 Tf 0 0 Td (" + b"A" * 20_000 + b") Tj ET"
    form = pdf.add(b"<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /Font << /F1 %d 0 R >> >> "
                   b"/Length %d >>\nstream\n" % (font, len(body)) + body + b"\nendstream")
    pdf.page(b"/X0 Do " * 20_000, resources=f"<< /XObject << /X0 {form} 0 R >> >>", compress=True)
    return "form-text.pdf", pdf.build(), "convert"


def pdf_glyph_reuse(pages):
    # One content stream of 5,000 strings of 200 embedded glyphs, named by every page: a few
    # kilobytes that drawn glyph by glyph would write 220 MB a page (needs fontTools and
    # fonts-dejavu-core).
    def make():
        return f"glyph-reuse-{pages}.pdf", glyph_reuse_pdf.glyph_reuse_pdf(pages=pages), "convert"
    return make


def xlsx_chart_points():
    # A sheet whose chart holds 10^6 points: past the chart's limits (the chart alone fails).
    chart = chart_builder.chart_xml(chart_builder.plot("lineChart", chart_builder.series("S", [1] * 1_000_000)))
    return "chart.xlsx", chart_builder.chart_book(chart), "convert"


def drawio_file(cells, extra=""):
    return ('<mxfile><diagram id="d" name="P"><mxGraphModel><root><mxCell id="0"/><mxCell id="1" parent="0"/>'
            + cells + "</root></mxGraphModel></diagram></mxfile>" + extra).encode()


def drawio_cells():
    cells = "".join(f'<mxCell id="c{i}" vertex="1" parent="1"><mxGeometry x="{i % 1000}" y="{i // 1000}" '
                    f'width="1" height="1" as="geometry"/></mxCell>' for i in range(1_000_000))
    return "cells.drawio", drawio_file(cells), "convert"


def drawio_nested():
    cells, parent = [], "1"
    for i in range(100_000):
        cells.append(f'<mxCell id="g{i}" style="group" vertex="1" parent="{parent}">'
                     f'<mxGeometry width="10" height="10" as="geometry"/></mxCell>')
        parent = f"g{i}"
    cells.append(f'<mxCell id="v" value="x" vertex="1" parent="{parent}">'
                 f'<mxGeometry width="10" height="10" as="geometry"/></mxCell>')
    return "nested.drawio", drawio_file("".join(cells)), "convert"


def dot_fanout():
    edges = "".join(f"a -> n{i};\n" for i in range(100_000))
    return "fan.dot", f"digraph G {{\n{edges}}}\n".encode(), "convert"


def mermaid_fanout():
    edges = "".join(f"  A --> N{i}\n" for i in range(100_000))
    return "fan.mmd", f"flowchart TD\n{edges}".encode(), "convert"


# Big diagrams of one page each, whose peak over the import is set beside the page's bytes
# (at most twice the page and 16 MiB): a Mermaid sequence, a DOT star, a Mermaid flowchart,
# a PlantUML sequence, D2 and GraphML stars, and a DOT fan-out past the page budget.
def mermaid_sequence(messages):
    def make():
        return "talk.mmd", ("sequenceDiagram\n" + "A->>B: m\n" * messages).encode(), "convert"
    return make


def dot_star(edges):
    def make():
        return "star.dot", ("digraph G {\n" + "".join(f"a -> n{i};\n" for i in range(edges)) + "}\n").encode(), \
            "convert"
    return make


def mermaid_flowchart(edges):
    def make():
        return "flow.mmd", ("flowchart TD\n" + "".join(f"  A --> N{i}\n" for i in range(edges))).encode(), "convert"
    return make


def plantuml_sequence(messages):
    def make():
        return "talk.puml", ("@startuml\n" + "A -> B: m\n" * messages + "@enduml\n").encode(), "convert"
    return make


def d2_star(edges):
    def make():
        return "star.d2", "".join(f"a -> n{i}\n" for i in range(edges)).encode(), "convert"
    return make


def graphml_star(edges):
    def make():
        body = "".join(f'<node id="n{i}"/><edge source="a" target="n{i}"/>' for i in range(edges))
        return "star.graphml", ('<?xml version="1.0"?><graphml xmlns="http://graphml.graphdrawing.org/xmlns">'
                                f'<graph edgedefault="directed"><node id="a"/>{body}</graph></graphml>').encode(), \
            "convert"
    return make


def dot_two_sources_fan_out():
    # Two sources to 199,990 targets each: 399,980 edges under the 200,000 node cap.
    edges = "".join(f"a -> n{i};\nb -> n{i};\n" for i in range(199_990))
    return "fan2.dot", f"digraph G {{\n{edges}}}\n".encode(), "convert"


def mermaid_deep():
    depth = 100_000
    text = "flowchart TD\n" + "".join(f"subgraph S{i}\n" for i in range(depth)) + "  A --> B\n" + "end\n" * depth
    return "deep.mmd", text.encode(), "convert"


def d2_deep():
    depth = 100_000
    text = "".join(f"c{i}: {{\n" for i in range(depth)) + "a -> b\n" + "}\n" * depth
    return "deep.d2", text.encode(), "convert"


def plantuml_deep():
    depth = 100_000
    kinds = ("package", "frame")
    text = ("@startuml\n" + "".join(f"{kinds[i % 2]} P{i} {{\n" for i in range(depth)) + "class A\nA --> B\n"
            + "}\n" * depth + "@enduml\n")
    return "deep.puml", text.encode(), "convert"


def svg_long_path(target):
    def make():
        d = "M0 0" + " l1 1" * 10_000_000
        svg = f'<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><path d="{d}"/></svg>'
        return "long.svg", svg.encode(), "reverse:" + target
    return make


def zip_liar():
    # A DOCX whose document part says it is 1,000 bytes and inflates to 200 MiB of spaces.
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", "<Types/>")
        z.writestr("word/document.xml", b"<w:document/>" + b" " * (200 << 20))
    data = bytearray(out.getvalue())
    # Patch the declared uncompressed size of word/document.xml in the local and central headers.
    name = b"word/document.xml"
    for sig, size_at in ((b"PK\x03\x04", 22), (b"PK\x01\x02", 24)):
        pos = 0
        while True:
            pos = data.find(sig, pos)
            if pos < 0:
                break
            name_at = pos + (30 if sig == b"PK\x03\x04" else 46)
            if data[name_at:name_at + len(name)] == name:
                data[pos + size_at:pos + size_at + 4] = (1000).to_bytes(4, "little")
            pos += 4
    return "liar.docx", bytes(data), "convert"


def topojson_shared_arc():
    # One closed arc of 1,000 positions used by 499 rings: a few kilobytes that expand to
    # just under the 500,000 positions the reader allows.
    import math
    ring = [[round(10 * math.cos(2 * math.pi * k / 999), 6), round(10 * math.sin(2 * math.pi * k / 999), 6)]
            for k in range(999)] + [[10.0, 0.0]]
    topology = {"type": "Topology", "arcs": [ring],
                "objects": {"m": {"type": "MultiPolygon", "arcs": [[[0]]] * 499}}}
    return "shared.json", json.dumps(topology).encode(), "convert"


def geojson_deep():
    depth = 1_000_000
    return "deep.geojson", b"[" * depth + b"]" * depth, "convert"


def wkt_deep():
    depth = 100_000
    return "deep.wkt", b"GEOMETRYCOLLECTION (" * depth + b"POINT (1 2)" + b")" * depth, "convert"


def html_soup_deep():
    # Unclosed elements far past the repair's depth limit, then end tags that match none of
    # them: each would search every open element.
    depth = 1_000_000
    return "soup.html", b"<p>a < b</p>" + b"<b>" * depth + b"x" + b"</i>" * depth, "convert"


def mail_long_subject():
    return "subject.eml", ("From: a@b\nSubject: " + "\n ".join(["x " * 500] * 1000) + "\n\nbody\n").encode(), "convert"


def latex_unclosed_paragraph():
    # One paragraph of 900,000 lines, each opening a group that never closes.
    return "open.tex", ("\\documentclass{article}\n\\begin{document}\n" + "\\x{ word word\n" * 900000 +
                        "\\end{document}\n").encode(), "convert"


def latex_unclosed_definitions():
    # 400,000 macro definitions whose bodies never close.
    return "defs.tex", ("\\documentclass{article}\n" + "\\def\\x{ word\n" * 400000 +
                        "\\begin{document}\nText.\n\\end{document}\n").encode(), "convert"


def latex_macro_doubling():
    # Thirty macros, each using the next twice: 2^30 uses unbounded.
    defs = "".join("\\def\\m%s{\\m%s\\m%s}\n" % (chr(97 + k), chr(98 + k), chr(98 + k)) for k in range(25))
    return "double.tex", ("\\documentclass{article}\n" + defs + "\\def\\mz{word }\n\\begin{document}\n\\ma\n"
                          "\\end{document}\n").encode(), "convert"


def latex_mark_byte(byte, place):
    # A math mark byte (0x01 to 0x04) in the input: the 11-byte fuzz finding after a begin,
    # or in a document's paragraph; its twins hold the harmless bytes 0x02 and 0x05.
    body = {"begin": b"\\begin{t}\\" + byte,
            "document": b"\\documentclass{article}\n\\begin{document}\nText \\" + byte + b" more.\n\\end{document}\n"}
    return lambda: ("mark.tex", body[place], "convert")


def align_rows(rows, markdown=False):
    # A display of `rows` rows: it goes on over the pages between its rows, each page made and
    # handed on as it is full.
    body = "\\\\\n".join(f"a_{{{i}}} &= b_{{{i}}}" for i in range(rows))
    if markdown:
        return lambda: ("rows.md", ("Before.\n\n$$\\begin{aligned}" + body + "\\end{aligned}$$\n\nAfter.\n").encode(),
                        "convert")
    return lambda: ("rows.tex", ("\\documentclass{article}\n\\begin{document}\nBefore.\n\\begin{align}" + body +
                                 "\\end{align}\nAfter.\n\\end{document}\n").encode(), "convert")


def wide_sum(terms, fraction=False):
    # A display of `terms` terms on lines of 1,000: a sum is broken at its operators into
    # lines over the pages; a fraction cannot be cut, and one too large for a page is refused.
    lines = "\n".join("+".join(f"a_{{{i}}}" for i in range(k, min(k + 1000, terms))) for k in range(0, terms, 1000))
    display = "\\frac{" + lines + "}{b}" if fraction else lines
    return lambda: ("sum.tex", ("\\documentclass{article}\n\\begin{document}\nBefore.\n\\[" + display +
                                "\\]\nAfter.\n\\end{document}\n").encode(), "convert")


def gerber_step_repeat():
    return "sr.gbr", b"%FSLAX26Y26*%\n%MOMM*%\n%ADD10C,0.1*%\nD10*\n%SRX1000Y1000I1J1*%\nX0Y0D03*\n%SR*%\nM02*\n", "convert"


def gcode_moves():
    return "moves.gcode", ("G21\n" + "".join(f"G1 X{i % 1000} Y{i // 1000}\n" for i in range(1000000))).encode(), "convert"


def gcode_arcs():
    # Full circles about one centre: each draws two half arcs.
    return "arcs.gcode", ("G21\nG0 X10 Y0\n" + "G2 X10 Y0 I-10 J0\n" * 200000).encode(), "convert"


def gzip_spaces(name, head, tail):
    def make():
        packer = zlib.compressobj(9, zlib.DEFLATED, 31)
        parts = [packer.compress(head)]
        block = b" " * (1 << 20)
        parts += [packer.compress(block) for _ in range(1024)]
        parts += [packer.compress(tail), packer.flush()]
        return name, b"".join(parts), "convert"
    return make


def postscript_deep_chain():
    return "deep.ps", b"%!PS-Adobe-3.0\n72 72 moveto 200 200 lineto stroke\n[] 1 1 150000 { pop [ exch ] } for pop showpage\n", \
        "convert"


def postscript_fmap(fmap, subs="", use="10 80 moveto <0041> show"):
    # A Type 0 font mapping its codes by FMapType; type 6 without a usable SubsVector walked
    # its string for ever. The FMapType 2 twin ends at once.
    def make():
        text = ("%!PS\n16 dict begin /FontType 0 def /FontMatrix [1 0 0 1 0 0] def /FMapType " + str(fmap) +
                " def " + subs + "/FontName /S def currentdict end /S exch definefont pop\n"
                "/S findfont 10 scalefont setfont " + use + "\nshowpage\n")
        return f"fmap{fmap}.ps", text.encode(), "convert"
    return make


def postscript_dict_growth(body):
    # A dictionary grown by a loop of puts, beside the same loop popping its index (which ends
    # at the operation budget): the growth is charged as it happens.
    def make():
        return "grow.ps", b"%!PS\n/d 1 dict def 0 1 100000000 {" + body + b"} for\n", "convert"
    return make


def dicomdir_record(extra):
    # A DICOMDIR whose one record carries a header the toolkit would read at its declared
    # length: a UV element in the short length form (0x01010101 bytes when read in the long
    # form), or a value declared at 3.75 GiB that holds four bytes.
    def make():
        return "DICOMDIR", dicom_fixture_writer.dicomdir([{"type": "PATIENT", "file_id": None, "extra": extra}]), \
            "convert"
    return make


def svg_use_fan_out(element, levels, width):
    def make():
        svg = ('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"><defs>'
               + element + "".join(f'<g id="l{i}">' + f'<use xlink:href="#l{i - 1}"/>' * width + "</g>"
                                   for i in range(1, levels + 1))
               + f'</defs><use xlink:href="#l{levels}"/></svg>')
        return "use.svg", svg.encode(), "convert"
    return make


def gif_small_frame_huge_screen():
    data = (b"GIF89a" + struct.pack("<HH", 65535, 65535) + b"\x80\0\0\0\0\0\xff\xff\xff,"
            + struct.pack("<HHHH", 0, 0, 1, 1) + b"\0\x02\x02\x44\x01\0;")
    return "screen.gif", data, "convert"


def xlsx_shared_string_cells():
    import xlsx_builder as xb
    sheet = xb.sheet_xml("".join(xb.row(r, *('<c t="s"><v>0</v></c>' for _ in range(50))) for r in range(1, 2001)))
    strings = xb.shared_strings_xml("<si><t>" + "word " * 6553 + "</t></si>")
    return "shared.xlsx", xb.package([sheet], strings=strings), "convert"


def fods_repeated_cells():
    body = ('<table:table table:name="S"><table:table-row table:number-rows-repeated="2000">'
            '<table:table-cell table:number-columns-repeated="50"><text:p>' + "word " * 6000
            + "</text:p></table:table-cell></table:table-row></table:table>")
    doc = ('<?xml version="1.0" encoding="UTF-8"?><office:document xmlns:office="urn:oasis:names:tc:opendocument:'
           'xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:'
           'names:tc:opendocument:xmlns:text:1.0" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">'
           "<office:body><office:spreadsheet>" + body + "</office:spreadsheet></office:body></office:document>")
    return "repeated.fods", doc.encode(), "convert"


def noise_png(width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\x00" + os.urandom(width * 3) for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 1)) + chunk(b"IEND", b""))


def html_repeated_picture():
    page = "<html><body>" + '<p>x</p><img src="big.png">' * 2000 + "</body></html>"
    return "pictures.html", page.encode(), "convert", {"big.png": noise_png(1400, 1400)}


def reverse_long_text(letters, target):
    def make():
        svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><text x="1" y="10">'
               + "w" * letters + "</text></svg>")
        return "t.svg", svg.encode(), "reverse:" + target
    return make


def jpeg_carrier(kind, build):
    """A JPEG built by `build` as `kind` embeds it: read alone, an HTML <img>, a PDF DCT image
    or an ODT picture (tests/jpeg_fixtures.py)."""
    def make():
        import jpeg_fixtures  # noqa: E402 - needs PIL, only for these recipes
        data = build(jpeg_fixtures)
        if kind == "jpg":
            return "p.jpg", data, "convert"
        if kind == "html":
            return "page.html", b'<html><body><p>x</p><img src="p.jpg"></body></html>', "convert", {"p.jpg": data}
        with tempfile.TemporaryDirectory() as folder:
            path = jpeg_fixtures.carrier(kind, data, folder)
            with open(path, "rb") as f:
                return os.path.basename(path), f.read(), "convert"
    return make


def jpeg_recipes():
    """The scan bomb of 10,000 (and 100,000) repeats of its smallest scan beside its six-scan
    twin, and the first half of a 1024 x 1024 noise JPEG beside the whole file, in each
    carrier that keeps JPEG pictures."""
    recipes = {}
    for kind in ("jpg", "html", "pdf", "odt"):
        recipes[f"jpeg-six-scans-{kind}"] = jpeg_carrier(kind, lambda jf: jf.scan_bomb(0))
        recipes[f"jpeg-scans-1e4-{kind}"] = jpeg_carrier(kind, lambda jf: jf.scan_bomb(10000))
        recipes[f"jpeg-whole-{kind}"] = jpeg_carrier(kind, lambda jf: jf.noise_jpeg())
        recipes[f"jpeg-cut-{kind}"] = jpeg_carrier(kind, lambda jf: jf.truncated(jf.noise_jpeg()))
    recipes["jpeg-scans-1e5-jpg"] = jpeg_carrier("jpg", lambda jf: jf.scan_bomb(100000))
    return recipes


def zero_png(side):
    """A grey PNG of zeros declaring side x side pixels (tests/raster_image_builder.py): the
    65535-square one is 4 MB of 4.3 GB of image data."""
    def make():
        from raster_image_builder import zero_png as build  # noqa: E402
        return f"zero{side}.png", build(side), "convert"
    return make


RECIPES = {
    "pdf-qq": pdf_qq,
    "pdf-paths": pdf_paths,
    "pdf-nested-arrays": pdf_nested_arrays,
    "pdf-form-fanout": pdf_form_fanout,
    "pdf-form-text": pdf_form_text,
    "pdf-glyph-reuse-1": pdf_glyph_reuse(1),
    "pdf-glyph-reuse-12": pdf_glyph_reuse(12),
    "xlsx-chart-points": xlsx_chart_points,
    "drawio-cells": drawio_cells,
    "drawio-nested": drawio_nested,
    "dot-fanout": dot_fanout,
    "mermaid-fanout": mermaid_fanout,
    "mermaid-deep": mermaid_deep,
    "mermaid-sequence-199000": mermaid_sequence(199_000),
    "dot-star-30000": dot_star(30_000),
    "dot-star-100000": dot_star(100_000),
    "mermaid-flowchart-20000": mermaid_flowchart(20_000),
    "plantuml-sequence-50000": plantuml_sequence(50_000),
    "d2-star-30000": d2_star(30_000),
    "graphml-star-30000": graphml_star(30_000),
    "dot-fan-out-4e5": dot_two_sources_fan_out,
    "d2-deep": d2_deep,
    "plantuml-deep": plantuml_deep,
    "svg-path-stl": svg_long_path("stl"),
    "svg-path-dxf": svg_long_path("dxf"),
    "zip-liar": zip_liar,
    "topojson-shared-arc": topojson_shared_arc,
    "geojson-deep": geojson_deep,
    "wkt-deep": wkt_deep,
    "html-soup-deep": html_soup_deep,
    "mail-long-subject": mail_long_subject,
    "latex-unclosed-paragraph": latex_unclosed_paragraph,
    "latex-unclosed-definitions": latex_unclosed_definitions,
    "latex-macro-doubling": latex_macro_doubling,
    "latex-mark-0x01": latex_mark_byte(b"\x01", "begin"),
    "latex-mark-0x03": latex_mark_byte(b"\x03", "begin"),
    "latex-mark-0x02": latex_mark_byte(b"\x02", "begin"),
    "latex-mark-0x01-doc": latex_mark_byte(b"\x01", "document"),
    "latex-mark-0x05-doc": latex_mark_byte(b"\x05", "document"),
    "latex-align-100": align_rows(100),
    "latex-align-300000": align_rows(300000),
    "md-aligned-100": align_rows(100, markdown=True),
    "md-aligned-300000": align_rows(300000, markdown=True),
    "latex-sum-300": wide_sum(300),
    "latex-sum-300000": wide_sum(300000),
    "latex-fraction-1000": wide_sum(1000, fraction=True),
    "latex-fraction-300000": wide_sum(300000, fraction=True),
    "gerber-step-repeat": gerber_step_repeat,
    "gcode-moves": gcode_moves,
    "gcode-arcs": gcode_arcs,
    "gv-gz-spaces": gzip_spaces("g.gv.gz", b"digraph G { a -> b; ", b"}"),
    "svgz-spaces": gzip_spaces("s.svgz", b'<svg xmlns="http://www.w3.org/2000/svg">', b"</svg>"),
    "postscript-deep-chain": postscript_deep_chain,
    "ps-fmap2-show": postscript_fmap(2),
    "ps-fmap6-show": postscript_fmap(6),
    "ps-fmap6-width-only": postscript_fmap(6, "/SubsVector <01> def "),
    "ps-fmap6-stringwidth": postscript_fmap(6, "", "<0041> stringwidth pop pop"),
    "ps-fmap6-cshow": postscript_fmap(6, "", "10 80 moveto {pop pop pop} <0041> cshow"),
    "ps-dict-pop": postscript_dict_growth(b"pop"),
    "ps-dict-put": postscript_dict_growth(b"d exch 1 put"),
    "dicomdir-uv-short": dicomdir_record(b"\x28\x00\x04\x01UV\x08\x00" + b"\x01" * 8),
    "dicomdir-huge-length": dicomdir_record(b"\x11\x00\x10\x00OB\0\0\x00\x00\x00\xf0" + b"\0" * 4),
    "svg-use-rects": svg_use_fan_out('<rect id="l0" width="1" height="1"/>', 6, 10),
    "xlsx-shared-string-cells": xlsx_shared_string_cells,
    "fods-repeated-cells": fods_repeated_cells,
    "html-repeated-picture": html_repeated_picture,
    "reverse-text-1e4-pdf": reverse_long_text(10_000, "pdf"),
    "reverse-text-1e5-pdf": reverse_long_text(100_000, "pdf"),
    "reverse-text-1e6-pdf": reverse_long_text(1_000_000, "pdf"),
    "reverse-text-1e5-png": reverse_long_text(100_000, "png"),
    "reverse-text-1e5-docx": reverse_long_text(100_000, "docx"),
    "gif-huge-screen": gif_small_frame_huge_screen,
    "png-zero-4286": zero_png(4286),
    "png-zero-20000": zero_png(20000),
    "png-zero-30000": zero_png(30000),
    "png-zero-65535": zero_png(65535),
    "svg-use-texts": svg_use_fan_out('<text id="l0">' + "w" * 10000 + "</text>", 3, 100),
    **jpeg_recipes(),
}


# Recipes measured against a small twin of the same kind: their time as a ratio to the twin's.
TWINS = {
    "png-zero-65535": "png-zero-4286",
    "png-zero-30000": "png-zero-4286",
    "png-zero-20000": "png-zero-4286",
    "latex-mark-0x01": "latex-mark-0x02",
    "latex-mark-0x03": "latex-mark-0x02",
    "latex-mark-0x01-doc": "latex-mark-0x05-doc",
    "latex-align-300000": "latex-align-100",
    "md-aligned-300000": "md-aligned-100",
    "latex-sum-300000": "latex-sum-300",
    "latex-fraction-300000": "latex-fraction-1000",
    **{f"jpeg-scans-1e4-{k}": f"jpeg-six-scans-{k}" for k in ("jpg", "html", "pdf", "odt")},
    "jpeg-scans-1e5-jpg": "jpeg-six-scans-jpg",
    **{f"ps-fmap6-{k}": "ps-fmap2-show" for k in ("show", "width-only", "stringwidth", "cshow")},
    "ps-dict-put": "ps-dict-pop",
    **{f"jpeg-cut-{k}": f"jpeg-whole-{k}" for k in ("jpg", "html", "pdf", "odt")},
}


def run(name, make, timeout=900):
    work = tempfile.mkdtemp(prefix="lq-hostile-")
    try:
        file_name, data, mode, *beside = make()
        source = os.path.join(work, file_name)
        with open(source, "wb") as f:
            f.write(data)
        for beside_name, content in (beside[0] if beside else {}).items():  # files the input names
            with open(os.path.join(work, beside_name), "wb") as f:
                f.write(content)
        if mode.startswith("reverse:"):
            out = os.path.join(work, "out." + mode.split(":", 1)[1])
            mode = "reverse"
        else:
            out = os.path.join(work, "out")
        done = subprocess.run([sys.executable, "-c", CHILD, mode, source, out], capture_output=True, text=True,
                              env=os.environ, timeout=timeout)
        if done.returncode != 0:
            tail = done.stderr.strip().splitlines()[-1:] or [f"exit {done.returncode}"]
            result = {"outcome": f"crashed: {tail[0][:160]}"}
        else:
            result = json.loads(done.stdout)
        result["recipe"] = name
        result["input_bytes"] = len(data)
        return result
    except subprocess.TimeoutExpired:
        return {"recipe": name, "outcome": f"timeout after {timeout} s", "seconds": timeout}
    finally:
        shutil.rmtree(work, ignore_errors=True)


def peak_kib(argv):
    """GNU time's maximum RSS of argv, in KiB (None when it failed)."""
    done = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, capture_output=True, text=True)
    lines = done.stderr.strip().splitlines()
    return int(lines[-1]) if done.returncode == 0 and lines and lines[-1].isdigit() else None


def pdf_memory(sources, page_counts=(10, 100, 1000)):
    """Each source cut to each page count: our peak over import at jobs=1, mutool's peak."""
    work = tempfile.mkdtemp(prefix="lq-pdf-memory-")
    try:
        built = os.path.join(work, "text-1000.pdf")
        with open(built, "wb") as f:
            f.write(long_text_pdf.text_pdf(max(page_counts)))
        imported = peak_kib([sys.executable, "-c", "import lanternquill"])
        print(f"import alone: {imported / 1024:.1f} MiB")
        print(f"{'input':32} {'pages':>6} {'bytes':>9} {'ours MiB over import':>21} {'seconds':>8} {'mutool MiB':>11}")
        for source in [built] + list(sources):
            over = {}
            for pages in page_counts:
                cut = os.path.join(work, f"cut-{pages}.pdf")
                if subprocess.run(["qpdf", "--empty", "--pages", source, f"1-{pages}", "--", cut],
                                  capture_output=True).returncode not in (0, 3):
                    continue
                out = os.path.join(work, "out")
                code = (f"import lanternquill; lanternquill.convert({cut!r}, {out!r}, jobs=1, max_pages=10000)")
                start = time.perf_counter()
                ours = peak_kib([sys.executable, "-c", code])
                seconds = time.perf_counter() - start
                shutil.rmtree(out, ignore_errors=True)
                os.makedirs(out)
                peer = peak_kib(["mutool", "draw", "-q", "-F", "svg", "-o", os.path.join(out, "p%d.svg"), cut]) \
                    if shutil.which("mutool") else None
                shutil.rmtree(out, ignore_errors=True)
                over[pages] = (ours - imported) / 1024 if ours else None
                print(f"{os.path.basename(source)[:32]:32} {pages:>6} {os.path.getsize(cut):>9} "
                      f"{over[pages] if over[pages] is not None else float('nan'):>21.1f} {seconds:>8.2f} "
                      f"{peer / 1024 if peer else float('nan'):>11.1f}")
            low, high = over.get(min(page_counts)), over.get(max(page_counts))
            if low and high:
                print(f"{'':32} {max(page_counts)} / {min(page_counts)} pages: {high / low:.2f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--only", help="comma-separated recipe names")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--json", action="store_true")
    parser.add_argument("--timeout", type=int, default=900, help="seconds a recipe may run")
    parser.add_argument("--pdf-memory", nargs="*", metavar="PDF", help="PDF memory at 10, 100 and 1,000 pages")
    args = parser.parse_args()
    if args.pdf_memory is not None:
        pdf_memory(args.pdf_memory)
        return
    if args.list:
        print("\n".join(RECIPES))
        return
    names = args.only.split(",") if args.only else list(RECIPES)
    # A recipe's twin runs too, before it, so that the ratio is of one run.
    names = list(dict.fromkeys(n for name in names for n in ([TWINS[name]] if name in TWINS else []) + [name]))
    results = [run(name, RECIPES[name], args.timeout) for name in names]
    seconds = {r["recipe"]: r.get("seconds", 0) for r in results}
    for r in results:
        if r["recipe"] in TWINS and seconds.get(TWINS[r["recipe"]]):
            r["twin_ratio"] = r.get("seconds", 0) / seconds[TWINS[r["recipe"]]]
    if args.json:
        print(json.dumps(results, indent=1))
        return
    print(f"{'recipe':20} {'input':>10} {'peak MiB':>9} {'over import':>11} {'output':>12} {'seconds':>8}  outcome")
    for r in results:
        print(f"{r['recipe']:20} {r.get('input_bytes', 0):>10} {r.get('peak_mib', 0):>9.0f} "
              f"{r.get('peak_over_import_mib', 0):>11.0f} "
              f"{r.get('output_bytes', 0):>12} {r.get('seconds', 0):>8.2f}  {r['outcome']}"
              + (f" ({r['warnings']} warnings, report {r['report_bytes']} B)" if "warnings" in r else "")
              + (f" [{r['twin_ratio']:.1f}x {TWINS[r['recipe']]}]" if "twin_ratio" in r else ""))


if __name__ == "__main__":
    main()
