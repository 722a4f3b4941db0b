"""Small DOCX packages written by hand with zipfile: the XML parts are given as text, and
the helpers wrap body content in the WordprocessingML namespaces."""

import io
import zipfile

W = ('xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" '
     'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
     'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" '
     'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
     'xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture" '
     'xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape" '
     'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
     'xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math" '
     'xmlns:v="urn:schemas-microsoft-com:vml"')

CONTENT_TYPES = ('<?xml version="1.0" encoding="UTF-8"?>'
                 '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                 '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                 '<Default Extension="xml" ContentType="application/xml"/>'
                 '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-'
                 'officedocument.wordprocessingml.document.main+xml"/></Types>')

ROOT_RELS = ('<?xml version="1.0" encoding="UTF-8"?>'
             '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
             '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
             'relationships/officeDocument" Target="word/document.xml"/></Relationships>')


def document(body):
    return f'<?xml version="1.0" encoding="UTF-8"?><w:document {W}><w:body>{body}</w:body></w:document>'


def part(root, content):
    """A part whose root element (for example "w:hdr" or "w:styles") holds the content."""
    return f'<?xml version="1.0" encoding="UTF-8"?><{root} {W}>{content}</{root}>'


def rels(*entries):
    """Relationship part text from (id, target) or (id, target, "External") entries."""
    items = []
    for entry in entries:
        mode = f' TargetMode="{entry[2]}"' if len(entry) > 2 else ""
        items.append(f'<Relationship Id="{entry[0]}" Type="t" Target="{entry[1]}"{mode}/>')
    return ('<?xml version="1.0" encoding="UTF-8"?><Relationships '
            'xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' + "".join(items)
            + "</Relationships>")


def para(text="", ppr="", rpr=""):
    run = f'<w:r>{f"<w:rPr>{rpr}</w:rPr>" if rpr else ""}<w:t xml:space="preserve">{text}</w:t></w:r>' if text else ""
    return f'<w:p>{f"<w:pPr>{ppr}</w:pPr>" if ppr else ""}{run}</w:p>'


def package(body=None, parts=None, document_xml=None, with_types=True):
    """The bytes of a ZIP package: word/document.xml from `body` (or `document_xml` as
    written) plus any other parts given as a name -> text or bytes mapping."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        if with_types:
            z.writestr("[Content_Types].xml", CONTENT_TYPES)
            z.writestr("_rels/.rels", ROOT_RELS)
        if document_xml is not None:
            z.writestr("word/document.xml", document_xml)
        elif body is not None:
            z.writestr("word/document.xml", document(body))
        for name, data in (parts or {}).items():
            z.writestr(name, data)
    return out.getvalue()
