"""Every font-family a page names ends in a generic family of the font's kind, so that a
viewer without the face keeps its kind: a workbook whose cells are set in Calibri, Cambria
and Consolas, as a spreadsheet program writes them. Calibri and Cambria are followed by their
metric-compatible twins, Consolas (which has none) by the open face it is measured by."""

import html
import json
import re

from xlsx_builder import cell, package, row, sheet_xml, styles_xml

from lanternquill import _native

FONTS = ('<font><sz val="11"/><name val="Calibri"/></font><font><sz val="11"/><name val="Cambria"/></font>'
         '<font><sz val="11"/><name val="Consolas"/></font>')
XFS = '<xf fontId="0"/><xf fontId="1"/><xf fontId="2"/>'


def test_cell_fonts_name_a_generic_family(tmp_path):
    cells = row(1, cell("A1", "calibri", t="str", s=0), cell("B1", "cambria", t="str", s=1),
                cell("C1", "consolas", t="str", s=2))
    source = tmp_path / "fonts.xlsx"
    source.write_bytes(package([sheet_xml(cells)], styles=styles_xml(fonts=FONTS, xfs=XFS)))
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out)))
    svg = (out / report["pages"][0]["svg"]).read_text(encoding="utf-8")
    families = dict((text, html.unescape(family)) for family, text in
                    re.findall(r'font-family="([^"]*)"[^>]*>(calibri|cambria|consolas)<', svg))
    assert families == {"calibri": "Calibri, Carlito, sans-serif", "cambria": "Cambria, Caladea, serif",
                        "consolas": "Consolas, 'Liberation Mono', monospace"}
    assert all(re.search(r"(serif|sans-serif|monospace)$", f) for f in re.findall(r'font-family="([^"]*)"', svg))
