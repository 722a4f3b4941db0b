"""Visio drawings built in the tests: packages (document, pages part, page parts and their
relationships) and Visio 2003 XML drawings made from the same page bodies, so that the two
roads can be compared."""

import io
import zipfile

NS = "http://schemas.microsoft.com/office/visio/2012/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"
DOC_TYPE = "http://schemas.microsoft.com/visio/2010/relationships/document"
PAGES_TYPE = "http://schemas.microsoft.com/visio/2010/relationships/pages"
PAGE_TYPE = "http://schemas.microsoft.com/visio/2010/relationships/page"


def cell(name, value):
    return f'<Cell N="{name}" V="{value}"/>'


def shape(shape_id, name="", cells=None, rows=(), text=None, extra="", attrs=""):
    """One shape: `cells` {name: value}, `rows` [(type, {cell: value})], `text`."""
    body = "".join(cell(k, v) for k, v in (cells or {}).items())
    if rows:
        body += '<Section N="Geometry" IX="0">' + "".join(
            f'<Row T="{t}" IX="{i}">' + "".join(cell(k, v) for k, v in c.items()) + "</Row>"
            for i, (t, c) in enumerate(rows)) + "</Section>"
    body += extra
    if text is not None:
        body += f"<Text>{text}</Text>"
    name_attr = f' NameU="{name}"' if name else ""
    return f'<Shape ID="{shape_id}"{name_attr}{attrs}>{body}</Shape>'


def page_contents(shapes):
    return f'<?xml version="1.0" encoding="utf-8"?><PageContents xmlns="{NS}"><Shapes>{"".join(shapes)}</Shapes></PageContents>'


def page_sheet(width=8.5, height=11):
    return f'<PageSheet>{cell("PageWidth", width)}{cell("PageHeight", height)}</PageSheet>'


def build_vsdx(pages, page_attrs=None, sheets=None, extra=None, document_rels=True, root_type=DOC_TYPE):
    """`pages`: list of page bodies (lists of shape texts, or whole PageContents texts)."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", "<Types/>")
        z.writestr("_rels/.rels", f'<Relationships xmlns="{PKG}"><Relationship Id="rId1" Type="{root_type}" '
                                  'Target="visio/document.xml"/></Relationships>')
        z.writestr("visio/document.xml", f'<VisioDocument xmlns="{NS}"/>')
        if document_rels:
            z.writestr("visio/_rels/document.xml.rels", f'<Relationships xmlns="{PKG}"><Relationship Id="rId1" '
                                                        f'Type="{PAGES_TYPE}" Target="pages/pages.xml"/></Relationships>')
        entries, rels = [], []
        for i, page in enumerate(pages):
            attrs = (page_attrs or [{}] * len(pages))[i]
            attr_text = "".join(f' {k}="{v}"' for k, v in attrs.items())
            if "ID" not in attrs:
                attr_text = f' ID="{i}"' + attr_text
            if "Name" not in attrs and "NameU" not in attrs:
                attr_text += f' NameU="Page-{i + 1}"'
            sheet = page_sheet() if sheets is None else sheets[i]
            entries.append(f'<Page{attr_text}>{sheet}<Rel r:id="rId{i + 1}"/></Page>')
            rels.append(f'<Relationship Id="rId{i + 1}" Type="{PAGE_TYPE}" Target="page{i + 1}.xml"/>')
            z.writestr(f"visio/pages/page{i + 1}.xml", page if isinstance(page, str) else page_contents(page))
        z.writestr("visio/pages/pages.xml", f'<Pages xmlns="{NS}" xmlns:r="{R}">{"".join(entries)}</Pages>')
        z.writestr("visio/pages/_rels/pages.xml.rels", f'<Relationships xmlns="{PKG}">{"".join(rels)}</Relationships>')
        for name, data in (extra or {}).items():
            z.writestr(name, data)
    return buffer.getvalue()


def build_vdx(pages, page_attrs=None, sheets=None):
    """The same drawing as a Visio 2003 XML document: the page sheet and shapes inside each Page."""
    body = []
    for i, page in enumerate(pages):
        attrs = (page_attrs or [{}] * len(pages))[i]
        attr_text = "".join(f' {k}="{v}"' for k, v in attrs.items())
        if "ID" not in attrs:
            attr_text = f' ID="{i}"' + attr_text
        if "Name" not in attrs and "NameU" not in attrs:
            attr_text += f' NameU="Page-{i + 1}"'
        sheet = page_sheet() if sheets is None else sheets[i]
        body.append(f'<Page{attr_text}>{sheet}<Shapes>{"".join(page)}</Shapes></Page>')
    return (f'<?xml version="1.0" encoding="utf-8"?><VisioDocument xmlns="{NS}"><Pages>{"".join(body)}</Pages>'
            "</VisioDocument>")
