"""Mermaid blocks drawn as users write them: sequence frames round their messages with a
divider per further section, notes beside or over lifelines, activation bars begun and ended
by name."""

import re

import pytest

from graph_helpers import error_of, page_of, text_of


def box_of(d):
    values = [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?", d)]
    xs, ys = values[0::2], values[1::2]
    return min(xs), min(ys), max(xs), max(ys)


def kind(page, name):
    return [p for p in page.paths if p.get("data-content-kind") == name]


def text_at(page, value):
    t = [e for e in page.texts if text_of(e) == value][0]
    return float(t.get("x")), float(t.get("y"))


def arrow_rows(page):
    """The y of every message arrow line (one straight horizontal stroke), top to bottom."""
    rows = []
    for p in page.paths:
        m = re.fullmatch(r"M (\S+),(\S+) L (\S+),(\S+)", p.get("d"))
        if m and m[2] == m[4] and p.get("stroke") == "#334155":
            rows.append(float(m[2]))
    return rows


def dividers(page):
    return [p for p in page.paths if p.get("stroke-dasharray") and p.get("stroke") == "#64748b"]


def test_alt_frame_and_note_of_the_recipe(tmp_path):
    text = ("sequenceDiagram\n  A->>B: x\n  alt ok\n    B-->>A: y\n  else no\n    B-->>A: z\n  end\n"
            "  Note right of B: n\n")
    _, page = page_of(tmp_path, "s.mmd", text)
    x_row, y_row, z_row = arrow_rows(page)
    frames = kind(page, "sequence-frame")
    assert len(frames) == 1
    left, top, right, bottom = box_of(frames[0].get("d"))
    # The frame holds y and z, not x; its tab reads "alt" with "[ok]" beside it.
    assert x_row < top < y_row < z_row < bottom
    for label in ("alt", "[ok]"):
        lx, ly = text_at(page, label)
        assert left < lx < right and top < ly < y_row
    # One dashed divider between the sections, labelled "[no]".
    (divider,) = dividers(page)
    dl, dy, dr, _ = box_of(divider.get("d"))
    assert (dl, dr) == (left, right) and y_row < dy < z_row
    assert y_row < text_at(page, "[no]")[1] < z_row
    # The note stands right of B's lifeline, below the frame, with its text inside.
    (note,) = kind(page, "note")
    nl, nt, nr, nb = box_of(note.get("d"))
    bx = text_at(page, "B")[0]
    assert bx < nl and nt > bottom
    nx, ny = text_at(page, "n")
    assert nl < nx < nr and nt < ny < nb


@pytest.mark.parametrize("block, keyword, label, sections", [
    ("loop Every minute\n  A->>B: m\nend", "loop", "[Every minute]", 0),
    ("opt Extra\n  A->>B: m\nend", "opt", "[Extra]", 0),
    ("par Alice to Bob\n  A->>B: m\nand Alice to Carl\n  A->>C: m\nand Last\n  A->>C: m\nend", "par",
     "[Alice to Bob]", 2),
    ("critical Connect\n  A->>B: m\noption Timeout\n  A->>C: m\nend", "critical", "[Connect]", 1),
    ("break when failing\n  A->>B: m\nend", "break", "[when failing]", 0),
    # An unlabelled head draws the tab alone.
    ("loop\n  A->>B: m\nend", "loop", None, 0),
])
def test_frame_kinds_enclose_their_messages(tmp_path, block, keyword, label, sections):
    text = "sequenceDiagram\n  participant A\n  participant B\n  participant C\n" + block + "\nA->>C: after\n"
    _, page = page_of(tmp_path, "s.mmd", text)
    rows = arrow_rows(page)
    (frame,) = kind(page, "sequence-frame")
    left, top, right, bottom = box_of(frame.get("d"))
    assert all(top < y < bottom for y in rows[:-1]) and rows[-1] > bottom
    assert text_at(page, keyword)[1] < rows[0]
    if label:
        assert left < text_at(page, label)[0] < right
    else:
        assert not any(v.startswith("[") for v in page.text_values())
    assert len(dividers(page)) == sections


def test_nested_frames_and_a_coloured_rect(tmp_path):
    text = ("sequenceDiagram\n  A->>B: a\n  rect rgb(191, 223, 255)\n  loop Daily\n  alt ok\n"
            "  B->>A: b\n  end\n  end\n  end\n  B->>B: c\n")
    _, page = page_of(tmp_path, "s.mmd", text)
    frames = kind(page, "sequence-frame")
    # The rect is a filled background without a tab; loop and alt are outlines inside it.
    back = [f for f in frames if f.get("fill") != "none"]
    assert [f.get("fill") for f in back] == ["#bfdfff"]
    boxes = [box_of(f.get("d")) for f in frames if f.get("fill") == "none"]
    outer, inner = boxes
    rect = box_of(back[0].get("d"))
    for a, b in ((rect, outer), (outer, inner)):
        assert a[0] < b[0] and a[1] < b[1] and b[2] < a[2] and b[3] < a[3]
    assert "rect" not in page.text_values()


@pytest.mark.parametrize("note, where", [
    ("Note left of B: text", "left"),
    ("Note right of A: text", "right"),
    ("note over A: text", "over"),
    ("Note over A,B: text", "across"),
])
def test_notes_beside_or_over_lifelines(tmp_path, note, where):
    _, page = page_of(tmp_path, "s.mmd", f"sequenceDiagram\n  A->>B: hi\n  {note}\n  B->>A: ho\n")
    (box,) = kind(page, "note")
    left, top, right, bottom = box_of(box.get("d"))
    ax, bx = text_at(page, "A")[0], text_at(page, "B")[0]
    hi, ho = arrow_rows(page)
    assert hi < top < bottom < ho
    if where == "left":
        assert right < bx and left > ax
    elif where == "right":
        assert left > ax and right < bx
    elif where == "over":
        assert left < ax < right < bx
    else:
        assert left < ax and bx < right


def test_activate_and_deactivate_by_name_draw_bars(tmp_path):
    text = ("sequenceDiagram\n  A->>B: one\n  activate B\n  B->>A: two\n  activate A\n  A->>B: three\n"
            "  deactivate A\n  deactivate B\n  B->>A: four\n")
    _, page = page_of(tmp_path, "s.mmd", text)
    bars = [box_of(p.get("d")) for p in page.paths if p.get("fill") == "#e2e8f0"]
    one, two, three, four = arrow_rows(page)
    ax, bx = text_at(page, "A")[0], text_at(page, "B")[0]
    by_x = {round((b[0] + b[2]) / 2): b for b in bars}
    assert sorted(by_x) == sorted([round(ax), round(bx)])
    # B's bar from "one" past "three", A's from "two" past "three"; both end before "four".
    assert by_x[round(bx)][1] == one and three < by_x[round(bx)][3] < four
    assert by_x[round(ax)][1] == two and three < by_x[round(ax)][3] < four


def test_participant_box_end_closes_no_frame(tmp_path):
    text = ("sequenceDiagram\n  loop Again\n  box Aqua Team\n  participant A\n  participant B\n  end\n"
            "  A->>B: in\n  end\n  A->>B: out\n")
    _, page = page_of(tmp_path, "s.mmd", text)
    (frame,) = kind(page, "sequence-frame")
    _, top, _, bottom = box_of(frame.get("d"))
    inside, outside = arrow_rows(page)
    assert top < inside < bottom < outside
    assert "Aqua Team" not in page.text_values()


def test_class_details_of_the_recipe(tmp_path):
    text = ("classDiagram\n  class Shape {\n    <<interface>>\n    +List~Point~ points\n"
            "    +Map~String, List~int~~ index\n    +draw() void\n  }\n  <<abstract>> Base\n  Base <|-- Order\n"
            '  Order "1" --> "0..*" Shape : holds\n  note for Order "pays\\nlater"\n')
    _, page = page_of(tmp_path, "c.mmd", text)
    values = page.text_values()
    # Generic parts in angle brackets; the stereotype is no member, it stands above the name.
    assert "+List<Point> points" in values and "+Map<String, List<int>> index" in values
    assert not any("~" in v or "<<" in v for v in values)
    for stereo, name in (("\u00abinterface\u00bb", "Shape"), ("\u00ababstract\u00bb", "Base")):
        sx, sy = text_at(page, stereo)
        nx, ny = text_at(page, name)
        assert sx == nx and sy < ny
    assert page.node_labels().count("Shape") == 1
    # Multiplicities beside the two ends: "1" near Order, "0..*" near Shape.
    boxes = {v: box_of(d) for v, d in zip(page.node_labels(), page.outlines())}
    order_bottom, shape_top = boxes["Order"][3], boxes["Shape"][1]
    one, many = text_at(page, "1")[1], text_at(page, "0..*")[1]
    assert order_bottom < one < many < shape_top
    assert one - order_bottom < shape_top - one and shape_top - many < many - order_bottom
    assert "holds" in page.edge_labels()
    # The note is a box of its own, joined to Order by a dashed line.
    (note,) = [p for p in page.paths if p.get("fill") == "#fef9c3"]
    assert "pays" in values and "later" in values
    assert any(p.get("stroke-dasharray") for p in page.paths if p.get("fill") == "none")


def er_marks(page):
    """The cardinality strokes: paths of short straight segments only."""
    marks = []
    for p in page.paths:
        segments = re.findall(r"M (\S+),(\S+) L (\S+),(\S+)", p.get("d"))
        if p.get("fill") == "none" and segments and len(segments) == p.get("d").count("M") and all(
                abs(float(a) - float(c)) + abs(float(b) - float(d)) <= 20 for a, b, c, d in segments):
            marks.append(p)
    return marks


@pytest.mark.parametrize("relation, left, right", [
    # (bars, crow's feet, rings) at the left entity and at the right one.
    ("A ||--o{ B : places", (2, 0, 0), (0, 1, 1)),
    ("A |o--|{ B : has", (1, 0, 1), (1, 1, 0)),
    ("A }|..|| B : uses", (1, 1, 0), (2, 0, 0)),
    ("A }o--o| B : may", (0, 1, 1), (1, 0, 1)),
])
def test_er_relations_draw_their_cardinalities(tmp_path, relation, left, right):
    _, page = page_of(tmp_path, "e.mmd", f"erDiagram\n  {relation}\n")
    boxes = {v: box_of(d) for v, d in zip(page.node_labels(), page.outlines())}
    assert set(boxes) == {"A", "B"}
    label = relation.split(": ")[1]
    assert page.edge_labels() == [label]
    found = {"A": [0, 0, 0], "B": [0, 0, 0]}

    def nearest(y):
        return min(boxes, key=lambda n: min(abs(y - boxes[n][1]), abs(y - boxes[n][3])))

    for mark in er_marks(page):
        segments = re.findall(r"M (\S+),(\S+) L (\S+),(\S+)", mark.get("d"))
        for x1, y1, x2, y2 in (tuple(map(float, s)) for s in segments):
            if y1 == y2:
                found[nearest(y1)][0] += 1
            else:
                found[nearest((y1 + y2) / 2)][1] += 0.5  # a crow's foot is two strokes
    for ring in [p for p in page.paths if p.get("id") == "edge-mark"]:
        found[nearest(float(ring.get("d").split()[1].split(",")[1]))][2] += 1
    assert tuple(found["A"]) == left and tuple(found["B"]) == right
    # Dotted lines for "..".
    assert any(p.get("stroke-dasharray") for p in page.paths) == (".." in relation)


def test_er_entities_have_attribute_rows(tmp_path):
    text = ('erDiagram\n  CUSTOMER ||--o{ ORDER : places\n  CUSTOMER {\n    string name\n'
            '    string custNumber PK\n    string sector "market"\n  }\n  p[Person] { int age }\n')
    _, page = page_of(tmp_path, "e.mmd", text)
    assert page.node_labels() == ["CUSTOMER", "ORDER", "Person"]
    values = page.text_values()
    for row in ("string name", "string custNumber PK", "string sector \u2014 market", "int age"):
        assert row in values
    cx, cy = text_at(page, "CUSTOMER")
    assert all(text_at(page, r)[1] > cy for r in ("string name", "string custNumber PK"))


def gantt_bars(page):
    return {p.get("aria-label"): box_of(p.get("d")) for p in page.paths
            if p.get("data-content-kind") in ("gantt-task", "gantt-milestone")}


def test_gantt_of_the_recipe(tmp_path):
    text = ("gantt\n  title Plan\n  dateFormat YYYY-MM-DD\n  section A\n  Design :a1, 2024-01-01, 3d\n"
            "  Build :after a1, 5d\n")
    _, page = page_of(tmp_path, "g.mmd", text)
    bars = gantt_bars(page)
    design, build = bars["Design"], bars["Build"]
    # Build starts where Design ends and lasts 5/3 as long, on the row below.
    assert build[0] == pytest.approx(design[2])
    assert (build[2] - build[0]) == pytest.approx((design[2] - design[0]) * 5 / 3)
    assert build[1] > design[3]
    values = page.text_values()
    assert "Plan" in values and "A" in values
    # The axis reads dates from the first day on, one tick a day.
    ticks = [v for v in values if re.fullmatch(r"\d{4}-\d\d-\d\d", v)]
    assert ticks == [f"2024-01-{d:02d}" for d in range(1, 10)]
    assert text_at(page, "2024-01-01")[0] == pytest.approx(design[0])
    assert text_at(page, "2024-01-04")[0] == pytest.approx(build[0])


@pytest.mark.parametrize("lines, name, start_day, days", [
    # A date and an end date; hours; a start after two tasks; an end until a task.
    ("x :a, 2024-01-01, 2d\ny :b, 2024-01-05, 1d\nT :2024-01-02, 2024-01-04", "T", 1, 2),
    ("x :a, 2024-01-01, 2d\ny :b, 2024-01-05, 1d\nT :after a b, 36h", "T", 5, 1.5),
    ("x :a, 2024-01-01, 2d\ny :b, 2024-01-05, 1d\nT :after a, 1d", "T", 2, 1),
    ("x :a, 2024-01-01, 2d\ny :b, 2024-01-05, 1d\nT :2024-01-02, until b", "T", 1, 3),
    # No start follows the task before; a week; tags before the id.
    ("x :a, 2024-01-01, 2d\ny :b, 2024-01-05, 1d\nT :crit, active, t1, 1w", "T", 5, 7),
])
def test_gantt_starts_and_ends(tmp_path, lines, name, start_day, days):
    _, page = page_of(tmp_path, "g.mmd", "gantt\n  dateFormat YYYY-MM-DD\n" + lines + "\n")
    bars = gantt_bars(page)
    x0 = bars["x"][0]
    day = (bars["x"][2] - x0) / 2
    assert bars[name][0] == pytest.approx(x0 + start_day * day, abs=0.02)
    assert bars[name][2] - bars[name][0] == pytest.approx(days * day, abs=0.02)


def test_gantt_milestone_states_and_other_date_format(tmp_path):
    text = ("gantt\n  dateFormat DD.MM.YYYY\n  axisFormat %d %b\n  section S\n  Go : done, g, 01.02.2024, 01.03.2024\n"
            "  Hot : crit, 1d\n  Ship : milestone, m, 01.03.2024, 0d\n")
    _, page = page_of(tmp_path, "g.mmd", text)
    kinds = {p.get("aria-label"): p for p in page.paths if p.get("aria-label")}
    assert kinds["Ship"].get("data-content-kind") == "gantt-milestone"
    assert kinds["Go"].get("fill") == "#d1d5db" and kinds["Hot"].get("stroke") == "#dc2626"
    ship = box_of(kinds["Ship"].get("d"))
    go = box_of(kinds["Go"].get("d"))
    assert (ship[0] + ship[2]) / 2 == pytest.approx(go[2])
    assert "01 Feb" in page.text_values()


@pytest.mark.parametrize("date_format, span, axis_format, first, second", [
    # Unix seconds with %s: the tick times themselves (once "%s" on every tick)
    ("X", "0, 71", "%s", "0", "10"),
    ("X", "0, 71", "%Ss", "00s", "10s"),
    # days of a week and of a year, padding modifiers, twelve-hour clocks
    ("YYYY-MM-DD", "2024-01-01, 2024-01-09", "%a %-d", "Mon 1", "Tue 2"),
    ("YYYY-MM-DD", "2024-01-01, 2024-01-09", "%A %e", "Monday  1", "Tuesday  2"),
    ("YYYY-MM-DD", "2024-03-01, 2024-03-03", "%j %B %y", "061 March 24", "061 March 24"),
    ("YYYY-MM-DD HH:mm", "2024-03-01 13:00, 2024-03-01 14:00", "%I:%M %p", "01:00 PM", "01:15 PM"),
])
def test_gantt_axis_format_directives(tmp_path, date_format, span, axis_format, first, second):
    text = f"gantt\n  dateFormat {date_format}\n  axisFormat {axis_format}\n  section A\n  t1 : {span}\n"
    _, page = page_of(tmp_path, "g.mmd", text)
    ticks = [t for t in page.text_values() if t not in ("A", "t1")]
    assert ticks[:2] == [first, second]
    assert not any("%" in t for t in ticks)


def git_dots(page):
    return [p for p in page.paths if p.get("data-content-kind") in ("git-commit", "git-merge")]


def dot_centre(path):
    """The centre of a commit dot (a circle starts at its left, a square at its top left)."""
    x, y = map(float, path.get("d").split()[1].split(","))
    return (x + 8, y) if " A " in path.get("d") else (x + 8, y + 8)


def test_git_graph_of_the_recipe(tmp_path):
    text = "gitGraph\n  commit\n  branch develop\n  checkout develop\n  commit\n  checkout main\n  merge develop\n"
    _, page = page_of(tmp_path, "g.mmd", text)
    dots = [(p.get("data-content-kind"), dot_centre(p)) for p in git_dots(page)]
    assert [k for k, _ in dots] == ["git-commit", "git-commit", "git-merge"]
    (first, second, merge) = [c for _, c in dots]
    # Left to right in order; the develop commit on a lane below main's.
    assert first[0] < second[0] < merge[0]
    assert first[1] == merge[1] and second[1] > first[1] + 16
    lanes = {p.get("aria-label"): box_of(p.get("d"))[1] for p in page.paths
             if p.get("data-content-kind") == "git-branch"}
    assert list(lanes) == ["main", "develop"] and lanes["main"] < lanes["develop"]
    # The branch line leaves the first commit downwards, the merge line comes up to the merge.
    links = [p.get("d") for p in page.paths if p.get("fill") == "none" and (" Q " in p.get("d"))]
    assert len(links) == 2


def test_git_graph_ids_tags_types_and_order(tmp_path):
    text = ('gitGraph\n  commit id: "Alpha" tag: "v1"\n  branch hotfix order: 2\n  branch dev order: 1\n'
            '  commit type: HIGHLIGHT\n  checkout hotfix\n  commit type: REVERSE id: "fix"\n  checkout main\n'
            '  merge hotfix tag: "v1.1"\n  switch dev\n  cherry-pick id: "fix"\n')
    _, page = page_of(tmp_path, "g.mmd", text)
    values = page.text_values()
    for v in ("Alpha", "v1", "fix", "v1.1", "cherry-pick: fix"):
        assert v in values
    lanes = {p.get("aria-label"): box_of(p.get("d"))[1] for p in page.paths
             if p.get("data-content-kind") == "git-branch"}
    # Lanes by order: main, then dev (order 1), then hotfix (order 2).
    assert sorted(lanes, key=lanes.get) == ["main", "dev", "hotfix"]
    dots = git_dots(page)
    assert len(dots) == 5
    assert " A " not in dots[1].get("d")  # the highlighted commit is a square
    assert len([p for p in page.paths if p.get("data-content-kind") == "git-tag"]) == 2


@pytest.mark.parametrize("text, message", [
    ("gantt\n" + "".join(f"  t{i} : 1d\n" for i in range(10001)), "Mermaid gantt exceeds maximum tasks (10000)"),
    ("gitGraph\n" + "  commit\n" * 10001, "Mermaid gitGraph exceeds maximum commits (10000)"),
    ("sequenceDiagram\n" + "  loop x\n" * 513 + "  A->>B: m\n", "exceeds maximum nesting depth (512)"),
])
def test_new_blocks_are_bounded(tmp_path, text, message):
    assert message in error_of(tmp_path, "big.mmd", text)
