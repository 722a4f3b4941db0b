"""Graphic frames for the PPTX tests: table frames with their cells, chart frames with a
small bar-chart part, and SmartArt frames with their data and cached drawing parts."""

from pptx_builder import xfrm

DGM = "http://schemas.openxmlformats.org/drawingml/2006/diagram"
C = "http://schemas.openxmlformats.org/drawingml/2006/chart"
DSP = "http://schemas.microsoft.com/office/drawing/2008/diagram"
A = "http://schemas.openxmlformats.org/drawingml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def frame(name, box, graphic, rot=None, nv_id=5):
    """One p:graphicFrame with its own p:xfrm (box in points, None for no xfrm)."""
    xf = xfrm(*box, rot=rot, tag="p:xfrm") if box is not None else ""
    return (f'<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="{nv_id}" name="{name}"/><p:cNvGraphicFramePr/><p:nvPr/>'
            f'</p:nvGraphicFramePr>{xf}<a:graphic>{graphic}</a:graphic></p:graphicFrame>')


def para(text, rpr="", ppr=""):
    return f"<a:p>{ppr}<a:r><a:rPr lang=\"en-US\"{rpr}/><a:t>{text}</a:t></a:r></a:p>"


def cell(text=None, tcpr="<a:tcPr/>", attrs="", paras=None, body_pr="<a:bodyPr/>"):
    """One a:tc. `text` is one plain paragraph; `paras` a list of a:p texts."""
    if paras is None:
        paras = [para(text)] if text is not None else ["<a:p><a:endParaRPr lang=\"en-US\"/></a:p>"]
    return f"<a:tc{attrs}><a:txBody>{body_pr}<a:lstStyle/>{''.join(paras)}</a:txBody>{tcpr}</a:tc>"


def table(rows, widths=(200, 200), heights=None, tbl_pr='<a:tblPr firstRow="1" bandRow="1"/>'):
    """An a:tbl graphic: rows are lists of a:tc texts; widths and heights in points."""
    heights = heights or [30] * len(rows)
    grid = "".join(f'<a:gridCol w="{round(w * 12700)}"/>' for w in widths)
    body = "".join(f'<a:tr h="{round(h * 12700)}">{"".join(r)}</a:tr>' for r, h in zip(rows, heights))
    return ('<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table">'
            f"<a:tbl>{tbl_pr}<a:tblGrid>{grid}</a:tblGrid>{body}</a:tbl></a:graphicData>")


def table_frame(rows, box=(50, 60, 400, 0), name="Table 3", rot=None, **kwargs):
    return frame(name, box, table(rows, **kwargs), rot=rot)


def chart_graphic(rel_id):
    rid = f' r:id="{rel_id}"' if rel_id is not None else ""
    return (f'<a:graphicData uri="{C}"><c:chart xmlns:c="{C}" xmlns:r="{R}"{rid}/></a:graphicData>')


def chart_frame(rel_id, box=(100, 100, 300, 200), name="Chart 1"):
    return frame(name, box, chart_graphic(rel_id))


def bar_chart_xml(title="Sales", values=(3, 5, 2), categories=("A", "B", "C")):
    cats = "".join(f'<c:pt idx="{i}"><c:v>{c}</c:v></c:pt>' for i, c in enumerate(categories))
    vals = "".join(f'<c:pt idx="{i}"><c:v>{v}</c:v></c:pt>' for i, v in enumerate(values))
    return (f'<?xml version="1.0" encoding="UTF-8"?><c:chartSpace xmlns:c="{C}" xmlns:a="{A}"><c:chart>'
            f'<c:title><c:tx><c:rich><a:p><a:r><a:t>{title}</a:t></a:r></a:p></c:rich></c:tx></c:title>'
            '<c:plotArea><c:barChart><c:barDir val="col"/><c:grouping val="clustered"/><c:ser><c:idx val="0"/>'
            '<c:tx><c:strRef><c:strCache><c:ptCount val="1"/><c:pt idx="0"><c:v>S1</c:v></c:pt></c:strCache>'
            f'</c:strRef></c:tx><c:cat><c:strRef><c:strCache><c:ptCount val="{len(categories)}"/>{cats}</c:strCache>'
            f'</c:strRef></c:cat><c:val><c:numRef><c:numCache><c:ptCount val="{len(values)}"/>{vals}</c:numCache>'
            '</c:numRef></c:val></c:ser></c:barChart></c:plotArea><c:legend/></c:chart></c:chartSpace>')


def smartart_frame(dm="rId20", box=(40, 50, 300, 200), name="Diagram 1"):
    dm_attr = f' r:dm="{dm}"' if dm is not None else ""
    graphic = (f'<a:graphicData uri="{DGM}"><dgm:relIds xmlns:dgm="{DGM}" xmlns:r="{R}"{dm_attr} r:lo="rId21" '
               'r:qs="rId22" r:cs="rId23"/></a:graphicData>')
    return frame(name, box, graphic)


def data_model_xml(drawing_rel=None):
    ext = ""
    if drawing_rel is not None:
        ext = (f'<dgm:extLst><a:ext uri="http://schemas.microsoft.com/office/drawing/2008/diagram">'
               f'<dsp:dataModelExt xmlns:dsp="{DSP}" relId="{drawing_rel}" minVer="x"/></a:ext></dgm:extLst>')
    return (f'<?xml version="1.0" encoding="UTF-8"?><dgm:dataModel xmlns:dgm="{DGM}" xmlns:a="{A}"><dgm:ptLst>'
            f'<dgm:pt modelId="1" type="doc"/></dgm:ptLst>{ext}</dgm:dataModel>')


def drawing_xml(shapes):
    """A cached diagram drawing around dsp:sp shapes."""
    return (f'<?xml version="1.0" encoding="UTF-8"?><dsp:drawing xmlns:dsp="{DSP}" xmlns:a="{A}" xmlns:r="{R}">'
            f'<dsp:spTree><dsp:nvGrpSpPr><dsp:cNvPr id="0" name=""/><dsp:cNvGrpSpPr/></dsp:nvGrpSpPr><dsp:grpSpPr/>'
            f"{shapes}</dsp:spTree></dsp:drawing>")


def drawing_shape(name, box, text, fill="4472C4", prst="roundRect"):
    return (f'<dsp:sp modelId="{{X}}"><dsp:nvSpPr><dsp:cNvPr id="0" name="{name}"/><dsp:cNvSpPr/></dsp:nvSpPr>'
            f'<dsp:spPr>{xfrm(*box)}<a:prstGeom prst="{prst}"><a:avLst/></a:prstGeom><a:solidFill>'
            f'<a:srgbClr val="{fill}"/></a:solidFill></dsp:spPr><dsp:txBody><a:bodyPr/><a:lstStyle/>'
            f'<a:p><a:r><a:rPr lang="en-US" sz="1200"/><a:t>{text}</a:t></a:r></a:p></dsp:txBody></dsp:sp>')
