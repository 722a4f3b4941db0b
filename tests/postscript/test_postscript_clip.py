"""Clipping in PostScript programs written in the tests: clip, eoclip, rectclip, initclip,
clippath, clipsave and cliprestore, the clip carried by gsave/grestore and save/restore and
intersected when clipped again, on the page as clip paths that the paths, text and images
drawn under them refer to."""

import json
import re
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native

SVG = "{http://www.w3.org/2000/svg}"
# A 200 x 100 page: user (x, y) is (x, 100 - y) on the page.
BOX = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 200 100\n"
FONT = "/Helvetica findfont 12 scalefont setfont "
IMAGE = "gsave 100 100 scale 2 2 8 [2 0 0 2 0 0] {<00ff00ff>} image grestore "


def convert(tmp_path, text):
    tmp_path.mkdir(parents=True, exist_ok=True)
    source = tmp_path / "drawing.eps"
    source.write_text(text, encoding="utf-8")
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out)))
    return report, [ET.fromstring((out / page["svg"]).read_text(encoding="utf-8")) for page in report["pages"]]


def box(d):
    """The bounding box of a clip outline, rounded."""
    numbers = [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?", d)]
    xs, ys = numbers[0::2], numbers[1::2]
    return (round(min(xs)), round(min(ys)), round(max(xs)), round(max(ys)))


def drawn(page):
    """Each node drawn (path, text, image) in order, with the clips it is drawn within, each as
    (rule, box of its outline), outermost first."""
    clips = {c.get("id"): c for c in page.iter(SVG + "clipPath")}
    found = []

    def walk(element, within):
        for child in element:
            ref = child.get("clip-path")
            inner = within
            if ref:
                clip = clips[ref[len("url(#"):-1]]
                inner = within + [tuple((p.get("clip-rule"), box(p.get("d"))) for p in clip.iter(SVG + "path"))]
            if child.tag in (SVG + "path", SVG + "text", SVG + "image") and (child.get("id") or "").startswith("eps-"):
                found.append((child.tag[len(SVG):], [c[0] if len(c) == 1 else c for c in inner]))
            elif child.tag == SVG + "g":
                walk(child, inner)

    walk(page, [])
    return found


STROKE = "0 0 moveto 200 100 lineto stroke "
SQUARES = "newpath 0 0 moveto 100 0 lineto 100 100 lineto 0 100 lineto closepath " \
          "25 25 moveto 75 25 lineto 75 75 lineto 25 75 lineto closepath "
TRIANGLE = "newpath 0 0 moveto 100 0 lineto 50 80 lineto closepath "
RECT = ("nonzero", (10, 40, 60, 90))  # 10 10 50 50 rectclip on the page

CASES = {
    "rectclip": ("10 10 50 50 rectclip " + STROKE, [("path", [RECT])]),
    "clip keeps the path, which is then painted": (
        "newpath 10 10 moveto 60 10 lineto 60 60 lineto 10 60 lineto closepath clip fill " + STROKE,
        [("path", [RECT]), ("path", [RECT])]),
    "eoclip": (SQUARES + "eoclip newpath " + STROKE, [("path", [("evenodd", (0, 0, 100, 100))])]),
    "nested gsave intersects and grestore ends": (
        "gsave 10 10 50 50 rectclip gsave 30 0 100 100 rectclip " + STROKE + "grestore " + STROKE + "grestore " + STROKE,
        [("path", [("nonzero", (30, 40, 60, 90))]), ("path", [RECT]), ("path", [])]),
    "a rectangle within a path nests": (
        TRIANGLE + "clip newpath 10 10 50 50 rectclip " + STROKE,
        [("path", [("nonzero", (0, 20, 100, 100)), RECT])]),
    "initclip": ("10 10 50 50 rectclip initclip " + STROKE, [("path", [])]),
    "restore ends a clip": ("save 10 10 50 50 rectclip restore " + STROKE, [("path", [])]),
    "clipsave and cliprestore": (
        "clipsave 10 10 50 50 rectclip " + STROKE + "cliprestore " + STROKE, [("path", [RECT]), ("path", [])]),
    "clippath gives the clip's outline": ("10 10 50 50 rectclip clippath initclip fill", [("path", [])]),
    "an empty path clips everything away": ("newpath clip " + STROKE, [("path", [("nonzero", (0, 0, 0, 0))])]),
    "clip then text": (TRIANGLE + "clip newpath " + FONT + "10 10 moveto (Hello) show",
                       [("text", [("nonzero", (0, 20, 100, 100))])]),
    "image under clip": ("20 20 40 40 rectclip " + IMAGE + STROKE,
                         [("image", [("nonzero", (20, 40, 60, 80))]), ("path", [("nonzero", (20, 40, 60, 80))])]),
}


@pytest.mark.parametrize("name", CASES)
def test_clip_cases(tmp_path, name):
    program, expected = CASES[name]
    report, pages = convert(tmp_path, BOX + program + "\nshowpage\n")
    assert drawn(pages[0]) == expected
    assert not any("clip" in w for w in report["warnings"])


def test_clippath_fills_the_clip_outline_and_the_page_when_unclipped(tmp_path):
    _, pages = convert(tmp_path, BOX + "gsave 10 10 50 50 rectclip clippath 1 0 0 setrgbcolor fill grestore "
                                       "clippath 0 0 1 setrgbcolor fill showpage\n")
    fills = [(p.get("fill"), box(p.get("d"))) for p in pages[0].iter(SVG + "path")
             if (p.get("id") or "").startswith("eps-path-")]
    assert fills == [("#ff0000", (10, 40, 60, 90)), ("#0000ff", (0, 0, 200, 100))]


def test_a_run_under_one_clip_shares_one_clip_path_and_text_joins_only_under_it(tmp_path):
    program = (BOX + "10 10 50 50 rectclip " + STROKE * 3 + FONT + "10 50 moveto (Ve) show (rs) show "
               "initclip (ion) show\nshowpage\n")
    _, pages = convert(tmp_path, program)
    assert len(list(pages[0].iter(SVG + "clipPath"))) == 1
    assert ["".join(t.itertext()).strip() for t in pages[0].iter(SVG + "text")] == ["Vers", "ion"]
    assert [clips for _, clips in drawn(pages[0])] == [[RECT]] * 4 + [[]]


def test_the_same_clip_set_again_is_the_same_clip_path(tmp_path):
    program = BOX + ("gsave 10 10 50 50 rectclip " + STROKE + "grestore ") * 5 + "\nshowpage\n"
    _, pages = convert(tmp_path, program)
    assert len(list(pages[0].iter(SVG + "clipPath"))) == 1
    assert [clips for _, clips in drawn(pages[0])] == [[RECT]] * 5


def test_each_page_holds_its_own_clip_paths_and_showpage_ends_the_clip(tmp_path):
    program = (BOX + "10 10 50 50 rectclip " + STROKE + "showpage " + STROKE + "showpage "
               "10 10 50 50 rectclip gsave showpage grestore " + STROKE + "showpage\n")
    _, pages = convert(tmp_path, program)
    assert [drawn(p) for p in pages] == [[("path", [RECT])], [("path", [])], [("path", [RECT])]]
    assert [len(list(p.iter(SVG + "clipPath"))) for p in pages] == [1, 0, 1]


def test_a_clip_set_and_never_drawn_under_leaves_no_clip_path(tmp_path):
    _, pages = convert(tmp_path, BOX + "gsave 10 10 50 50 rectclip grestore " + STROKE + "showpage\n")
    assert list(pages[0].iter(SVG + "clipPath")) == []
    assert drawn(pages[0]) == [("path", [])]


def inside_convex(point, corners):
    signs = set()
    for (ax, ay), (bx, by) in zip(corners, corners[1:] + corners[:1]):
        cross = (bx - ax) * (point[1] - ay) - (by - ay) * (point[0] - ax)
        if abs(cross) > 1:  # a corner on an edge (the page rounds to 0.01) counts as inside
            signs.add(cross > 0)
    return len(signs) <= 1


@pytest.mark.parametrize("frame", ["", "90 rotate ", "30 rotate 2 0.5 scale ", "-20 30 translate 200 rotate "])
def test_pathbbox_of_the_clip_outline_covers_the_clip_in_any_frame(tmp_path, frame):
    # A hatch is drawn over the box pathbbox gives; in a turned frame it must still cover the clip.
    program = (BOX + "10 10 50 50 rectclip " + frame + "clippath pathbbox /t exch def /r exch def /b exch def "
               "/l exch def l b r l sub t b sub rectfill showpage\n")
    _, pages = convert(tmp_path, program)
    fill = [p for p in pages[0].iter(SVG + "path") if (p.get("id") or "").startswith("eps-path-")][0]
    numbers = [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?", fill.get("d"))]
    corners = list(zip(numbers[0::2], numbers[1::2]))[:4]
    assert all(inside_convex(c, corners) for c in [(10, 40), (60, 40), (60, 90), (10, 90)])
    assert drawn(pages[0]) == [("path", [RECT])]


def test_pathbbox_is_the_box_of_the_path(tmp_path):
    program = BOX + "newpath 10 20 moveto 30 5 lineto 15 40 lineto pathbbox newpath moveto lineto stroke showpage\n"
    _, pages = convert(tmp_path, program)
    line = [p for p in pages[0].iter(SVG + "path") if (p.get("id") or "").startswith("eps-path-")]
    assert box(line[0].get("d")) == (10, 60, 30, 95)


@pytest.mark.parametrize("program, expected", [
    ("-5 -5 300 300 rectclip", []),
    ("10 10 50 50 rectclip 0 0 100 100 rectclip", [RECT]),
    ("-5 -5 300 300 rectclip 10 10 50 50 rectclip", [RECT]),
])
def test_a_rectangle_holding_the_clip_in_force_adds_no_clip_path(tmp_path, program, expected):
    _, pages = convert(tmp_path, BOX + program + " " + STROKE + "showpage\n")
    assert drawn(pages[0]) == [("path", expected)]
    assert len(list(pages[0].iter(SVG + "clipPath"))) == len(expected)


def test_clips_nest_to_a_bound_and_the_same_clip_again_adds_none(tmp_path):
    nested = "0 1 39 { newpath 0 0 moveto 100 0 lineto 50 exch 80 exch sub lineto closepath clip } for "
    report, pages = convert(tmp_path, BOX + nested + TRIANGLE + "clip clip " + STROKE + "showpage\n")
    [(kind, clips)] = drawn(pages[0])
    assert len(clips) == 32
    assert "PostScript clips nested more than 32 deep are not applied" in report["warnings"]
    report, pages = convert(tmp_path / "same", BOX + TRIANGLE + "clip clip clip " + STROKE + "showpage\n")
    assert drawn(pages[0]) == [("path", [("nonzero", (0, 20, 100, 100))])]
    assert report["warnings"] == []


# 5,000 clips of their own on the first page, set and let go: past the number after which the
# clips no state holds are dropped when the page is done, and the rest renumbered.
LET_GO = "0 1 4999 { gsave dup 100 mod exch 100 idiv 0.01 mul 5 5 rectclip grestore } for "
TRIANGLE_BOX = ("nonzero", (0, 20, 100, 100))
INNER = ("nonzero", (20, 40, 60, 80))  # 20 20 40 40 rectclip


@pytest.mark.parametrize("let_go", ["", LET_GO])
def test_clips_held_across_pages_keep_their_outlines_when_the_others_are_let_go(tmp_path, let_go):
    # The clips in force in a gsave, under it the one clipsave kept, and their parents outlive
    # the page; the second page draws under each as it is brought back.
    program = (BOX + let_go + "gsave 20 20 40 40 rectclip clipsave " + TRIANGLE + "clip newpath 10 10 50 50 rectclip "
               + STROKE + "gsave showpage grestore " + STROKE + "cliprestore " + STROKE + "grestore " + STROKE
               + "20 20 40 40 rectclip " + STROKE + "showpage\n")
    report, pages = convert(tmp_path, program)
    assert [drawn(p) for p in pages] == [
        [("path", [INNER, TRIANGLE_BOX, RECT])],
        [("path", [INNER, TRIANGLE_BOX, RECT]), ("path", [INNER]), ("path", []), ("path", [INNER])]]
    assert [len(list(p.iter(SVG + "clipPath"))) for p in pages] == [3, 3]
    assert report["warnings"] == []
