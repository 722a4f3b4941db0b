"""A chart sheet's page is its chart alone: no cell grid and no cells behind it, the chart at
its anchor's size, or at the size of a new chart sheet's view when the writer left the
anchor's extent at 0 (as Python workbook writers do)."""

import io
import re
import zipfile

import pytest

from test_sheet_fit import convert

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"
XDR = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"
A = "http://schemas.openxmlformats.org/drawingml/2006/main"
C = "http://schemas.openxmlformats.org/drawingml/2006/chart"


def rels(*entries):
    return (f'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="{PKG}">'
            + "".join(f'<Relationship Id="{i}" Type="{REL}/{t}" Target="{target}"/>' for i, t, target in entries)
            + "</Relationships>")


def pie3d_chart(points=(("North", 10), ("South", 20), ("East", 30), ("West", 40))):
    """A chart part with a 3-D pie of the given points, its values cached."""
    cats = "".join(f'<c:pt idx="{i}"><c:v>{k}</c:v></c:pt>' for i, (k, _) in enumerate(points))
    vals = "".join(f'<c:pt idx="{i}"><c:v>{v}</c:v></c:pt>' for i, (_, v) in enumerate(points))
    n = len(points)
    return (f'<?xml version="1.0" encoding="UTF-8"?><c:chartSpace xmlns:c="{C}" xmlns:a="{A}"><c:chart>'
            '<c:title><c:tx><c:rich><a:bodyPr/><a:p><a:r><a:t>Regions</a:t></a:r></a:p></c:rich></c:tx></c:title>'
            '<c:view3D><c:rotX val="15"/></c:view3D><c:plotArea><c:pie3DChart><c:varyColors val="1"/><c:ser>'
            '<c:idx val="0"/><c:order val="0"/>'
            f"<c:cat><c:strRef><c:f>Data!$A$1:$A${n}</c:f><c:strCache><c:ptCount val=\"{n}\"/>{cats}</c:strCache>"
            f"</c:strRef></c:cat><c:val><c:numRef><c:f>Data!$B$1:$B${n}</c:f><c:numCache>"
            f'<c:ptCount val="{n}"/>{vals}</c:numCache></c:numRef></c:val></c:ser></c:pie3DChart></c:plotArea>'
            '<c:legend><c:legendPos val="r"/></c:legend></c:chart></c:chartSpace>')


def chart_sheet_book(anchor_ext, points=None, kind="chartsheet"):
    """A workbook of a data worksheet and a chart sheet whose drawing holds a 3-D pie chart
    in an absolute anchor of extent `anchor_ext` (cx, cy in EMU); `kind` is the type of the
    workbook's relationship to the second sheet."""
    points = points or (("North", 10), ("South", 20), ("East", 30), ("West", 40))
    rows = "".join(f'<row r="{i}"><c r="A{i}" t="inlineStr"><is><t>{k}</t></is></c><c r="B{i}"><v>{v}</v></c></row>'
                   for i, (k, v) in enumerate(points, 1))
    cx, cy = anchor_ext
    drawing = (f'<?xml version="1.0" encoding="UTF-8"?><xdr:wsDr xmlns:xdr="{XDR}" xmlns:a="{A}" xmlns:r="{REL}">'
               f'<xdr:absoluteAnchor><xdr:pos x="0" y="0"/><xdr:ext cx="{cx}" cy="{cy}"/><xdr:graphicFrame>'
               '<xdr:nvGraphicFramePr><xdr:cNvPr id="1" name="Chart 1"/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr>'
               '<xdr:xfrm/><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart">'
               f'<c:chart xmlns:c="{C}" r:id="rId1"/></a:graphicData></a:graphic></xdr:graphicFrame>'
               "<xdr:clientData/></xdr:absoluteAnchor></xdr:wsDr>")
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/'
                   'package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/></Types>')
        z.writestr("_rels/.rels", rels(("rId1", "officeDocument", "xl/workbook.xml")))
        z.writestr("xl/workbook.xml", f'<workbook xmlns="{MAIN}" xmlns:r="{REL}"><sheets>'
                   '<sheet name="Data" sheetId="1" r:id="rId1"/><sheet name="Chart" sheetId="2" r:id="rId2"/>'
                   "</sheets></workbook>")
        z.writestr("xl/_rels/workbook.xml.rels", rels(("rId1", "worksheet", "worksheets/sheet1.xml"),
                                                       ("rId2", kind, "chartsheets/sheet1.xml")))
        z.writestr("xl/worksheets/sheet1.xml", f'<worksheet xmlns="{MAIN}"><sheetData>{rows}</sheetData></worksheet>')
        z.writestr("xl/chartsheets/sheet1.xml", f'<chartsheet xmlns="{MAIN}" xmlns:r="{REL}"><sheetViews>'
                   '<sheetView workbookViewId="0"/></sheetViews><drawing r:id="rId1"/></chartsheet>')
        z.writestr("xl/chartsheets/_rels/sheet1.xml.rels", rels(("rId1", "drawing", "../drawings/drawing1.xml")))
        z.writestr("xl/drawings/drawing1.xml", drawing)
        z.writestr("xl/drawings/_rels/drawing1.xml.rels", rels(("rId1", "chart", "../charts/chart1.xml")))
        z.writestr("xl/charts/chart1.xml", pie3d_chart(points))
    return out.getvalue()


def page_size(svg):
    m = re.search(r'<svg[^>]*width="([0-9.]+)pt" height="([0-9.]+)pt"', svg)
    return float(m.group(1)), float(m.group(2))


# (anchor extent in EMU, the page size in points): as written, or the view of a new chart
# sheet (8670951 by 6292453 EMU) when the writer left the extent at 0.
ANCHORS = [((6350000, 3810000), (500, 300)), ((0, 0), (682.75205, 495.46874))]


@pytest.mark.parametrize("extent,size", ANCHORS, ids=["written", "zero"])
def test_chart_sheet_page_is_its_chart_alone(tmp_path, extent, size):
    report, pages = convert(tmp_path, chart_sheet_book(extent))
    assert report["page_count"] == 2
    data, chart = pages
    # The worksheet keeps its cells (and no grid: its print options do not ask for one); the
    # chart sheet has neither.
    assert "sheet-grid" not in data and "cell-text-" in data
    assert "sheet-grid" not in chart and "cell-text-" not in chart
    assert "<desc>Chart sheet Chart rendered as its chart</desc>" in chart
    assert len(re.findall(r'data-content-kind="chart-slice"', chart)) == 4
    assert 'data-content-kind="chart-title"' in chart
    assert page_size(chart) == pytest.approx(size, abs=1e-3)
    assert "has no positive anchor extent" not in chart


def test_worksheet_with_a_zero_extent_chart_still_warns(tmp_path):
    """Only a chart sheet's chart takes the view's size: a worksheet's zero-size drawing stays
    undrawn, with its notice."""
    _, pages = convert(tmp_path, chart_sheet_book((0, 0), kind="worksheet"))
    assert "has no positive anchor extent" in pages[1]
    assert "chart-slice" not in pages[1]
