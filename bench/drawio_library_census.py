"""Which stencil-library shapes real draw.io diagrams use, and how the library painter did on
them: every diagram that bench/fetch_drawio.sh collected is converted; for each of the library
painter's shape names the census counts the cells that use it, the cells painted as numbered
parts, and the cells that fell back to the placeholder rectangle (with the warning). It also
lists conversions that failed, by message, and the most common unresolved-shape warnings.
There is no peer in Debian for these shapes, so the figures are ours alone.

With --fidelity, every fetched template that uses a library shape is scored against the
editor's preview picture twice, the way bench/drawio_bench.py --fidelity scores pages: as it
is, and with its library shape names made unknown, so that they fall back to the placeholder
rectangle. The difference is what painting the library shapes gains. Needs Pillow and NumPy.

With --scale, generated diagrams of 1,000, 10,000 and 100,000 library vertices (every
library name in turn, with the style values that make the branches repeat the most: 64 pie
slices, 64 rating symbols, 64 checkbox items, 64 gate inputs, 2048 stripes) are converted
and timed; the vertices grow tenfold from row to row and the time should too.

Run: bench/fetch_drawio.sh; PYTHONPATH=python python3 bench/drawio_library_census.py [--dir DIR] [--fidelity]
     PYTHONPATH=python python3 bench/drawio_library_census.py --scale
"""

import argparse
import base64
import collections
import glob
import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse
import zlib

from lanternquill import _native

REAL = os.path.expanduser("~/.cache/lanternquill-bench/drawio/templates")

LIBRARY = [
    "smileyFace", "mxgraph.ios.iPin", "mxgraph.c4.person", "mxgraph.ios.iBgMap", "mxgraph.ios7ui.icon",
    "mxgraph.gmdl.player", "mxgraph.ios.iLocBar", "mxgraph.networks.bus", "mxgraph.ios7ui.appBar",
    "mxgraph.ios7ui.slider", "mxgraph.sysml.actFinal", "mxgraph.ios.iBgStriped", "mxgraph.archimate3.tech",
    "mxgraph.bootstrap.image", "mxgraph.mockup.misc.pin", "mxgraph.archimate3.actor", "mxgraph.bootstrap.rating",
    "mxgraph.rackGeneral.plate", "mxgraph.android.statusBar", "mxgraph.infographic.banner",
    "mxgraph.ios7ui.pageControl", "mxgraph.ios7ui.downloadBar", "mxgraph.ios7ui.onOffButton",
    "mxgraph.archimate3.service", "mxgraph.eip.messageChannel", "mxgraph.mockup.misc.rating",
    "mxgraph.ios7ui.actionDialog", "mxgraph.mockup.forms.spinner", "mxgraph.bootstrap.radioButton",
    "mxgraph.rackGeneral.neatPatch", "mxgraph.eip.deadLetterChannel", "mxgraph.infographic.shadedCube",
    "mxgraph.archimate3.application", "mxgraph.infographic.pyramidStep", "mxgraph.rackGeneral.rackCabinet3",
    "mxgraph.mockup.containers.window", "mxgraph.mockup.graphics.pieChart", "mxgraph.infographic.shadedPyramid",
    "mxgraph.infographic.shadedTriangle", "mxgraph.mockup.forms.checkboxGroup", "mxgraph.mockup.containers.userMale",
    "mxgraph.lean_mapping.truck_shipment", "mxgraph.mockup.graphics.columnChart",
    "mxgraph.mockup.navigation.scrollBar", "mxgraph.bootstrap.leftButtonStriped",
    "mxgraph.infographic.bannerSingleFold", "mxgraph.infographic.circularCallout2",
    "mxgraph.mockup.containers.videoPlayer", "mxgraph.mockup.containers.browserWindow",
    "mxgraph.electrical.logic_gates.logic_gate", "mxgraph.networks2.icon",
]


def diagram_models(text):
    """The model XML of every diagram of a file (plain, or Base64 of raw DEFLATE)."""
    models = []
    for match in re.finditer(r"<diagram\b[^>]*>(.*?)</diagram>", text, re.S):
        body = match.group(1).strip()
        if body.startswith("<"):
            models.append(body)
            continue
        try:
            models.append(urllib.parse.unquote(zlib.decompress(base64.b64decode(body), -15).decode("utf-8")))
        except (ValueError, zlib.error, UnicodeDecodeError):
            pass
    return models or [text]


def library_cells(text):
    """(cell id, shape) of the vertices whose style names a library shape."""
    found = []
    for model in diagram_models(text):
        for tag in re.findall(r"<mxCell\b[^>]*>", model):
            style = re.search(r'\bstyle="([^"]*)"', tag)
            cell_id = re.search(r'\bid="([^"]*)"', tag)
            if not style or not cell_id:
                continue
            shape = re.search(r"(?:^|;)shape=([^;]*)", html.unescape(style.group(1)))
            if shape and shape.group(1) in LIBRARY:
                found.append((html.unescape(cell_id.group(1)), shape.group(1)))
    return found


ICON_KEYS = ("resIcon", "prIcon", "grIcon")


def vertex_shapes(text):
    """(shape name, icon name or None) of every vertex cell: the style's shape=, else its
    first token when that is no key=value pair, else "rect"."""
    found = []
    for model in diagram_models(text):
        for tag in re.findall(r"<mxCell\b[^>]*>", model):
            if not re.search(r'\bvertex="1"', tag):
                continue
            style = re.search(r'\bstyle="([^"]*)"', tag)
            style = html.unescape(style.group(1)) if style else ""
            shape = re.search(r"(?:^|;)shape=([^;]*)", style)
            first = style.split(";", 1)[0]
            name = shape.group(1) if shape else (first if first and "=" not in first else "rect")
            icon = None
            for key in ICON_KEYS:
                match = re.search(rf"(?:^|;){key}=([^;]*)", style)
                if match and match.group(1):
                    icon = match.group(1)
            found.append((name, icon))
    return found


def plain_file(models):
    """An uncompressed file of the given diagram models."""
    return "<mxfile>" + "".join(f'<diagram id="d{i}">{m}</diagram>' for i, m in enumerate(models)) + "</mxfile>"


def score_against_preview(text, png, work):
    """1 - mean grey difference between our first page and the editor's preview, both cropped
    to their drawn content, and the same score of a blank page."""
    import numpy
    from PIL import Image
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from drawio_bench import content_box, flattened
    source = os.path.join(work, "diagram.drawio")
    with open(source, "w", encoding="utf-8") as handle:
        handle.write(text)
    out = tempfile.mkdtemp(dir=work)
    _native._convert_json(source, out)
    preview = flattened(png)
    box = content_box(preview)
    if box is None:
        return None
    preview = preview.crop(box)
    raster = os.path.join(out, "page.png")
    subprocess.run(["rsvg-convert", "-w", str(max(8 * preview.size[0], 600)), "-b", "white",
                    os.path.join(out, "page-0001.svg"), "-o", raster], check=True)
    ours = flattened(raster)
    ours_box = content_box(ours)
    if ours_box is None:
        return 0.0, 1 - numpy.abs(numpy.asarray(preview, dtype=numpy.float64) - 255).mean() / 255
    ours = ours.crop(ours_box).resize(preview.size, Image.LANCZOS)
    a = numpy.asarray(preview, dtype=numpy.float64)
    b = numpy.asarray(ours, dtype=numpy.float64)
    return 1 - numpy.abs(a - b).mean() / 255, 1 - numpy.abs(a - 255).mean() / 255


def fidelity(files):
    rows = []
    work = tempfile.mkdtemp(prefix="drawio-lib-fid-")
    try:
        for path in files:
            png = path[:-4] + ".png"
            text = open(path, encoding="utf-8", errors="replace").read()
            if not os.path.exists(png) or not library_cells(text):
                continue
            models = diagram_models(text)
            unknown = [re.sub(r"(shape=)(" + "|".join(map(re.escape, LIBRARY)) + r")(?=;|&quot;|\")", r"\1\2Unknown", m)
                       for m in models]
            painted = score_against_preview(plain_file(models), png, work)
            placeholder = score_against_preview(plain_file(unknown), png, work)
            if painted and placeholder:
                rows.append((painted[0], placeholder[0], painted[1], os.path.relpath(path, REAL)))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if not rows:
        print("fidelity: no template with a library shape and a preview")
        return
    mean = lambda values: sum(values) / len(values)  # noqa: E731
    print(f"fidelity of the {len(rows)} templates with library shapes: painted {mean([r[0] for r in rows]):.4f}, "
          f"as placeholder rectangles {mean([r[1] for r in rows]):.4f}, blank page {mean([r[2] for r in rows]):.4f}")
    for painted, placeholder, blank, name in rows:
        print(f"  {painted:.4f} vs {placeholder:.4f} (blank {blank:.4f})  {name}")


HEAVY_STYLES = {
    "mxgraph.mockup.graphics.pieChart": "parts=" + ",".join(["1"] * 64),
    "mxgraph.bootstrap.rating": "grade=64;ratingScale=64",
    "mxgraph.mockup.misc.rating": "grade=64;ratingScale=64",
    "mxgraph.mockup.forms.checkboxGroup": "mainText=" + ",".join(["+a"] * 64),
    "mxgraph.electrical.logic_gates.logic_gate": "numInputs=64",
    "mxgraph.networks2.icon": "network2bgFillColor=#3366ff",
}


def scale():
    for count in (1000, 10000, 100000):
        cells = []
        for i in range(count):
            name = LIBRARY[i % len(LIBRARY)]
            size = 'width="10240" height="60"' if name == "mxgraph.ios.iBgStriped" else 'width="120" height="80"'
            cells.append(f'<mxCell id="c{i}" style="shape={name};{HEAVY_STYLES.get(name, "")}" vertex="1" parent="1">'
                         f'<mxGeometry x="{(i % 100) * 130}" y="{(i // 100) * 90}" {size} as="geometry"/></mxCell>')
        text = ('<mxGraphModel><root><mxCell id="0"/><mxCell id="1" parent="0"/>' + "".join(cells)
                + "</root></mxGraphModel>")
        with tempfile.TemporaryDirectory() as work:
            source = os.path.join(work, "library.drawio")
            with open(source, "w", encoding="utf-8") as handle:
                handle.write(text)
            out = os.path.join(work, "out")
            os.mkdir(out)
            start = time.perf_counter()
            report = json.loads(_native._convert_json(source, out, max_xml_events=100000000))
            elapsed = time.perf_counter() - start
            size = os.path.getsize(os.path.join(out, "page-0001.svg"))
        print(f"{count:7d} library vertices: {elapsed:.3f} s, {count / elapsed:,.0f} vertices/s, "
              f"page {size / 1e6:.1f} MB, {len(report['warnings'])} warnings")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", default=REAL)
    parser.add_argument("--fidelity", action="store_true", help="score against the editor's previews")
    parser.add_argument("--scale", action="store_true", help="time generated diagrams of library vertices")
    parser.add_argument("--stencils", action="store_true",
                        help="pass the stencil libraries that bench/fetch_drawio.sh fetched")
    args = parser.parse_args()
    if args.scale:
        scale()
        return
    files = sorted(glob.glob(os.path.join(args.dir, "**", "*.xml"), recursive=True)
                   + glob.glob(os.path.join(args.dir, "**", "*.drawio"), recursive=True))
    # Only diagram files: the template folder also holds its index of libraries.
    files = [f for f in files if re.search(r"<(mxfile|mxGraphModel)\b", open(f, encoding="utf-8",
                                                                              errors="replace").read(4096))]
    if not files:
        sys.exit(f"no diagrams under {args.dir}; run bench/fetch_drawio.sh first")
    if args.fidelity:
        fidelity(files)
        return
    vertices = 0
    warned_cells = collections.Counter()
    icon_cells = 0
    icon_warned = 0
    options = {}
    if args.stencils:
        options["stencil_paths"] = [os.path.join(os.path.dirname(REAL), "stencils")]
    used = collections.Counter()
    painted = collections.Counter()
    fallback = collections.Counter()
    failures = collections.Counter()
    unresolved = collections.Counter()
    seconds = 0.0
    for path in files:
        text = open(path, encoding="utf-8", errors="replace").read()
        cells = library_cells(text)
        with tempfile.TemporaryDirectory() as out:
            start = time.perf_counter()
            try:
                report = json.loads(_native._convert_json(path, out, **options))
            except Exception as error:  # noqa: BLE001 - the census counts every failure
                failures[str(error).split(":")[0] + ": " + str(error)[:120]] += 1
                continue
            seconds += time.perf_counter() - start
            svg = "".join(open(os.path.join(out, page["svg"]), encoding="utf-8").read() for page in report["pages"])
        ids = set(re.findall(r'\bid="(drawio-[^"]*)"', svg))
        warned = set()
        for warning in report["warnings"]:
            match = re.match(r"drawio shape '([^']*)'", warning)
            if match:
                unresolved[match.group(1)] += 1
                warned.add(match.group(1))
        # A vertex falls back to a placeholder when its shape, or the icon it carries, is
        # named by a placeholder warning of its file; an icon-carrying vertex whose icon is
        # neither drawn nor warned about loses it silently.
        for name, icon in vertex_shapes(text):
            vertices += 1
            if name in warned or (icon and icon in warned):
                warned_cells[name] += 1
            if icon:
                icon_cells += 1
                icon_warned += 1 if icon in warned or name in warned else 0
        for cell_id, shape in cells:
            used[shape] += 1
            if f"drawio-{cell_id}-part-1" in ids:
                painted[shape] += 1
            elif f"drawio-{cell_id}" in ids:
                fallback[shape] += 1
    print(f"{len(files)} diagrams, {len(failures)} failure kinds, {sum(failures.values())} failed files, "
          f"{seconds:.2f} s converting")
    for message, count in failures.most_common():
        print(f"  failed {count}: {message}")
    print(f"library shapes used: {sum(used.values())} cells of {len(used)} names; "
          f"painted {sum(painted.values())}, rectangle fallback {sum(fallback.values())}")
    for shape, count in used.most_common():
        print(f"  {count:4d} {shape}: painted {painted[shape]}, fallback {fallback[shape]}")
    total_warned = sum(warned_cells.values())
    print(f"vertex cells: {vertices}; placeholder with a warning: {total_warned} "
          f"({100 * total_warned / max(vertices, 1):.1f} %); icon-carrying cells {icon_cells}, "
          f"of them warned {icon_warned}")
    for shape, count in warned_cells.most_common(10):
        print(f"  {count:4d} placeholder cells of {shape}")
    print("most common shape warnings (files):")
    for shape, count in unresolved.most_common(15):
        print(f"  {count:4d} {shape}")


if __name__ == "__main__":
    main()
