"""Display math longer or wider than a page: a display of rows (align, gather, aligned) goes
on over the pages between its rows at its own size, a formula wider than the text is broken
into lines at its operators, anything else is scaled down as a whole with a notice; nothing
is drawn outside the text area. LaTeX documents and Markdown alike."""

import re

import pytest

from science_helpers import SVG, convert

TOP, BOTTOM, LEFT, RIGHT = 54, 842 - 54, 54, 595 - 54
ROWS = "\\\\\n".join(f"a_{{{i}}} &= b_{{{i}}}" for i in range(100))
LATEX = "\\documentclass{article}\n\\begin{document}\nBefore.\n%s\nAfter.\n\\end{document}\n"
BROKEN = "a display formula wider than the text area was broken into lines at its operators"
SCALED = "a display formula larger than the text area was scaled down to fit it"


def math_glyphs(pages):
    """(page, text, x, y, size) of every text the math layout drew, in page coordinates."""
    out = []
    for number, root in enumerate(pages.roots, 1):
        for node in root.iter(SVG + "text"):
            if not node.get("id", "").startswith("math_"):
                continue
            a, _, _, d, e, f = (float(v) for v in re.findall(r"[-\d.e]+", node.get("transform", "matrix(1 0 0 1 0 0)")))
            for span in node.iter(SVG + "tspan"):
                out.append((number, span.text or "", a * float(node.get("x")) + e, d * float(node.get("y")) + f,
                            a * float(span.get("font-size"))))
    return out


def assert_inside(glyphs):
    for _, text, x, y, size in glyphs:
        assert LEFT - 0.01 <= x and x + 0.6 * size * len(text) <= RIGHT + 1, (text, x)
        assert TOP <= y - 0.8 * size and y + 0.2 * size <= BOTTOM + 0.01, (text, y)


@pytest.mark.parametrize("name, text", [
    ("align.tex", LATEX % ("\\begin{align}" + ROWS + "\\end{align}")),
    ("gather.tex", LATEX % ("\\begin{gather*}" + ROWS.replace("&", "") + "\\end{gather*}")),
    ("aligned.tex", LATEX % ("\\[\\begin{aligned}" + ROWS + "\\end{aligned}\\]")),
    ("aligned.md", "Before.\n\n$$\\begin{aligned}" + ROWS + "\\end{aligned}$$\n\nAfter.\n"),
])
def test_rows_go_on_over_the_pages_at_their_size(tmp_path, name, text):
    pages = convert(tmp_path, text, name)
    glyphs = math_glyphs(pages)
    assert_inside(glyphs)
    # Every row is drawn once, in order, at the cells' size (0.9 of the display's 15 points).
    shown = "".join(t for _, t, *_ in glyphs)
    assert shown.replace(" ", "") == "".join(f"a{i}=b{i}" for i in range(100))
    assert {round(size, 2) for *_, size in glyphs} == {13.5, 9.45}
    assert len(pages.roots) == 4 and {p for p, *_ in glyphs} == {1, 2, 3, 4}
    texts = [t for _, t in pages.texts() if t in ("Before.", "After.")]
    assert texts == ["Before.", "After."]
    assert not any("display formula" in w for p in pages.report["pages"] for w in p["warnings"])


def test_a_sum_wider_than_the_text_is_broken_at_its_operators(tmp_path):
    pages = convert(tmp_path, LATEX % ("\\[" + "+".join(f"a_{{{i}}}" for i in range(300)) + "\\]"), "sum.tex")
    glyphs = math_glyphs(pages)
    assert_inside(glyphs)
    assert "".join(t for _, t, *_ in glyphs) == "+".join(f"a{i}" for i in range(300))
    assert {round(size, 2) for *_, size in glyphs} == {15, 10.5}
    # Each line after the first begins with the operator it was broken before.
    lines = {}
    for page, text, x, y, size in glyphs:
        if size == 15:
            lines.setdefault((page, round(y)), []).append((x, text))
    firsts = [min(line)[1] for _, line in sorted(lines.items())]
    assert len(firsts) > 10 and firsts[0] == "a" and set(firsts[1:]) == {"+"}
    assert BROKEN in pages.page_warnings(1)


@pytest.mark.parametrize("name, display", [
    # A matrix between delimiters cannot be cut: it is scaled down to the page's height.
    ("tall.tex", "\\[\\begin{pmatrix}" + "\\\\".join(f"x_{{{i}}}" for i in range(100)) + "\\end{pmatrix}\\]"),
    # A fraction wider than the text is scaled down to its width.
    ("wide.tex", "\\[\\frac{" + "+".join(f"a_{{{i}}}" for i in range(200)) + "}{b}\\]"),
    # One row of an alignment far wider than the text is scaled on its own; the others keep
    # their size.
    ("row.tex", "\\begin{align}" + ROWS.replace("a_{5} &= b_{5}", "a_{5} &= " + "+".join(["b"] * 2000)) +
     "\\end{align}"),
])
def test_what_cannot_be_cut_is_scaled_to_fit_with_a_notice(tmp_path, name, display):
    pages = convert(tmp_path, LATEX % display, name)
    glyphs = math_glyphs(pages)
    assert_inside(glyphs)
    assert any(SCALED in p["warnings"] for p in pages.report["pages"])
    if name == "row.tex":
        sizes = [round(size, 2) for p, t, x, y, size in glyphs if t == "a"]
        assert len(sizes) == 100 and sizes.count(13.5) == 99
