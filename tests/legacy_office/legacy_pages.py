"""Converting built legacy Office files end to end and reading back what the pages show."""

import html
import json
import re

import pytest

from lanternquill import _native

TSPAN = re.compile(r"<tspan[^>]*>([^<]*)</tspan>")
TEXT = re.compile(r"<text [^>]*>(.*?)</text>", re.S)


def write(tmp_path, data, name):
    tmp_path.mkdir(parents=True, exist_ok=True)
    source = tmp_path / name
    source.write_bytes(data)
    out = tmp_path / ("out-" + name)
    out.mkdir()
    return source, out


def convert(tmp_path, data, name="input.doc", **options):
    """The report and the SVG text of every page."""
    source, out = write(tmp_path, data, name)
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    return report, [(out / page["svg"]).read_text(encoding="utf-8") for page in report["pages"]]


def convert_error(tmp_path, data, name="input.doc", **options):
    """The message of the ValueError the conversion raises, and the page files it left."""
    source, out = write(tmp_path, data, name)
    with pytest.raises(ValueError) as info:
        _native._convert_json(str(source), str(out), **options)
    return str(info.value), sorted(p.name for p in out.glob("page-*.svg"))


def lines(svg):
    """The drawn text lines of a page, in document order."""
    return [html.unescape("".join(TSPAN.findall(node))) for node in TEXT.findall(svg)]


def all_lines(pages):
    return [line for svg in pages for line in lines(svg)]


def title(svg):
    return html.unescape(re.search(r"<title>(.*?)</title>", svg).group(1))


def desc(svg):
    m = re.search(r"<desc>(.*?)</desc>", svg)
    return html.unescape(m.group(1)) if m else ""


def page_warnings(svg):
    m = re.search(r'<metadata id="lnquil-metadata">(.*?)</metadata>', svg, re.S)
    return json.loads(html.unescape(m.group(1))).get("warnings", [])


def source_format(svg):
    return re.search(r'data-source-format="([^"]*)"', svg).group(1)


def convert_oversized(tmp_path, name, size):
    """The message with which a sparse file of `size` bytes that begins with the compound-file
    signature is refused."""
    source = tmp_path / name
    with open(source, "wb") as f:
        f.write(b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1")
        f.truncate(size)
    out = tmp_path / ("out-" + name)
    out.mkdir()
    with pytest.raises(ValueError) as info:
        _native._convert_json(str(source), str(out))
    return str(info.value)
