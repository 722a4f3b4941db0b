"""PDF annotations end to end: which annotations draw, link borders, normal appearances
(state choice, their own graphics-state stack, their matrix), FreeText text boxes with
their styling and line breaks, and form-field widgets drawn from the field tree."""

import json
import xml.etree.ElementTree as ET

import pytest

from golden_pages import GOLDEN
from lanternquill import _native
from pdf_builder import PdfBuilder, pdf_string, ref

SVG = "{http://www.w3.org/2000/svg}"
PAGE_FLIP = "matrix(1 0 0 -1 0 792)"
# Annotation text is placed in a y-down space over the page (glyphs upright): node y is the
# negated user-space baseline.
TEXT_SPACE = "matrix(1 0 0 1 0 792)"
SANS = "Arial, 'Hiragino Sans', Helvetica, sans-serif"
SERIF = "'Times New Roman', Times, serif"
MONO = "'Courier New', Courier, monospace"

FREETEXT_DONE = "PDF FreeText annotation without a normal appearance was rendered from Contents/DA with approximate layout"
TEXT_WIDGET_DONE = "PDF text Widget without a normal appearance was rendered from V/DA with approximate layout"
CHOICE_WIDGET_DONE = ("PDF choice Widget without a normal appearance was rendered from V/Opt/DA with approximate "
                      "layout")
BUTTON_DONE = "PDF button Widget without a normal appearance was rendered as a simple checkbox/radio marker"
TRUNCATED = "PDF annotation text was truncated to fit safety limits or its rectangle"
UNMATCHED_Q = "PDF Q operator has no matching q"


def run(tmp_path, data, name="doc.pdf"):
    tmp_path.mkdir(parents=True, exist_ok=True)
    source = tmp_path / name
    source.write_bytes(data)
    out = tmp_path / ("out-" + name)
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out)))
    root = ET.fromstring((out / "page-0001.svg").read_bytes())
    return report["pages"][0], root


def convert_error(tmp_path, data, exc):
    source = tmp_path / "doc.pdf"
    source.write_bytes(data)
    out = tmp_path / "out"
    out.mkdir()
    with pytest.raises(exc) as info:
        _native._convert_json(str(source), str(out))
    return str(info.value)


def annotated(*annotations, content=b"", catalog_extra=b""):
    pdf = PdfBuilder()
    pdf.catalog_extra = catalog_extra
    pdf.annotated_page(list(annotations), content=content)
    return pdf.build()


def drawn(root):
    """The annotation nodes of a page, in order, as (tag, attributes)."""
    return [(el.tag[len(SVG):], el.attrib) for el in root.iter()
            if el.get("data-content-kind", "").startswith("annotation")]


def texts(root):
    """Annotation text nodes: one dict per node with its position, style and text."""
    out = []
    for el in root.iter(SVG + "text"):
        if not el.get("data-content-kind", "").startswith("annotation"):
            continue
        span = el.find(SVG + "tspan")
        out.append(dict(id=el.get("id"), x=float(el.get("x")), y=float(el.get("y")), anchor=el.get("text-anchor"),
                        transform=el.get("transform"), kind=el.get("data-content-kind"),
                        source=el.get("data-source-id"), family=span.get("font-family"),
                        size=float(span.get("font-size")), fill=span.get("fill"), text=span.text or ""))
    return out


def lines(root):
    return [t["text"] for t in texts(root)]


# -- which annotations draw, link borders -----------------------------------------------------

LINK = "/Type /Annot /Subtype /Link /Rect [100 650 200 700]"


@pytest.mark.parametrize("entries, expected", [
    ("/Border [0 0 1] /C [0 0 1]", ("M 100 650 H 200 V 700 H 100 Z", "#0000FF", "1")),
    ("/Border [0 0 0] /C [0 0 1]", None),
    ("/C [0 0 1]", None),
    ("/BS << /W 2 >> /Border [0 0 5] /C [1 0 0]", ("M 100 650 H 200 V 700 H 100 Z", "#FF0000", "2")),
    ("/BS << /S /D >> /Border [0 0 3] /C [1 0 0]", ("M 100 650 H 200 V 700 H 100 Z", "#FF0000", "3")),
    ("/BS << /W 0 >> /Border [0 0 3] /C [1 0 0]", None),
    ("/Border [0 0 1] /C [0.5]", ("M 100 650 H 200 V 700 H 100 Z", "#808080", "1")),
    ("/Border [0 0 1] /C [0 1 0 0]", ("M 100 650 H 200 V 700 H 100 Z", "#FF00FF", "1")),
    ("/Border [0 0 1] /C []", None),
    ("/Border [0 0 1]", None),
    ("/Border [0 0 1] /C [0 0 1] /AP << >>", None),
    ("/Border [0 0 1] /C [0 0 1] /AP << /N 99 0 R >>", None),
])
def test_link_border_needs_width_and_colour_and_no_appearance(tmp_path, entries, expected):
    page, root = run(tmp_path, annotated(f"<< {LINK} {entries} >>"))
    nodes = drawn(root)
    if expected is None:
        assert nodes == [] and page["warnings"] == []
        return
    d, colour, width = expected
    assert len(nodes) == 1
    tag, a = nodes[0]
    assert tag == "path"
    assert (a["id"], a["d"], a["stroke"], a["stroke-width"]) == ("pdf-link-border-1-1", d, colour, width)
    assert (a["fill"], a["transform"], a["stroke-linecap"], a["stroke-linejoin"], a["stroke-miterlimit"]) == \
        ("none", PAGE_FLIP, "butt", "miter", "10")
    assert (a["data-content-kind"], a["data-source-id"]) == ("annotation-border", "page:1:annotation:link")
    assert "stroke-dasharray" not in a and "clip-path" not in a


@pytest.mark.parametrize("rect", ["[200 700 100 650]", "[100 700 200 650]", "[100 650 200 700 9]"])
def test_link_rect_corners_are_sorted(tmp_path, rect):
    _, root = run(tmp_path, annotated(f"<< /Subtype /Link /Rect {rect} /Border [0 0 1] /C [0 0 1] >>"))
    assert [a["d"] for _, a in drawn(root)] == ["M 100 650 H 200 V 700 H 100 Z"]


@pytest.mark.parametrize("rect", ["[100 650 200]", "[100 /x 650 200 700]", "(box)"])
def test_link_without_four_rect_numbers_draws_nothing(tmp_path, rect):
    _, root = run(tmp_path, annotated(f"<< /Subtype /Link /Rect {rect} /Border [0 0 1] /C [0 0 1] >>"))
    assert drawn(root) == []


@pytest.mark.parametrize("entries, shown", [
    ("/F 2", False),
    ("/F 1", False),
    ("/F 32", False),
    ("/F 6", False),
    ("/F 4", True),
    ("/F 2.0", True),  # only an integer carries flags
    ("/F (2)", True),
])
def test_hidden_invisible_and_noview_flags(tmp_path, entries, shown):
    _, root = run(tmp_path, annotated(f"<< {LINK} /Border [0 0 1] /C [0 0 1] {entries} >>"))
    assert (len(drawn(root)) == 1) is shown


def test_popups_and_hidden_freetext_never_draw_and_malformed_entries_are_skipped(tmp_path):
    pdf = PdfBuilder()
    pdf.annotated_page([
        "<< /Subtype /Popup /Rect [0 0 100 100] /Contents (x) >>",
        "<< /Subtype /FreeText /F 2 /Rect [0 0 100 100] /Contents (hidden) >>",
        "(not a dictionary)",
        "<< /Subtype 5 /Rect [0 0 100 100] /Contents (no subtype) >>",
        "<< /Subtype /Square /Rect [0 0 100 100] >>",
        f"<< {LINK} /Border [0 0 1] /C [0 0 1] >>",
    ], extra="")
    # A broken reference in the array is skipped as well.
    data = pdf.build().replace(b"/Annots [", b"/Annots [77 0 R ")
    page, root = run(tmp_path, data)
    assert [a["id"] for _, a in drawn(root)] == ["pdf-link-border-1-1"]
    assert page["warnings"] == []


@pytest.mark.parametrize("annots", ["<< /Subtype /Link >>", "5", "null"])
def test_annots_that_is_no_array_draws_nothing(tmp_path, annots):
    pdf = PdfBuilder()
    pdf.page(b"", extra=f"/Annots {annots}")
    page, root = run(tmp_path, pdf.build())
    assert drawn(root) == [] and page["warnings"] == []


def test_annots_array_through_a_reference(tmp_path):
    pdf = PdfBuilder()
    link = pdf.add(f"<< {LINK} /Border [0 0 1] /C [0 0 1] >>")
    array = pdf.add(f"[{ref(link)}]")
    pdf.page(b"", extra=f"/Annots {ref(array)}")
    _, root = run(tmp_path, pdf.build())
    assert len(drawn(root)) == 1


def test_more_than_10000_annotations_warn_once_and_the_rest_is_ignored(tmp_path):
    one = f"<< {LINK} /Border [0 0 1] /C [0 0 1] >>"
    pdf = PdfBuilder()
    pdf.page(b"", extra="/Annots [" + " ".join([one] * 10001) + "]")
    page, root = run(tmp_path, pdf.build())
    assert page["node_count"] == 10000
    assert page["warnings"] == ["PDF page has 10001 annotations; only the first 10000 were considered"]
    ids = [a["id"] for _, a in drawn(root)]
    assert ids[0] == "pdf-link-border-1-1" and ids[-1] == "pdf-link-border-1-10000"


# -- normal appearances -----------------------------------------------------------------------

def appearance_doc(annotation_entries, streams, content=b""):
    """A widget whose AP is written by `annotation_entries` with {name} placeholders for the
    streams (name -> content bytes) added first."""
    pdf = PdfBuilder()
    numbers = {name: pdf.stream(data, "/BBox [0 0 100 50]") for name, data in streams.items()}
    entries = annotation_entries.format(**{k: ref(v) for k, v in numbers.items()})
    pdf.annotated_page([f"<< /Subtype /Widget /FT /Tx /V (value) /Rect [10 10 60 35] {entries} >>"],
                       content=content)
    return pdf.build()


@pytest.mark.parametrize("entries, unmatched", [
    # A stream N is taken directly: it runs, and the widget renderer is not used.
    ("/AP << /N {bad} >>", True),
    ("/AP << /N {good} >>", False),
    # A state dictionary: AS names the entry; without AS (or a missing state) the first runs.
    ("/AS /On /AP << /N << /Off {good} /On {bad} >> >>", True),
    ("/AS /Off /AP << /N << /Off {good} /On {bad} >> >>", False),
    ("/AP << /N << /A {bad} /B {good} >> >>", True),
    ("/AS /Missing /AP << /N << /A {bad} /B {good} >> >>", True),
    ("/AS /A /AP << /N << /A 99 0 R /B {bad} >> >>", True),
])
def test_normal_appearance_is_chosen_by_state_and_replaces_the_widget_renderer(tmp_path, entries, unmatched):
    # "Q" without "q" inside the stream that ran leaves a warning; "q Q" leaves none.
    page, root = run(tmp_path, appearance_doc(entries, {"bad": b"Q", "good": b"q Q"}))
    assert (UNMATCHED_Q in page["warnings"]) is unmatched
    assert TEXT_WIDGET_DONE not in page["warnings"]
    assert texts(root) == []


@pytest.mark.parametrize("entries", [
    "",
    "/AP << /D {good} >>",
    "/AP << /N << >> >>",
    "/AP << /N << /On 5 >> >> /AS /On",
    "/AP << /N 99 0 R >>",
    "/AP (x)",
])
def test_without_a_usable_normal_appearance_the_widget_renderer_draws(tmp_path, entries):
    page, root = run(tmp_path, appearance_doc(entries, {"good": b"q Q"}))
    assert TEXT_WIDGET_DONE in page["warnings"]
    assert lines(root) == ["value"]


def test_an_appearance_starts_with_an_empty_state_stack_and_leaves_the_page_stack_alone(tmp_path):
    # The page leaves a q open; the appearance's Q must not pop it, and the second
    # appearance's Q finds nothing of the first one's q either.
    pdf = PdfBuilder()
    opens = pdf.stream(b"q q q", "/BBox [0 0 1 1]")
    closes = pdf.stream(b"Q", "/BBox [0 0 1 1]")
    pdf.annotated_page([f"<< /Subtype /Square /Rect [0 0 1 1] /AP << /N {ref(opens)} >> >>",
                        f"<< /Subtype /Square /Rect [0 0 1 1] /AP << /N {ref(closes)} >> >>"], content=b"q")
    page, _ = run(tmp_path, pdf.build())
    assert UNMATCHED_Q in page["warnings"]
    assert "PDF graphics-state stack was not balanced at end of page" in page["warnings"]


def test_appearance_that_cannot_be_decoded_fails_the_conversion(tmp_path):
    pdf = PdfBuilder()
    broken = pdf.stream(b"this is not deflate data", "/BBox [0 0 1 1]", filters="/FlateDecode")
    pdf.annotated_page([f"<< /Subtype /Stamp /Rect [0 0 10 10] /AP << /N {ref(broken)} >> >>"])
    assert convert_error(tmp_path, pdf.build(), RuntimeError).startswith("PDF error: ")


def test_appearance_limits_fail_the_conversion(tmp_path):
    pdf = PdfBuilder()
    deep = pdf.stream(b"q " * 257, "/BBox [0 0 1 1]")
    pdf.annotated_page([f"<< /Subtype /Stamp /Rect [0 0 10 10] /AP << /N {ref(deep)} >> >>"])
    assert convert_error(tmp_path, pdf.build(), ValueError) == \
        "safety limit exceeded: PDF graphics-state stack exceeds 256"


def test_appearance_without_rect_draws_nothing_and_is_not_handed_on(tmp_path):
    pdf = PdfBuilder()
    bad = pdf.stream(b"Q", "/BBox [0 0 1 1]")
    pdf.annotated_page([f"<< /Subtype /Widget /FT /Tx /V (v) /Rect [0 0 1] /AP << /N {ref(bad)} >> >>"])
    page, root = run(tmp_path, pdf.build())
    assert page["warnings"] == [] and drawn(root) == []


@pytest.mark.parametrize("bbox, matrix, rect, expected", [
    # Half size at (10, 10).
    ("[0 0 100 50]", "", "[10 10 60 35]", "matrix(0.5 0 0 -0.5 10 782)"),
    # Rect corners in any order.
    ("[0 0 100 50]", "", "[60 35 10 10]", "matrix(0.5 0 0 -0.5 10 782)"),
    # The Matrix applies first; the rotated box is fitted onto the Rect.
    ("[0 0 100 50]", "/Matrix [0 1 -1 0 0 0]", "[10 10 60 110]", "matrix(0 -1 -1 0 60 782)"),
    # No usable BBox: moved to the first Rect corner as written.
    ("[0 0 100]", "", "[30 40 10 10]", "matrix(1 0 0 -1 30 752)"),
])
def test_appearance_matrix_maps_bbox_onto_rect(tmp_path, bbox, matrix, rect, expected):
    pdf = PdfBuilder()
    ap = pdf.stream(b"0 0 100 50 re f", f"/BBox {bbox} {matrix}")
    pdf.annotated_page([f"<< /Subtype /Stamp /Rect {rect} /AP << /N {ref(ap)} >> >>"])
    _, root = run(tmp_path, pdf.build())
    paths = [el for el in root.iter(SVG + "path")]
    assert [p.get("transform") for p in paths] == [expected]


# -- FreeText and the text box ----------------------------------------------------------------

def freetext(tmp_path, contents=b"abc", da=None, rect="[10 10 210 40]", extra=""):
    # Contents as a hex string: its bytes arrive exactly (a literal string's line ends would be
    # normalised by the PDF syntax).
    entries = f"/Subtype /FreeText /Rect {rect} /Contents <{bytes(contents).hex()}> {extra}"
    if da is not None:
        entries += f" /DA {pdf_string(da).decode('latin-1')}"
    return run(tmp_path, annotated(f"<< {entries} >>"))


@pytest.mark.parametrize("da, family, size, fill", [
    ("/Helv 0 Tf 0 g", SANS, 18, "#000000"),
    ("/Cour 10 Tf 1 0 0 rg", MONO, 10, "#FF0000"),
    ("0 0 0 1 k", SANS, 18, "#000000"),
    ("0.5 g", SANS, 18, "#808080"),
    ("/TiRo 100 Tf", SERIF, 72, "#000000"),
    ("/Helv 1 Tf", SANS, 4, "#000000"),
    ("//Times-Bold 12 Tf", SERIF, 12, "#000000"),
    ("/Cour -3 Tf", MONO, 18, "#000000"),
    ("/Helv 12 Tf 1 0 0 rg /Helv 0 Tf 0 0 1 rg", SANS, 18, "#0000FF"),
    ("x 1 rg", SANS, 18, "#000000"),
    ("0.2 0.4 0.6 0 k", SANS, 18, "#CC9966"),
    ("2 g", SANS, 18, "#FFFFFF"),
    ("", SANS, 18, "#000000"),
])
def test_freetext_style_from_da(tmp_path, da, family, size, fill):
    page, root = freetext(tmp_path, da=da)
    [t] = texts(root)
    assert (t["family"], t["size"], t["fill"]) == (family, size, fill)
    assert page["warnings"] == [FREETEXT_DONE]


def test_freetext_node_fields(tmp_path):
    # 200 x 30 box: automatic size 18, baseline at 40 - 2 - 18 = 20, text at x0 + 4.
    _, root = freetext(tmp_path, contents=b"Hello", da="/Helv 0 Tf 0 g")
    assert texts(root) == [dict(id="pdf-freetext-1-1", x=14.0, y=-20.0, anchor="start", transform=TEXT_SPACE,
                                kind="annotation-freetext", source="page:1:annotation:freetext", family=SANS,
                                size=18.0, fill="#000000", text="Hello")]


@pytest.mark.parametrize("q, anchor, x", [
    ("/Q 0", "start", 14), ("/Q 1", "middle", 110), ("/Q 2", "end", 206), ("/Q 3", "start", 14),
    ("/Q 1.4", "middle", 110), ("/Q 1.5", "end", 206), ("/Q 2.5", "start", 14), ("/Q -1", "start", 14), ("", "start", 14),
    # Q of a FreeText annotation is read directly: a reference (here to the integer 1) is not followed.
    ("/Q {one}", "start", 14),
])
def test_freetext_quadding(tmp_path, q, anchor, x):
    pdf = PdfBuilder()
    one = pdf.add("1")
    pdf.annotated_page([f"<< /Subtype /FreeText /Rect [10 10 210 40] /Contents (abc) {q.format(one=ref(one))} >>"])
    _, root = run(tmp_path, pdf.build())
    [t] = texts(root)
    assert (t["anchor"], t["x"]) == (anchor, x)


TALL = "[0 0 200 300]"  # size 18 (the automatic size's upper end), 19 chars a line, 13 lines


@pytest.mark.parametrize("contents, expected", [
    (b"abc\ndef", ["abc", "def"]),
    (b"abc\n", ["abc"]),
    (b"", [""]),
    (b"\n", [""]),
    (b"\n\nx", ["", "", "x"]),
    (b"abc\r\ndef", ["abc", "", "def"]),
    (b"a\tb\x01c\x7fd", ["a bcd"]),
    (b"abcdefghijklmnopqrstuvwxyz", ["abcdefghijklmnopqrs", "tuvwxyz"]),
    (b"a" * 19 + b"\nb", ["a" * 19, "b"]),
    (b"a" * 38, ["a" * 19, "a" * 19]),
    (b"     x", ["     x"]),
    (b"\xfe\xff\x00H\x00i\x20\x22", ["Hi\u2022"]),
    (b"\xfe\xff\xd8\x3d\xde\x00\xd8\x00", ["\U0001F600\ufffd"]),
    (b"\xff\xfeH\x00i\x00", ["Hi"]),
    (b"\xfe\xff\xc3\xa9!", ["\u00e9!"]),
    (b"\xef\xbb\xbf\xc3\xa9t\xc3\xa9", ["\u00e9t\u00e9"]),
    (b"\x80\x84\xa0\x18 \xe9", ["\u2022\u2014\u20ac\u02d8 \u00e9"]),
    (b"a\x00b", ["a\ufffdb"]),
])
def test_freetext_line_breaks_and_text_decoding(tmp_path, contents, expected):
    _, root = freetext(tmp_path, contents=contents, rect=TALL)
    assert lines(root) == expected
    ys = [t["y"] for t in texts(root)]
    assert ys == [-(300 - 2 - 18 - 21.6 * i) for i in range(len(expected))]


def test_freetext_lines_stop_at_the_box_and_warn(tmp_path):
    # 200 x 30 with size 18 holds one line of 19 characters.
    page, root = freetext(tmp_path, contents=b"a" * 19 + b"b", da="/Helv 0 Tf")
    assert lines(root) == ["a" * 19]
    assert page["warnings"] == [FREETEXT_DONE, TRUNCATED]
    page, root = freetext(tmp_path / "lf", contents=b"one\ntwo")
    assert lines(root) == ["one"] and TRUNCATED in page["warnings"]


def test_tiny_box_still_gets_one_line_and_an_empty_box_none(tmp_path):
    _, root = freetext(tmp_path, contents=b"abc", rect="[0 0 1 1]")
    assert lines(root) == ["a"]
    page, root = freetext(tmp_path / "flat", contents=b"abc", rect="[0 0 100 0]")
    assert texts(root) == [] and page["warnings"] == []


def test_long_contents_are_cut_at_100000_characters(tmp_path):
    page, root = freetext(tmp_path, contents=b"x" * 150000, rect="[0 0 3000 12000]", da="/Helv 4 Tf")
    got = lines(root)
    assert len(got) == 196 and all(len(line) == 512 for line in got[:-1])
    assert sum(len(line) for line in got) == 100000
    assert TRUNCATED in page["warnings"]


@pytest.mark.parametrize("entries", [
    "/Rect [0 0 100] /Contents (x)",
    "/Rect [0 0 100 100] /Contents 5",
    "/Rect [0 0 100 100]",
])
def test_freetext_without_rect_or_string_contents_draws_nothing(tmp_path, entries):
    page, root = run(tmp_path, annotated(f"<< /Subtype /FreeText {entries} >>"))
    assert texts(root) == [] and page["warnings"] == []


def test_freetext_budgets_and_rich_text(tmp_path):
    page, root = freetext(tmp_path, contents=b"y" * 3000000)
    assert texts(root) == []
    assert page["warnings"] == ["PDF FreeText annotation contents exceed 2097152 bytes and were omitted"]

    page, root = freetext(tmp_path / "da", contents=b"z", da="/Cour 10 Tf " + " " * 70000)
    assert [t["family"] for t in texts(root)] == [SANS]
    assert page["warnings"] == ["PDF FreeText DA exceeds 65536 bytes; default text styling was used", FREETEXT_DONE]

    page, root = freetext(tmp_path / "rc", contents=b"plain", extra="/RC (<body>rich</body>)")
    assert lines(root) == ["plain"]
    assert page["warnings"] == [FREETEXT_DONE, "PDF FreeText rich-text RC styling was not applied"]


def test_many_freetext_annotations_share_one_warning_and_the_node_counter(tmp_path):
    body = "<< /Subtype /FreeText /Rect [0 0 200 30] /Contents (x) >>"
    pdf = PdfBuilder()
    pdf.annotated_page([body] * 3 + [f"<< {LINK} /Border [0 0 1] /C [0 0 1] >>"])
    page, root = run(tmp_path, pdf.build())
    assert [a["id"] for _, a in drawn(root)] == ["pdf-freetext-1-1", "pdf-freetext-1-2", "pdf-freetext-1-3",
                                                 "pdf-link-border-1-4"]
    assert page["warnings"] == [FREETEXT_DONE]


# -- widgets and form fields ------------------------------------------------------------------

def field_doc(widget, parents=(), acroform=None):
    """A widget (entries text, with {p0}, {p1}, ... naming the parent objects) and its field
    ancestors (entries text each, with the same placeholders)."""
    pdf = PdfBuilder()
    numbers = [pdf.reserve() for _ in parents]
    names = {f"p{i}": ref(n) for i, n in enumerate(numbers)}
    for number, entries in zip(numbers, parents):
        pdf.set(number, "<< " + entries.format(**names) + " >>")
    if acroform is not None:
        pdf.catalog_extra = b"/AcroForm << " + acroform.encode("latin-1") + b" >>"
    pdf.annotated_page(["<< /Type /Annot /Subtype /Widget " + widget.format(**names) + " >>"])
    return pdf.build()


def test_text_field_inherits_value_and_the_nearest_da_wins(tmp_path):
    data = field_doc("/Rect [0 0 200 30] /Parent {p0} /DA (/Cour 10 Tf 1 0 0 rg)",
                     ["/FT /Tx /V (parent value) /DA (/TiRo 12 Tf) /Q 2"], acroform="/DA (/Helv 8 Tf 0 0 1 rg)")
    page, root = run(tmp_path, data)
    [t] = texts(root)
    assert (t["text"], t["family"], t["size"], t["fill"], t["anchor"]) == ("parent value", MONO, 10, "#FF0000", "end")
    assert (t["id"], t["kind"], t["source"]) == ("pdf-freetext-1-1", "annotation-widget-text",
                                                 "page:1:annotation:widget-text")
    assert page["warnings"] == [TEXT_WIDGET_DONE]


@pytest.mark.parametrize("acroform, family, size, fill", [
    ("/DA (/TiRo 9 Tf 0 0 1 rg)", SERIF, 9, "#0000FF"),
    ("/DA 5", SANS, 18, "#000000"),
    ("", SANS, 18, "#000000"),
    (None, SANS, 18, "#000000"),
])
def test_text_field_without_da_uses_acroform_da(tmp_path, acroform, family, size, fill):
    page, root = run(tmp_path, field_doc("/FT /Tx /V (v) /Rect [0 0 200 30]", acroform=acroform))
    [t] = texts(root)
    assert (t["family"], t["size"], t["fill"]) == (family, size, fill)


def test_oversized_da_warns_and_the_search_goes_on(tmp_path):
    big = "(" + "/Cour 10 Tf " + " " * 70000 + ")"
    page, root = run(tmp_path, field_doc("/FT /Tx /V (v) /Rect [0 0 200 30] /DA " + big + " /Parent {p0}",
                                         ["/DA (/TiRo 9 Tf)"]))
    assert [t["family"] for t in texts(root)] == [SERIF]
    assert "PDF text Widget DA exceeds 65536 bytes; default text styling was used" in page["warnings"]
    page, root = run(tmp_path / "acro", field_doc("/FT /Tx /V (v) /Rect [0 0 200 30]", acroform="/DA " + big))
    assert [t["family"] for t in texts(root)] == [SANS]
    assert "PDF text Widget DA exceeds 65536 bytes; default text styling was used" in page["warnings"]


def test_password_field_is_masked(tmp_path):
    page, root = run(tmp_path, field_doc("/FT /Tx /Ff 8192 /V (secret) /Rect [0 0 200 30]"))
    assert lines(root) == ["\u2022" * 6]
    assert page["warnings"] == ["PDF password Widget value was masked in the preview", TEXT_WIDGET_DONE]
    svg = ET.tostring(root, encoding="unicode")
    assert "secret" not in svg


@pytest.mark.parametrize("widget, parents, expected", [
    ("/FT /Ch /Opt [[(1) (One)] [(2) (Two)]] /V [(2) (1)]", [], ["Two", "One"]),
    ("/FT /Ch /Opt [[(1) (One)] [(2) (Two)]] /V (3)", [], ["3"]),
    ("/FT /Ch /Opt [(a) [(b)] [(c) (Sea)] 5] /V [(c) (a)]", [], ["Sea", "a"]),
    ("/Parent {p0} /V (2)", ["/FT /Ch /Opt [[(2) (Two)]]"], ["Two"]),
    ("/FT /Ch /V []", [], []),
    ("/FT /Ch", [], []),
])
def test_choice_field_shows_display_texts_of_the_selection(tmp_path, widget, parents, expected):
    page, root = run(tmp_path, field_doc(widget + " /Rect [0 0 200 100]", parents))
    assert lines(root) == expected
    assert all(t["kind"] == "annotation-widget-choice" for t in texts(root))
    assert (CHOICE_WIDGET_DONE in page["warnings"]) is bool(expected)


@pytest.mark.parametrize("opt", ["<< /A (x) >>", "[" + "(o) " * 10001 + "]"])
def test_choice_field_with_unusable_opt_warns_and_draws_the_value(tmp_path, opt):
    page, root = run(tmp_path, field_doc(f"/FT /Ch /Opt {opt} /V (o) /Rect [0 0 200 100]"))
    assert lines(root) == ["o"]
    assert page["warnings"] == [CHOICE_WIDGET_DONE,
                                "PDF choice Widget Opt entries were invalid or over the resource limit"]


@pytest.mark.parametrize("widget", [
    "/FT /Tx /V ({big})",
    "/FT /Ch /V [({big})]",
    "/FT /Ch /V [(a) 5]",
])
def test_values_over_budget_are_omitted_with_a_warning(tmp_path, widget):
    big = "v" * 3000000
    page, root = run(tmp_path, field_doc(widget.replace("{big}", big) + " /Rect [0 0 200 30]"))
    assert texts(root) == []
    assert page["warnings"] == ["PDF form field value or selection list exceeds the 2097152-byte budget and was omitted"]


def test_value_streams_are_decoded_and_an_over_budget_value_omits_the_field(tmp_path):
    pdf = PdfBuilder()
    value = pdf.stream(b"from a stream", compress=True)
    pdf.annotated_page([f"<< /Subtype /Widget /FT /Tx /V {ref(value)} /Rect [0 0 200 30] >>"])
    _, root = run(tmp_path, pdf.build())
    assert lines(root) == ["from a stream"]
    big = "v" * 3000000
    page, root = run(tmp_path / "up", field_doc(f"/FT /Tx /V ({big}) /Rect [0 0 200 30] /Parent {{p0}}",
                                                ["/V (parent)"]))
    # The parent's value is found, but the field stays omitted once a value was over budget.
    assert texts(root) == []
    assert page["warnings"] == ["PDF form field value or selection list exceeds the 2097152-byte budget and was omitted"]
    pdf = PdfBuilder()
    huge = pdf.stream(b"w" * 2097153, compress=True)
    pdf.annotated_page([f"<< /Subtype /Widget /FT /Tx /V {ref(huge)} /Rect [0 0 200 30] >>"])
    page, root = run(tmp_path / "stream", pdf.build())
    assert texts(root) == []
    assert page["warnings"] == ["PDF form field value or selection list exceeds the 2097152-byte budget and was omitted"]


@pytest.mark.parametrize("widget, parents, expected", [
    ("/FT /Tx /Ff 33554432 /V (r)", [], True),
    ("/FT /Tx /V (r) /Parent {p0}", ["/RV (<b>r</b>)"], True),
    ("/FT /Tx /V (r)", [], False),
])
def test_rich_text_fields_warn(tmp_path, widget, parents, expected):
    page, root = run(tmp_path, field_doc(widget + " /Rect [0 0 200 30]", parents))
    assert lines(root) == ["r"]
    assert ("PDF rich-text Widget RV styling was not applied" in page["warnings"]) is expected


def test_parent_chain_stops_at_a_loop_and_after_64_dictionaries(tmp_path):
    page, root = run(tmp_path, field_doc("/Rect [0 0 200 30] /Parent {p0}",
                                         ["/Parent {p1}", "/Parent {p0} /FT /Tx /V (looped)"]))
    assert lines(root) == ["looped"]
    # 64 dictionaries: the widget and 63 ancestors; a value on the 64th ancestor is not seen.
    chain = [f"/Parent {{p{i + 1}}}" for i in range(63)] + ["/FT /Tx /V (far)"]
    page, root = run(tmp_path / "far", field_doc("/Rect [0 0 200 30] /Parent {p0}", chain))
    assert texts(root) == []
    chain = [f"/Parent {{p{i + 1}}}" for i in range(62)] + ["/FT /Tx /V (near)"]
    page, root = run(tmp_path / "near", field_doc("/Rect [0 0 200 30] /Parent {p0}", chain))
    assert lines(root) == ["near"]


@pytest.mark.parametrize("widget", [
    "/FT /Btn /Ff 65536 /AS /On",
    "/FT /Sig /V (signature)",
    "/FT /Zz /V (x)",
    "/V (no type)",
])
def test_push_buttons_signatures_and_untyped_fields_draw_nothing(tmp_path, widget):
    page, root = run(tmp_path, field_doc(widget + " /Rect [0 0 20 10]"))
    assert drawn(root) == [] and page["warnings"] == []


CHECK_OUTLINE = "M 0 0 H 20 V 10 H 0 Z"
CHECK_MARK = "M 4.000 5.200 L 8.600 2.500 L 16.400 7.800"
RADIO_OUTLINE = "M 5.000 5.000 a5.000 5.000 0 1 0 10.000 0 a5.000 5.000 0 1 0 -10.000 0 Z"
RADIO_MARK = "M 7.700 5.000 a2.300 2.300 0 1 0 4.600 0 a2.300 2.300 0 1 0 -4.600 0 Z"


@pytest.mark.parametrize("widget, expected", [
    ("/AS /Yes", [CHECK_OUTLINE, CHECK_MARK]),
    ("/AS /Off", [CHECK_OUTLINE]),
    ("/AS /OFF", [CHECK_OUTLINE]),
    ("/AS /Of", [CHECK_OUTLINE, CHECK_MARK]),
    ("/V /Yes", [CHECK_OUTLINE, CHECK_MARK]),
    ("/V /Off", [CHECK_OUTLINE]),
    ("", [CHECK_OUTLINE]),
    ("/AS /Off /V /Yes", [CHECK_OUTLINE]),
    ("/Ff 32768 /V /Yes", [RADIO_OUTLINE]),
    ("/Ff 32768 /AS /Yes", [RADIO_OUTLINE, RADIO_MARK]),
    ("/Ff 32768 /AS /Off", [RADIO_OUTLINE]),
])
def test_check_boxes_and_radio_buttons(tmp_path, widget, expected):
    page, root = run(tmp_path, field_doc("/FT /Btn /Rect [20 10 0 0] " + widget))
    nodes = drawn(root)
    assert [a["d"] for _, a in nodes] == expected
    assert page["warnings"] == [BUTTON_DONE]
    outline = nodes[0][1]
    assert (outline["id"], outline["fill"], outline["stroke"], outline["stroke-width"], outline["stroke-linecap"],
            outline["stroke-linejoin"], outline["transform"], outline["data-content-kind"],
            outline["data-source-id"]) == \
        ("pdf-widget-border-1-1", "none", "#334155", "1", "round", "round", PAGE_FLIP, "annotation-widget-button",
         "page:1:annotation:widget-button")
    if len(nodes) == 2:
        mark = nodes[1][1]
        assert (mark["id"], mark["data-content-kind"]) == ("pdf-widget-mark-1-2", "annotation-widget-button-mark")
        if expected[1] == CHECK_MARK:
            assert (mark["fill"], mark["stroke"], mark["stroke-width"]) == ("none", "#334155", "1.2")
        else:
            assert (mark["fill"], mark["stroke"]) == ("#334155", "none")


def test_button_state_inherits_type_and_flags_but_not_as(tmp_path):
    page, root = run(tmp_path, field_doc("/Rect [0 0 20 10] /Parent {p0}", ["/FT /Btn /Ff 32768 /AS /Yes"]))
    assert [a["d"] for _, a in drawn(root)] == [RADIO_OUTLINE]


@pytest.mark.parametrize("rect", ["[0 0 0 10]", "[0 0 20]"])
def test_button_without_an_area_draws_nothing(tmp_path, rect):
    page, root = run(tmp_path, field_doc(f"/FT /Btn /AS /Yes /Rect {rect}"))
    assert drawn(root) == [] and page["warnings"] == []


def test_appearances_start_from_the_initial_state_and_leave_nothing_behind(tmp_path):
    # The page leaves a red fill and a scaled CTM in force; the first appearance sets blue
    # and a cm of its own, the second draws with whatever it starts with.
    pdf = PdfBuilder()
    first = pdf.stream(b"0 0 1 rg 3 0 0 3 0 0 cm 0 0 10 10 re f", "/BBox [0 0 10 10]")
    second = pdf.stream(b"0 0 10 10 re f", "/BBox [0 0 10 10]")
    pdf.annotated_page([f"<< /Subtype /Square /Rect [100 100 110 110] /AP << /N {ref(first)} >> >>",
                        f"<< /Subtype /Square /Rect [200 100 210 110] /AP << /N {ref(second)} >> >>"],
                       content=b"1 0 0 rg 2 0 0 2 0 0 cm 0 0 1 1 re f")
    _, root = run(tmp_path, pdf.build())
    paths = [(p.get("id"), p.get("fill"), p.get("transform")) for p in root.iter(SVG + "path")]
    assert paths == [("pdf-path-1-1", "#FF0000", "matrix(2 0 0 -2 0 792)"),
                     ("pdf-path-1-2", "#0000FF", "matrix(3 0 0 -3 100 692)"),
                     ("pdf-path-1-3", "#000000", "matrix(1 0 0 -1 200 692)")]


# -- golden page ------------------------------------------------------------------------------
# tests/golden/pdf/annotations.pdf is built here; `PYTHONPATH=python:tests python3
# tests/pdf/test_pdf_annotations.py` rewrites it, then `pytest tests/test_golden.py --update-golden`
# its expected page.

def annotations_golden_pdf():
    pdf = PdfBuilder()
    parent = pdf.add("<< /FT /Tx /V (Inherited value) /DA (/TiRo 11 Tf 0 0 0.5 rg) /T (name) >>")
    stamp = pdf.stream(b"0 0.5 0 rg 0 0 100 50 re f 0 g 2 w 10 10 80 30 re S", "/BBox [0 0 100 50]")
    pdf.catalog_extra = b"/AcroForm << /DA (/Helv 0 Tf 0 g) >>"
    pdf.annotated_page([
        "<< /Subtype /Link /Rect [20 740 220 760] /Border [0 0 1] /C [0 0 1] >>",
        "<< /Subtype /FreeText /Rect [20 640 300 720] /Q 1 /DA (/Cour 12 Tf 1 0 0 rg) "
        "/Contents (First line\\nA second line that is long enough to wrap inside the box) >>",
        f"<< /Subtype /Widget /Parent {ref(parent)} /Rect [20 590 300 620] >>",
        "<< /Subtype /Widget /FT /Tx /Ff 8192 /V (hunter2) /Rect [20 550 300 580] >>",
        "<< /Subtype /Widget /FT /Ch /Opt [[(a) (Apples)] [(b) (Bananas)]] /V [(b) (a)] /Q 2 "
        "/Rect [20 480 300 540] >>",
        "<< /Subtype /Widget /FT /Btn /AS /Yes /Rect [20 440 40 460] >>",
        "<< /Subtype /Widget /FT /Btn /AS /Off /Rect [50 440 70 460] >>",
        "<< /Subtype /Widget /FT /Btn /Ff 32768 /AS /Choice1 /Rect [80 440 100 460] >>",
        f"<< /Subtype /Stamp /Rect [20 300 220 400] /AP << /N {ref(stamp)} >> >>",
        "<< /Subtype /Text /F 2 /Rect [0 0 10 10] /Contents (hidden note) >>",
    ])
    return pdf.build()


GOLDEN_INPUTS = {"annotations.pdf": annotations_golden_pdf}
GOLDEN_PDF = GOLDEN / "pdf"


@pytest.mark.parametrize("name", sorted(GOLDEN_INPUTS))
def test_golden_inputs_are_what_their_builders_make(name):
    assert (GOLDEN_PDF / name).read_bytes() == GOLDEN_INPUTS[name]()


if __name__ == "__main__":
    GOLDEN_PDF.mkdir(parents=True, exist_ok=True)
    for file_name, build in GOLDEN_INPUTS.items():
        (GOLDEN_PDF / file_name).write_bytes(build())
        print(f"wrote {GOLDEN_PDF / file_name}")
