"""LaTeX environments as TeX reads them, whatever the line layout: the text before an
`\\end{...}` and after a `\\begin{...}` on the same line is content of its place (lists,
tabular, figure, verbatim, the document itself), and an `\\end` closes the innermost
environment of its name with every one left open inside it, so that only environments
actually nested count for the nesting limit."""

import pytest

from science_helpers import convert

KINDS = ("li", "p", "code", "heading", "tbl_hdr_txt", "tbl_cell")


def texts(tmp_path, source):
    pages = convert(tmp_path, source, "doc.tex")
    return [t for k, t in pages.texts() if k in KINDS], pages


def doc(body):
    return "\\documentclass{article}\n\\begin{document}\n" + body + "\nOutro.\n\\end{document}\n"


# Each environment's content in four layouts: on lines of its own (the twin), the last line
# of content on the line of the \end, the first on the line of the \begin, and all on one line.
ENVIRONMENTS = {
    "itemize": ("\\begin{itemize}", ["\\item one", "\\item two", "\\item three"], "\\end{itemize}",
                ["\u2022 one", "\u2022 two", "\u2022 three"]),
    "enumerate": ("\\begin{enumerate}", ["\\item alpha", "\\item beta"], "\\end{enumerate}", ["1. alpha", "2. beta"]),
    "description": ("\\begin{description}", ["\\item[Term] alpha", "\\item[Other] beta"], "\\end{description}",
                    ["Term alpha", "Other beta"]),
    "tabular": ("\\begin{tabular}{ll}", ["A1 & B1 \\\\", "A2 & B2"], "\\end{tabular}", ["A1", "B1", "A2", "B2"]),
    "figure": ("\\begin{figure}[h]", ["\\caption{A caption here}"], "\\end{figure}", ["Figure: A caption here"]),
    "verbatim": ("\\begin{verbatim}", ["code here"], "\\end{verbatim}", ["code here"]),
}
LAYOUTS = {
    "own-lines": lambda b, lines, e: "\n".join([b, *lines, e]),
    "text-before-end": lambda b, lines, e: "\n".join([b, *lines[:-1], lines[-1] + e]),
    "text-after-begin": lambda b, lines, e: "\n".join([b + lines[0], *lines[1:], e]),
    "one-line": lambda b, lines, e: b + " ".join(lines) + e,
}


@pytest.mark.parametrize("layout", sorted(LAYOUTS))
@pytest.mark.parametrize("environment", sorted(ENVIRONMENTS))
def test_text_beside_begin_and_end_is_content(tmp_path, environment, layout):
    begin, lines, end, expected = ENVIRONMENTS[environment]
    shown, pages = texts(tmp_path, doc(LAYOUTS[layout](begin, lines, end)))
    assert shown == expected + ["Outro."]
    # Nothing of the markup is drawn, nor the text after the document's end.
    assert not any("\\" in t or "end{" in t for _, t in pages.texts())


@pytest.mark.parametrize("source, expected", [
    # Text before the document's end on its line.
    ("\\documentclass{article}\n\\begin{document}\nFirst line.\n\nSecond line here.\\end{document}\nAfter.\n",
     ["First line.", "Second line here."]),
    # A one-line document.
    ("\\documentclass{article}\\begin{document}Hello world.\\end{document}", ["Hello world."]),
    ("\\documentclass{article}\n\\begin{document}Hello \\emph{world}.\n\\end{document}", ["Hello world."]),
    # Text after an environment's end goes on as text; a formula keeps its source whole.
    ("\\documentclass{article}\n\\begin{document}\n\\begin{itemize}\\item x\\end{itemize} Tail words.\n"
     "\\end{document}", ["\u2022 x", "Tail words."]),
    # Verbatim text keeps what looks like markup, and the document goes on after it.
    ("\\documentclass{article}\n\\begin{document}\n\\begin{verbatim}  \\item not % an item\\end{verbatim}After.\n"
     "\\end{document}\nNot shown.\n", ["  \\item not % an item", "After."]),
])
def test_documents_on_few_lines(tmp_path, source, expected):
    assert texts(tmp_path, source)[0] == expected


def test_many_unclosed_environments_inside_closed_ones_are_no_nesting(tmp_path):
    # The recipe: examples in an environment of a style file the converter does not read,
    # each holding a figure that its end closes.
    body = "".join(f"Example {n}:\n\\begin{{lcode}}\n\\begin{{figure}}\n\\end{{lcode}}\n" for n in range(1, 71))
    source = "\\documentclass{article}\n\\begin{document}\n" + body + "\\end{document}\nNot shown.\n"
    shown, pages = texts(tmp_path, source)
    words = " ".join(shown)
    assert all(f"Example {n}:" in words for n in range(1, 71))
    assert "Not shown." not in words
    # The figures were closed by their examples' ends: no float was left open.
    assert "LaTeX figure/table float environment was not closed; layout was approximated" not in pages.warnings


@pytest.mark.parametrize("depth, refused", [(64, False), (65, True)])
def test_environments_actually_nested_count(tmp_path, depth, refused):
    source = doc("\\begin{center}\n" * depth + "Deep words.\n" + "\\end{center}\n" * depth)
    if refused:
        with pytest.raises(ValueError, match="LaTeX environment nesting exceeds 64"):
            convert(tmp_path, source, "doc.tex")
    else:
        assert texts(tmp_path, source)[0] == ["Deep words.", "Outro."]


def test_an_end_closes_what_it_can(tmp_path):
    # An \end of an environment never opened closes nothing; a list's end closes what was
    # opened inside it and left open; the document's end is honoured after both.
    source = doc("\\end{lcode}\n\\begin{itemize}\n\\item a\n\\begin{center}\n\\item b\n\\end{itemize}\nAfter.")
    source += "Not shown.\n"
    shown, _ = texts(tmp_path, source)
    assert shown[:2] == ["\u2022 a", "\u2022 b"] and shown[-1] == "After. Outro."


def test_a_long_line_of_markers_is_read_in_one_pass(tmp_path):
    line = "\\begin{figure}\\caption{c}\\end{figure}" * 800
    shown, _ = texts(tmp_path, doc(line))
    assert shown.count("Figure: c") == 800
