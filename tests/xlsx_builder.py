"""Small XLSX packages written part by part with zipfile, so that fixtures show exactly the
XML a behaviour depends on."""

import io
import zipfile

MAIN_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships"
WORKSHEET_REL = REL_NS + "/worksheet"
DRAWING_REL = REL_NS + "/drawing"
IMAGE_REL = REL_NS + "/image"
CHART_REL = REL_NS + "/chart"


def rels(*entries):
    """entries: (id, type, target) or (id, type, target, "External")."""
    body = "".join(
        f'<Relationship Id="{e[0]}" Type="{e[1]}" Target="{e[2]}"'
        + (' TargetMode="External"' if len(e) > 3 else "") + "/>" for e in entries)
    return f'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="{PKG_REL_NS}">{body}</Relationships>'


def cell(ref, value=None, t=None, s=None, f=None, inline=None):
    attrs = f' r="{ref}"' + (f' t="{t}"' if t else "") + (f' s="{s}"' if s is not None else "")
    inner = ""
    if f is not None:
        inner += f"<f>{f}</f>"
    if value is not None:
        inner += f"<v>{value}</v>"
    if inline is not None:
        inner += f"<is>{inline}</is>"
    return f"<c{attrs}>{inner}</c>"


def sheet_xml(rows="", before="", after=""):
    """rows: the sheetData content; before/after: elements around sheetData."""
    return (f'<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="{MAIN_NS}" xmlns:r="{REL_NS}">'
            f"{before}<sheetData>{rows}</sheetData>{after}</worksheet>")


def row(r, *cells, attrs=""):
    return f'<row r="{r}"{attrs}>' + "".join(cells) + "</row>"


def workbook_xml(names, defined="", pr=""):
    sheets = "".join(f'<sheet name="{n}" sheetId="{i + 1}" r:id="rId{i + 1}"/>' for i, n in enumerate(names))
    return (f'<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="{MAIN_NS}" xmlns:r="{REL_NS}">{pr}'
            f"<sheets>{sheets}</sheets>" + (f"<definedNames>{defined}</definedNames>" if defined else "") +
            "</workbook>")


def shared_strings_xml(*items):
    body = "".join(items)
    return f'<?xml version="1.0" encoding="UTF-8"?><sst xmlns="{MAIN_NS}">{body}</sst>'


def styles_xml(num_fmts="", fonts="", fills="", borders="", xfs="", dxfs=""):
    return (f'<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="{MAIN_NS}">'
            + (f"<numFmts>{num_fmts}</numFmts>" if num_fmts else "")
            + (f"<fonts>{fonts}</fonts>" if fonts else "")
            + (f"<fills>{fills}</fills>" if fills else "")
            + (f"<borders>{borders}</borders>" if borders else "")
            + (f"<cellXfs>{xfs}</cellXfs>" if xfs else "")
            + (f"<dxfs>{dxfs}</dxfs>" if dxfs else "") + "</styleSheet>")


def package(sheets, strings=None, styles=None, defined="", pr="", extra=None, sheet_rels=None, names=None,
            workbook=None, workbook_rels=()):
    """sheets: list of worksheet XML texts (named Sheet1, Sheet2... unless `names` is given);
    extra: {part name: bytes or text}; sheet_rels: {sheet index: rels XML}; workbook_rels:
    more (id, type, target) relationships of the workbook."""
    names = names or [f"Sheet{i + 1}" for i in range(len(sheets))]
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/></Types>')
        z.writestr("_rels/.rels", rels(("rId1", REL_NS + "/officeDocument", "xl/workbook.xml")))
        z.writestr("xl/workbook.xml", workbook or workbook_xml(names, defined, pr))
        z.writestr("xl/_rels/workbook.xml.rels",
                   rels(*[(f"rId{i + 1}", WORKSHEET_REL, f"worksheets/sheet{i + 1}.xml") for i in range(len(sheets))],
                        *workbook_rels))
        for i, text in enumerate(sheets):
            z.writestr(f"xl/worksheets/sheet{i + 1}.xml", text)
        for index, text in (sheet_rels or {}).items():
            z.writestr(f"xl/worksheets/_rels/sheet{index + 1}.xml.rels", text)
        if strings is not None:
            z.writestr("xl/sharedStrings.xml", strings)
        if styles is not None:
            z.writestr("xl/styles.xml", styles)
        for name, data in (extra or {}).items():
            z.writestr(name, data)
    return out.getvalue()
