"""The words of LaTeX documents as TeX sets them: accents and letter commands, control
symbols, optional arguments and groups that are no text, commands whose arguments run over
lines, hidden environments and front matter, inline verbatim that commands nothing, and the
document's own macros under their budget."""

import pytest

from science_helpers import convert

BODY = "\\documentclass{article}\n\\begin{document}\n%s\n\\end{document}\n"
KINDS = ("li", "p", "code", "heading")


def shown(tmp_path, text, name="doc.tex"):
    pages = convert(tmp_path, text, name)
    return [(k, t) for k, t in pages.texts() if k in KINDS], pages


@pytest.mark.parametrize("body, expected", [
    # Accents before a letter, a braced letter or a dotless i; letters of their own.
    ("A f\\'ee, \\\"{o}l, gar\\c{c}on, na\\\"\\i ve, \\~nu, \\v{s}\\'{\\i}, Stra\\ss e, \\o re, \\AE.",
     [("p", "A fée, öl, garçon, naïve, ñu, ší, Straße, øre, Æ.")]),
    # A discretionary hyphen keeps the word whole; thin spaces, ties and escaped signs.
    ("hy\\-phen\\-ation, 123\\,km, Fig.~1, 50\\% \\& \\$5, a\\/b.",
     [("p", "hyphenation, 123 km, Fig. 1, 50% & $5, ab.")]),
    # A space a group begins or ends with stays a space.
    ("\\textbf{bold }text and\\emph{ more}.", [("p", "bold text and more.")]),
    # A line break's star and space are no text.
    ("one\\\\[4pt]two\\\\*three", [("p", "one two three")]),
    # Optional arguments and a star after a command are no text; nor are lengths, colours,
    # counters and environment names, while the text of a coloured word is.
    ("\\lipsum[1-2]Words \\vspace{1cm}go \\textcolor{red}{on} \\setcounter{page}{3}here "
     "\\hspace*{2em}and \\begin{small}small\\end{small} \\fontfamily{phv}\\selectfont end.",
     [("p", "Words go on here and small end.")]),
    ("\\printbibliography[heading=bibintoc]\n\\printindex\nEnd.", [("p", "End.")]),
    # Index and contents entries are not set here; a table span's count and format are no
    # text, its cell is.
    ("Word\\index{hidden}\\addcontentsline{toc}{section}{Gone} \\multicolumn{2}{c}{Cell} "
     "\\rotatebox{90}{up} \\tikz{\\draw (0,0) -- (1,1);}end.", [("p", "Word Cell up end.")]),
    # Sections with a short title or a star are headings of their long title.
    ("\\section[Short]{Long title}\n\\subsection*{Starred}", [("heading", "Long title"), ("heading", "Starred")]),
])
def test_letters_signs_and_arguments(tmp_path, body, expected):
    assert shown(tmp_path, BODY % body)[0] == expected


@pytest.mark.parametrize("body, expected", [
    # A command's argument may run over lines: the paragraph is read as one text.
    ("\\href{gotoe:%\n  dest={page.1},parent%\n}{Go to the first page}\\\\\n\\textbf{bold\nwords} end.",
     [("p", "Go to the first page bold words end.")]),
    # A comment right after the text joins the next line to it; after a space it does not.
    ("foo%\nbar and baz %\nqux", [("p", "foobar and baz qux")]),
    # An item's text is read as one text too.
    ("\\begin{itemize}\n\\item An \\emph{item\n  over lines} here\n\\item[Term]\n  text\n\\end{itemize}",
     [("li", "\u2022 An item over lines here"), ("li", "Term text")]),
    # Files the document writes and commented-out text are not shown.
    ("Before.\n\\begin{filecontents}{x.tex}\nHidden words\n\\end{filecontents}\n"
     "\\begin{comment}\nMore hidden\n\\end{comment}\nAfter.",
     [("p", "Before. After.")]),
    # The fancyvrb forms and diagram sources kept verbatim are code, line for line.
    ("\\begin{Verbatim}[frame=single]\n  x_{1} ^ y\n\\end{Verbatim}\n\\begin{ditaa}{cap}{key}\n+--+\n| ^|\n\\end{ditaa}",
     [("code", "  x_{1} ^ y"), ("code", "+--+"), ("code", "| ^|"), ("p", "Figure: cap")]),
    # Quoted markup in inline verbatim commands nothing: no image, heading or item.
    ("\\verb|\\includegraphics[fullpage]{tiger}|\n\n\\verb|\\section{x}| and \\verb|\\item| stay.",
     [("p", "\\includegraphics[fullpage]{tiger}"), ("p", "\\section{x} and \\item stay.")]),
    # Front matter set in the body is shown once, at the top; its lines show nothing more.
    ("\\title{The Title}\n\\author{Ann \\and\n  Bob}\n\\address{Somewhere\n  Else}\n\\maketitle\nText.",
     [("heading", "The Title"), ("p", "Author: Ann Bob"), ("p", "Text.")]),
])
def test_text_over_lines_and_hidden_text(tmp_path, body, expected):
    assert shown(tmp_path, BODY % body)[0] == expected


@pytest.mark.parametrize("body, expected", [
    # A description's label stands before the text, with no bullet; one alone on its line
    # takes its text from the lines below; an item without a label keeps its bullet.
    ("\\begin{description}\n\\item[Term] text here\n\\item[\\texttt{x[1]}]\n  more $x^2$\n"
     "\\item[Alone]\n\\item plain\n\\end{description}",
     [("li", "Term text here"), ("li", "x[1] more x2"), ("li", "Alone"), ("li", "\u2022 plain")]),
    # A label replaces the number and uses none up.
    ("\\begin{enumerate}\n\\item one\n\\item[(a)] lab\n\\item two\n\\end{enumerate}",
     [("li", "1. one"), ("li", "(a) lab"), ("li", "2. two")]),
    # A label replaces the bullet; an empty one shows no mark; brackets in braces are the
    # label's own.
    ("\\begin{itemize}\n\\item[$\\star$] star\n\\item[] no mark\n\\item[{[x]}] bracket\n\\end{itemize}",
     [("li", "\u22c6 star"), ("li", "no mark"), ("li", "[x] bracket")]),
    # Outside a list too.
    ("\\item[Note] loose", [("li", "Note loose")]),
])
def test_item_labels_are_the_items_marks(tmp_path, body, expected):
    texts, pages = shown(tmp_path, BODY % body)
    assert texts == expected


@pytest.mark.parametrize("body, expected", [
    # A picture inside a command whose optional argument runs over lines: the options are
    # no text, the picture stands before the command's text.
    ("\\hvFloat[wide,nonFloat,\n  capPos=right,\n]{figure}{\\includegraphics[width=3cm]{images/CTAN}}{%\n"
     "  Caption at top right.}{fig:70}\n\nAfter.",
     [("p", "[Image omitted: CTAN]"), ("p", "Caption at top right.fig:70"), ("p", "After.")]),
    # One whose arguments stand a line each, joined by comments.
    ("Before.\n\n\\hvFloat[fullpage]%\n  {figure}%\n  {\\includegraphics[fullpage]{usa0}}%\n  [Short]%\n"
     "  {A long caption\n   over two lines.}%\n  {fig:full}",
     [("p", "Before."), ("p", "[Image omitted: usa0]"), ("p", "[Short]A long caption over two lines.fig:full")]),
    # A picture line after a paragraph that closed its commands ends the paragraph.
    ("Text here.\n\\includegraphics{pic}\nMore.",
     [("p", "Text here."), ("p", "[Image omitted: pic]"), ("p", "More.")]),
])
def test_a_picture_inside_a_command_over_lines(tmp_path, body, expected):
    assert shown(tmp_path, BODY % body)[0] == expected


def test_a_description_label_is_bold(tmp_path):
    _, pages = shown(tmp_path, BODY % "\\begin{description}\n\\item[Term] text\n\\end{description}")
    spans = [s for s in pages.root().iter("{http://www.w3.org/2000/svg}tspan") if (s.text or "").strip()]
    assert [(s.text.strip(), s.get("font-weight")) for s in spans] == [("Term", "700"), ("text", "400")]


def test_a_document_written_by_the_preamble_is_not_the_body(tmp_path):
    # The first \begin{document} stands inside filecontents: a child document the file
    # writes. The body is the outer document's.
    text = ("\\begin{filecontents}{child.tex}\n\\documentclass{article}\n\\begin{document}\n"
            "Child text.\n\\end{document}\n\\end{filecontents}\n\\documentclass{article}\n"
            "\\begin{document}\nMain text.\n\\end{document}\n")
    assert shown(tmp_path, text)[0] == [("p", "Main text.")]


@pytest.mark.parametrize("preamble, body, expected", [
    # Macros without parameters take the spaces after their name, as TeX reads them.
    ("\\newcommand{\\pkg}{mercator}", "The \\pkg package and the \\pkg{} one.",
     [("p", "The mercatorpackage and the mercator one.")]),
    # Parameters, an optional first one with its default, \def with plain parameters, and
    # a body over several lines (which shows nothing where it is defined).
    ("\\newcommand{\\opt}[2][x]{#1-#2}\n\\def\\Try#1#2{%\n  This is #2\n  (#1).}",
     "\\opt{y} \\opt[z]{y} \\Try{ptm}{Times}", [("p", "x-y z-y This is Times (ptm).")]),
    # A body that programs TeX is not taken; nor is a command the converter reads itself.
    ("\\newcommand{\\prog}{\\def\\x{y}}\n\\renewcommand{\\section}[1]{Lost #1}", "A \\prog.\n\\section{Kept}",
     [("p", "A ."), ("heading", "Kept")]),
    # A body's own spaces stay.
    ("\\def\\w{word }", "\\w\\w\\w end", [("p", "word word word end")]),
    # Nor one that uses a macro that programs TeX, however deep: it stays an unknown command
    # (its argument shown), rather than showing the helpers' arguments.
    ("\\makeatletter\n\\newcommand{\\Def}[1]{\\@namedef{a@#1}{x}}\n"
     "\\newcommand{\\New}[1]{\\Call{anchor}\\Def{#1}}\n\\newcommand{\\Newer}[1]{\\New{#1}}\n\\makeatother",
     "Top: \\Newer{Top} done", [("p", "Top: Top done")]),
    # The last definition wins; \providecommand never replaces one.
    ("\\newcommand{\\v}{one}\n\\renewcommand{\\v}{two}\n\\providecommand{\\v}{three}", "\\v{}",
     [("p", "two")]),
    # Macros in headings, items, captions and table cells.
    ("\\newcommand{\\n}{Name}", "\\section{About \\n}\n\\begin{itemize}\n\\item \\n{} here\n\\end{itemize}",
     [("heading", "About Name"), ("li", "\u2022 Name here")]),
])
def test_document_macros(tmp_path, preamble, body, expected):
    text = "\\documentclass{article}\n" + preamble + "\n\\begin{document}\n" + body + "\n\\end{document}\n"
    assert shown(tmp_path, text)[0] == expected


MATH_MACROS = ("\\usepackage{amsmath}\n\\newcommand{\\envert}[1]{\\left\\lvert#1\\right\\rvert}\n"
               "\\newcommand{\\norm}[1]{\\lVert#1\\rVert}\n\\newcommand{\\R}{\\mathbb{R}}\n"
               "\\newcommand{\\pair}[2][0]{(#1, #2)}\n\\def\\half#1{\\frac{#1}{2}}\n"
               "\\newcommand{\\V}{v}\\renewcommand{\\V}[1]{\\vec{#1}}\n\\newcommand{\\eps}{\\varepsilon}")


@pytest.mark.parametrize("body, expected", [
    # The recipe: macros with an argument and without, in inline math.
    ("A $(-1)^{\\envert{I}}$ and $\\norm{x}$ in $\\R$ and $\\envert{x}$.",
     "A (-1)|I| and \u2016x\u2016 in \u211d and |x|."),
    # The same macros in text mode expand as well.
    ("Text \\pair{b} and \\pair[a]{b}.", "Text (0, b) and (a, b)."),
    # An optional first argument, \\def with a parameter and \\renewcommand in math; a body
    # ending in a control word keeps it apart from a letter after the use.
    ("Then $\\pair[a]{b} + \\pair{c}$, $\\half{x}$, $\\V{u}$ and $\\eps x$.",
     "Then (a,b)+(0,c), x/2, u\u20d7 and \u03b5x."),
    # \\( \\) and display math alike.
    ("So \\(\\norm{y}\\) and\n\\[\\envert{z}\\]", None),
])
def test_document_macros_expand_in_math(tmp_path, body, expected):
    text = "\\documentclass{article}\n" + MATH_MACROS + "\n\\begin{document}\n" + body + "\n\\end{document}\n"
    texts, pages = shown(tmp_path, text)
    words = " ".join(t for _, t in pages.texts())
    # No macro's letters are drawn.
    for name in ("envert", "norm", "pair", "half", "eps", "lVert", "lvert", "mathbb"):
        assert name not in words, words
    if expected is not None:
        assert [t for _, t in texts] == [expected]


@pytest.mark.parametrize("preamble", [
    # Each level doubles the one below: 2^40 uses unbounded.
    "".join("\\def\\m%s{\\m%s\\m%s}\n" % (chr(97 + k), chr(98 + k), chr(98 + k)) for k in range(25)) +
    "\\def\\mz{word }",
    # A macro that uses itself.
    "\\def\\loop{a\\loop\\loop}",
])
def test_macro_expansion_is_bounded(tmp_path, preamble):
    use = "\\ma" if "ma" in preamble else "\\loop"
    text = "\\documentclass{article}\n" + preamble + "\n\\begin{document}\n" + use + " end.\n\\end{document}\n"
    texts, pages = shown(tmp_path, text)
    assert texts[-1][1].endswith("end.")
    assert "LaTeX macros were expanded up to the document's budget; later uses are shown unexpanded" in pages.warnings
    assert sum(len(t) for _, t in texts) < 20_000_000


def test_a_wrapper_of_set_up_commands_is_refused_naming_its_file(tmp_path):
    # The \documentclass line is no text: a file of set-up and \input alone shows nothing.
    text = "\\documentclass{article}\n\\usepackage[pdf,singlefile]{graphviz}\n\\input{body}\n"
    with pytest.raises(ValueError, match="its text is in body, which is not read"):
        convert(tmp_path, text, "pdf.tex")


@pytest.mark.parametrize("body, expected", [
    ("\\begin{itemize}\n\\item Squares $x^2$ and\n  $a_{n}$ too\n\\end{itemize}", [("li", "\u2022 Squares x2 and an too")]),
    ("\\section{The $x^2$ case}", [("heading", "The x2 case")]),
    ("\\begin{figure}\n\\caption{Plot of $y_{k}$}\n\\end{figure}", [("p", "Figure: Plot of yk")]),
])
def test_math_in_items_headings_and_captions_is_set(tmp_path, body, expected):
    texts, pages = shown(tmp_path, BODY % body)
    assert texts == expected
    assert not any("^" in t or "_{" in t for _, t in pages.texts())


@pytest.mark.parametrize("line", ["\\x{", "\\x[", "\\(", "\\verb|", "\\href{", "\\x[\\y{", "{", "\\m{"])
def test_a_long_paragraph_of_unclosed_commands_is_read_once(tmp_path, line):
    # 40,000 lines of one paragraph, each opening what never closes: every group, bracket,
    # formula and verbatim text is looked for without reading the rest again each time.
    text = ("\\documentclass{article}\n\\newcommand{\\m}[1]{#1}\n\\begin{document}\n" +
            (line + " word\n") * 40_000 + "\\end{document}\n")
    texts, _ = shown(tmp_path, text)
    assert sum(t.count("word") for _, t in texts) == 40_000


def test_many_definitions_that_never_close_cost_one_reading(tmp_path):
    text = "\\documentclass{article}\n" + "\\def\\x{ word\n" * 100_000 + "\\begin{document}\nText.\n\\end{document}\n"
    assert shown(tmp_path, text)[0] == [("p", "Text.")]


@pytest.mark.parametrize("body, expected", [
    ("Before.\n\\[\n  x^2\n\\end{document}", "x2"),
    ("Before.\n\\begin{equation}\n  y_1\n", "y1"),
])
def test_a_display_formula_that_never_closes_is_still_shown(tmp_path, body, expected):
    pages = convert(tmp_path, "\\documentclass{article}\n\\begin{document}\n" + body + "\n", "open.tex")
    assert [t for _, t in pages.texts()][0] == "Before."
    assert expected in "".join(t.text or "" for t in pages.root().iter("{http://www.w3.org/2000/svg}tspan"))


def test_math_in_table_cells_is_linear_text_with_unicode_scripts(tmp_path):
    body = "\\begin{tabular}{lll}\n$x_m$ & $y^2$ & $z^{q}$ \\\\\n\\end{tabular}"
    pages = convert(tmp_path, BODY % body, "cells.tex")
    assert [t for k, t in pages.texts() if k.startswith("tbl")] == ["x\u2098", "y\u00b2", "z^{q}"]
