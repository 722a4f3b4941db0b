"""The faces of TeX math: the old font switches (\\rm, \\bf, \\it, \\sf, \\tt, \\cal) set what
follows them in their group as their \\math... twins set their argument, text boxes are
upright text, and no command's letters are drawn: inline on the text line, in a display
block and on a formula file's page."""

import pytest

from science_helpers import SVG, convert

BODY = "\\documentclass{article}\n\\begin{document}\n%s\n\\end{document}\n"
SERIF = "Cambria Math, 'Times New Roman', serif"


def spans(pages, prefix=""):
    """(text, italic, bold, family) of every text run whose node id starts with the prefix."""
    out = []
    for root in pages.roots:
        for node in root.iter(SVG + "text"):
            if not node.get("id", "").startswith(prefix):
                continue
            for span in node.iter(SVG + "tspan"):
                out.append((span.text or "", span.get("font-style") == "italic", span.get("font-weight") == "700",
                            span.get("font-family")))
    return out


# Each old switch against its twin, and the face both give their letter: upright serif,
# bold upright serif, italic serif, upright sans, monospace, script letters.
FACES = [
    ("{\\rm d}", "\\mathrm{d}", ("d", False, False, "serif")),
    ("{\\bf v}", "\\mathbf{v}", ("v", False, True, "serif")),
    ("{\\it x}", "\\mathit{x}", ("x", True, False, "serif")),
    ("{\\sf A}", "\\mathsf{A}", ("A", False, False, "sans-serif")),
    ("{\\tt x}", "\\mathtt{x}", ("x", False, False, "monospace")),
    ("{\\cal L}", "\\mathcal{L}", ("\u2112", False, False, "sans-serif")),
    ("\\mbox{X}", "\\text{X}", ("X", False, False, "serif")),
]


@pytest.mark.parametrize("old, twin, face", FACES, ids=[f[1] for f in FACES])
def test_inline_switches_set_the_face_of_their_twins(tmp_path, old, twin, face):
    old_pages = convert(tmp_path, BODY % f"Take ${old}$ here.", "old.tex")
    twin_pages = convert(tmp_path, BODY % f"Take ${twin}$ here.", "twin.tex")
    old_spans, twin_spans = spans(old_pages), spans(twin_pages)
    assert old_spans == twin_spans
    assert "".join(t for t, *_ in old_spans) == f"Take {face[0]} here."
    # The letter's run (in the sans faces it joins the text around it, which is set so too).
    assert [s[1:] for s in old_spans if face[0] in s[0]] == [face[1:]]


@pytest.mark.parametrize("old, twin, face", FACES, ids=[f[1] for f in FACES])
def test_display_and_formula_pages_set_the_face_of_their_twins(tmp_path, old, twin, face):
    for name, text in (("display", BODY % f"Before.\n\\[{old} + {twin}\\]\nAfter."), ("formula", f"{old} + {twin}")):
        drawn = [s for s in spans(convert(tmp_path, text, name + ".tex"), "math" if name == "display" else "")
                 if s[0] != "+"]
        assert len(drawn) == 2 and drawn[0] == drawn[1], name
        text_, italic, bold, family = drawn[0]
        assert (text_, italic, bold) == face[:3], name
        assert face[3] in family, name


def test_the_switches_of_a_sentence_show_no_command_names(tmp_path):
    pages = convert(tmp_path, BODY % "A $\\mbox{\\rm X}_{\\mbox{\\scriptsize\\rm SPEC}}$ and $\\overline{\\rm X}$ and "
                    "${\\rm d}x$.", "sentence.tex")
    shown = "".join(t for t, *_ in spans(pages))
    assert shown == "A XSPEC and X\u0304 and dx."
    assert not pages.warnings
    runs = spans(pages)
    assert ("d", False, False, "serif") in runs and ("x", True, False, "serif") in runs


@pytest.mark.parametrize("formula, expected", [
    # A switch holds to the end of its group, over scripts; an inner face wins.
    ("a \\rm b^c {\\bf d} e", [("a", True, False), ("b", False, False), ("c", False, False), ("d", False, True),
                                ("e", False, False)]),
    # Text boxes are text: sizes and switches show nothing, formulas in them are math.
    ("\\text{if $y$ \\bfseries big}", [("if ", False, False), ("y", True, False), (" ", False, False),
                                       ("big", False, True)]),
])
def test_groups_scripts_and_text_boxes(tmp_path, formula, expected):
    runs = [(t, i, b) for t, i, b, _ in spans(convert(tmp_path, BODY % f"\\[{formula}\\]", "g.tex"), "math")]
    assert runs == expected
