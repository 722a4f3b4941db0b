"""The graph layout as users see it: crossings reduced by ordering within layers, pages of a
readable aspect for wide graphs, boxes that hold their labels, the DOT attributes that
change the picture (rankdir, node sizes and gaps, clusters, invisible items, shapes and
colours, edge labels placed clear of each other) and gzip-compressed graph texts."""

import gzip
import random
import re

import pytest

from graph_helpers import PageView, convert, error_of, page_of, text_of

NUMBER = re.compile(r"-?\d+(?:\.\d+)?")


def polyline(d, steps=16):
    """Points along path data of absolute M, L and C commands."""
    points = []
    x = y = 0.0
    for command, numbers in re.findall(r"([MLCQZ])([^MLCQZ]*)", d):
        v = [float(n) for n in NUMBER.findall(numbers)]
        if command in "ML":
            x, y = v[0], v[1]
            points.append((x, y))
        elif command == "C":
            for i in range(1, steps + 1):
                t, u = i / steps, 1 - i / steps
                points.append((u ** 3 * x + 3 * u * u * t * v[0] + 3 * u * t * t * v[2] + t ** 3 * v[4],
                               u ** 3 * y + 3 * u * u * t * v[1] + 3 * u * t * t * v[3] + t ** 3 * v[5]))
            x, y = v[4], v[5]
    return points


def crossings(curves, near=6.0):
    """Points where two edge curves cross, away from the ends of both."""
    lines = [polyline(d) for d in curves]
    found = 0
    for i in range(len(lines)):
        for j in range(i + 1, len(lines)):
            ends = [lines[i][0], lines[i][-1], lines[j][0], lines[j][-1]]
            for a, b in zip(lines[i], lines[i][1:]):
                for c, d in zip(lines[j], lines[j][1:]):
                    den = (b[0] - a[0]) * (d[1] - c[1]) - (b[1] - a[1]) * (d[0] - c[0])
                    if abs(den) < 1e-9:
                        continue
                    t = ((c[0] - a[0]) * (d[1] - c[1]) - (c[1] - a[1]) * (d[0] - c[0])) / den
                    u = ((c[0] - a[0]) * (b[1] - a[1]) - (c[1] - a[1]) * (b[0] - a[0])) / den
                    if 0 < t < 1 and 0 < u < 1:
                        p = (a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]))
                        if all(abs(p[0] - e[0]) + abs(p[1] - e[1]) > near for e in ends):
                            found += 1
    return found


def box(d):
    values = [float(v) for v in NUMBER.findall(d)]
    xs, ys = values[0::2], values[1::2]
    return min(xs), min(ys), max(xs), max(ys)


def boxes_by_label(page):
    """Each node label's outline box (the outline drawn just before it)."""
    out = {}
    outlines = page.outlines()
    labels = page.node_labels()
    for label, d in zip(labels, outlines):
        out[label] = box(d)
    return out


# ---- Crossings


@pytest.mark.parametrize("text, expected", [
    # Small graphs whose breadth-first order alone drew 12, 8 and 6 crossings. With every
    # edge running down, the second keeps one crossing that no order of its layers avoids
    # (a drawing by dot has it too).
    ("digraph { a -> b; a -> f; a -> h; b -> c; b -> d; b -> e; b -> h; c -> d; c -> f; c -> g; d -> e; f -> g; }", 0),
    ("digraph { a -> b; a -> d; b -> c; b -> e; b -> g; c -> d; c -> f; d -> e; d -> f; e -> g; f -> h; }", 1),
    # Only a swap of two items whose crossings tie leads to the order without any.
    ("digraph { a -> b; a -> e; a -> g; b -> c; b -> d; c -> e; c -> f; d -> g; e -> f; }", 0),
])
def test_ordering_removes_avoidable_crossings(tmp_path, text, expected):
    _, page = page_of(tmp_path, "g.dot", text)
    assert crossings(page.edge_curves()) == expected


@pytest.mark.parametrize("text, ranks", [
    # A node sits one layer below its lowest parent, so every edge runs down: b is a child
    # of a and of c, and comes below both (breadth first put it beside c).
    ("digraph { a -> b; a -> c; c -> b; }", {"a": 0, "c": 1, "b": 2}),
    # A source whose only child sits deep moves down to just above it.
    ("digraph { a -> b; b -> c; c -> d; x -> d; }", {"a": 0, "b": 1, "c": 2, "x": 2, "d": 3}),
    # The edge that closes a cycle is set aside: the rest rank as a chain.
    ("digraph { a -> b; b -> c; c -> a; }", {"a": 0, "b": 1, "c": 2}),
    # x, with as many edges in as out, moves down only together with its parent p: the pair
    # goes down to just above d, which shortens p's edge by as much as x's edge out.
    ("digraph { a -> b; b -> c; c -> d; d -> e; p -> x; x -> e; }",
     {"a": 0, "b": 1, "c": 2, "p": 2, "d": 3, "x": 3, "e": 4}),
    # A longer chain above a node with two parents: both move to just above its layer.
    ("digraph { a -> b; b -> c; c -> d; d -> z; s -> t; t -> z; s -> u; u -> z; }",
     {"a": 0, "b": 1, "c": 2, "s": 2, "d": 3, "t": 3, "u": 3, "z": 4}),
    # Moving q down would lengthen its two edges in more than it shortens its one out.
    ("digraph { a -> b; b -> c; c -> d; d -> e; a -> q; b -> q; q -> e; }",
     {"a": 0, "b": 1, "c": 2, "q": 2, "d": 3, "e": 4}),
])
def test_nodes_rank_below_all_their_parents(tmp_path, text, ranks):
    _, page = page_of(tmp_path, "g.dot", text)
    tops = {label: box(d)[1] for label, d in zip(page.node_labels(), page.outlines())}
    levels = sorted(set(tops.values()))
    assert {label: levels.index(top) for label, top in tops.items()} == ranks


def test_small_graphs_keep_their_fixed_places(tmp_path):
    # A fan-out keeps the centred grid of dot's 54 x 36 boxes, 40 apart, layers 36 apart, on
    # a page as large as the drawing and its 12-point margins.
    _, page = page_of(tmp_path, "g.dot", "digraph { r -> a; r -> b; r -> c }")
    assert (page.width, page.height) == (266, 132)
    assert [box(d)[0] for d in page.outlines()] == [12, 106, 200, 106]


# ---- Width


def random_dag(nodes, seed):
    rng = random.Random(seed)
    lines = ["digraph G {"]
    for i in range(1, nodes):
        lines.append(f"  n{rng.randrange(max(0, i - 50), i)} -> n{i};")
        if rng.random() < 0.5:
            lines.append(f"  n{rng.randrange(0, i)} -> n{i};")
    return "\n".join(lines + ["}"]) + "\n"


@pytest.mark.parametrize("text,nodes", [
    (random_dag(1000, 7), 1000),
    # One layer of 3,000 nodes.
    ("digraph {" + " ".join(f"r -> n{i};" for i in range(3000)) + "}", 3001),
], ids=["random-dag", "one-wide-layer"])
def test_wide_graphs_wrap_to_a_readable_page(tmp_path, text, nodes):
    report, page = page_of(tmp_path, "g.dot", text)
    assert max(page.width, page.height) / min(page.width, page.height) <= 3
    # The page's area and text stay proportional to the graph.
    assert page.width * page.height <= nodes * 170 * 106 * 4
    assert len(page.svg) <= 2000 * (nodes + text.count("->"))
    # Wrapping keeps every box apart.
    boxes = sorted(box(d) for d in page.outlines())
    rows = {}
    for b in boxes:
        rows.setdefault(b[1], []).append(b)
    for row in rows.values():
        for left, right in zip(row, row[1:]):
            assert right[0] >= left[2]


# ---- Labels


@pytest.mark.parametrize("shape", ["box", "ellipse", "diamond", "cylinder"])
def test_boxes_hold_their_labels(tmp_path, shape):
    label = "ID: 12 type: 48 nbr out: 0 nbr chi: 11 and some more words"
    _, page = page_of(tmp_path, "g.dot", f'digraph {{ a [shape={shape}, label="{label}"]; a -> b }}')
    x0, _, x1, _ = box(page.outlines()[0])
    # This text averages 0.45 em per character in Helvetica's metrics; the box holds it
    # with room on both sides.
    assert x1 - x0 >= 0.45 * 13 * len(label) + 20
    assert x1 - x0 > 130
    # The short label keeps dot's least width, 54.
    x0, _, x1, _ = box(page.outlines()[1])
    assert x1 - x0 == 54


# ---- Sizes and gaps the graph asks for


@pytest.mark.parametrize("node, size", [
    ('a [width=2, height=1]', (144, 72)),
    # A size below the label's grows to hold it with snug margins; a side not asked for
    # keeps dot's least size (54 x 36).
    ('a [width=0, height=0, label="x"]', (23, 24)),
    ('a [width=0.1]', (23, 36)),
    ('a [width=0.1, label="a label much wider than a tenth of an inch"]', None),
    # A point is a small filled dot without its label, as wide as its smaller side.
    ('a [shape=point]', (4, 4)),
    ('a [shape=point, height=0.2]', (15, 15)),
    ('a [shape=point, width=1, height=0.2]', (15, 15)),
])
def test_node_width_and_height_size_the_box(tmp_path, node, size):
    _, page = page_of(tmp_path, "g.dot", f"digraph {{ {node}; a -> b }}")
    x0, y0, x1, y1 = box(page.outlines()[0])
    if size is None:
        assert x1 - x0 >= 0.4 * 13 * len("a label much wider than a tenth of an inch") + 16
        assert y1 - y0 == 36
    else:
        assert (x1 - x0, y1 - y0) == size
    # The other node keeps dot's least size.
    x0, y0, x1, y1 = box(page.outlines()[1])
    assert (x1 - x0, y1 - y0) == (54, 36)
    if "point" in node:
        dot = page.paths[[p.get("d") for p in page.paths].index(page.outlines()[0])]
        assert dot.get("fill") == dot.get("stroke") == "#000000"
        assert page.node_labels() == ["", "b"]


@pytest.mark.parametrize("text, dot_size", [
    # Small graphs on a page sized to the drawing, nodes of dot's least size: at most twice
    # the area of the page dot draws (62 x 260 and 242 x 98 points).
    ("digraph G { a -> b -> c -> d; }", (62, 260)),
    ("digraph G { rankdir=LR; a -> b -> c; a -> d -> c; }", (242, 98)),
])
def test_small_graphs_sit_on_a_page_of_their_size(tmp_path, text, dot_size):
    _, page = page_of(tmp_path, "g.dot", text)
    assert page.width * page.height <= 2 * dot_size[0] * dot_size[1]
    for x0, y0, x1, y1 in boxes_by_label(page).values():
        assert (x1 - x0, y1 - y0) == (54, 36)


def test_fixedsize_nodes_keep_the_size_asked_for_and_edges_touch_them(tmp_path):
    text = 'graph G { node [shape=circle, fixedsize=true, width="0.2", label=""]; a -- b; }'
    _, page = page_of(tmp_path, "g.dot", text)
    first, second = (box(d) for d in page.outlines())
    assert second[2] - second[0] == second[3] - second[1] == pytest.approx(14.4, abs=1)
    # The line runs from the one circle to the other, with no gap at either end.
    [curve] = page.edge_curves()
    numbers = [float(v) for v in NUMBER.findall(curve)]
    assert numbers[1] == pytest.approx(first[3]) and numbers[-1] == pytest.approx(second[1])
    # A label never grows a node of fixed size.
    (tmp_path / "b").mkdir()
    _, page = page_of(tmp_path / "b", "g.dot", 'digraph { a [fixedsize=true, width=0.5, label="a long label"]; }')
    x0, y0, x1, y1 = box(page.outlines()[0])
    assert (x1 - x0, y1 - y0) == (36, 36)


@pytest.mark.parametrize("attr", ["orientation=landscape", "orientation=L", "rotate=90", "landscape=true"])
def test_landscape_turns_the_drawing_a_quarter(tmp_path, attr):
    _, upright = page_of(tmp_path, "g.dot", "digraph G { a -> b -> c; }")
    (tmp_path / "l").mkdir()
    _, page = page_of(tmp_path / "l", "g.dot", f"digraph G {{ {attr}; a -> b -> c; }}")
    # The sides swap, and everything is drawn in one group turned a quarter anticlockwise:
    # the chain runs from left to right.
    assert (page.width, page.height) == (upright.height, upright.width)
    [group] = [g for g in page.root.iter("{http://www.w3.org/2000/svg}g") if g.get("id") == "graph-landscape"]
    a, b, c, d, e, f = (float(v) for v in NUMBER.findall(group.get("transform")))
    assert (a, b, c, d, e, f) == (0, -1, 1, 0, 0, upright.width)
    assert page.node_labels() == ["a", "b", "c"]


@pytest.mark.parametrize("attrs, across, along", [
    ("", 40, 36),
    ("nodesep=0.1; ranksep=1;", 8, 72),
    ('graph [nodesep=0.5, ranksep="0.25 equally"];', 36, 18),
])
def test_nodesep_and_ranksep_set_the_gaps(tmp_path, attrs, across, along):
    _, page = page_of(tmp_path, "g.dot", f"digraph {{ {attrs} a -> b; a -> c }}")
    b = boxes_by_label(page)
    assert b["c"][0] - b["b"][2] == pytest.approx(across, abs=1)
    assert b["b"][1] - b["a"][3] == pytest.approx(along, abs=1)


def test_a_narrow_ranksep_still_holds_the_edge_labels(tmp_path):
    label = "a long edge label"
    _, page = page_of(tmp_path, "g.dot", f'digraph {{ rankdir=LR; ranksep=0.1; a -> b [label="{label}"] }}')
    b = boxes_by_label(page)
    assert b["b"][0] - b["a"][2] >= 0.4 * 11 * len(label) + 8


# ---- Direction


@pytest.mark.parametrize("rankdir,step", [
    ("TB", (0, 1)), ("LR", (1, 0)), ("BT", (0, -1)), ("RL", (-1, 0)),
])
def test_rankdir_turns_the_layers(tmp_path, rankdir, step):
    _, page = page_of(tmp_path, "g.dot", f"digraph {{ rankdir={rankdir}; a -> b -> c }}")
    b = boxes_by_label(page)
    centre = {k: ((v[0] + v[2]) / 2, (v[1] + v[3]) / 2) for k, v in b.items()}
    for first, second in (("a", "b"), ("b", "c")):
        dx = centre[second][0] - centre[first][0]
        dy = centre[second][1] - centre[first][1]
        assert (dx > 0) - (dx < 0) == step[0] and (dy > 0) - (dy < 0) == step[1]
    # Each arrowhead's tip touches its target on the side facing the source.
    tips = [tuple(float(v) for v in NUMBER.findall(p.get("d"))[:2]) for p in page.arrowheads()]
    for (x, y), target in zip(tips, ("b", "c")):
        x0, y0, x1, y1 = b[target]
        assert x0 - 0.01 <= x <= x1 + 0.01 and y0 - 0.01 <= y <= y1 + 0.01
        assert x in (x0, x1) or y in (y0, y1)


def test_graph_attribute_list_sets_the_direction(tmp_path):
    _, page = page_of(tmp_path, "g.dot", "digraph { graph [rankdir=LR]; a -> b }")
    b = boxes_by_label(page)
    assert b["b"][0] > b["a"][2] and b["a"][1] == b["b"][1]


# ---- Clusters


def test_clusters_frame_their_nodes_and_nothing_else(tmp_path):
    text = ("digraph G {\n"
            "  subgraph cluster_0 { label=\"hello world\"; color=hotpink; a -> b; a -> c;\n"
            "    subgraph cluster_inner { label=inner; c -> d } }\n"
            "  subgraph cluster_1 { label=MSDOT; style=filled; fillcolor=lightgrey; x -> y; x -> z; y -> z; y -> q }\n"
            "  top -> a; top -> y; y -> b; q -> d\n}\n")
    _, page = page_of(tmp_path, "g.dot", text)
    frames = page.frames()
    assert [f.get("stroke") for f in frames[:1]] == ["#ff69b4"]
    assert frames[2].get("fill") == "#d3d3d3"
    b = boxes_by_label(page)
    members = [{"a", "b", "c", "d"}, {"c", "d"}, {"q", "x", "y", "z"}]
    for frame, inside in zip(frames, members):
        fx0, fy0, fx1, fy1 = box(frame.get("d"))
        for label, (x0, y0, x1, y1) in b.items():
            within = fx0 <= x0 and x1 <= fx1 and fy0 <= y0 and y1 <= fy1
            apart = x1 <= fx0 or x0 >= fx1 or y1 <= fy0 or y0 >= fy1
            assert within if label in inside else apart, (label, frame.get("id"))
    # The inner frame lies inside the outer one; every frame shows its label.
    outer, inner = box(frames[0].get("d")), box(frames[1].get("d"))
    assert outer[0] < inner[0] and inner[2] < outer[2] and outer[1] < inner[1] and inner[3] <= outer[3]
    assert {"hello world", "inner", "MSDOT"} <= set(page.text_values())


def test_plain_subgraphs_draw_no_frame(tmp_path):
    _, page = page_of(tmp_path, "g.dot", "digraph { subgraph s { a -> b } { c } }")
    assert page.frames() == []


# ---- Invisible items, shapes and colours


def test_invisible_nodes_and_edges_keep_their_place_but_are_not_drawn(tmp_path):
    _, visible = page_of(tmp_path, "g.dot", "digraph { a -> b; a -> c; b -> d }")
    (tmp_path / "i").mkdir()
    _, page = page_of(tmp_path / "i", "g.dot", "digraph { a -> b; a -> c [style=invis]; b [style=invis]; b -> d }")
    assert (page.width, page.height) == (visible.width, visible.height)
    assert sorted(page.node_labels()) == ["a", "c", "d"]
    # a -> b and b -> d are drawn (their end b is only hidden), a -> c is not.
    assert len(page.edge_curves()) == 2


@pytest.mark.parametrize("attrs,stroke,fill", [
    ("color=red", "#ff0000", "#f3f4f6"),
    ("style=filled, fillcolor=\"#a0c8f0\"", "#2563eb", "#a0c8f0"),
    ("style=filled, color=blue", "#0000ff", "#0000ff"),
    ("style=filled", "#2563eb", "#d3d3d3"),
    ("fillcolor=yellow", "#2563eb", "#f3f4f6"),  # a fill colour fills only a filled node
    ("style=\"rounded,filled\", fillcolor=\"0.000 0.000 1.000\"", "#2563eb", "#ffffff"),
    ("color=lightblue2", "#add8e6", "#f3f4f6"),
    ("color=gray40", "#666666", "#f3f4f6"),
    ("color=nosuchcolour", "#2563eb", "#f3f4f6"),
])
def test_node_colours(tmp_path, attrs, stroke, fill):
    _, page = page_of(tmp_path, "g.dot", f"digraph {{ a [{attrs}] }}")
    outline = [p for p in page.paths if p.get("stroke") not in (None, "none")][0]
    assert (outline.get("stroke"), outline.get("fill")) == (stroke, fill)


@pytest.mark.parametrize("shape,curves,lines", [
    ("ellipse", 4, 0), ("circle", 4, 0), ("diamond", 0, 3), ("box", 0, 3), ("cylinder", 4, 2),
])
def test_node_shapes(tmp_path, shape, curves, lines):
    _, page = page_of(tmp_path, "g.dot", f"digraph {{ a [shape={shape}] }}")
    d = page.outlines()[0]
    assert (d.count(" C "), d.count(" L ")) == (curves, lines)


@pytest.mark.parametrize("node, rings", [
    ("d [shape=doublecircle]", 2),
    ("d [shape=doubleoctagon]", 2),
    ("d [shape=tripleoctagon]", 3),
    ("d [shape=octagon]", 1),
    ("d [shape=circle peripheries=2]", 2),
    ("d [shape=doublecircle peripheries=1]", 1),
])
def test_nodes_with_several_outlines_draw_them_one_inside_the_other(tmp_path, node, rings):
    _, page = page_of(tmp_path, "g.dot", f"digraph G {{ {node}; a -> d; }}")
    outlines = [p for p in page.paths if p.get("stroke") == "#2563eb"]
    assert len(outlines) == 1 + rings  # the box of a, then the rings of d
    boxes = [box(p.get("d")) for p in outlines[1:]]
    for outer, inner in zip(boxes, boxes[1:]):
        assert [round(v, 2) for v in (inner[0] - outer[0], inner[1] - outer[1], outer[2] - inner[2],
                                      outer[3] - inner[3])] == [4, 4, 4, 4]
    assert all(p.get("fill") == "none" for p in outlines[2:])


def test_plaintext_nodes_have_no_outline(tmp_path):
    _, page = page_of(tmp_path, "g.dot", "digraph { a [shape=plaintext]; b [shape=none]; a -> b }")
    assert page.outlines() == []
    assert page.node_labels() == ["a", "b"]


def test_edge_colour(tmp_path):
    _, page = page_of(tmp_path, "g.dot", "digraph { edge [color=red]; a -> b; b -> c [color=\"#00ff00\"] }")
    assert [p.get("stroke") for p in page.paths if p.get("fill") == "none"] == ["#ff0000", "#00ff00"]
    assert [p.get("fill") for p in page.arrowheads()] == ["#ff0000", "#00ff00"]


def edge_label_rects(page):
    rects = []
    for t in page.texts:
        spans = list(t.iter("{http://www.w3.org/2000/svg}tspan"))
        if spans[0].get("font-size") != "11":
            continue
        w = 0.5 * 11 * len(text_of(t))
        x, y = float(t.get("x")), float(t.get("y"))
        anchor = t.get("text-anchor")
        left = x - w / 2 if anchor == "middle" else x if anchor == "start" else x - w
        rects.append((left, y - 8, left + w, y + 2))
    return rects


def assert_labels_apart(page, count):
    rects = edge_label_rects(page)
    assert len(rects) == count
    for i, a in enumerate(rects):
        for b in rects[i + 1:]:
            assert a[2] <= b[0] or b[2] <= a[0] or a[3] <= b[1] or b[3] <= a[1], (a, b)
        for n in page.outlines():
            x0, y0, x1, y1 = box(n)
            assert a[2] <= x0 or x1 <= a[0] or a[3] <= y0 or y1 <= a[1]


def test_edge_labels_do_not_collide(tmp_path):
    # Five labelled edges from one node meet in the same gap; two parallel edges.
    text = ("digraph { " + " ".join(f'r -> c{i} [label="label number {i}"];' for i in range(5)) +
            ' a -> b [label="first of two"]; a -> b [label="second of two"] }')
    _, page = page_of(tmp_path, "g.dot", text)
    assert_labels_apart(page, 7)


@pytest.mark.parametrize("text, count", [
    ('digraph G { x -> y [label="S(a)"]; x -> y [label="S(b)"]; y -> x [label="back"]; }', 3),
    ('digraph G { rankdir=LR; x -> y [label="S(a)"]; x -> y [label="S(b)"]; y -> x [label="back"]; }', 3),
    ('digraph G { x -> y [label="one"]; y -> x [label="two"]; }', 2),
    ('digraph G { x -> x [label="loop one"]; x -> x [label="loop two"]; }', 2),
    ('digraph G { {rank=same; x; y} x -> y [label="p"]; x -> y [label="q"]; }', 2),
])
def test_parallel_and_opposite_edges_take_their_own_curves_and_label_places(tmp_path, text, count):
    _, page = page_of(tmp_path, "g.dot", text)
    assert_labels_apart(page, count)
    curves = page.edge_curves()
    assert len(curves) == count and len(set(curves)) == count


# ---- Compressed input


def test_gzip_compressed_graph_reads_like_the_plain_text(tmp_path):
    text = "digraph G { rankdir=LR; a -> b -> c }\n"
    _, plain = page_of(tmp_path, "g.gv", text)
    for name in ("g.gv.gz", "g.dot.gz", "h.gv"):
        folder = tmp_path / name.replace(".", "_")
        folder.mkdir()
        _, page = page_of(folder, name, gzip.compress(text.encode()))
        assert page.d() == plain.d() and page.node_labels() == plain.node_labels()


@pytest.mark.parametrize("name,data,message", [
    ("g.gv.gz", gzip.compress(b"digraph { " + b" " * 5000 + b"a }", mtime=0),
     "decompressed diagram input exceeds maximum bytes (4096)"),
    ("g.gv.gz", gzip.compress(b"digraph { a -> b }", mtime=0)[:-6], "invalid gzip data"),
    # A manual page is no format read (plain text in gzip is read as its inner text now):
    # refused as the plain file is.
    ("tool.1.gz", gzip.compress(b".TH TOOL 1\n.SH NAME\ntool \\- does things\n" * 5, mtime=0),
     "cannot determine format for tool.1.gz (.gz)"),
    ("archive.gz", gzip.compress(b"\x00\x01\x02 binary", mtime=0), "cannot determine format for archive.gz (.gz)"),
], ids=["past-the-bound", "cut-short", "text", "binary"])
def test_compressed_input_errors(tmp_path, name, data, message):
    assert message in error_of(tmp_path, name, data, max_input_bytes=4096)


# ---- Page size


@pytest.mark.parametrize("size, expected", [
    # The chain a -> b -> c -> d is 78 x 276; size is in inches (72 points).
    ("", (78, 276)),
    ('size="2,2"', (78 * 144 / 276, 144)),       # scaled down into 144 x 144, proportions kept
    ('size="3"', (78 * 216 / 276, 216)),         # one number limits both sides
    ('size="10,10"', (78, 276)),                 # a larger limit leaves a smaller drawing as it is
    ('size="10,10!"', (78 * 720 / 276, 720)),    # unless it ends in "!"
    ('size="0,2"', (78, 276)),                   # a side that is not positive: no limit
    ('size="wide"', (78, 276)),
])
def test_the_size_attribute_limits_the_page(tmp_path, size, expected):
    _, page = page_of(tmp_path, "g.dot", f"digraph {{ {size}; a -> b -> c -> d; }}")
    assert (page.width, page.height) == pytest.approx(expected, abs=0.01)
    groups = [g for g in page.root.iter("{http://www.w3.org/2000/svg}g") if g.get("id") == "graph-scaled"]
    if expected == (78, 276):
        assert groups == []
    else:
        # Everything drawn is scaled together in one group.
        [group] = groups
        a, b, c, d, e, f = (float(v) for v in NUMBER.findall(group.get("transform")))
        assert (a, b, c, d, e, f) == pytest.approx((expected[1] / 276, 0, 0, expected[1] / 276, 0, 0), abs=1e-6)
        assert len(page.node_labels()) == 4 and len(page.edge_curves()) == 3
