"""Helpers of the mail, e-book, calendar and archive tests: convert an input written in the
test and read its pages back as text lines."""

import json
import pathlib
import xml.etree.ElementTree as ET

from table_texts import joined_cell_texts

from lanternquill import _native

SVG = "{http://www.w3.org/2000/svg}"


class Converted:
    def __init__(self, report, out):
        self.report = report
        self.pages = [(out / page["svg"]).read_text(encoding="utf-8") for page in report["pages"]]

    def lines(self, number=None):
        """The text lines of one page (1-based) or of all pages, in document order (a wrapped
        table cell as one line)."""
        pages = self.pages if number is None else [self.pages[number - 1]]
        return [text for svg in pages for text in joined_cell_texts(svg) if text]

    def text(self):
        return "\n".join(self.lines())

    def roots(self):
        return [ET.fromstring(svg) for svg in self.pages]

    def images(self):
        return [node.get("href") for root in self.roots() for node in root.iter(SVG + "image")]

    @property
    def warnings(self):
        return self.report["warnings"]

    def page_warnings(self, number=1):
        return self.report["pages"][number - 1]["warnings"]

    def everything(self):
        """All pages and the report as one text, for checks that something appears nowhere."""
        return "\n".join(self.pages) + json.dumps(self.report, ensure_ascii=False)


def convert(tmp_path, data, name, **options):
    tmp_path = pathlib.Path(tmp_path)
    tmp_path.mkdir(parents=True, exist_ok=True)
    source = tmp_path / name
    source.write_bytes(data if isinstance(data, bytes) else data.encode("utf-8"))
    out = tmp_path / ("out-" + name.replace(".", "-"))
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    return Converted(report, out)


def page_title(svg):
    return ET.fromstring(svg).find(SVG + "title").text or ""


def tiny_png(width=2, height=1):
    """A valid PNG of the given size (greyscale, zlib-compressed rows)."""
    import struct
    import zlib

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + b"\x80" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
