"""Node and edge counts of one graph, ours read back from our page and dot's from
`dot -Tjson`, to tell whether a page draws the graph dot draws (the same nodes and edges,
no port or label turned into a node, no edge lost).

Our pages draw, in order, the cluster frames (paths with an id starting with "cluster"),
then each edge (its curve: a stroked path without fill; its marks: filled paths without a
stroke, or "edge-mark" outlines; its labels: 11-point texts), then each node (its outline:
a stroked and filled path, further peripheries as stroked paths inside it, and its label:
13-point texts, one per line, inside the outline). A node drawn without an outline
(shape=plaintext, none) is its label texts alone: the lines of one label share their x and
follow each other by one line height.
Dot's counts leave out what dot does not draw: nodes and edges with style=invis.
"""

import json
import re
import subprocess
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
NUMBER = re.compile(r"-?\d+(?:\.\d+)?(?:e-?\d+)?")
# The distance between the lines of a node label on our pages.
LINE_HEIGHT = 16


def _filled(p):
    return p.get("fill") not in (None, "none")


def _stroked(p):
    return p.get("stroke") not in (None, "none")


def _box(d):
    values = [float(v) for v in NUMBER.findall(d or "")]
    xs, ys = values[0::2], values[1::2]
    if not xs or not ys:
        return None
    return min(xs), min(ys), max(xs), max(ys)


def _font_size(t):
    for span in t.iter(SVG + "tspan"):
        if span.get("font-size"):
            return span.get("font-size")
    return None


def ours(svg):
    """(nodes, edges) our page draws."""
    root = ET.fromstring(svg.encode("utf-8"))
    items = [e for e in root.iter() if e.tag in (SVG + "path", SVG + "text")]
    edges = nodes = 0
    in_nodes = False
    box = None  # the outline of the node whose label may follow
    last_text = None  # (x, y) of the last label line of a node without an outline
    for e in items:
        ident = e.get("id") or ""
        if ident.startswith(("cluster", "edge-mark")):
            continue
        if e.tag == SVG + "path":
            if _filled(e) and _stroked(e):
                in_nodes = True
                nodes += 1
                box = _box(e.get("d"))
                last_text = None
            elif not in_nodes and _stroked(e) and not _filled(e):
                edges += 1
            continue
        size = _font_size(e)
        if size != "13" and not in_nodes:
            continue  # an edge label
        in_nodes = True
        x, y = float(e.get("x") or 0), float(e.get("y") or 0)
        if box and box[0] - 1 <= x <= box[2] + 1 and box[1] - 1 <= y <= box[3] + 12:
            continue  # a line of the outlined node's label (below a small outline's middle too)
        box = None
        chained = last_text and abs(last_text[0] - x) < 0.01 and abs(y - last_text[1] - LINE_HEIGHT) < 0.01
        last_text = (x, y)
        if chained or not "".join(e.itertext()).strip():
            continue  # the next line of a label without an outline, or an empty label
        nodes += 1
    return nodes, edges


def _invisible(attributes):
    return "invis" in (attributes.get("style") or "")


def dot(path, timeout=60):
    """(nodes, edges) dot draws for the file, or None when dot gives no graph."""
    try:
        run = subprocess.run(["dot", "-Tjson", str(path)], capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None
    if run.returncode != 0 or not run.stdout:
        return None
    try:
        graph = json.loads(run.stdout.decode("utf-8", "replace"))
    except ValueError:
        return None
    subgraphs = graph.get("_subgraph_cnt", 0)
    nodes = [o for o in graph.get("objects", [])[subgraphs:] if not _invisible(o)]
    edges = [e for e in graph.get("edges", []) if not _invisible(e)]
    return len(nodes), len(edges)
