"""Binary workbooks packed by hand: records, parts and whole packages for the XLSB tests."""

import io
import struct
import zipfile

ROW, BLANK, RK, ERROR, BOOL, REAL, INLINE, SST, FSTR, FNUM, FBOOL, FERR = range(12)
SST_ITEM, SST_BEGIN, SST_END = 19, 159, 160
WB_PROPS, SHEET_ENTRY, SHEETS_END, CALC_PROPS = 153, 156, 144, 157
BEGIN_BOOK, END_BOOK, BEGIN_SHEETS, BEGIN_SHEET, END_SHEET = 131, 132, 143, 129, 130
BEGIN_STYLES, END_STYLES, NUMFMTS_END, XFS_END = 278, 279, 616, 618
# Calculation properties: calc id, auto mode, iteration count 100, delta 0.001, no flags.
CALC_PROPS_BODY = struct.pack("<IiId", 0, 1, 100, 0.001) + b"\0\0"
DEFINED_NAME, EXTERN_SHEETS = 39, 362
DIM, DATA_BEGIN, DATA_END = 148, 145, 146
NUMFMT, XF, NUMFMTS_BEGIN, XFS_BEGIN = 44, 47, 615, 617

WORKSHEET_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet"
OFFICE_DOCUMENT_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument"
SHARED_STRINGS_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings"
STYLES_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles"
CHARTSHEET_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet"


def varint(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def record(rtype, body=b""):
    head = bytes([rtype]) if rtype < 0x80 else bytes([(rtype & 0x7F) | 0x80, rtype >> 7])
    return head + varint(len(body)) + body


def wide(text):
    units = text.encode("utf-16-le")
    return struct.pack("<I", len(units) // 2) + units


def sheet_entry(name, rel_id, state=0, tab=1):
    rid = struct.pack("<I", 0xFFFFFFFF) if rel_id is None else wide(rel_id)
    return record(SHEET_ENTRY, struct.pack("<II", state, tab) + rid + wide(name))


def workbook_bin(sheets, tail=None):
    """sheets: (name, rel id, state). `tail` replaces the names section (default: calc props)."""
    body = record(BEGIN_BOOK) + record(WB_PROPS, b"\0" * 12) + record(BEGIN_SHEETS)
    body += b"".join(sheet_entry(n, r, s) for n, r, s in sheets)
    body += record(SHEETS_END)
    body += record(CALC_PROPS, CALC_PROPS_BODY) + record(END_BOOK) if tail is None else tail
    return body


def rels_xml(targets, external=()):
    items = []
    for rid, (target, rtype) in targets.items():
        mode = ' TargetMode="External"' if rid in external else ""
        items.append(f'<Relationship Id="{rid}" Type="{rtype}" Target="{target}"{mode}/>')
    return ('<?xml version="1.0" encoding="UTF-8"?>'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            + "".join(items) + "</Relationships>").encode()


def shared_strings_bin(strings, unique=None, total=None):
    unique = len(strings) if unique is None else unique
    total = unique if total is None else total
    body = record(SST_BEGIN, struct.pack("<II", total, unique))
    body += b"".join(record(SST_ITEM, b"\0" + wide(s)) for s in strings)
    return body + record(SST_END)


def cell(col, rtype, value=None, style=0):
    head = struct.pack("<II", col, style)
    if rtype == RK:
        payload = struct.pack("<I", value)
    elif rtype in (ERROR, BOOL):
        payload = bytes([value])
    elif rtype == REAL:
        payload = struct.pack("<d", value)
    elif rtype == INLINE:
        payload = wide(value)
    elif rtype == SST:
        payload = struct.pack("<I", value)
    elif rtype == FSTR:
        payload = wide(value) + b"\0\0" + struct.pack("<II", 0, 0)
    elif rtype == FNUM:
        payload = struct.pack("<d", value) + b"\0\0" + struct.pack("<II", 0, 0)
    elif rtype in (FBOOL, FERR):
        payload = bytes([value]) + b"\0\0" + struct.pack("<II", 0, 0)
    else:
        payload = b""
    return record(rtype, head + payload)


def rk_int(n):
    return ((n & 0x3FFFFFFF) << 2) | 2


def row(index):
    return record(ROW, struct.pack("<IIHHBI", index, 0, 300, 0, 0, 0))


def sheet_bin(dim, rows, extra=b""):
    """dim: (first row, last row, first col, last col); rows: {row: [cell record, ...]}."""
    body = record(BEGIN_SHEET) + record(DIM, struct.pack("<IIII", *dim)) + extra + record(DATA_BEGIN)
    for index in sorted(rows):
        body += row(index) + b"".join(rows[index])
    return body + record(DATA_END) + record(END_SHEET)


def styles_bin(formats=()):
    body = record(BEGIN_STYLES) + record(NUMFMTS_BEGIN, struct.pack("<I", len(formats)))
    body += b"".join(record(NUMFMT, struct.pack("<H", 164 + i) + wide(f)) for i, f in enumerate(formats))
    body += record(NUMFMTS_END)
    body += record(XFS_BEGIN, struct.pack("<I", 1)) + record(XF, b"\0" * 16) + record(XFS_END)
    return body + record(END_STYLES)


def package(sheets, strings=None, styles=True, extra=None, workbook=None, rels=None):
    """sheets: list of (name, sheet bytes or None for a chart sheet, state)."""
    targets = {}
    entries = []
    parts = {}
    for i, (name, data, state) in enumerate(sheets, start=1):
        rid = f"rId{i}"
        if data is None:
            targets[rid] = (f"chartsheets/sheet{i}.bin", CHARTSHEET_REL)
            parts[f"xl/chartsheets/sheet{i}.bin"] = b""
        else:
            targets[rid] = (f"worksheets/sheet{i}.bin", WORKSHEET_REL)
            parts[f"xl/worksheets/sheet{i}.bin"] = data
        entries.append((name, rid, state))
    if strings is not None:
        targets["rIdStrings"] = ("sharedStrings.bin", SHARED_STRINGS_REL)
    if styles:
        targets["rIdStyles"] = ("styles.bin", STYLES_REL)
    parts["xl/workbook.bin"] = workbook if workbook is not None else workbook_bin(entries)
    parts["xl/_rels/workbook.bin.rels"] = rels if rels is not None else rels_xml(targets)
    if strings is not None:
        parts["xl/sharedStrings.bin"] = strings if isinstance(strings, bytes) else shared_strings_bin(strings)
    if styles:
        parts["xl/styles.bin"] = styles_bin()
    overrides = "".join(
        f'<Override PartName="/{name}" ContentType="application/vnd.ms-excel.{kind}"/>'
        for name, kind in [(n, "worksheet" if "/worksheets/" in n else "chartsheet" if "/chartsheets/" in n
                            else "sharedStrings" if n.endswith("sharedStrings.bin") else "styles"
                            if n.endswith("styles.bin") else "sheet.binary.macroEnabled.main")
                           for n in parts if n.endswith(".bin")])
    parts["[Content_Types].xml"] = (
        '<?xml version="1.0" encoding="UTF-8"?>'
        '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>' + overrides + "</Types>").encode()
    parts["_rels/.rels"] = rels_xml({"rId1": ("xl/workbook.bin", OFFICE_DOCUMENT_REL)})
    for name, data in (extra or {}).items():
        parts[name] = data
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in parts.items():
            z.writestr(name, data)
    return buf.getvalue()
