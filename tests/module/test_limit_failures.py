"""A conversion that stops at a budget leaves the output directory as it found it."""
import json

import pytest

import docx_builder
import xlsx_builder as xb
from lanternquill import _native


def docx_with_page_breaks(count):
    brk = '<w:p><w:r><w:br w:type="page"/></w:r></w:p>'
    return docx_builder.package("".join(docx_builder.para(f"page {i}") + brk for i in range(count)))


def drawio_with_diagrams(count):
    diagrams = "".join(
        f'<diagram id="d{i}" name="P{i}"><mxGraphModel><root><mxCell id="0"/><mxCell id="1" parent="0"/>'
        f'<mxCell id="v" value="x" vertex="1" parent="1"><mxGeometry width="10" height="10" as="geometry"/>'
        f"</mxCell></root></mxGraphModel></diagram>" for i in range(count))
    return f"<mxfile>{diagrams}</mxfile>".encode()


def xlsx_with_long_column():
    # A value every 1,000 rows down to row 9,001: ten pages, each with a value, written one at
    # a time before the sixth is refused.
    return xb.package([xb.sheet_xml("".join(xb.row(r, xb.cell(f"A{r}", r)) for r in range(1, 10001, 1000)))])


@pytest.mark.parametrize("name,data,message", [
    ("a.xlsx", xlsx_with_long_column(), "XLSX pagination exceeds 5 pages"),
    ("a.docx", docx_with_page_breaks(30), "DOCX pagination exceeds 5 pages"),
    ("a.drawio", drawio_with_diagrams(12), "drawio file contains 12 diagrams; maximum is 5"),
    ("a.csv", b"a,b\n" + b"".join(b"%d,x\n" % i for i in range(5000)), "maximum is 5"),
], ids=["xlsx", "docx", "drawio", "csv"])
def test_a_limit_failure_leaves_no_pages(tmp_path, name, data, message):
    source = tmp_path / name
    source.write_bytes(data)
    out = tmp_path / "out"
    out.mkdir()
    with pytest.raises(ValueError, match="^safety limit exceeded: ") as failure:
        _native._convert_json(str(source), str(out), max_pages=5)
    assert message in str(failure.value)
    assert list(out.iterdir()) == []

