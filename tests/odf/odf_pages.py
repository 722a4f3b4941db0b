"""Converting built OpenDocument inputs and reading their pages back."""

import json
import tempfile
import xml.etree.ElementTree as ET

from lanternquill import _native

SVG = "{http://www.w3.org/2000/svg}"


def convert(tmp_path, data, name, **options):
    folder = tempfile.mkdtemp(dir=tmp_path)
    source = tmp_path / folder / name
    source.write_bytes(data)
    out = tmp_path / folder / "out"
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    pages = [ET.fromstring((out / page["svg"]).read_bytes()) for page in report["pages"]]
    return report, pages


def failure(tmp_path, data, name, **options):
    """The message of the exception a conversion raises."""
    folder = tempfile.mkdtemp(dir=tmp_path)
    source = tmp_path / folder / name
    source.write_bytes(data)
    out = tmp_path / folder / "out"
    try:
        _native._convert_json(str(source), str(out), **options)
    except (ValueError, RuntimeError, OSError) as error:
        return str(error)
    raise AssertionError("the conversion succeeded")


def text_nodes(page):
    """(id, x, y, text, element) of every text node in drawing order."""
    found = []
    for node in page.iter(SVG + "text"):
        content = "".join(t.text or "" for t in node.iter(SVG + "tspan")) or (node.text or "")
        found.append((node.get("id"), float(node.get("x")), float(node.get("y")), content, node))
    return found


def lines(pages):
    return [t[3] for page in pages for t in text_nodes(page)]


def all_text(pages):
    return " ".join(lines(pages))


def images(pages):
    return [e for page in pages for e in page.iter(SVG + "image")]
