"""Document tables keep every word of a long cell: the cell wraps onto more lines instead of
being cut with an ellipsis, in each markup format whose tables go through the document
renderer."""

import pytest

from markup_helpers import convert

LONG = ("Reserved for use after major experimental changes to indicate an unstable codebase "
        "that is not yet ready for any release at all")
FB2_NS = 'xmlns="http://www.gribuser.ru/xml/fictionbook/2.0"'


def rst(cell):
    w = len(cell) + 2
    return (f"+------+{'-' * w}+\n| Name | {'Text'.ljust(w - 2)} |\n+======+{'=' * w}+\n"
            f"| a    | {cell} |\n+------+{'-' * w}+\n")


def docbook(cell):
    return ('<article xmlns="http://docbook.org/ns/docbook"><title>T</title><informaltable><tgroup cols="2">'
            f"<thead><row><entry>Name</entry><entry>Text</entry></row></thead><tbody><row><entry>a</entry>"
            f"<entry><para>{cell}</para></entry></row></tbody></tgroup></informaltable></article>")


def fb2(cell):
    return (f'<?xml version="1.0" encoding="utf-8"?><FictionBook {FB2_NS}><description/><body><section>'
            f"<table><tr><th>Name</th><th>Text</th></tr><tr><td>a</td><td>{cell}</td></tr></table>"
            "</section></body></FictionBook>")


def dita(cell):
    return ('<topic id="t"><title>T</title><body><simpletable><sthead><stentry>Name</stentry><stentry>Text'
            f"</stentry></sthead><strow><stentry>a</stentry><stentry>{cell}</stentry></strow></simpletable>"
            "</body></topic>")


def jats(cell):
    return ("<article><front><article-meta/></front><body><table><tr><th>Name</th><th>Text</th></tr>"
            f"<tr><td>a</td><td>{cell}</td></tr></table></body></article>")


def latex(cell):
    return f"\\begin{{document}}\n\\begin{{tabular}}{{ll}}\nName & Text \\\\\na & {cell} \\\\\n\\end{{tabular}}\n\\end{{document}}\n"


@pytest.mark.parametrize("make, name", [(rst, "t.rst"), (docbook, "t.dbk"), (fb2, "t.fb2"), (dita, "t.dita"),
                                        (jats, "t.xml"), (latex, "t.tex")])
def test_long_cell_keeps_every_word(tmp_path, make, name):
    pages = convert(tmp_path, make(LONG * 2), name)
    cells = " ".join(t for k, t in pages.texts() if k.startswith("tbl"))
    assert "\u2026" not in cells
    assert cells.split() == ["Name", "Text", "a"] + (LONG * 2).split()
