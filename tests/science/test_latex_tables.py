"""LaTeX tables as TeX reads their rows: a row runs until its row break, over as many lines as
it is written on; rules make no row; an escaped ampersand and inline verbatim are cell text.
Plain TeX's generalized fractions (\\choose, \\over, \\atop, \\brack, \\brace) are set as
fractions and columns, so their names are never drawn and a table of them stays narrow."""

import pytest

from science_helpers import convert


def doc(body):
    return "\\documentclass{article}\n\\begin{document}\n" + body + "\n\\end{document}\n"


def table_rows(tmp_path, body):
    """The table's rows as drawn: the header, then every row, each a list of cell texts."""
    pages = convert(tmp_path, doc(body), "t.tex")
    header = pages.text_of("tbl_hdr_txt")
    cells = pages.text_of("tbl_cell")
    width = max(len(header), 1)
    return [header] + [cells[i:i + width] for i in range(0, len(cells), width)], pages


CASES = {
    # A row written over two lines, as psnfss's test files write theirs.
    "row over lines": ("\\begin{tabular}{|ll|ll|}\\hline\n\\verb|\\rm| & Roman & \\verb|\\it| & Italic\n"
                       "  & \\verb|\\sc| & Caps \\\\\n\\verb|\\bf| & Bold & & \\\\ \\hline\n\\end{tabular}",
                       [["\\rm", "Roman", "\\it", "Italic", "\\sc", "Caps"],
                        ["\\bf", "Bold", "", "", "", ""]]),
    "rules make no row": ("\\begin{tabular}{ll}\n\\toprule\nA & B \\\\\n\\midrule\n\\cline{1-2}\n"
                          "c & d \\\\\n\\hline\n\\bottomrule\n\\end{tabular}",
                          [["A", "B"], ["c", "d"]]),
    "rows on one line": ("\\begin{tabular}{ll}\nA & B \\\\ c & d \\\\[2pt] e & f\n\\end{tabular}",
                         [["A", "B"], ["c", "d"], ["e", "f"]]),
    # LyX writes \tabularnewline for its row breaks, and \\* breaks without a page break.
    "named row breaks": ("\\begin{tabular}{ll}\n{\\small key} & type\\tabularnewline\n\\hline\n"
                         "dbg & int\\tabularnewline\no & \\tabularnewline\nx & y \\\\*\nz & w\n\\end{tabular}",
                         [["key", "type"], ["dbg", "int"], ["o", ""], ["x", "y"], ["z", "w"]]),
    "last row without a break": ("\\begin{tabular}{ll}\nA & B \\\\\nc &\nd\n\\end{tabular}", [["A", "B"], ["c", "d"]]),
    "escaped ampersand": ("\\begin{tabular}{ll}\nR\\&D & B \\\\\nc & d\\&e\n\\end{tabular}",
                          [["R&D", "B"], ["c", "d&e"]]),
    "verbatim ampersand": ("\\begin{tabular}{ll}\nA & \\verb|x&y| \\\\\n\\verb+a\\\\b+ & d\n\\end{tabular}",
                           [["A", "x&y"], ["a\\\\b", "d"]]),
}


@pytest.mark.parametrize("case", sorted(CASES))
def test_rows_as_tex_reads_them(tmp_path, case):
    body, expected = CASES[case]
    rows, _ = table_rows(tmp_path, body)
    assert rows == expected


def test_a_row_over_lines_matches_its_one_line_twin(tmp_path):
    over = "\\begin{tabular}{lll}\nA &\nB\n& C \\\\\nd & e\n& f \\\\\n\\end{tabular}"
    twin = "\\begin{tabular}{lll}\nA & B & C \\\\\nd & e & f \\\\\n\\end{tabular}"
    (tmp_path / "a").mkdir()
    (tmp_path / "b").mkdir()
    assert table_rows(tmp_path / "a", over)[0] == table_rows(tmp_path / "b", twin)[0] == [["A", "B", "C"], ["d", "e", "f"]]


@pytest.mark.parametrize("formula, text", [
    ("{n\\choose k}", "(n; k)"),
    ("{n \\choose k+1}", "(n; k+1)"),
    ("\\binom{n}{k}", "(n; k)"),
    ("{a \\over b}", "a/b"),
    ("{x+1\\over 2}", "(x+1)/2"),
    # A paragraph's formula text sets every column of two in parentheses.
    ("{a\\atop b}", "(a; b)"),
    ("{a\\brack b}", "(a; b)"),
    ("{a\\brace b}", "(a; b)"),
    ("\\displaystyle{n\\choose 0}", "(n; 0)"),
])
def test_generalized_fractions(tmp_path, formula, text):
    pages = convert(tmp_path, doc("Value $" + formula + "$ here."), "f.tex")
    joined = " ".join(t for _, t in pages.texts())
    assert "Value " + text + " here." in joined
    for name in ("choose", "over", "atop", "brack", "brace"):
        assert name not in joined


def test_a_table_of_binomials_fits_the_page_in_one_band(tmp_path):
    # Pascal's triangle as rotfloat's examples set it: nine columns of binomials stay side by
    # side, the header read once, every row whole in reading order.
    rows = "\n".join(" " + " & ".join([str(n)] + [str(v) for v in pascal(n)]) + "\\\\" for n in range(8))
    body = ("\\begin{table}[h] \\def\\B#1{$\\displaystyle{n\\choose#1}$}\n\\begin{center} "
            "\\begin{tabular}{c|cccccccc}\n$n$&\\B0&\\B1&\\B2&\\B3&\\B4&\\B5&\\B6&\\B7\\\\ \\hline\n" + rows +
            "\n\\end{tabular} \\end{center}\n\\caption{Pascal's triangle.}\n\\end{table}")
    got, pages = table_rows(tmp_path, body)
    assert len(pages.roots) == 1
    assert got[0] == ["n"] + ["(n; %d)" % k for k in range(8)]
    assert [[c for c in row if c] for row in got[1:]] == [[str(n)] + [str(v) for v in pascal(n)] for n in range(8)]


def pascal(n):
    row = [1]
    for _ in range(n):
        row = [1] + [a + b for a, b in zip(row, row[1:])] + [1]
    return row
