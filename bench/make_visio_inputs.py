#!/usr/bin/env python3
"""Writes built Visio drawings for bench/page_formats_bench.py: packages (with the content
types the peer asks for) and the same drawings as Visio 2003 XML, under
~/.cache/lanternquill-bench/pages/visio/. No Debian or npm package looked at ships Visio
files, so the Visio figures rest on these."""

import io
import math
import pathlib
import random
import sys
import zipfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests"))
from visio_builder import build_vdx, build_vsdx, shape  # noqa: E402

OUT = pathlib.Path.home() / ".cache" / "lanternquill-bench" / "pages" / "visio"
TYPES = ('<?xml version="1.0" encoding="utf-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/'
         'content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.'
         'relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>'
         '<Override PartName="/visio/document.xml" ContentType="application/vnd.ms-visio.drawing.main+xml"/>'
         '<Override PartName="/visio/pages/pages.xml" ContentType="application/vnd.ms-visio.pages+xml"/>'
         + "".join(f'<Override PartName="/visio/pages/page{i}.xml" ContentType="application/vnd.ms-visio.page+xml"/>'
                   for i in range(1, 9)) + "</Types>")


def with_types(data):
    src = zipfile.ZipFile(io.BytesIO(data))
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for item in src.infolist():
            z.writestr(item.filename, TYPES if item.filename == "[Content_Types].xml" else src.read(item.filename))
    return out.getvalue()


def drawing(n, rng):
    names = ["Process", "Decision", "Start/End", "Box"]
    box = [("MoveTo", {"X": 0, "Y": 0}), ("LineTo", {"X": 1, "Y": 0}), ("LineTo", {"X": 1, "Y": 0.6}),
           ("LineTo", {"X": 0, "Y": 0.6}), ("LineTo", {"X": 0, "Y": 0})]
    pages = []
    for _ in range(1 + n % 3):
        shapes = []
        for s in range(10 + 10 * n):
            x, y, name = rng.uniform(1, 7.5), rng.uniform(1, 10), rng.choice(names)
            cells = {"PinX": x, "PinY": y, "Width": 1, "Height": 0.6, "FillForegnd": "#%06x" % rng.randrange(1 << 24),
                     "LineColor": "#202020", "LineWeight": 0.01}
            # Every other shape carries its outline as rows, which the peer draws; the rest rely on
            # the fallback outlines chosen by name.
            shapes.append(shape(str(s + 1), name=f"{name}.{s}", cells=cells, rows=box if s % 2 == 0 else ()))
            if s % 3 == 0:
                ex, ey = rng.uniform(1, 7.5), rng.uniform(1, 10)
                length = math.hypot(ex - x, ey - y)
                line = {"BeginX": x, "BeginY": y, "EndX": ex, "EndY": ey, "LineWeight": 0.02,
                        "PinX": (x + ex) / 2, "PinY": (y + ey) / 2, "Width": length, "Height": 0,
                        "LocPinX": length / 2, "LocPinY": 0, "Angle": math.atan2(ey - y, ex - x)}
                route = [("MoveTo", {"X": 0, "Y": 0}), ("LineTo", {"X": length, "Y": 0})]
                shapes.append(shape(str(1000 + s), cells=line, rows=route))
        pages.append(shapes)
    return pages


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    rng = random.Random(7)
    for n in range(6):
        pages = drawing(n, rng)
        (OUT / f"built-{n}.vsdx").write_bytes(with_types(build_vsdx(pages)))
        (OUT / f"built-{n}.vdx").write_text(build_vdx(pages), encoding="utf-8")


if __name__ == "__main__":
    main()
