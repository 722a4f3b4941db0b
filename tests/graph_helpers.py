"""Helpers of the graph diagram tests: convert a text written in the test and read the
page back as lists of path data and texts."""

import json
import xml.etree.ElementTree as ET

from lanternquill import _native

SVG = "{http://www.w3.org/2000/svg}"


def convert(tmp_path, name, data, **options):
    source = tmp_path / name
    source.write_bytes(data if isinstance(data, bytes) else data.encode("utf-8"))
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    pages = [(out / page["svg"]).read_text(encoding="utf-8") for page in report["pages"]]
    return report, pages


def error_of(tmp_path, name, data, **options):
    source = tmp_path / name
    source.write_bytes(data if isinstance(data, bytes) else data.encode("utf-8"))
    out = tmp_path / "out"
    try:
        _native._convert_json(str(source), str(out), **options)
    except (ValueError, OSError, RuntimeError) as error:
        return str(error)
    raise AssertionError("the conversion succeeded")


def text_of(element):
    """The text of a <text> element: its runs' texts joined."""
    return "".join(span.text or "" for span in element.iter(SVG + "tspan"))


class PageView:
    """The drawn content of one page: its size, its path elements and its texts."""

    def __init__(self, svg):
        self.svg = svg
        self.root = ET.fromstring(svg.encode("utf-8"))
        self.width = float(self.root.get("width").removesuffix("pt"))
        self.height = float(self.root.get("height").removesuffix("pt"))
        self.format = self.root.get("data-source-format")
        self.paths = [e for e in self.root.iter(SVG + "path")]
        self.texts = [e for e in self.root.iter(SVG + "text")]

    def d(self):
        return [p.get("d") for p in self.paths]

    def text_values(self):
        return [text_of(t) for t in self.texts]

    def node_labels(self):
        """Texts of 13-point runs: the node labels of a graph page."""
        return [text_of(t) for t in self.texts if any(s.get("font-size") == "13" for s in t.iter(SVG + "tspan"))]

    def edge_labels(self):
        return [text_of(t) for t in self.texts if any(s.get("font-size") == "11" for s in t.iter(SVG + "tspan"))]

    def arrowheads(self):
        """Filled paths without a stroke (edge colours may differ from the default)."""
        return [p for p in self.paths if p.get("stroke") == "none" and p.get("fill") not in (None, "none")]

    def edge_curves(self):
        """Stroked paths without a fill."""
        return [p.get("d") for p in self.paths if p.get("fill") == "none" and p.get("stroke") not in (None, "none")]

    def outlines(self):
        """Node outlines: stroked and filled paths other than cluster frames and hollow edge marks."""
        return [p.get("d") for p in self.paths
                if p.get("fill") not in (None, "none") and p.get("stroke") not in (None, "none")
                and not (p.get("id") or "").startswith(("cluster", "edge-mark"))]

    def frames(self):
        """Cluster frames, in drawing order."""
        return [p for p in self.paths if (p.get("id") or "").startswith("cluster")]


def page_of(tmp_path, name, data, **options):
    report, pages = convert(tmp_path, name, data, **options)
    assert len(pages) == 1
    return report, PageView(pages[0])
