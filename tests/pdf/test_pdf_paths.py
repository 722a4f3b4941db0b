"""PDF vector content end to end: path construction, every painting operator, hairlines,
stroke properties, clipping with W/W* and q/Q, cm, page rotation and UserUnit, device
colours, marked content, compatibility sections, and malformed operators that must not
fail a page. Pages are built with tests/pdf_builder.py and read back as SVG."""

import json
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native
from pdf_builder import PdfBuilder, ref, simple_pdf

SVG = "{http://www.w3.org/2000/svg}"
PAGE = "matrix(1 0 0 -1 0 100)"  # the page matrix of a 200 x 100 MediaBox at the origin


def convert(tmp_path, data, name="doc.pdf", **options):
    source = tmp_path / name
    source.write_bytes(data)
    out = tmp_path / ("out-" + name)
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    return report, out


def page_svg(tmp_path, content, name="doc.pdf", **page):
    pdf = PdfBuilder()
    pdf.page(content, media_box=page.pop("media_box", (0, 0, 200, 100)), **page)
    report, out = convert(tmp_path, pdf.build(), name=name)
    return (out / "page-0001.svg").read_text(), report["pages"][0]["warnings"]


def node_lines(svg):
    """The page's path nodes exactly as written."""
    return [line.strip() for line in svg.splitlines() if line.strip().startswith('<path id="pdf-path-')]


def nodes(svg):
    """Each path node's attributes with the clip ids around it, outermost first."""
    found = []

    def walk(element, chain):
        for child in element:
            if child.tag == SVG + "defs":
                continue
            clip = child.get("clip-path")
            inner = chain + [clip[5:-1]] if clip else chain
            if child.tag == SVG + "path" and (child.get("id") or "").startswith("pdf-path-"):
                found.append(dict(child.attrib, clips=inner))
            walk(child, inner)

    walk(ET.fromstring(svg), [])
    return found


def clips(svg):
    """clipPath id -> attributes of its (first) path."""
    root = ET.fromstring(svg)
    return {c.get("id"): dict(c.find(SVG + "path").attrib) for c in root.iter(SVG + "clipPath")}


def only_d(tmp_path, content):
    found = nodes(page_svg(tmp_path, content)[0])
    return [n["d"] for n in found]


# -- construction --------------------------------------------------------------------------

@pytest.mark.parametrize("content, expected", [
    (b"10 20 m 30 20 l 1 2 3 4 5 6 c h S", "M 10 20 L 30 20 C 1 2 3 4 5 6 Z"),
    (b"10 10 m 20 20 l h S", "M 10 10 L 20 20 Z"),
    # h returns the current point to the subpath start, which v then begins from
    (b"10 10 m 20 20 l h 1 1 2 2 v S", "M 10 10 L 20 20 Z C 10 10 1 1 2 2"),
    (b"0 0 m 5 6 1 2 v S", "M 0 0 C 0 0 5 6 1 2"),
    (b"0 0 m 1 2 3 4 y S", "M 0 0 C 1 2 3 4 3 4"),
    (b"1 2 3 4 re S", "M 1 2 L 4 2 L 4 6 L 1 6 Z"),
    (b"1.5 2 -3 4 re S", "M 1.5 2 L -1.5 2 L -1.5 6 L 1.5 6 Z"),
    (b"0.333333 0 m 1.5 -0.25 l 2.000004 1 l S", "M 0.33333 0 L 1.5 -0.25 L 2 1"),
    # wrong counts or kinds append nothing
    (b"0 0 m 5 l 7 7 l S", "M 0 0 L 7 7"),
    (b"0 /a m 0 0 m 1 2 3 4 5 c 1 1 l S", "M 0 0 L 1 1"),
    (b"1 2 3 4 v 0 0 m 5 5 l S", "M 0 0 L 5 5"),
    (b"0 0 m 1 2 3 y 1 2 3 re 4 4 l S", "M 0 0 L 4 4"),
    (b"0 0 m 1 2 /x 4 5 6 c 3 3 l S", "M 0 0 L 3 3"),
    # a close before anything else would start the path data with Z: dropped
    (b"h 0 0 m 1 1 l S", "M 0 0 L 1 1"),
    (b"0 0 m h h S", "M 0 0 Z Z"),
    # surplus operands beyond the count are ignored
    (b"0 0 9 m 1 1 l S", "M 0 0 L 1 1"),
])
def test_path_construction_writes_user_space_path_data(tmp_path, content, expected):
    assert only_d(tmp_path, content) == [expected]


# -- painting ------------------------------------------------------------------------------

TRIANGLE = b"1 0 0 rg 0 0 1 RG 0 0 m 10 0 l 10 10 l "


@pytest.mark.parametrize("op, fill, stroke, rule, closed", [
    (b"f", "#FF0000", "none", "nonzero", False),
    (b"F", "#FF0000", "none", "nonzero", False),
    (b"f*", "#FF0000", "none", "evenodd", False),
    (b"S", "none", "#0000FF", "nonzero", False),
    (b"s", "none", "#0000FF", "nonzero", True),
    (b"B", "#FF0000", "#0000FF", "nonzero", False),
    (b"B*", "#FF0000", "#0000FF", "evenodd", False),
    (b"b", "#FF0000", "#0000FF", "nonzero", True),
    (b"b*", "#FF0000", "#0000FF", "evenodd", True),
])
def test_every_painting_operator(tmp_path, op, fill, stroke, rule, closed):
    (node,) = nodes(page_svg(tmp_path, TRIANGLE + op)[0])
    assert node["d"] == "M 0 0 L 10 0 L 10 10" + (" Z" if closed else "")
    assert (node["fill"], node["stroke"], node["fill-rule"]) == (fill, stroke, rule)
    assert node["transform"] == PAGE


def test_exact_node_text_of_a_filled_and_stroked_path(tmp_path):
    svg, warnings = page_svg(tmp_path, TRIANGLE + b"2 w b*")
    assert node_lines(svg) == [
        '<path id="pdf-path-1-1" d="M 0 0 L 10 0 L 10 10 Z" fill-rule="evenodd" transform="matrix(1 0 0 -1 0 100)" '
        'fill="#FF0000" fill-opacity="1" stroke="#0000FF" stroke-opacity="1" stroke-width="2" stroke-linecap="butt" '
        'stroke-linejoin="miter" stroke-miterlimit="10" data-content-kind="vector" '
        'data-source-id="page:1:operator-path"/>']
    assert warnings == []


@pytest.mark.parametrize("content", [b"f", b"S", b"B", b"n", b"s", b"b", b"b*", b"0 0 m 1 1 l n f", b"0 0 1 1 re n s"])
def test_painting_without_a_path_draws_nothing(tmp_path, content):
    assert only_d(tmp_path, content) == []


def test_node_ids_count_up_per_page(tmp_path):
    data = simple_pdf(b"0 0 1 1 re f 0 0 2 2 re S", b"0 0 3 3 re f")
    _, out = convert(tmp_path, data)
    assert [n["id"] for n in nodes((out / "page-0001.svg").read_text())] == ["pdf-path-1-1", "pdf-path-1-2"]
    assert [n["id"] for n in nodes((out / "page-0002.svg").read_text())] == ["pdf-path-2-1"]


# -- hairlines -----------------------------------------------------------------------------

@pytest.mark.parametrize("content, d, fill, stroke, width", [
    (b"0 0 100 0 re f", "M 0 0 L 100 0", "none", "#000000", "1"),
    (b"5 6 0 40 re f", "M 5 6 L 5 46", "none", "#000000", "1"),
    (b"1 0 0 rg 0 0 100 0 re f*", "M 0 0 L 100 0", "none", "#FF0000", "1"),
    # one unit after the CTM: its largest stretch sets the width
    (b"2 0 0 2 0 0 cm 0 0 100 0 re f", "M 0 0 L 100 0", "none", "#000000", "0.5"),
    (b"0 3 -1 0 0 0 cm 0 0 100 0 re f", "M 0 0 L 100 0", "none", "#000000", "0.33333"),
    (b"0 1 -1 0 0 0 cm 0 0 100 0 re f", "M 0 0 L 100 0", "none", "#000000", "1"),
    # both or neither zero, stroked, or not the only thing in the path: the rectangle itself
    (b"0 0 0 0 re f", "M 0 0 L 0 0 L 0 0 L 0 0 Z", "#000000", "none", None),
    (b"0 0 100 10 re f", "M 0 0 L 100 0 L 100 10 L 0 10 Z", "#000000", "none", None),
    (b"0 0 100 0 re S", "M 0 0 L 100 0 L 100 0 L 0 0 Z", "none", "#000000", "1"),
    (b"0 0 100 0 re B", "M 0 0 L 100 0 L 100 0 L 0 0 Z", "#000000", "#000000", "1"),
    (b"0 0 100 0 re 5 5 m f", "M 0 0 L 100 0 L 100 0 L 0 0 Z M 5 5", "#000000", "none", None),
    (b"9 9 m 0 0 100 0 re f", "M 9 9 M 0 0 L 100 0 L 100 0 L 0 0 Z", "#000000", "none", None),
])
def test_zero_width_filled_rectangles_become_hairlines(tmp_path, content, d, fill, stroke, width):
    (node,) = nodes(page_svg(tmp_path, content)[0])
    assert (node["d"], node["fill"], node["stroke"], node.get("stroke-width")) == (d, fill, stroke, width)


# -- stroke properties ---------------------------------------------------------------------

@pytest.mark.parametrize("state, expected", [
    (b"", {"stroke-width": "1", "stroke-linecap": "butt", "stroke-linejoin": "miter", "stroke-miterlimit": "10"}),
    (b"3.5 w", {"stroke-width": "3.5"}),
    (b"-3 w", {"stroke-width": "0"}),
    (b"/x w", {"stroke-width": "1"}),
    (b"1 J", {"stroke-linecap": "round"}),
    (b"2 J", {"stroke-linecap": "square"}),
    (b"1.6 J", {"stroke-linecap": "square"}),
    (b"2.5 J", {"stroke-linecap": "butt"}),
    (b"7 J 1 J J", {"stroke-linecap": "butt"}),
    (b"1 j", {"stroke-linejoin": "round"}),
    (b"2 j", {"stroke-linejoin": "bevel"}),
    (b"-1 j", {"stroke-linejoin": "miter"}),
    (b"4 M", {"stroke-miterlimit": "4"}),
    (b"0.5 M", {"stroke-miterlimit": "1"}),
    (b"(x) M", {"stroke-miterlimit": "10"}),
    (b"[3 1] 0 d", {"stroke-dasharray": "3 1", "stroke-dashoffset": "0"}),
    (b"[2 /x 0.5] 1.5 d", {"stroke-dasharray": "2 0.5", "stroke-dashoffset": "1.5"}),
    (b"[3 1] /p d", {"stroke-dasharray": "3 1", "stroke-dashoffset": "0"}),
    (b"[3 1] 2 d [] 0 d", {"stroke-dasharray": None, "stroke-dashoffset": None}),
    (b"[3 1] 2 d 5 d", {"stroke-dasharray": None, "stroke-dashoffset": None}),
])
def test_stroke_properties(tmp_path, state, expected):
    (node,) = nodes(page_svg(tmp_path, state + b" 0 0 m 10 10 l S")[0])
    assert {key: node.get(key) for key in expected} == expected


def test_a_dash_array_is_cut_to_64_entries(tmp_path):
    dashes = " ".join(str(i % 9 + 1) for i in range(65)).encode()
    svg, warnings = page_svg(tmp_path, b"[" + dashes + b"] 0 d 0 0 m 10 10 l S 0 0 m 5 5 l S")
    expected = " ".join(str(i % 9 + 1) for i in range(64))
    assert [n["stroke-dasharray"] for n in nodes(svg)] == [expected, expected]
    assert warnings == ["PDF dash array has more than 64 entries; only the first 64 are used"]
    _, warnings = page_svg(tmp_path, b"[" + dashes[:-2] + b"] 0 d 0 0 m 10 10 l S", name="64.pdf")
    assert warnings == []


def test_stroke_properties_are_saved_by_q_and_restored_by_q(tmp_path):
    found = nodes(page_svg(tmp_path, b"2 w 1 J q 5 w 2 J [1 1] 0 d 0 0 m 1 1 l S Q 0 0 m 2 2 l S")[0])
    assert [(n["stroke-width"], n["stroke-linecap"], n.get("stroke-dasharray")) for n in found] == [
        ("5", "square", "1 1"), ("2", "round", None)]


# -- transforms, rotation, UserUnit ---------------------------------------------------------

@pytest.mark.parametrize("content, transform", [
    (b"", PAGE),
    (b"1 0 0 1 10 20 cm", "matrix(1 0 0 -1 10 80)"),
    # the later matrix is applied first: ctm 2 0 0 2 10 20
    (b"1 0 0 1 10 20 cm 2 0 0 2 0 0 cm", "matrix(2 0 0 -2 10 80)"),
    (b"2 0 0 2 0 0 cm 1 0 0 1 10 20 cm", "matrix(2 0 0 -2 20 60)"),
    (b"0 1 -1 0 50 0 cm", "matrix(0 -1 -1 0 50 100)"),
    # five numbers, or a name among the six, change nothing
    (b"1 0 0 1 10 cm", PAGE),
    (b"1 0 0 1 10 /x cm", PAGE),
    (b"1 0 0 1 10 20 30 cm", "matrix(1 0 0 -1 10 80)"),
    (b"q 3 0 0 3 0 0 cm Q", PAGE),
])
def test_cm_concatenates_onto_the_ctm(tmp_path, content, transform):
    (node,) = nodes(page_svg(tmp_path, content + b" 0 0 1 1 re f")[0])
    assert node["transform"] == transform


@pytest.mark.parametrize("extra, media_box, transform", [
    ("/Rotate 90", (0, 0, 200, 100), "matrix(0 1 1 0 20 10)"),
    ("/Rotate 180", (0, 0, 200, 100), "matrix(-1 0 0 1 190 20)"),
    ("/Rotate 270", (0, 0, 200, 100), "matrix(0 -1 -1 0 80 190)"),
    ("/UserUnit 2", (0, 0, 200, 100), "matrix(2 0 0 -2 20 160)"),
    ("/Rotate 90 /UserUnit 2", (0, 0, 200, 100), "matrix(0 2 2 0 40 20)"),
    ("", (50, 20, 250, 120), "matrix(1 0 0 -1 -40 100)"),
])
def test_paths_follow_page_rotation_and_user_unit(tmp_path, extra, media_box, transform):
    svg, _ = page_svg(tmp_path, b"1 0 0 1 10 20 cm 0 0 5 5 re f", media_box=media_box, extra=extra)
    (node,) = nodes(svg)
    assert node["transform"] == transform
    assert node["d"] == "M 0 0 L 5 0 L 5 5 L 0 5 Z"  # path data stays in user space


# -- clipping ------------------------------------------------------------------------------

def test_w_n_adds_a_clip_and_no_node_and_later_nodes_carry_it_until_q(tmp_path):
    svg, _ = page_svg(tmp_path, b"q 0 0 50 50 re W n 0 0 10 10 re f 1 1 2 2 re f Q 5 5 1 1 re f")
    assert clips(svg) == {"pdf-clip-1-1": {"d": "M 0 0 L 50 0 L 50 50 L 0 50 Z", "transform": PAGE,
                                           "clip-rule": "nonzero"}}
    assert [(n["id"], n["clips"]) for n in nodes(svg)] == [
        ("pdf-path-1-1", ["pdf-clip-1-1"]), ("pdf-path-1-2", ["pdf-clip-1-1"]), ("pdf-path-1-3", [])]


def test_a_clip_set_with_a_painting_operator_applies_after_the_node(tmp_path):
    svg, _ = page_svg(tmp_path, b"0 0 50 50 re W S 0 0 10 10 re W* f 1 1 1 1 re f")
    assert [(n["id"], n["clips"]) for n in nodes(svg)] == [
        ("pdf-path-1-1", []),
        ("pdf-path-1-2", ["pdf-clip-1-1"]),
        ("pdf-path-1-3", ["pdf-clip-1-1", "pdf-clip-1-2"])]
    assert clips(svg)["pdf-clip-1-2"]["clip-rule"] == "evenodd"


def test_nested_q_clip_chains_narrow_and_unwind(tmp_path):
    content = (b"q 0 0 100 100 re W n "
               b"q 2 0 0 2 0 0 cm 10 10 20 20 re W* n 0 0 5 5 re f "
               b"q 1 1 3 3 re W n 0 0 1 1 re f Q "
               b"1 1 2 2 re f Q "
               b"3 3 4 4 re f Q "
               b"6 6 1 1 re f")
    svg, warnings = page_svg(tmp_path, content)
    assert [n["clips"] for n in nodes(svg)] == [
        ["pdf-clip-1-1", "pdf-clip-1-2"],
        ["pdf-clip-1-1", "pdf-clip-1-2", "pdf-clip-1-3"],
        ["pdf-clip-1-1", "pdf-clip-1-2"],
        ["pdf-clip-1-1"],
        []]
    defs = clips(svg)
    assert defs["pdf-clip-1-2"]["transform"] == "matrix(2 0 0 -2 0 100)"  # the CTM at the clip
    assert defs["pdf-clip-1-3"]["transform"] == "matrix(2 0 0 -2 0 100)"
    assert warnings == []


def test_two_clips_in_a_row_nest(tmp_path):
    svg, _ = page_svg(tmp_path, b"0 0 50 50 re W n 10 10 5 5 re W n 0 0 1 1 re f")
    assert nodes(svg)[0]["clips"] == ["pdf-clip-1-1", "pdf-clip-1-2"]


@pytest.mark.parametrize("content, clip_d", [
    # W waits for the next path that ends with data
    (b"W n 0 0 5 5 re n 0 0 1 1 re f", "M 0 0 L 5 0 L 5 5 L 0 5 Z"),
    (b"W f 0 0 5 5 re n 0 0 1 1 re f", "M 0 0 L 5 0 L 5 5 L 0 5 Z"),
    # the later of W and W* wins
    (b"0 0 7 7 re W W* n 0 0 1 1 re f", "M 0 0 L 7 0 L 7 7 L 0 7 Z"),
    # the clip is the path as built, not the hairline it paints
    (b"0 0 8 0 re W f 0 0 1 1 re f", "M 0 0 L 8 0 L 8 0 L 0 0 Z"),
])
def test_pending_clip_is_consumed_at_the_end_of_a_path(tmp_path, content, clip_d):
    svg, _ = page_svg(tmp_path, content)
    assert [c["d"] for c in clips(svg).values()] == [clip_d]
    assert nodes(svg)[-1]["clips"] == ["pdf-clip-1-1"]


def test_clip_ids_carry_the_page_number(tmp_path):
    _, out = convert(tmp_path, simple_pdf(b"0 0 5 5 re W n", b"0 0 5 5 re W n 0 0 5 5 re W n 0 0 1 1 re f"))
    assert list(clips((out / "page-0002.svg").read_text())) == ["pdf-clip-2-1", "pdf-clip-2-2"]


# -- colours -------------------------------------------------------------------------------

@pytest.mark.parametrize("state, fill, stroke", [
    (b"", "#000000", "#000000"),
    (b"0.5 g 0.2 G", "#808080", "#333333"),
    (b"1.2 g -1 G", "#FFFFFF", "#000000"),
    (b"1 0.5 0 rg 0 0 1 RG", "#FF8000", "#0000FF"),
    (b"0.2 0.4 rg", "#336600", "#000000"),
    (b"1 0 0 0 k 0 0 0 1 K", "#00FFFF", "#000000"),
    (b"0.2 0 0 k", "#CCFFFF", "#000000"),
    (b"g /x G", "#000000", "#000000"),
    (b"/DeviceRGB cs 0 1 0 sc /DeviceRGB CS 1 0 0 SCN", "#00FF00", "#FF0000"),
    (b"q 1 0 0 rg Q", "#000000", "#000000"),
])
def test_device_colour_operators(tmp_path, state, fill, stroke):
    (node,) = nodes(page_svg(tmp_path, state + b" 0 0 m 5 5 l 5 0 l B")[0])
    assert (node["fill"], node["stroke"]) == (fill, stroke)


# -- marked content, compatibility, unknown operators --------------------------------------

def test_marked_content_without_optional_content_draws_everything(tmp_path):
    svg, warnings = page_svg(tmp_path, b"/Tag BMC 0 0 1 1 re f EMC EMC /P <</MCID 0>> BDC 0 0 2 2 re f EMC "
                                       b"/OC /Missing BDC 0 0 3 3 re f EMC /OC 5 BDC 0 0 4 4 re f EMC")
    assert len(nodes(svg)) == 4
    assert warnings == []


@pytest.mark.parametrize("content, warned", [
    (b"foo", True),
    (b"foo foo 0 0 1 1 re f foo", True),
    (b"BX foo EX", False),
    (b"BX BX EX foo EX", False),
    (b"BX EX foo", True),
    (b"EX EX BX foo EX", False),
    (b"i 1 ri d0 d1 /a MP /a <<>> DP T_s T_w T_L T_c", False),
])
def test_unknown_operators_warn_once_per_page_outside_compatibility_sections(tmp_path, content, warned):
    svg, warnings = page_svg(tmp_path, content + b" 0 0 1 1 re f")
    assert warnings == (["PDF operator foo is not yet implemented"] if warned else [])
    assert len(nodes(svg)) >= 1


def test_operator_names_that_are_not_utf8_still_give_a_report(tmp_path):
    _, warnings = page_svg(tmp_path, b"\xff\xfe 0 0 1 1 re f")
    assert warnings == ["PDF operator \ufffd\ufffd is not yet implemented"]


# -- malformed operators never fail a page -------------------------------------------------

# Operators whose drawing code may still answer with its own fallback warning.
HOOK_FALLBACKS = {"sh", "Do"}


@pytest.mark.parametrize("bad", [
    b"w", b"(x) J", b"[1] j", b"<<>> M", b"d", b"(x) d", b"gs", b"5 gs", b"/Missing gs",
    b"cm", b"(a) (b) (c) (d) (e) (f) cm", b"m", b"l", b"c", b"v", b"y", b"re", b"(x) (y) re",
    b"cs", b"CS", b"5 cs", b"sc", b"scn", b"SC", b"SCN", b"/Nope scn", b"g", b"rg", b"K",
    b"Do", b"5 Do", b"/Missing Do", b"sh", b"/Missing sh", b"BDC", b"BMC", b"EMC",
    b"Tf", b"/F1 Tf", b"(x) (y) Tf", b"Tc", b"Tw", b"Tz", b"TL", b"Ts", b"Tr", b"(x) Tr",
    b"Td", b"TD", b"T*", b"Tm", b"1 2 3 Tm", b"BT ET ET", b"ET",
])
def test_malformed_operands_do_not_fail_the_page(tmp_path, bad):
    svg, warnings = page_svg(tmp_path, bad + b" 0 0 1 1 re f")
    assert [n["d"] for n in nodes(svg)] == ["M 0 0 L 1 0 L 1 1 L 0 1 Z"]
    name = bad.split()[-1].decode()
    if name not in HOOK_FALLBACKS:  # each operator is one the table knows
        assert f"PDF operator {name} is not yet implemented" not in warnings


def test_a_q_at_256_saved_states_ends_the_conversion_with_the_limit(tmp_path):
    source = tmp_path / "deep.pdf"
    source.write_bytes(simple_pdf(b"0 0 1 1 re f " + b"q " * 257))
    out = tmp_path / "out"
    out.mkdir()
    with pytest.raises(ValueError) as info:
        _native._convert_json(str(source), str(out))
    assert str(info.value) == "safety limit exceeded: PDF graphics-state stack exceeds 256"


# -- golden inputs -------------------------------------------------------------------------

def test_golden_pdf_inputs_are_the_ones_the_builder_makes():
    """tests/golden/pdf/ holds PDFs as text; they must stay what make_pdf_golden.py builds."""
    import make_pdf_golden
    for name, build in make_pdf_golden.CASES.items():
        assert (make_pdf_golden.GOLDEN_PDF / name).read_bytes() == build(), f"run tests/make_pdf_golden.py ({name})"


# -- optional content ----------------------------------------------------------------------

def optional_content_page(content):
    """A page whose Properties /H names a group hidden by default and /V a visible one."""
    pdf = PdfBuilder()
    hidden = pdf.add("<< /Type /OCG /Name (Hidden) >>")
    shown = pdf.add("<< /Type /OCG /Name (Shown) >>")
    pdf.catalog_extra = f"/OCProperties << /OCGs [{ref(hidden)} {ref(shown)}] /D << /OFF [{ref(hidden)}] >> >>".encode()
    resources = (f"<< /Properties << /H {ref(hidden)} /V {ref(shown)} "
                 f"/AllOff << /Type /OCMD /OCGs [{ref(hidden)}] /P /AllOff >> "
                 f"/AnyOn << /Type /OCMD /OCGs [{ref(hidden)}] /P /AnyOn >> >> >>")
    pdf.page(content, media_box=(0, 0, 200, 100), resources=resources)
    return pdf.build()


@pytest.mark.parametrize("content, drawn", [
    (b"/OC /H BDC 0 0 1 1 re f EMC 0 0 2 2 re f", ["M 0 0 L 2 0 L 2 2 L 0 2 Z"]),
    (b"/OC /V BDC 0 0 1 1 re f EMC", ["M 0 0 L 1 0 L 1 1 L 0 1 Z"]),
    # a visible group inside a hidden one stays hidden, and BMC inherits the state
    (b"/OC /H BDC /OC /V BDC 0 0 1 1 re f EMC /Span BMC 0 0 3 3 re f EMC EMC 0 0 2 2 re f",
     ["M 0 0 L 2 0 L 2 2 L 0 2 Z"]),
    (b"/OC /AllOff BDC 0 0 1 1 re f EMC /OC /AnyOn BDC 0 0 3 3 re f EMC", ["M 0 0 L 1 0 L 1 1 L 0 1 Z"]),
    # only the tag OC selects optional content
    (b"/Span /H BDC 0 0 1 1 re f EMC", ["M 0 0 L 1 0 L 1 1 L 0 1 Z"]),
])
def test_optional_content_hides_marked_content(tmp_path, content, drawn):
    report, out = convert(tmp_path, optional_content_page(content))
    assert [n["d"] for n in nodes((out / "page-0001.svg").read_text())] == drawn
    assert report["pages"][0]["warnings"] == []


def test_hidden_content_still_clips_and_takes_no_node_number(tmp_path):
    _, out = convert(tmp_path, optional_content_page(b"/OC /H BDC 0 0 5 5 re W f 0 0 9 9 re f EMC 0 0 1 1 re f"))
    svg = (out / "page-0001.svg").read_text()
    assert [(n["id"], n["clips"]) for n in nodes(svg)] == [("pdf-path-1-1", ["pdf-clip-1-1"])]
