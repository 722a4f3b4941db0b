"""OpenDocument packages and flat files built in the tests: a content document around a body
fragment, optional styles, a mimetype entry, and picture entries, zipped with zipfile."""

import io
import struct
import zipfile
import zlib

NAMESPACES = (
    'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
    'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
    'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
    'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
    'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
    'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
    'xmlns:xlink="http://www.w3.org/1999/xlink" '
    'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
    'xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" '
    'xmlns:form="urn:oasis:names:tc:opendocument:xmlns:form:1.0" '
    'xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"')

MIMETYPES = {
    "text": "application/vnd.oasis.opendocument.text",
    "spreadsheet": "application/vnd.oasis.opendocument.spreadsheet",
    "presentation": "application/vnd.oasis.opendocument.presentation",
    "drawing": "application/vnd.oasis.opendocument.graphics",
}

# The office body element of each kind.
BODY = {"text": "text", "spreadsheet": "spreadsheet", "presentation": "presentation", "drawing": "drawing"}


def png(width=2, height=2):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    raw = b"".join(b"\x00" + b"\x80" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def gif():
    return b"GIF89a\x01\x00\x01\x00\x00\x00\x00;"


def content_xml(kind, body, automatic="", styles=""):
    """A content document (or, with `styles`, a flat document) whose office body of `kind`
    holds `body`."""
    root = "office:document" if styles else "office:document-content"
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n<{root} {NAMESPACES} office:version="1.3">'
            f'{styles}<office:automatic-styles>{automatic}</office:automatic-styles>'
            f'<office:body><office:{BODY[kind]}>{body}</office:{BODY[kind]}></office:body></{root}>')


def styles_xml(styles="", automatic="", master=""):
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n<office:document-styles {NAMESPACES}>'
            f'<office:styles>{styles}</office:styles><office:automatic-styles>{automatic}</office:automatic-styles>'
            f'<office:master-styles>{master}</office:master-styles></office:document-styles>')


def package(kind, body, automatic="", styles=None, mimetype=None, entries=None, content=None):
    """A ZIP package: mimetype (stored first), content.xml, styles.xml when given (text of a
    whole styles document), and further entries {name: bytes or text}. `mimetype=False`
    leaves the entry out; `content` replaces the whole content document."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        if mimetype is not False:
            z.writestr(zipfile.ZipInfo("mimetype"), mimetype if mimetype is not None else MIMETYPES[kind],
                       compress_type=zipfile.ZIP_STORED)
        # Fixed entry times: the same call gives the same bytes, so that parametrized cases
        # collect alike in every test worker.
        def entry(name):
            return zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
        z.writestr(entry("content.xml"), content if content is not None else content_xml(kind, body, automatic),
                   compress_type=zipfile.ZIP_DEFLATED)
        if styles is not None:
            z.writestr(entry("styles.xml"), styles, compress_type=zipfile.ZIP_DEFLATED)
        if mimetype is not False and content is None:
            # The office peer of the benches opens a package only with its manifest.
            listed = ["content.xml"] + (["styles.xml"] if styles is not None else []) + list(entries or {})
            z.writestr(entry("META-INF/manifest.xml"), manifest(mimetype or MIMETYPES[kind], listed),
                       compress_type=zipfile.ZIP_DEFLATED)
        for name, data in (entries or {}).items():
            z.writestr(entry(name), data, compress_type=zipfile.ZIP_DEFLATED)
    return buffer.getvalue()


def manifest(mimetype, names):
    rows = "".join(f'<manifest:file-entry manifest:full-path="{n}" manifest:media-type=""/>' for n in names)
    return ('<?xml version="1.0" encoding="UTF-8"?><manifest:manifest '
            'xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.3">'
            f'<manifest:file-entry manifest:full-path="/" manifest:media-type="{mimetype}"/>{rows}</manifest:manifest>')


def flat(kind, body, automatic="", styles=""):
    """A flat single-file document."""
    return content_xml(kind, body, automatic, styles or "<office:styles/>").encode("utf-8")


def text_style(name, family="paragraph", props="", parent=None):
    parent_attr = f' style:parent-style-name="{parent}"' if parent else ""
    return (f'<style:style style:name="{name}" style:family="{family}"{parent_attr}>'
            f'<style:text-properties {props}/></style:style>')


def cell(text=None, repeat=None, attrs=""):
    rep = f' table:number-columns-repeated="{repeat}"' if repeat is not None else ""
    if text is None:
        return f"<table:table-cell{rep}{attrs}/>"
    return f"<table:table-cell{rep}{attrs}><text:p>{text}</text:p></table:table-cell>"


def row(*cells, repeat=None):
    rep = f' table:number-rows-repeated="{repeat}"' if repeat is not None else ""
    return f"<table:table-row{rep}>{''.join(cells)}</table:table-row>"


def table(*rows, name=None, header=None):
    name_attr = f' table:name="{name}"' if name is not None else ""
    head = f"<table:table-header-rows>{''.join(header)}</table:table-header-rows>" if header else ""
    return f"<table:table{name_attr}>{head}{''.join(rows)}</table:table>"
