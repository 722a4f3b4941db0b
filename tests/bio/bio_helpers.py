"""Shared steps of the bioinformatics tests: write a fixture, convert it and read back the
report, the pages and the cell texts of the table pages."""

import json
import re
from html import unescape

from lanternquill import _native


def convert(tmp_path, name, data, **options):
    source = tmp_path / name
    source.write_bytes(data if isinstance(data, bytes) else data.encode("utf-8"))
    out = tmp_path / ("out-" + name)
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    pages = [(out / page["svg"]).read_text(encoding="utf-8") for page in report["pages"]]
    return report, pages


def fails(tmp_path, name, data, **options):
    """The message of the ValueError a conversion raises; no page may be written."""
    source = tmp_path / name
    source.write_bytes(data if isinstance(data, bytes) else data.encode("utf-8"))
    out = tmp_path / ("out-" + name)
    out.mkdir()
    try:
        _native._convert_json(str(source), str(out), **options)
    except ValueError as error:
        assert not list(out.glob("page-*.svg"))
        return str(error)
    raise AssertionError("conversion did not fail")


def texts(page):
    """Every text of a page in document order."""
    return [unescape(t) for t in re.findall(r"<tspan[^>]*>([^<]*)</tspan>", page)]


def title(page):
    return unescape(re.search(r"<title>(.*?)</title>", page).group(1))


def desc(page):
    return unescape(re.search(r"<desc>(.*?)</desc>", page).group(1))


def page_warnings(page):
    meta = re.search(r'<metadata id="lnquil-metadata">(.*?)</metadata>', page, re.S).group(1)
    return json.loads(unescape(meta))["warnings"]


def source_format(page):
    return re.search(r'data-source-format="([^"]*)"', page).group(1)
