"""Shared helpers of the markup tests: converting a text written in the test, reading the
texts, images and notices of the pages back, and small image builders."""

import json
import struct
import xml.etree.ElementTree as ET
import zlib

from lanternquill import _native

SVG = "{http://www.w3.org/2000/svg}"
OUTSIDE = "image paths outside the input directory or with unsupported URI schemes were omitted"
EXTERNAL = "external image resources are not fetched"


def png(width, height):
    """An 8-bit greyscale PNG of the given size."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    raw = b"".join(b"\x00" + b"\x80" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def png_header_only(width, height):
    """A PNG whose header claims a size and whose data is a single empty chunk."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"")) + chunk(b"IEND", b""))


# The id prefix of the plain block drawn for each role of a styled-run line.
ROLE_KINDS = {"paragraph": "p", "heading": "heading", "list": "li"}


class Pages:
    """What a conversion made: the report and, per page, its text nodes and images."""

    def __init__(self, report, roots):
        self.report = report
        self.roots = roots

    @property
    def warnings(self):
        return self.report["warnings"]

    def page_warnings(self, number=1):
        return self.report["pages"][number - 1]["warnings"]

    def texts(self, prefix=""):
        """(id prefix, text) of every text node in page order; the prefix is the id up to
        its first underscore-digit part (heading, p, li, code, tbl_cell, ...)."""
        out = []
        for root in self.roots:
            for node in root.iter(SVG + "text"):
                node_id = node.get("id", "")
                kind = node_id.rsplit("_", 2)[0]
                if kind == "odf_text":  # a line of styled runs counts as the block it is
                    role = node.get("data-semantic-role", "").removeprefix("quote-")
                    kind = ROLE_KINDS.get(role.split("-")[0], kind)
                text = "".join(span.text or "" for span in node.iter(SVG + "tspan"))
                if kind.startswith(prefix):
                    out.append((kind, text))
        return out

    def quotes(self):
        """(text, x) of every text line drawn inside a block quote (its role "quote-...")."""
        return [("".join(span.text or "" for span in node.iter(SVG + "tspan")), float(node.get("x")))
                for root in self.roots for node in root.iter(SVG + "text")
                if node.get("data-semantic-role", "").startswith("quote-")]

    def text_of(self, kind):
        return [text for k, text in self.texts() if k == kind]

    def runs(self, kind=None):
        """(text, italic, bold, monospace, fill) of every text run of the styled-run lines, or
        of those of one block kind (p, heading, li)."""
        out = []
        for root in self.roots:
            for node in root.iter(SVG + "text"):
                if not node.get("id", "").startswith("odf_text"):
                    continue
                role = ROLE_KINDS.get(node.get("data-semantic-role", "").removeprefix("quote-").split("-")[0])
                if kind is not None and role != kind:
                    continue
                for span in node.iter(SVG + "tspan"):
                    out.append((span.text or "", span.get("font-style") == "italic",
                                span.get("font-weight") == "700", span.get("font-family") == "monospace",
                                span.get("fill")))
        return out

    def all_text(self):
        return "\n".join(text for _, text in self.texts())

    def images(self):
        return [(float(i.get("width")), float(i.get("height")), i.get("href") or i.get("{http://www.w3.org/1999/xlink}href"))
                for root in self.roots for i in root.iter(SVG + "image")]

    def root(self, number=1):
        return self.roots[number - 1]


def convert(tmp_path, content, name, **options):
    source = tmp_path / name
    if isinstance(content, str):
        source.write_text(content, encoding="utf-8")
    else:
        source.write_bytes(content)
    out = tmp_path / ("out-" + name.replace("/", "_"))
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    roots = [ET.fromstring((out / page["svg"]).read_bytes()) for page in report["pages"]]
    return Pages(report, roots)
