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
