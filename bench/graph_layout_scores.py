"""Layout scores of one graph page, read from the SVG alone, the same way for our pages and
for `dot -Tsvg` pages: edge crossings, page area and aspect, node labels wider than their
node's outline, and edges that pass through a node that is not one of their ends.

Our pages: edge curves are the stroked paths without fill, node outlines the stroked and
filled paths (cluster frames carry an id starting with "cluster" and are skipped), node
labels the 13-point texts. Dot's pages: the `g` elements of class node, edge and cluster.
Labels are measured with a metric-compatible font (Liberation Sans for our Helvetica,
Liberation Serif for dot's Times) when Pillow and the fonts are there, else at 0.55 em.
"""

import collections
import math
import re
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
NUMBER = re.compile(r"-?\d+(?:\.\d+)?(?:e-?\d+)?")
# Crossings are counted only while a page has no more edge segments than this.
MAX_SEGMENTS = 400000

try:
    from PIL import ImageFont
    _FONTS = {}

    def text_width(text, size, serif):
        key = (round(size * 4), serif)
        if key not in _FONTS:
            name = "LiberationSerif-Regular.ttf" if serif else "LiberationSans-Regular.ttf"
            try:
                _FONTS[key] = ImageFont.truetype(f"/usr/share/fonts/truetype/liberation/{name}", key[0])
            except OSError:
                _FONTS[key] = None
        font = _FONTS[key]
        if font is None:
            return 0.55 * size * len(text)
        return font.getlength(text) / 4
except ImportError:  # pragma: no cover
    def text_width(text, size, serif):
        return 0.55 * size * len(text)


def path_points(d, steps=12, line_steps=1):
    """A polyline along path data of absolute M, L, H, V, C and Z commands: `steps` points
    per curve and `line_steps` per straight line."""
    points = []
    x = y = sx = sy = 0.0
    for command, numbers in re.findall(r"([MLHVCZmlhvcz])([^MLHVCZmlhvcz]*)", d):
        values = [float(v) for v in NUMBER.findall(numbers)]
        if command == "M":
            x, y = values[0], values[1]
            sx, sy = x, y
            points.append((x, y))
            values = values[2:]
            command = "L"
        if command == "L":
            for i in range(0, len(values) - 1, 2):
                for k in range(1, line_steps + 1):
                    t = k / line_steps
                    points.append((x + (values[i] - x) * t, y + (values[i + 1] - y) * t))
                x, y = values[i], values[i + 1]
        elif command == "H":
            for v in values:
                x = v
                points.append((x, y))
        elif command == "V":
            for v in values:
                y = v
                points.append((x, y))
        elif command == "C":
            for i in range(0, len(values) - 5, 6):
                x1, y1, x2, y2, x3, y3 = values[i:i + 6]
                for k in range(1, steps + 1):
                    t = k / steps
                    u = 1 - t
                    points.append((u * u * u * x + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x3,
                                   u * u * u * y + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3))
                x, y = x3, y3
        elif command in "Zz":
            x, y = sx, sy
            points.append((x, y))
    return points


def _translate(element):
    """The translation of a transform attribute (dot's pages translate their graph group)."""
    t = element.get("transform") or ""
    m = re.search(r"translate\(\s*(" + NUMBER.pattern + r")[ ,]+(" + NUMBER.pattern + r")", t)
    return (float(m.group(1)), float(m.group(2))) if m else (0.0, 0.0)


class Shape:
    """A node outline: its bounding box, and for an ellipse its centre and radii."""

    def __init__(self, box, ellipse=None):
        self.box = box
        self.ellipse = ellipse

    def inside(self, x, y, inset=2.0):
        x0, y0, x1, y1 = self.box
        if not (x0 + inset < x < x1 - inset and y0 + inset < y < y1 - inset):
            return False
        if self.ellipse:
            cx, cy, rx, ry = self.ellipse
            rx, ry = max(rx - inset, 0.1), max(ry - inset, 0.1)
            return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 < 1
        return True

    def near(self, x, y, slack=3.0):
        x0, y0, x1, y1 = self.box
        return x0 - slack <= x <= x1 + slack and y0 - slack <= y <= y1 + slack


def _box(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return (min(xs), min(ys), max(xs), max(ys))


def read_ours(svg):
    root = ET.fromstring(svg.encode("utf-8"))
    width = float(root.get("width").removesuffix("pt"))
    height = float(root.get("height").removesuffix("pt"))
    shapes, edges, labels = [], [], []
    for p in root.iter(SVG + "path"):
        if (p.get("id") or "").startswith("cluster"):
            continue
        d = p.get("d") or ""
        stroked = p.get("stroke") not in (None, "none")
        if p.get("fill") == "none" and stroked:
            edges.append(path_points(d))
        elif stroked:
            points = path_points(d, 4)
            if points:
                shapes.append(Shape(_box(points)))
    for t in root.iter(SVG + "text"):
        spans = list(t.iter(SVG + "tspan"))
        if not spans or spans[0].get("font-size") != "13":
            continue
        text = "".join(s.text or "" for s in spans)
        labels.append((float(t.get("x")), float(t.get("y")), text_width(text, 13, False), text))
    return width, height, shapes, edges, labels


def read_dot(svg):
    root = ET.fromstring(svg.encode("utf-8"))
    width = float(re.match(NUMBER, root.get("width")).group(0))
    height = float(re.match(NUMBER, root.get("height")).group(0))
    shapes, edges, labels = [], [], []
    graph = root.find(SVG + "g")
    dx, dy = _translate(graph) if graph is not None else (0.0, 0.0)
    for g in root.iter(SVG + "g"):
        kind = g.get("class")
        if kind == "node":
            node_points, ellipse = [], None
            for child in g.iter():
                tag = child.tag.removeprefix(SVG)
                if child.get("stroke") in ("transparent",) and child.get("fill") in ("none", "transparent"):
                    continue
                if tag == "ellipse" and ellipse is None:
                    cx, cy = float(child.get("cx")) + dx, float(child.get("cy")) + dy
                    rx, ry = float(child.get("rx")), float(child.get("ry"))
                    ellipse = (cx, cy, rx, ry)
                    node_points += [(cx - rx, cy - ry), (cx + rx, cy + ry)]
                elif tag in ("polygon", "polyline"):
                    values = [float(v) for v in NUMBER.findall(child.get("points") or "")]
                    node_points += [(values[i] + dx, values[i + 1] + dy) for i in range(0, len(values) - 1, 2)]
                elif tag == "path":
                    node_points += [(x + dx, y + dy) for x, y in path_points(child.get("d") or "", 4)]
            shape = None
            if node_points:
                shape = Shape(_box(node_points), ellipse if len(node_points) == 2 else None)
                shapes.append(shape)
            if shape is not None:
                for t in g.iter(SVG + "text"):
                    text = "".join(t.itertext())
                    size = float(t.get("font-size") or 14)
                    serif = "Times" in (t.get("font-family") or "Times")
                    labels.append((float(t.get("x")) + dx, float(t.get("y")) + dy, text_width(text, size, serif), text))
        elif kind == "edge":
            for p in g.iter(SVG + "path"):
                edges.append([(x + dx, y + dy) for x, y in path_points(p.get("d") or "")])
    return width, height, shapes, edges, labels


def _segments_cross(a, b, c, d):
    """Whether segment ab properly crosses segment cd; the crossing point when it does."""
    d1x, d1y = b[0] - a[0], b[1] - a[1]
    d2x, d2y = d[0] - c[0], d[1] - c[1]
    den = d1x * d2y - d1y * d2x
    if abs(den) < 1e-12:
        return None
    t = ((c[0] - a[0]) * d2y - (c[1] - a[1]) * d2x) / den
    u = ((c[0] - a[0]) * d1y - (c[1] - a[1]) * d1x) / den
    if 0 < t < 1 and 0 <= u < 1:
        return (a[0] + t * d1x, a[1] + t * d1y)
    return None


def crossings(edges, end_radius=6.0):
    """Points where two different edges cross, away from either edge's two ends; None when
    the page has too many segments to count."""
    segments = []
    for i, points in enumerate(edges):
        for a, b in zip(points, points[1:]):
            if a != b:
                segments.append((i, a, b))
    if len(segments) > MAX_SEGMENTS:
        return None
    if not segments:
        return 0
    length = sum(math.dist(a, b) for _, a, b in segments) / len(segments)
    cell = max(length * 2, 20.0)
    grid = collections.defaultdict(list)
    for k, (_, a, b) in enumerate(segments):
        for gx in range(int(min(a[0], b[0]) // cell), int(max(a[0], b[0]) // cell) + 1):
            for gy in range(int(min(a[1], b[1]) // cell), int(max(a[1], b[1]) // cell) + 1):
                grid[(gx, gy)].append(k)
    ends = [(p[0], p[-1]) for p in edges]
    found = set()
    for (gx, gy), members in grid.items():
        for x in range(len(members)):
            i, a, b = segments[members[x]]
            for y in range(x + 1, len(members)):
                j, c, d = segments[members[y]]
                if i == j:
                    continue
                point = _segments_cross(a, b, c, d)
                if point is None or int(point[0] // cell) != gx or int(point[1] // cell) != gy:
                    continue
                if any(math.dist(point, e) < end_radius for e in ends[i] + ends[j]):
                    continue
                found.add((min(i, j), max(i, j), round(point[0], 1), round(point[1], 1)))
    return len(found)


def label_overflow(shapes, labels):
    """Labels whose measured width runs past the outline they sit in (by more than 1 pt)."""
    overflow = 0
    counted = 0
    boxes = sorted(shapes, key=lambda s: s.box[0])
    for x, y, w, _ in labels:
        home = [s for s in boxes if s.near(x, y, 0.5)]
        if not home:
            continue
        counted += 1
        box = min(home, key=lambda s: (s.box[2] - s.box[0]) * (s.box[3] - s.box[1])).box
        if x - w / 2 < box[0] - 1 or x + w / 2 > box[2] + 1:
            overflow += 1
    return overflow, counted


def edges_through_nodes(shapes, edges):
    """Edges with a point strictly inside a node that neither of their ends touches."""
    if not shapes:
        return 0
    cell = 100.0
    grid = collections.defaultdict(list)
    for k, s in enumerate(shapes):
        x0, y0, x1, y1 = s.box
        for gx in range(int(x0 // cell), int(x1 // cell) + 1):
            for gy in range(int(y0 // cell), int(y1 // cell) + 1):
                grid[(gx, gy)].append(k)
    through = 0
    for points in edges:
        if len(points) < 2:
            continue
        start, end = points[0], points[-1]
        hit = False
        for x, y in points[1:-1]:
            for k in grid.get((int(x // cell), int(y // cell)), ()):
                s = shapes[k]
                if s.inside(x, y) and not s.near(*start, 8) and not s.near(*end, 8):
                    hit = True
                    break
            if hit:
                break
        through += hit
    return through


def scores(width, height, shapes, edges, labels):
    overflow, measured = label_overflow(shapes, labels)
    return {
        "crossings": crossings(edges),
        "area": width * height,
        "aspect": max(width, height) / max(min(width, height), 1.0),
        "width": width,
        "height": height,
        "label_overflow": overflow,
        "labels": measured,
        "edges_through_nodes": edges_through_nodes(shapes, edges),
        "edges": len(edges),
    }


def score_ours(svg):
    return scores(*read_ours(svg))


def score_dot(svg):
    return scores(*read_dot(svg))
