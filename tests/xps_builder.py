"""XPS packages built in the tests: a fixed document sequence, its documents and their fixed
pages, with any further parts (images, fonts) given as bytes."""

import io
import struct
import zipfile
import zlib

SEQ_TYPE = "http://schemas.microsoft.com/xps/2005/06/fixedrepresentation"
NS = 'xmlns="http://schemas.microsoft.com/xps/2005/06"'


def root_rels(targets=("/FixedDocumentSequence.fdseq",), external=False):
    mode = ' TargetMode="External"' if external else ""
    items = "".join(f'<Relationship Id="R{i}" Type="{SEQ_TYPE}" Target="{t}"{mode}/>'
                    for i, t in enumerate(targets))
    return ('<?xml version="1.0" encoding="utf-8"?><Relationships xmlns='
            f'"http://schemas.openxmlformats.org/package/2006/relationships">{items}</Relationships>')


def fixed_page(body="", width=816, height=1056):
    size = "".join(f' {k}="{v}"' for k, v in (("Width", width), ("Height", height)) if v is not None)
    return f'<FixedPage {NS}{size} xml:lang="en-US">{body}</FixedPage>'


def build_xps(pages, extra=None, documents=None, rels=None, page_sizes=None):
    """`pages`: FixedPage texts (str or bytes) of one document, or `documents`: a list of such
    lists. `extra`: {part name: bytes}."""
    documents = documents or [pages]
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", '<?xml version="1.0"?><Types xmlns='
                   '"http://schemas.openxmlformats.org/package/2006/content-types"/>')
        z.writestr("_rels/.rels", rels if rels is not None else root_rels())
        refs = "".join(f'<DocumentReference Source="Documents/{d + 1}/FixedDocument.fdoc"/>'
                       for d in range(len(documents)))
        z.writestr("FixedDocumentSequence.fdseq", f"<FixedDocumentSequence {NS}>{refs}</FixedDocumentSequence>")
        for d, doc_pages in enumerate(documents):
            entries = []
            for p, page in enumerate(doc_pages):
                size = ""
                if page_sizes:
                    size = "".join(f' {k}="{v}"' for k, v in page_sizes[p].items())
                entries.append(f'<PageContent Source="Pages/{p + 1}.fpage"{size}/>')
                z.writestr(f"Documents/{d + 1}/Pages/{p + 1}.fpage", page)
            z.writestr(f"Documents/{d + 1}/FixedDocument.fdoc",
                       f"<FixedDocument {NS}>{''.join(entries)}</FixedDocument>")
        for name, data in (extra or {}).items():
            z.writestr(name, data)
    return buffer.getvalue()


def png(width, height):
    """A PNG with a valid header and one pixel row of data (headers are all the reader reads)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    idat = zlib.compress(b"\x00" + b"\x00" * 3 * min(width, 4))
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", idat) + chunk(b"IEND", b"")
