"""Builders and page readers shared by the chemistry tests: molfile records written in the
fixed columns of the V2000 connection table, conversion through the module, and the ids,
roles and texts of the structure pages."""

import json
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native

SVG = "{http://www.w3.org/2000/svg}"
ROLE = "data-semantic-role"


def v2000(atoms, bonds=(), name="mol", props=(), tail=()):
    """A V2000 record: atoms as (symbol, x, y[, z[, charge code]]), bonds as (a, b, order[, stereo])."""
    lines = [name, "  test", "", f"{len(atoms):3d}{len(bonds):3d}  0  0  0  0  0  0  0  0999 V2000"]
    for atom in atoms:
        symbol, x, y = atom[:3]
        z = atom[3] if len(atom) > 3 else 0.0
        code = atom[4] if len(atom) > 4 else 0
        lines.append(f"{x:10.4f}{y:10.4f}{z:10.4f} {symbol:<3} 0{code:3d}  0  0  0  0  0  0  0  0  0  0")
    for bond in bonds:
        a, b, order = bond[:3]
        stereo = bond[3] if len(bond) > 3 else 0
        lines.append(f"{a:3d}{b:3d}{order:3d}{stereo:3d}")
    lines += list(props) + ["M  END"] + list(tail)
    return "\n".join(lines) + "\n"


def convert(tmp_path, name, text, **options):
    """Converts a text (or bytes) input; returns the report and the pages as element trees."""
    tmp_path.mkdir(parents=True, exist_ok=True)
    source = tmp_path / name
    source.write_bytes(text if isinstance(text, bytes) else text.encode("utf-8"))
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    pages = [ET.fromstring((out / page["svg"]).read_bytes()) for page in report["pages"]]
    return report, pages


def failure(tmp_path, name, text, **options):
    """The message of a failing conversion, without its variant's prefix, and that prefix."""
    with pytest.raises((ValueError, OSError, RuntimeError)) as caught:
        convert(tmp_path, name, text, **options)
    message = str(caught.value)
    for kind in ("invalid input: ", "safety limit exceeded: ", "unsupported input: "):
        if message.startswith(kind):
            return kind.split(":")[0], message[len(kind):]
    return "", message


def content(page):
    """The page's drawn nodes in order (past the background), as elements."""
    return [el for el in page if el.tag in (SVG + "path", SVG + "text", SVG + "g")
            and el.get("data-role") != "page-background"]


def ids(page):
    return [el.get("id") for el in content(page)]


def all_ids(page):
    return [el.get("id") for el in page.iter() if el.get("id") and el.tag != SVG + "metadata"]


def by_id(page, node_id):
    for el in page.iter():
        if el.get("id") == node_id:
            return el
    raise AssertionError(f"no node {node_id}")


def text_of(el):
    return "".join(el.itertext()).strip()


def labels(page):
    """{atom label id: (label text, symbol, fill colour)}."""
    found = {}
    for el in page.iter(SVG + "text"):
        if el.get(ROLE) == "chemical:atom":
            span = el.find(SVG + "tspan")
            found[el.get("id")] = (text_of(el), el.get("aria-label"), span.get("fill"))
    return found


def title(page):
    return page.find(SVG + "title").text or ""
