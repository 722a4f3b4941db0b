"""Helpers of the map tests: convert an input written in the test, read the map page back as
its path nodes, and turn a map path text back into page points."""

import json
import re
import xml.etree.ElementTree as ET

from lanternquill import _native

SVG = "{http://www.w3.org/2000/svg}"
PROJECTION = " longitude/latitude is projected with Web Mercator; altitude and custom CRS transforms are not applied"


def convert(tmp_path, name, data, **options):
    source = tmp_path / name
    source.write_bytes(data if isinstance(data, bytes) else data.encode("utf-8"))
    out = tmp_path / ("out-" + name)
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    pages = [(out / page["svg"]).read_text(encoding="utf-8") for page in report["pages"]]
    return report, pages


def error_of(tmp_path, name, data, **options):
    source = tmp_path / name
    source.write_bytes(data if isinstance(data, bytes) else data.encode("utf-8"))
    out = tmp_path / ("out-" + name)
    try:
        _native._convert_json(str(source), str(out), **options)
    except (ValueError, OSError, RuntimeError) as error:
        assert not out.exists() or not any(out.glob("page-*.svg")), "a failed conversion left a page"
        return str(error)
    raise AssertionError("the conversion succeeded")


def map_page(tmp_path, name, data, **options):
    """(report, root element, {node id: element}) of a one-page map conversion."""
    report, pages = convert(tmp_path, name, data, **options)
    assert len(pages) == 1
    root = ET.fromstring(pages[0])
    nodes = {el.get("id"): el for el in root.iter(SVG + "path")}
    return report, root, nodes


def page_warnings(root):
    return json.loads(root.find(SVG + "metadata").text)["warnings"]


def subpaths(d):
    """The subpaths of a polygon or line path text as lists of (x, y) page points."""
    out = []
    for part in re.findall(r"M [^MZ]*", d):
        numbers = [float(v) for v in re.findall(r"-?\d+\.\d+", part)]
        out.append(list(zip(numbers[0::2], numbers[1::2])))
    return out


def marker_points(d):
    """The centres of the point markers of a points path text."""
    return [(float(x) + 4, float(y)) for x, y in re.findall(r"M (\d+\.\d{3}) (\d+\.\d{3}) a4 4 0 1 0 8 0 a4 4 0 1 0 -8 0 ", d)]


def filled_at(node, x, y):
    """Whether a polygon path node paints page point (x, y) under its own fill rule."""
    winding = 0
    crossings = 0
    for ring in subpaths(node.get("d")):
        for (x0, y0), (x1, y1) in zip(ring, ring[1:]):
            if (y0 <= y) != (y1 <= y):
                at = x0 + (y - y0) * (x1 - x0) / (y1 - y0)
                if at > x:
                    crossings += 1
                    winding += 1 if y1 > y0 else -1
    if node.get("fill-rule") == "evenodd":
        return crossings % 2 == 1
    return winding != 0


def longest_step(d):
    """The widest horizontal step between consecutive points of any subpath of a path text."""
    return max((abs(b[0] - a[0]) for ring in subpaths(d) for a, b in zip(ring, ring[1:])), default=0)
