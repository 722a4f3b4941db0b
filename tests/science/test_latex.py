"""TeX math files and LaTeX documents end to end: the same formula in every wrapping, the math
page and its embedded source, the document road's front matter, sections, lists, tables,
code, images and notices, and the limits."""

import pytest

from science_helpers import SVG, convert, png

NOT_READ = "LaTeX input/include/shell commands were not executed or read"


def points(value):
    return float(value.removesuffix("pt"))


@pytest.mark.parametrize("text", ["x^2", "$x^2$", "$$x^2$$", "\\[x^2\\]", "  \\[ x^2 \\]  \n",
                                  "\\begin{equation} x^2 \\end{equation}"])
def test_same_formula_in_every_wrapping(tmp_path, text):
    pages = convert(tmp_path, text, "f.tex")
    root = pages.root()
    assert root.get("data-source-format") == "latex_math"
    assert points(root.get("width")) == 160
    assert "".join(t.text or "" for t in root.iter(SVG + "tspan")) == "x2"
    assert root.get("content") == "x^2"


def test_equation_star_source(tmp_path):
    pages = convert(tmp_path, "\\begin{equation*} a=b \\end{equation*}", "e.tex")
    assert pages.root().get("content") == "a=b"


def test_empty_math_file(tmp_path):
    root = convert(tmp_path, "   \n", "empty.tex").root()
    assert points(root.get("width")) == 160 and points(root.get("height")) == 102


def test_deep_formula_and_limit(tmp_path):
    tall = "\\sqrt{\\frac{\\frac{\\frac{a}{b}}{c}}{\\frac{d}{\\frac{e}{f}}}}"
    root = convert(tmp_path, tall, "tall.tex").root()
    height = points(root.get("height"))
    for t in root.iter(SVG + "text"):
        y = float(t.get("y"))
        assert 0 <= y <= height
    with pytest.raises(ValueError, match="math recursion depth limit exceeded"):
        convert(tmp_path, "{" * 300 + "x" + "}" * 300, "deep.tex")


DOC = r"""\documentclass{article}
\title{A \emph{Title}}
\author{Ann}
\date{\today}
\begin{document}
\maketitle
\section{Intro}
Text with $x^2 + \frac{1}{2}$ and 50\% more,
a formula $a +
b$ across lines.
% a comment line

\section*{Starred}
\begin{enumerate}
\item one
\item
\item two
continued
\end{enumerate}
\begin{tabular}{ll}
a & b \\
\hline
c & d & e \\
\end{tabular}
\begin{verbatim}
  keep % this
\end{verbatim}
See \href{http://example.com/}{the site} and \url{http://example.com/x}.
\input{chapter1}
\urlstyle{same}
\begin{center}
centered
\end{center}
\end{document}
after the end
"""


def test_document(tmp_path):
    pages = convert(tmp_path, DOC, "doc.tex")
    texts = [t for _, t in pages.texts()]
    assert texts[0] == "A Title"
    assert texts[1] == "Author: Ann"
    assert "Intro" in texts
    assert "Text with x2+1/2 and 50% more, a formula a+b across lines." in texts
    assert "Starred" in " ".join(texts)
    items = [t for k, t in pages.texts() if k == "li"]
    assert items == ["1. one", "2. two continued"]
    cells = [t for k, t in pages.texts() if k.startswith("tbl")]
    # The \\hline line is a rule, no row.
    assert cells == ["a", "b", "", "c", "d", "e"]
    assert "  keep % this" in texts
    # Link lines keep their text; \urlstyle is not \url and \input stays unread; the
    # paragraph runs on through the lines of an unsupported environment.
    assert "See the site and http://example.com/x. same centered" in texts
    assert "after the end" not in " ".join(texts)
    assert pages.warnings == [NOT_READ, "unsupported LaTeX environments are shown as text without execution"]
    assert all(w in pages.page_warnings() for w in pages.warnings)


def test_images(tmp_path):
    (tmp_path / "figs").mkdir()
    (tmp_path / "figs" / "fig.png").write_bytes(png(400, 300))
    text = ("\\documentclass{article}\\graphicspath{{figs/}}\n\\begin{document}\n\\begin{figure}\n"
            "\\includegraphics[width=0.5\\textwidth]{fig.png}\n\\caption{Cap}\n\\end{figure}\n"
            "\\includegraphics{nothere.png}\n\\begin{verbatim}\n\\includegraphics{fig.png}\n\\end{verbatim}\n"
            "\\begin{figure}\nopen float\n\\end{document}\n")
    pages = convert(tmp_path, text, "img.tex")
    images = pages.images()
    assert len(images) == 1
    assert "Figure: Cap" in [t for _, t in pages.texts()]
    assert "[Image omitted: nothere]" in [t for _, t in pages.texts()]
    assert "LaTeX includegraphics options such as trim, clip, angle, and exact float placement are approximated" \
        in pages.warnings
    assert pages.warnings[-1] == ("LaTeX includegraphics images are rendered as centered flow blocks; figure floats, "
                                  "exact sizing, rotation, and wrapping are approximated")
    assert "LaTeX figure/table float environment was not closed; layout was approximated" in pages.warnings


def test_document_refusals(tmp_path):
    with pytest.raises(ValueError, match="LaTeX document contains no renderable content"):
        convert(tmp_path, "\\end{document}", "only.tex")
    with pytest.raises(ValueError, match="LaTeX file is not valid UTF-8: 1 byte at offset 48 forms no character"):
        convert(tmp_path, b"\\usepackage[utf8]{inputenc}\n\\begin{document}\nCaf\xe9\n\\end{document}\n" + b"\xff",
                "bad.tex")
    nested = "\\begin{document}\n" + "\\begin{center}\n" * 65 + "\\end{document}\n"
    with pytest.raises(ValueError, match="LaTeX environment nesting exceeds 64"):
        convert(tmp_path, nested, "nest.tex")
    lists = "\\begin{document}\n" + "\\begin{itemize}\n\\item x\n\\end{itemize}\n" * 65 + "\\end{document}\n"
    assert convert(tmp_path, lists, "lists.tex").report["page_count"] >= 1
    with pytest.raises(ValueError, match="LaTeX line exceeds 1048576 bytes"):
        convert(tmp_path, "\\begin{document}\n" + "x" * 1048577 + "\n", "long.tex")
    with pytest.raises(ValueError, match="LaTeX command line exceeds 32768 bytes"):
        convert(tmp_path, "\\begin{document}\n" + "x" * 32769 + "\n\\end{document}", "cmd.tex")


def test_item_alone_on_its_line_takes_the_text_that_follows(tmp_path):
    # The layout that converters and many authors write: "\item" on a line of its own, the
    # text indented below it, a nested list inside an item (its items indented, and the
    # outer list's numbering going on after it).
    source = (
        "\\begin{document}\n\\begin{enumerate}\n\\item\n  General\n  words\n\n"
        "  \\begin{itemize}\n  \\item\n    inner text\n  \\end{itemize}\n"
        "\\item\n\\item last\n\\end{enumerate}\n\\end{document}\n"
    )
    items = [t for k, t in convert(tmp_path, source, "items.tex").texts() if k == "li"]
    assert items == ["1. General words", "  \u2022 inner text", "2. last"]


BODY = "\\begin{document}\n%s\n\\end{document}\n"


@pytest.mark.parametrize("body, expected", [
    # Lists nested in lists: the inner items are indented, the outer numbering goes on, and
    # the outer item's text after the inner list is kept below it.
    ("\\begin{enumerate}\n\\item one\n\\begin{enumerate}\n\\item inner\n\\end{enumerate}\n"
     "more of one\n\\item two\n\\end{enumerate}",
     [("li", "1. one"), ("li", "  1. inner"), ("p", "more of one"), ("li", "2. two")]),
    ("\\begin{itemize}\n\\item a\n\\begin{enumerate}\n\\item b\n\\begin{itemize}\n\\item c\n"
     "\\end{itemize}\n\\end{enumerate}\n\\item d\n\\end{itemize}\nafter",
     [("li", "\u2022 a"), ("li", "  1. b"), ("li", "    \u2022 c"), ("li", "\u2022 d"), ("p", "after")]),
    # A code sample inside an item keeps its lines; the item's text after it goes on.
    ("\\begin{description}\n\\item[Term] text\n\\begin{verbatim}\n  \\x{1}\n\\end{verbatim}\nrest\n"
     "\\end{description}",
     [("li", "Term text"), ("code", "  \\x{1}"), ("p", "rest")]),
    # Other environments inside an item show no environment name as text.
    ("\\begin{itemize}\n\\item a\n\\begin{center}\nb\n\\end{center}\n\\end{itemize}",
     [("li", "\u2022 a b")]),
    # Anchors, cross-reference keys and bookmark strings are not shown; links show their text.
    ("\\hypertarget{sec-key}{%\n\\section{\\texorpdfstring{\\texttt{Title}}{Title}}\\label{sec-key}}\n"
     "See \\protect\\hyperlink{sec-key}{the title} and \\href{http://x.invalid}{a link}.",
     [("heading", "Title"), ("p", "See the title and a link.")]),
    # The logos are words of the text.
    ("\\LaTeX\\ and \\TeX{} and \\LaTeXe, \\LaTeX.", [("p", "LaTeX and TeX and LaTeX2\u03b5, LaTeX.")]),
    # A footnote's text is set off from the word it follows, also over several lines.
    ("Words\\footnote{A note.} end.\n\nMore\\footnote{Two\nlines.} end.",
     [("p", "Words A note. end."), ("p", "More Two lines. end.")]),
    # Inline verbatim text stands as written, in any delimiter, a "%" in it no comment; in a
    # heading and an item too.
    ("\\verb|\\mathbf| makes bold, \\verb+x_1^2+ and \\verb*!{$a$} % b! stay.\n\\section{The \\verb|\\foo| macro}\n"
     "\\begin{itemize}\n\\item \\verb|\\bar{x}|\n\\end{itemize}",
     [("p", "\\mathbf makes bold, x_1^2 and {$a$} % b stay."), ("heading", "The \\foo macro"),
      ("li", "\u2022 \\bar{x}")]),
])
def test_lists_links_and_notes(tmp_path, body, expected):
    pages = convert(tmp_path, BODY % body, "doc.tex")
    assert [(k, t) for k, t in pages.texts() if k in ("li", "p", "code", "heading")] == expected


# Chapters of a book have no preamble: they are documents, not one formula; only a file that
# is a formula (no paragraphs, sections or text environments) is drawn as math.
@pytest.mark.parametrize("text, math", [
    ("\\section{Intro}\nHello world.\n", False),
    ("\\chapter*{Preface}\nText.\n", False),
    ("First paragraph.\n\nSecond paragraph.\n", False),
    ("\\begin{itemize}\n\\item one\n\\end{itemize}\n", False),
    ("This chapter explains how the method works in practice.\n", False),
    ("% \\section{commented out}\nx^2 + y^2\n", True),
    ("\\begin{align}\na &= b \\\\\nc &= d\n\\end{align}\n", True),
    ("\\frac{a}{b} + \\text{for all x in the set}\n", True),
])
def test_chapter_files_are_documents(tmp_path, text, math):
    pages = convert(tmp_path, text, "chapter.tex")
    assert (pages.root().get("data-source-format") == "latex_math") == math


def test_chapter_heading_and_sentence(tmp_path):
    pages = convert(tmp_path, "\\section{Intro}\nHello world.\n", "chapter.tex")
    assert [t for _, t in pages.texts()] == ["Intro", "Hello world."]


def test_document_markers_in_verbatim_do_not_cut_the_chapter(tmp_path):
    text = ("\\section{Writing}\nA first paragraph.\n\n\\begin{verbatim}\n\\documentclass{article}\n"
            "\\begin{document}\nHi\n\\end{document}\n\\end{verbatim}\n\nLast words.\n")
    texts = [t for _, t in convert(tmp_path, text, "chapter.tex").texts()]
    assert texts[:2] == ["Writing", "A first paragraph."] and texts[-1] == "Last words."
    assert "\\begin{document}" in texts


@pytest.mark.parametrize("declaration, encoded", [
    ("\\usepackage[latin1]{inputenc}\n", "latin-1"),
    ("\\usepackage[T1]{fontenc}\n\\usepackage[latin9]{inputenc}\n", "iso-8859-15"),
    ("\\usepackage[cp1252]{inputenc}\n", "cp1252"),
    ("", "latin-1"),
])
def test_latin1_documents_are_read(tmp_path, declaration, encoded):
    text = ("\\documentclass{article}\n" + declaration + "\\begin{document}\n\\section{R\u00e9sum\u00e9}\n"
            "Caf\u00e9 na\u00efve \u00fcber.\n\\end{document}\n")
    pages = convert(tmp_path, text.encode(encoded), "latin.tex")
    assert [t for _, t in pages.texts()] == ["R\u00e9sum\u00e9", "Caf\u00e9 na\u00efve \u00fcber."]
    notice = "LaTeX input is not UTF-8 and declares no input encoding; it was read as Latin-1"
    assert (notice in pages.warnings) == (declaration == "")


def test_superscript_sits_at_the_raise_above_the_page_baseline(tmp_path):
    # x at the page baseline 60; the script 0.45 x 22 = 9.9 above it, at 0.7 x 22, after x.
    root = convert(tmp_path, "x^2", "sup.tex").root()
    texts = {t.find(SVG + "tspan").text: t for t in root.iter(SVG + "text")}
    assert (texts["x"].get("x"), texts["x"].get("y")) == ("40", "60")
    assert (texts["2"].get("x"), texts["2"].get("y")) == ("55.2", "50.1")
    assert texts["2"].find(SVG + "tspan").get("font-size") == "15.4"


def test_a_tall_formula_stays_inside_its_page(tmp_path):
    root = convert(tmp_path, "\\frac{\\frac{\\frac{a}{b}}{c}}{d}", "tall.tex").root()
    tops = [float(t.get("y")) - float(t.find(SVG + "tspan").get("font-size")) * 0.8 for t in root.iter(SVG + "text")]
    assert min(tops) >= 19.9


# Only the outermost \begin{document}...\end{document} pair ends the document: an example
# document inside an environment (or a list) is part of the text, and what follows it stays.
@pytest.mark.parametrize("inner", [
    "\\begin{codebox}\n\\documentclass{standalone}\n\\begin{document}\nx\n\\end{document}\n\\end{codebox}",
    "\\begin{itemize}\n\\item one\n\\begin{quote}\n\\begin{document}\n\\end{document}\n\\end{quote}\n"
    "\\end{itemize}",
    "% \\end{document}\n\\begin{verbatim}\n\\end{document}\n\\end{verbatim}",
])
def test_inner_end_document_does_not_end_the_document(tmp_path, inner):
    text = ("\\documentclass{article}\n\\begin{document}\nBefore the example.\n\n" + inner +
            "\n\nAfter the example.\n\n\\section{Later}\nLast words.\n\\end{document}\nTrailing junk.\n")
    texts = [t for _, t in convert(tmp_path, text, "manual.tex").texts()]
    assert texts[0] == "Before the example." and texts[-3:] == ["After the example.", "Later", "Last words."]


# A chapter file (no document environment of its own) that shows an example document keeps
# the text before the example: the example's \begin{document} is not where the body starts.
@pytest.mark.parametrize("example", [
    "\\begin{codebox}\n\\documentclass{standalone}\n\\begin{document}\nx\n\\end{document}\n\\end{codebox}",
    "\\begin{minipage}{0.45\\textwidth}\n{\\begin{codebox}[right]\n\\documentclass{standalone}\n"
    "\\begin{document}\nx\n\\end{document}\n\\end{codebox}}\n\\end{minipage}",
])
def test_example_document_in_a_chapter_file(tmp_path, example):
    text = ("\\section{Compilation of examples}\nThe code below tests your installation.\n\n" + example +
            "\n\nAfter the example.\n")
    texts = [t for _, t in convert(tmp_path, text, "chapter.tex").texts()]
    assert texts[:2] == ["Compilation of examples", "The code below tests your installation."]
    assert texts[-1] == "After the example."


def math_texts(pages):
    """The texts the math layout drew (display formulas), in page order."""
    return ["".join(s.text or "" for s in n) for root in pages.roots for n in root.iter(SVG + "text")
            if n.get("id", "").startswith("math_")]


# Math in a document is set, not shown as source: inline formulas on the text line (the
# exponent a raised run), display ones as centred blocks of their own; a formula the parser
# refuses stays as its source with one notice.
@pytest.mark.parametrize("body, paragraph, display", [
    ("We have $x^2+1$ and \\[\\int_0^1 x\\,dx\\]", "We have x2+1 and", "\u222b01x"),
    ("Inline \\(a_{n}\\) here.", "Inline an here.", ""),
    ("Before.\n\\begin{equation}\n  E = mc^2\n\\end{equation}\nAfter.", "Before.", "E=mc2"),
    ("Before.\n\\begin{align*} a &= b \\end{align*}\nAfter.", "Before.", "a=b"),
    ("Before.\n\\[\n  \\sqrt{y}\n\\]\nAfter.", "Before.", "y"),
    ("Before.\n$$\nx_1\n$$\nAfter.", "Before.", "x1"),
])
def test_math_in_documents_is_set(tmp_path, body, paragraph, display):
    pages = convert(tmp_path, "\\documentclass{article}\n\\begin{document}\n" + body + "\n\\end{document}\n", "m.tex")
    texts = [t for _, t in pages.texts()]
    assert texts[0] == paragraph
    shown = " ".join(texts)
    assert "^" not in shown and "_{" not in shown and "\\" not in shown and "$" not in shown
    assert display in "".join(math_texts(pages)).replace(" ", "")
    assert ("After." in texts) == ("After." in body)
    assert not any("inert" in w for w in pages.warnings)


def test_a_refused_formula_stays_source_with_a_notice(tmp_path):
    deep = "x^{" * 300 + "y" + "}" * 300
    pages = convert(tmp_path, "\\begin{document}\nDeep $" + deep + "$ end.\n\\end{document}\n", "deep.tex")
    assert deep in " ".join(t for _, t in pages.texts()).replace(" ", "")
    assert pages.warnings.count("TeX math that could not be laid out was kept as its source text") == 1


# A comment is never drawn: not on the formula road, and a file of nothing but comments,
# file inputs and macro set-up is a document whose refusal names the file it does not read.
@pytest.mark.parametrize("text, message", [
    ("% this will typeset documentation\n\\input{x.dtx}\n",
     "LaTeX document contains no renderable content; its text is in x.dtx, which is not read"),
    ("%% driver\n\\input docstrip\n\\endinput\n",
     "LaTeX document contains no renderable content; its text is in docstrip, which is not read"),
    ("% macros\n\\makeatletter\n\\def\\foo{x}\n\\newcommand{\\bar}{y}\n\\makeatother\n",
     "LaTeX document contains no renderable content"),
    # A preamble's conditionals and definitions are no page text: a theme example's wrapper
    # that defines its theme's name when it is undefined shows nothing of it.
    ("\\documentclass{beamer}\n\\ifx\\themename\\undefined\n  \\def\\themename{default}\n\\fi\n"
     "\\usetheme{\\themename}\n\\input{base}\n",
     "LaTeX document contains no renderable content; its text is in base, which is not read"),
    ("\\documentclass{beamer}\n\\def\\a{x}\\def\\b{y}\n\\ifx\\a\\b\n\\usecolortheme{\\a}\n\\else\n"
     "\\useoutertheme[height=0pt]{sidebar}\\useinnertheme{\\b}\\usefonttheme{\\b}\n\\fi\n"
     "\\ifdefined\\a\\fi\\ifcsname b\\endcsname\\fi\n\\setbeamercolor*{author}{parent=titlelike}\n"
     "\\input{base}\n",
     "LaTeX document contains no renderable content; its text is in base, which is not read"),
])
def test_wrapper_files_are_refused_naming_the_file(tmp_path, text, message):
    with pytest.raises(ValueError) as info:
        convert(tmp_path, text, "wrapper.tex")
    assert str(info.value).endswith(message)


def test_a_conditional_in_the_body_shows_its_branches_not_its_tokens(tmp_path):
    text = ("\\documentclass{article}\n\\newcommand{\\name}{Name}\n\\begin{document}\n"
            "One \\ifx\\name\\undefined two\\else three\\fi{} four.\n\\end{document}\n")
    assert [t for _, t in convert(tmp_path, text, "cond.tex").texts()] == ["One two three four."]


def test_a_comment_is_not_part_of_the_formula(tmp_path):
    root = convert(tmp_path, "% this is the area\nx^2 % squared\n", "f.tex").root()
    assert root.get("data-source-format") == "latex_math"
    assert "".join(t.text or "" for t in root.iter(SVG + "tspan")) == "x2"
