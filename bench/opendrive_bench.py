#!/usr/bin/env python3
"""OpenDRIVE networks against an independent reference: Debian has no OpenDRIVE peer, so
the road count is taken with ElementTree and the reference lines are computed here from the
same file (lines, and arcs through their centre of curvature, sampled every 0.5 degree),
drawn as an SVG of the same page size and fit, and compared with our page as masks (both
rasterised by rsvg-convert, cropped, scaled: intersection over union, exact and within 3 px).

Inputs: the .xodr files given, else the committed fixtures (tests/golden/maps/*.xodr,
fuzz/corpus/opendrive_fuzz/*.xodr) and three generated networks (a ring road of arcs, a
grid of lines far from the origin, a winding road of alternating arcs).

    python3 bench/opendrive_bench.py [FILES...]
"""

import json
import math
import pathlib
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

from PIL import Image, ImageChops, ImageFilter

ROOT = pathlib.Path(__file__).resolve().parent.parent


def ours_into(path, out):
    """(error text or None, report, output directory) of one in-process conversion."""
    sys.path.insert(0, str(ROOT / "python"))
    from lanternquill import _native
    try:
        return None, json.loads(_native._convert_json(str(path), str(out))), out
    except Exception as error:  # noqa: BLE001 - every failure is reported by its message
        return str(error), None, None


def drawn_mask(png_path, size=(400, 400)):
    """The drawn pixels of a raster, cropped to their box and scaled to `size`."""
    image = Image.open(png_path).convert("RGBA")
    background = Image.new("RGBA", image.size, (255, 255, 255, 255))
    flat = Image.alpha_composite(background, image).convert("L")
    mask = flat.point(lambda v: 255 if v < 245 else 0)
    box = mask.getbbox()
    if box is None:
        return None
    return mask.crop(box).resize(size, Image.NEAREST)


def iou(a, b):
    both = ImageChops.multiply(a, b).histogram()[255]
    either = ImageChops.lighter(a, b).histogram()[255]
    return round(both / either, 4) if either else None


def agreement(ours_svg, peer_svg, tmp):
    """Intersection over union of the two pages' drawn pixels, exact and within 3 pixels."""
    masks = []
    for name, svg in (("ours", ours_svg), ("peer", peer_svg)):
        png = pathlib.Path(tmp) / f"{name}.png"
        if subprocess.run(["rsvg-convert", "-w", "1200", str(svg), "-o", str(png)],
                          capture_output=True).returncode != 0:
            return None
        masks.append(drawn_mask(png))
    if None in masks:
        return None
    return {"exact": iou(*masks), "within_3px": iou(*(m.filter(ImageFilter.MaxFilter(7)) for m in masks))}


def reference_lines(path):
    root = ET.parse(path).getroot()
    lines = []
    for road in root.findall("road"):
        plan = road.find("planView")
        if plan is None:
            continue
        for g in plan.findall("geometry"):
            try:
                x, y, hdg, length = (float(g.get(k)) for k in ("x", "y", "hdg", "length"))
            except (TypeError, ValueError):
                continue
            kids = list(g)
            if not kids:
                continue
            if kids[0].tag == "line":
                lines.append([(x, y), (x + length * math.cos(hdg), y + length * math.sin(hdg))])
            elif kids[0].tag == "arc":
                k = float(kids[0].get("curvature"))
                r = 1 / k
                cx, cy = x - r * math.sin(hdg), y + r * math.cos(hdg)
                sweep = length * k
                n = max(2, int(abs(sweep) / math.radians(0.5)) + 1)
                pts = []
                for j in range(n + 1):
                    a = hdg - math.pi / 2 + sweep * j / n
                    pts.append((cx + abs(r) * math.cos(a) * (1 if k > 0 else -1),
                                cy + abs(r) * math.sin(a) * (1 if k > 0 else -1)))
                lines.append(pts)
    return len(root.findall("road")), lines


def reference_svg(lines, dest):
    xs = [p[0] for line in lines for p in line]
    ys = [p[1] for line in lines for p in line]
    w, h = max(max(xs) - min(xs), 1e-9), max(max(ys) - min(ys), 1e-9)
    s = min(1120 / w, 720 / h)
    ox = (1120 - (max(xs) - min(xs)) * s) / 2 + 40
    oy = (720 - (max(ys) - min(ys)) * s) / 2 + 40
    paths = []
    for line in lines:
        d = " ".join(f"{'M' if i == 0 else 'L'} {(x - min(xs)) * s + ox:.3f} {800 - oy - (y - min(ys)) * s:.3f}"
                     for i, (x, y) in enumerate(line))
        paths.append(f'<path d="{d}" fill="none" stroke="#1D4ED8" stroke-width="2"/>')
    dest.write_text('<svg xmlns="http://www.w3.org/2000/svg" width="1200" height="800">' + "".join(paths) + "</svg>")


def generated(tmp):
    def doc(roads):
        return "<OpenDRIVE><header/>" + "".join(roads) + "</OpenDRIVE>"

    def road(geoms):
        return "<road><planView>" + "".join(geoms) + "</planView></road>"

    def geom(x, y, hdg, length, shape):
        return f"<geometry x='{x}' y='{y}' hdg='{hdg}' length='{length}'>{shape}</geometry>"

    files = {}
    ring = [geom(100 * math.cos(a - math.pi / 2), 100 * math.sin(a - math.pi / 2), a, 100 * math.pi / 2,
                 "<arc curvature='0.01'/>") for a in (0, math.pi / 2, math.pi, 3 * math.pi / 2)]
    files["ring"] = doc([road(ring)])
    grid = [road([geom(500000 + 100 * i, 4000000, math.pi / 2, 400, "<line/>")]) for i in range(5)]
    grid += [road([geom(500000, 4000000 + 100 * i, 0, 400, "<line/>")]) for i in range(5)]
    files["grid_far"] = doc(grid)
    x, y, hdg, geoms = 0.0, 0.0, 0.0, []
    for i in range(12):
        k = 0.02 if i % 2 == 0 else -0.02
        length = 60.0
        geoms.append(geom(x, y, hdg, length, f"<arc curvature='{k}'/>"))
        x, y = x + (math.sin(hdg + length * k) - math.sin(hdg)) / k, y + (math.cos(hdg) - math.cos(hdg + length * k)) / k
        hdg += length * k
    files["winding"] = doc([road(geoms)])
    out = []
    for name, text in files.items():
        p = tmp / f"{name}.xodr"
        p.write_text(text)
        out.append(p)
    return out


def main():
    tmp = pathlib.Path(tempfile.mkdtemp(prefix="odr-"))
    paths = [pathlib.Path(a) for a in sys.argv[1:]] or (
        sorted((ROOT / "tests/golden/maps").glob("*.xodr")) + sorted((ROOT / "fuzz/corpus/opendrive_fuzz").glob("*.xodr"))
        + generated(tmp))
    for i, path in enumerate(paths):
        error, report, out = ours_into(path, tmp / f"o{i}")
        roads, lines = reference_lines(path)
        row = {"file": path.name, "roads_elementtree": roads}
        if error:
            row["error"] = error
        else:
            svg = out / report["pages"][0]["svg"]
            title = svg.read_text(encoding="utf-8").split("<title>", 1)[1].split("</title>", 1)[0]
            row["roads_ours"] = int(title.split("\u2014 ", 1)[1].split(" roads", 1)[0])
            reference = tmp / f"ref{i}.svg"
            reference_svg(lines, reference)
            row["ink"] = agreement(svg, reference, tmp)
        print(json.dumps(row), flush=True)


if __name__ == "__main__":
    main()
