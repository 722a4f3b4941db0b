"""Conversion of built raster files through the module and the path of their one page: the
traced stencil (the `trace_raster` option), which these helpers ask for unless told not to."""

import json
import re

from lanternquill import _native


def convert(tmp_path, name, data, **options):
    """Writes the input, converts it; returns the report and page 1's text."""
    options.setdefault("trace_raster", True)
    tmp_path.mkdir(parents=True, exist_ok=True)
    source = tmp_path / name
    source.write_bytes(data)
    out = tmp_path / ("out-" + name)
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    return report, (out / report["pages"][0]["svg"]).read_text()


def path_data(svg):
    return re.search(r'id="vectorized_path" d="([^"]*)"', svg).group(1)


def rects(svg):
    """The traced rectangles as (x, y, width, height)."""
    return [tuple(int(v) for v in m) for m in re.findall(r"M (\d+),(\d+) h (\d+) v (\d+) h -\d+ Z", path_data(svg))]


def dark_set(svg):
    """The set of dark pixels the rectangles cover."""
    out = set()
    for x, y, w, h in rects(svg):
        out |= {(x + i, y + j) for i in range(w) for j in range(h)}
    return out
