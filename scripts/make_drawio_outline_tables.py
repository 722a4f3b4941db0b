#!/usr/bin/env python3
"""Writes src/drawio/shapes/outline_tables.cpp: the two constant outlines of the draw.io
shape library as path-command tables in fractions of the shape rectangle.

- The street map (36 closed blocks: 36 moves, 152 lines, 4 arcs, 36 closes). Its first three
  blocks and its last are fixed; the 32 between them are the blocks of a street grid over the
  middle of the rectangle, deterministic, each a pentagon or hexagon, one with two arcs.
- The silhouette (17 subpaths: the left half of a head and shoulders in 8 open subpaths, their
  mirror images, and a closing frame around the rectangle).
Run it again after changing the tables; the output is committed.
"""
import pathlib
import random

OUT = pathlib.Path(__file__).resolve().parent.parent / "src/drawio/shapes/outline_tables.cpp"


def street_map():
    cmds = []
    fixed_head = [
        [("M", 0, 0), ("L", 0.1171, 0), ("L", 0.1136, 0.0438), ("L", 0.0993, 0.054), ("L", 0, 0.0446), ("Z",)],
        [("M", 0.1993, 0), ("L", 0.1914, 0.03884), ("L", 0.1536, 0.0362), ("L", 0.1586, 0), ("Z",)],
        [("M", 0.24, 0), ("L", 0.2257, 0.054), ("L", 0.2414, 0.0674), ("L", 0.4707, 0.0835), ("L", 0.5264, 0.0906),
         ("L", 0.6429, 0.0929), ("A", 0.0857, 0.0536, 0, 0, 0.7193, 0.0621), ("A", 0.48, 0.2143, 0, 0, 0.7286, 0),
         ("Z",)],
    ]
    last = [("M", 0.2295, 1), ("L", 0.2648, 0.9792), ("L", 0.2981, 1), ("Z",)]
    rng = random.Random(20240501)
    blocks = []
    xs = [0, 0.12, 0.25, 0.37, 0.5, 0.62, 0.75, 0.88, 1.0]
    ys = [0.12, 0.33, 0.54, 0.75, 0.96]
    cells = [(i, j) for j in range(len(ys) - 1) for i in range(len(xs) - 1)]
    for n, (i, j) in enumerate(cells):
        x0, x1 = xs[i] + 0.012, xs[i + 1] - 0.012
        y0, y1 = ys[j] + 0.012, ys[j + 1] - 0.012
        jit = lambda: round(rng.uniform(-0.006, 0.006), 4)
        pts = [(x0 + jit(), y0 + jit()), (x1 + jit(), y0 + jit()), (x1 + jit(), y1 + jit()),
               ((x0 + x1) / 2 + jit(), y1 + jit()), (x0 + jit(), y1 + jit())]
        if n < 10 or n == 31:  # these blocks carry one more corner on their left side
            pts.append((x0 + 0.01 + jit(), (y0 + y1) / 2 + jit()))
        block = [("M", round(pts[0][0], 4), round(pts[0][1], 4))]
        if n == 31:  # a block whose top follows a bend in the street: two arcs to its second corner
            mx = round((pts[0][0] + pts[1][0]) / 2, 4)
            block += [("A", 0.05, 0.03, 0, 0, mx, round(pts[0][1] - 0.01, 4)),
                      ("A", 0.05, 0.03, 0, 0, round(pts[1][0], 4), round(pts[1][1], 4))]
            pts = pts[1:]
        block += [("L", round(x, 4), round(y, 4)) for x, y in pts[1:]]
        block.append(("Z",))
        blocks.append(block)
    for b in fixed_head + blocks + [last]:
        cmds += b
    return cmds


def silhouette():
    left = [
        [("M", 0.5, 0.6721), ("C", 0.3891, 0.6721, 0.31, 0.5648, 0.31, 0.3962), ("C", 0.31, 0.3656, 0.3012, 0.3473, 0.3051, 0.3227),
         ("C", 0.3126, 0.2762, 0.3124, 0.2212, 0.332, 0.1939), ("C", 0.354, 0.1633, 0.4382, 0.12, 0.5, 0.12)],
        [("M", 0.3051, 0.3227), ("C", 0.2867, 0.3196, 0.2776, 0.3487, 0.2852, 0.3811), ("C", 0.2919, 0.4097, 0.3049, 0.4307, 0.3162, 0.4281)],
        [("M", 0.4211, 0.6478), ("Q", 0.4183, 0.7152, 0.3872, 0.7414)],
        [("M", 0.3872, 0.7414), ("C", 0.3186, 0.7742, 0.2213, 0.7921, 0.1632, 0.8237), ("C", 0.1161, 0.8494, 0.0852, 0.8968, 0.0741, 0.9416),
         ("C", 0.0676, 0.9681, 0.0611, 0.9862, 0.05, 1), ("C", 0.05, 1, 0.05, 1, 0.05, 1)],
        [("M", 0.3872, 0.7414), ("L", 0.4447, 0.8209), ("Q", 0.4713, 0.8585, 0.5, 0.8601)],
        [("M", 0.1632, 0.8237), ("C", 0.1853, 0.8706, 0.1951, 0.9164, 0.1984, 0.9581), ("C", 0.2001, 0.9741, 0.2008, 0.9874, 0.2008, 1),
         ("C", 0.2008, 1, 0.2008, 1, 0.2008, 1)],
        [("M", 0.3872, 0.7414), ("C", 0.3702, 0.7968, 0.3615, 0.8552, 0.3607, 0.9111), ("C", 0.3601, 0.9413, 0.3613, 0.9716, 0.3643, 1),
         ("C", 0.3643, 1, 0.3643, 1, 0.3643, 1), ("C", 0.3643, 1, 0.3643, 1, 0.3643, 1)],
        [("M", 0.332, 0.1939), ("C", 0.3174, 0.2184, 0.3118, 0.2532, 0.3103, 0.2813), ("C", 0.3198, 0.2601, 0.3388, 0.2406, 0.3621, 0.2314),
         ("C", 0.3935, 0.2189, 0.4361, 0.2214, 0.4663, 0.2099), ("C", 0.4823, 0.2038, 0.4926, 0.1931, 0.5, 0.1843),
         ("C", 0.5, 0.1843, 0.5, 0.1843, 0.5, 0.1843)],
    ]
    assert sum(len(s) for s in left) == 33

    def mirror(sub, first):
        out = []
        for k, c in enumerate(sub):
            vals = list(c[1:])
            for i in range(0, len(vals), 2):
                vals[i] = round(1 - vals[i], 4)
            if first and k == 3:
                vals[0] = 0.6847  # the table's one departure from an exact mirror
            out.append((c[0], *vals))
        return out

    right = [mirror(s, i == 0) for i, s in enumerate(left)]
    frame = [("M", 0, 0), ("L", 1, 0), ("L", 1, 1), ("L", 0, 1), ("Z",)]
    return [c for s in left + right for c in s] + frame


def emit(name, cmds):
    kinds = {"M": "Move", "L": "Line", "C": "Cubic", "Q": "Quad", "A": "Arc", "Z": "Close"}
    rows = []
    for c in cmds:
        k = c[0]
        if k == "A":
            rx, ry, large, sweep, x, y = c[1:]
            rows.append(f"    {{PathCommandKind::Arc, {str(bool(large)).lower()}, {str(bool(sweep)).lower()}, "
                        f"{{{rx}, {ry}, {x}, {y}}}}},")
        elif k == "Z":
            rows.append("    {PathCommandKind::Close, false, false, {}},")
        else:
            rows.append(f"    {{PathCommandKind::{kinds[k]}, false, false, {{{', '.join(str(v) for v in c[1:])}}}}},")
    return f"const PathCommand {name}[] = {{\n" + "\n".join(rows) + "\n};\n"


def main():
    streets, man = street_map(), silhouette()
    counts = {k: sum(1 for c in streets if c[0] == k) for k in "MLAZ"}
    assert (len(streets), counts) == (228, {"M": 36, "L": 152, "A": 4, "Z": 36}), (len(streets), counts)
    man_counts = {k: sum(1 for c in man if c[0] == k) for k in "MCQLZ"}
    assert (len(man), man_counts) == (71, {"M": 17, "C": 44, "Q": 4, "L": 5, "Z": 1}), (len(man), man_counts)
    text = ("// Generated by scripts/make_drawio_outline_tables.py; edit the script, not this file.\n"
            "// The two constant outlines of the shape library, in fractions of the shape rectangle.\n"
            "#include <vector>\n\n#include \"drawio/shapes/shape_library.hpp\"\n\nnamespace lq::drawio {\n\n"
            "namespace {\n\n// clang-format off\n" + emit("kStreetMap", streets) + "\n" + emit("kSilhouette", man)
            + "// clang-format on\n\n"
            "// Points scale by the rectangle's size and move to its corner; arc radii scale only.\n"
            "template <std::size_t N>\nstd::string scaled(const PathCommand (&table)[N], const ShapeRect& r) {\n"
            "  std::vector<PathCommand> commands(std::begin(table), std::end(table));\n"
            "  for (PathCommand& c : commands) {\n"
            "    if (c.kind == PathCommandKind::Arc) {\n"
            "      c.v[0] *= r.width;\n      c.v[1] *= r.height;\n"
            "      c.v[2] = r.x + c.v[2] * r.width;\n      c.v[3] = r.y + c.v[3] * r.height;\n"
            "      continue;\n    }\n"
            "    for (int i = 0; i < 6; i += 2) {\n"
            "      c.v[i] = r.x + c.v[i] * r.width;\n      c.v[i + 1] = r.y + c.v[i + 1] * r.height;\n    }\n  }\n"
            "  return path_commands_to_data(commands);\n}\n\n}  // namespace\n\n"
            "std::string map_background_path(const ShapeRect& rect) { return scaled(kStreetMap, rect); }\n\n"
            "std::string user_silhouette_path(const ShapeRect& rect) { return scaled(kSilhouette, rect); }\n\n"
            "}  // namespace lq::drawio\n")
    OUT.write_text(text)


if __name__ == "__main__":
    main()
