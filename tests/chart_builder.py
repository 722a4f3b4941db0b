"""DrawingML chart parts written as text, and a workbook that shows one chart part in an
absolute frame at the page origin, so that fixtures show exactly the chart XML a behaviour
depends on."""

from xlsx_builder import CHART_REL, DRAWING_REL, REL_NS, package, rels, sheet_xml

C_NS = "http://schemas.openxmlformats.org/drawingml/2006/chart"
XDR = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"
A_NS = "http://schemas.openxmlformats.org/drawingml/2006/main"
EMU = 12700


def cache(tag, values, kind="num"):
    """A cached list: values may hold None for a missing point."""
    points = "".join(f'<c:pt idx="{i}"><c:v>{v}</c:v></c:pt>' for i, v in enumerate(values) if v is not None)
    ref = "numRef" if kind == "num" else "strRef"
    return (f"<c:{tag}><c:{ref}><c:f>Sheet1!$A$1</c:f><c:{kind}Cache><c:ptCount val=\"{len(values)}\"/>"
            f"{points}</c:{kind}Cache></c:{ref}></c:{tag}>")


def series(name=None, values=(), categories=None, x_values=None, value_tag="val"):
    body = '<c:idx val="0"/><c:order val="0"/>'
    if name is not None:
        body += f"<c:tx><c:strRef><c:f>Sheet1!$B$1</c:f><c:strCache><c:ptCount val=\"1\"/><c:pt idx=\"0\"><c:v>{name}</c:v></c:pt></c:strCache></c:strRef></c:tx>"
    body += '<c:spPr><a:solidFill><a:srgbClr val="123456"/></a:solidFill></c:spPr>'
    if categories is not None:
        body += cache("cat", categories, "str")
    if x_values is not None:
        body += cache("xVal", x_values)
    body += cache(value_tag, list(values))
    return f"<c:ser>{body}</c:ser>"


def chart_xml(plot, title=None, legend=True, extra=""):
    """plot: the chart-type elements of the plot area."""
    head = ""
    if title is not None:
        head = f"<c:title><c:tx><c:rich><a:p><a:r><a:t>{title}</a:t></a:r></a:p></c:rich></c:tx></c:title>"
    tail = '<c:legend><c:legendPos val="r"/></c:legend>' if legend else ""
    return (f'<?xml version="1.0" encoding="UTF-8"?><c:chartSpace xmlns:c="{C_NS}" xmlns:a="{A_NS}" '
            f'xmlns:r="{REL_NS}"><c:chart>{head}<c:autoTitleDeleted val="0"/><c:plotArea><c:layout/>{plot}'
            f"{extra}</c:plotArea>{tail}<c:plotVisOnly val=\"1\"/></c:chart></c:chartSpace>")


def plot(kind, *series_xml, settings=""):
    return f"<c:{kind}>{settings}" + "".join(series_xml) + '<c:axId val="1"/><c:axId val="2"/>' + f"</c:{kind}>"


def chart_book(chart, width=448, height=200, chart_target="../charts/chart1.xml",
               rows='<row r="1"><c r="A1"><v>1</v></c></row>'):
    """A workbook whose only sheet shows `chart` (chart part text, or None for no part) in a frame
    of width x height points at the page origin; `rows` is the sheet's cell data."""
    frame = (f'<xdr:absoluteAnchor><xdr:pos x="0" y="0"/><xdr:ext cx="{width * EMU}" cy="{height * EMU}"/>'
             '<xdr:graphicFrame><xdr:nvGraphicFramePr><xdr:cNvPr id="2" name="Chart 1"/></xdr:nvGraphicFramePr>'
             f'<a:graphic><a:graphicData uri="{C_NS}"><c:chart xmlns:c="{C_NS}" r:id="rIdC"/></a:graphicData>'
             "</a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:absoluteAnchor>")
    drawing = (f'<?xml version="1.0"?><xdr:wsDr xmlns:xdr="{XDR}" xmlns:a="{A_NS}" xmlns:r="{REL_NS}">'
               f"{frame}</xdr:wsDr>")
    extra = {"xl/drawings/drawing1.xml": drawing,
             "xl/drawings/_rels/drawing1.xml.rels": rels(("rIdC", CHART_REL, chart_target))}
    if chart is not None:
        extra["xl/charts/chart1.xml"] = chart
    sheet = sheet_xml(rows, after='<drawing r:id="rIdD"/>')
    return package([sheet], sheet_rels={0: rels(("rIdD", DRAWING_REL, "../drawings/drawing1.xml"))}, extra=extra)
