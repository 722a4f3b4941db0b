"""Shared fixtures of the reverse conversion tests: small SVG pages and the call itself."""

import json
import os

from lanternquill import _native

SVG_NS = "http://www.w3.org/2000/svg"


def svg_page(width="200", height="100", body="", extra=""):
    """One SVG page; `extra` holds further root attributes."""
    size = ""
    if width is not None:
        size += f' width="{width}"'
    if height is not None:
        size += f' height="{height}"'
    return f'<svg xmlns="{SVG_NS}"{size}{extra}>{body}</svg>'


OPAQUE = '<rect width="100%" height="100%" fill="#3366CC"/>'


def write(path, text):
    path.write_bytes(text.encode() if isinstance(text, str) else text)
    return path


def reverse(source, output, **options):
    """Runs the call and returns the report as a dict (the JSON text is kept as `_text`)."""
    text = _native._reverse_json(str(source), str(output), **options)
    report = json.loads(text)
    report["_text"] = text
    return report


def leftovers(directory):
    """Temporary files the call may have left behind."""
    return sorted(name for name in os.listdir(directory) if name.startswith(".tmp"))


def component_reader(suffix):
    """The independent reader of a component target (bench/reverse_readers.py), or None when
    its compiler is not installed on this machine."""
    import sys
    bench = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench")
    if bench not in sys.path:
        sys.path.insert(0, bench)
    import reverse_readers
    if not os.path.isdir(os.path.join(reverse_readers.NODE_READERS, "node_modules")):
        return None
    for target, (ext, reader, _) in reverse_readers.READERS.items():
        if "." + ext == suffix:
            return lambda path: reader([str(path)])[str(path)]
    return None
