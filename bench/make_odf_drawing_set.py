#!/usr/bin/env python3
"""Fresh OpenDocument drawings for bench/odf_drawing_ink_bench.py, written here as flat XML
and saved again by the office suite (`soffice --headless --convert-to odg/odp/odt`), so that
the files measured are the suite's own:

- stencils: one drawing per preset shape the suite knows (its ODF and OOXML presets), which
  it saves as custom shapes whose enhanced paths are built from equations and modifiers;
- pictures: text documents, presentations and drawings holding GIF, BMP and TIFF pictures
  (palette, transparency, grey, sizes from 1 to 300 pixels);
- gradients: presentations whose master page has a gradient background (every draw:style,
  several angles and borders) and shapes with gradient fills;
- page frames: text documents with coloured bands, corner squares, address boxes and a logo
  anchored to their first page;
- active SVG: text documents and drawings whose SVG picture holds a script, an event
  attribute or a foreign object.

Nothing is committed: the files land in DIR/files (default ~/.cache/lanternquill-bench/odf-made).

    /usr/bin/python3 bench/make_odf_drawing_set.py [DIR]"""

import os
import pathlib
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests"))
from odf_builder import NAMESPACES, manifest  # noqa: E402
from raster_image_builder import bmp, gif, tiff  # noqa: E402

PRESETS = """rectangle round-rectangle ellipse diamond isosceles-triangle right-triangle parallelogram trapezoid
hexagon octagon cross star5 right-arrow pentagon-right cube can ring line-callout-1 line-callout-2 chevron pentagon
forbidden star8 rectangular-callout round-rectangular-callout round-callout paper left-arrow down-arrow up-arrow
left-right-arrow up-down-arrow bang lightning heart quad-arrow left-arrow-callout right-arrow-callout
up-arrow-callout down-arrow-callout left-right-arrow-callout up-down-arrow-callout quad-arrow-callout quad-bevel
left-bracket right-bracket left-brace right-brace star24 striped-right-arrow notched-right-arrow block-arc smiley
vertical-scroll horizontal-scroll circular-arrow cloud-callout flowchart-process flowchart-decision flowchart-data
flowchart-predefined-process flowchart-internal-storage flowchart-document flowchart-multidocument
flowchart-terminator flowchart-preparation flowchart-manual-input flowchart-manual-operation flowchart-connector
flowchart-card flowchart-punched-tape flowchart-summing-junction flowchart-or flowchart-collate flowchart-sort
flowchart-extract flowchart-merge flowchart-stored-data flowchart-sequential-access flowchart-magnetic-disk
flowchart-direct-access-storage flowchart-display flowchart-delay sun moon bracket-pair brace-pair star4
circle-pie frame octagon-bevel diamond-bevel up-right-arrow up-right-down-arrow corner-right-arrow split-arrow
split-round-arrow s-sharped-arrow concave-star6 star6 star12 signet flower puzzle teardrop sinusoid mso-spt100
mso-spt21 mso-spt89 ooxml-roundRect ooxml-arc ooxml-chord ooxml-pie ooxml-blockArc ooxml-donut ooxml-wave
ooxml-doubleWave ooxml-cloud ooxml-gear6 ooxml-gear9 ooxml-heart ooxml-moon ooxml-smileyFace ooxml-sun
ooxml-leftCircularArrow ooxml-circularArrow ooxml-curvedRightArrow ooxml-curvedUpArrow ooxml-teardrop ooxml-frame
ooxml-halfFrame ooxml-corner ooxml-diagStripe ooxml-plaque ooxml-can ooxml-cube ooxml-bevel ooxml-foldedCorner
ooxml-wedgeEllipseCallout ooxml-wedgeRoundRectCallout ooxml-cloudCallout ooxml-ribbon ooxml-ribbon2
ooxml-ellipseRibbon ooxml-verticalScroll ooxml-horizontalScroll ooxml-star32 ooxml-irregularSeal1
ooxml-irregularSeal2 ooxml-flowChartOfflineStorage ooxml-flowChartMagneticTape ooxml-snip2DiagRect
ooxml-round2SameRect ooxml-mathMultiply ooxml-mathNotEqual ooxml-noSmoking ooxml-lightningBolt
ooxml-uturnArrow ooxml-bentArrow ooxml-swooshArrow ooxml-leftRightRibbon ooxml-chartPlus ooxml-funnel
ooxml-pieWedge ooxml-nonIsoscelesTrapezoid ooxml-heptagon ooxml-decagon ooxml-dodecagon""".split()

RED, BLUE = (200, 30, 30), (30, 60, 200)


def flat_document(kind, body, styles="", automatic="", master=""):
    mimetype = {"drawing": "graphics", "presentation": "presentation", "text": "text"}[kind]
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n<office:document {NAMESPACES} office:version="1.3" '
            f'office:mimetype="application/vnd.oasis.opendocument.{mimetype}"><office:styles>{styles}</office:styles>'
            f'<office:automatic-styles>{automatic}</office:automatic-styles><office:master-styles>{master}'
            f'</office:master-styles><office:body><office:{kind}>{body}</office:{kind}></office:body>'
            '</office:document>')


def packaged(kind, body, entries, automatic=""):
    """A package the suite opens (a picture needs a package), saved again by the suite."""
    mimetype = {"drawing": "graphics", "presentation": "presentation", "text": "text"}[kind]
    mime = f"application/vnd.oasis.opendocument.{mimetype}"
    content = (f'<?xml version="1.0" encoding="UTF-8"?>\n<office:document-content {NAMESPACES} office:version="1.3">'
               f'<office:automatic-styles>{automatic}</office:automatic-styles><office:body><office:{kind}>{body}'
               f'</office:{kind}></office:body></office:document-content>')
    out = tempfile.SpooledTemporaryFile()
    with zipfile.ZipFile(out, "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype"), mime, compress_type=zipfile.ZIP_STORED)
        z.writestr("content.xml", content)
        z.writestr("META-INF/manifest.xml", manifest(mime, ["content.xml"] + list(entries)))
        for name, data in entries.items():
            z.writestr(name, data)
    out.seek(0)
    return out.read()


def stencils():
    style = ('<style:style style:name="s" style:family="graphic"><style:graphic-properties draw:stroke="solid" '
             'svg:stroke-color="#000000" svg:stroke-width="0.05cm" draw:fill="solid" draw:fill-color="#ffffff"/>'
             '</style:style>')
    for name in PRESETS:
        shape = ('<draw:custom-shape draw:style-name="s" svg:x="1cm" svg:y="1cm" svg:width="6cm" svg:height="4cm">'
                 f'<draw:enhanced-geometry draw:type="{name}"/></draw:custom-shape>')
        yield f"stencil-{name}.fodg", "odg", flat_document("drawing", f'<draw:page draw:name="P">{shape}</draw:page>',
                                                          styles=style)


def pictures():
    squares = [[RED if (x // 8 + y // 8) % 2 else BLUE for x in range(40)] for y in range(40)]
    kinds = {
        "gif": gif((40, 40), [RED, BLUE], [{"rows": [[(x // 8 + y // 8) % 2 for x in range(40)] for y in range(40)]}]),
        "gif-transparent": gif((30, 20), [RED, BLUE], [{"rows": [[x % 2 for x in range(30)] for _ in range(20)],
                                                          "transparent": 1}]),
        "bmp": bmp(squares), "bmp-tall": bmp([[RED] * 3 for _ in range(300)]),
        "tiff": tiff(squares), "tiff-grey": tiff([[x * 6 for x in range(40)] for _ in range(40)], photometric=1,
                                                 samples=1),
    }
    for name, data in kinds.items():
        ext = name.split("-")[0].replace("tiff", "tif")
        href = f"Pictures/{name}.{ext}"
        frame = (f'<draw:frame text:anchor-type="as-char" svg:x="2cm" svg:y="2cm" svg:width="6cm" svg:height="6cm">'
                 f'<draw:image xlink:href="{href}"/></draw:frame>')
        yield f"picture-{name}.odt", "odt", packaged("text", f"<text:p>Before {frame} after</text:p>", {href: data})
        yield f"picture-{name}.odp", "odp", packaged("presentation", f"<draw:page>{frame}</draw:page>", {href: data})
        yield f"picture-{name}.odg", "odg", packaged("drawing", f"<draw:page>{frame}</draw:page>", {href: data})


def gradients():
    cases = [("linear", 'draw:angle="0"'), ("linear-30", 'draw:angle="30deg" draw:border="20%"'),
             ("linear-135", 'draw:angle="135deg"'), ("axial", 'draw:angle="0" draw:border="10%"'),
             ("axial-90", 'draw:angle="90deg"'), ("radial", 'draw:cx="50%" draw:cy="50%"'),
             ("radial-corner", 'draw:cx="20%" draw:cy="20%" draw:border="20%"'),
             ("ellipsoid", 'draw:cx="50%" draw:cy="50%" draw:angle="0"'),
             ("square", 'draw:cx="50%" draw:cy="50%" draw:angle="0"'),
             ("rectangular", 'draw:cx="50%" draw:cy="50%" draw:angle="0"')]
    layout = ('<style:page-layout style:name="L"><style:page-layout-properties fo:page-width="28cm" '
              'fo:page-height="15.75cm"/></style:page-layout>')
    for name, attrs in cases:
        style = name.split("-")[0]
        gradient = (f'<draw:gradient draw:name="g" draw:style="{style}" draw:start-color="#1c3a66" '
                    f'draw:end-color="#ffd320" {attrs}/>'
                    '<style:style style:name="shape" style:family="graphic"><style:graphic-properties draw:fill="gradient" '
                    'draw:fill-gradient-name="g" draw:stroke="none"/></style:style>')
        automatic = (layout + '<style:style style:name="dp1" style:family="drawing-page"><style:drawing-page-properties '
                     'draw:fill="gradient" draw:fill-gradient-name="g"/></style:style>')
        master = '<style:master-page style:name="M" style:page-layout-name="L" draw:style-name="dp1"/>'
        body = ('<draw:page draw:name="S" draw:master-page-name="M"><draw:rect draw:style-name="shape" svg:x="18cm" '
                'svg:y="2cm" svg:width="8cm" svg:height="5cm"/><draw:frame svg:x="2cm" svg:y="2cm" svg:width="12cm" '
                'svg:height="3cm"><draw:text-box><text:p>Gradient background</text:p></draw:text-box></draw:frame>'
                '</draw:page>')
        yield f"gradient-{name}.fodp", "odp", flat_document("presentation", body, gradient, automatic, master)


def page_frames():
    styles = ('<style:style style:name="band" style:family="graphic"><style:graphic-properties draw:fill="solid" '
              'draw:fill-color="{colour}" fo:background-color="{colour}" style:run-through="background" '
              'style:wrap="run-through" fo:border="none" fo:padding="0.3cm"/></style:style>'
              '<style:style style:name="square" style:family="graphic"><style:graphic-properties draw:fill="solid" '
              'draw:fill-color="#2a6099" draw:stroke="none" style:run-through="background" style:wrap="run-through"/>'
              '</style:style><style:style style:name="box" style:family="graphic"><style:graphic-properties '
              'fo:border="0.06pt solid #000000" style:wrap="run-through" style:run-through="foreground"/></style:style>'
              '<style:style style:name="T" style:family="paragraph"><style:text-properties fo:font-size="22pt" '
              'fo:color="#ffffff"/></style:style>')
    letter = ("<text:p>Dear reader,</text:p>" + "".join(
        f"<text:p>Paragraph {i} of the letter says what the letter says, at the length a letter says it.</text:p>"
        for i in range(12)) + "<text:p>Yours sincerely,</text:p>")
    for name, colour, height in [("band-red", "#b05648", "70pt"), ("band-green", "#3f7f3f", "3cm"),
                                 ("band-blue", "#1c3a66", "4cm")]:
        band = (f'<draw:frame draw:style-name="band" text:anchor-type="page" text:anchor-page-number="1" svg:x="0cm" '
                f'svg:y="0cm" svg:width="21cm" svg:height="{height}"><draw:text-box><text:p text:style-name="T">'
                'Company letterhead</text:p></draw:text-box></draw:frame>')
        square = ('<draw:rect draw:style-name="square" text:anchor-type="page" text:anchor-page-number="1" '
                  'svg:x="19cm" svg:y="27.7cm" svg:width="2cm" svg:height="2cm"/>')
        address = ('<draw:frame draw:style-name="box" text:anchor-type="page" text:anchor-page-number="1" svg:x="2cm" '
                   'svg:y="5cm" svg:width="8cm" svg:height="3cm"><draw:text-box><text:p>Ms A. Reader</text:p>'
                   '<text:p>1 Letter Lane</text:p><text:p>Town</text:p></draw:text-box></draw:frame>')
        spacer = "<text:p/>" * 10
        yield (f"page-frames-{name}.fodt", "odt",
               flat_document("text", band + square + address + spacer + letter, automatic=styles.format(colour=colour)))


def active_svg():
    bodies = {
        "script": '<script>alert(1)</script><rect width="40" height="20" fill="#c00"/>',
        "onload": '<rect width="40" height="20" fill="#c00" onclick="alert(1)"/>',
        "foreign": '<foreignObject width="40" height="20"><p>x</p></foreignObject><rect width="40" height="10"/>',
    }
    for name, inner in bodies.items():
        svg = f'<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20" viewBox="0 0 40 20">{inner}</svg>'
        frame = ('<draw:frame text:anchor-type="as-char" svg:x="2cm" svg:y="2cm" svg:width="8cm" svg:height="4cm">'
                 '<draw:image xlink:href="Pictures/a.svg"/></draw:frame>')
        entries = {"Pictures/a.svg": svg}
        yield f"svg-{name}.odt", "odt", packaged("text", f"<text:p>Before {frame} after</text:p>", entries)
        yield f"svg-{name}.odg", "odg", packaged("drawing", f"<draw:page>{frame}</draw:page>", entries)


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else os.path.expanduser("~/.cache/lanternquill-bench/odf-made"))
    (root / "files").mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        written = {}
        for generate in (stencils, pictures, gradients, page_frames, active_svg):
            for name, target, data in generate():
                path = pathlib.Path(tmp) / name
                path.write_bytes(data if isinstance(data, bytes) else data.encode())
                written.setdefault(target, []).append(path)
        for target, paths in written.items():
            todo = [p for p in paths if not (root / "files" / (p.stem + "." + target)).exists()]
            if todo:
                subprocess.run(["soffice", f"-env:UserInstallation=file://{root}/lo-profile", "--headless",
                                "--convert-to", target, "--outdir", str(root / "files")] + [str(p) for p in todo],
                               capture_output=True, timeout=3600, check=False)
    print(f"make_odf_drawing_set: {len(list((root / 'files').iterdir()))} files in {root / 'files'}")


if __name__ == "__main__":
    main()
