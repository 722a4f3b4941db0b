"""Conversion helpers of the CAD tests: convert bytes under a file name, read back the pages'
paths and texts."""

import json
import re

from lanternquill import _native


def convert(tmp_path, name, data, **options):
    source = tmp_path / name
    source.write_bytes(data)
    out = tmp_path / ("out-" + name.replace(".", "_"))
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    pages = [(out / page["svg"]).read_text(encoding="utf-8") for page in report["pages"]]
    return report, pages


def paths(svg):
    """(d, attributes text) of every path element."""
    return [(m.group(1), m.group(0)) for m in re.finditer(r'<path id="[^"]*" d="([^"]*)"[^>]*>', svg)]


def path_data(svg):
    return [d for d, _ in paths(svg)]


def texts(svg):
    return re.findall(r'<tspan[^>]*>([^<]*)</tspan>', svg)


def numbers(d):
    return [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?", d)]


def groups(svg):
    return re.findall(r'<g id="([^"]*)"[^>]*data-semantic-role="([^"]*)"', svg)
