"""Conversion of QR text inputs through the module, and the scan of a page back to its text
with the rasteriser and the barcode reader when they are installed."""

import json
import os
import shutil
import subprocess
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native

SVG = "{http://www.w3.org/2000/svg}"


def convert(tmp_path, data, name="x.qr", **options):
    tmp_path.mkdir(parents=True, exist_ok=True)
    source = tmp_path / name
    source.write_bytes(data if isinstance(data, bytes) else data.encode("utf-8"))
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    paths = [out / page["svg"] for page in report["pages"]]
    return report, paths


def failure(tmp_path, data, **options):
    with pytest.raises((ValueError, OSError, RuntimeError)) as caught:
        convert(tmp_path, data, **options)
    return str(caught.value)


def paths_by_id(svg_path):
    root = ET.fromstring(svg_path.read_bytes())
    return root, {p.get("id"): p for p in root.iter(SVG + "path")}


def scan(tmp_path, svg_path):
    """The text zbarimg reads from the page rasterised by rsvg-convert."""
    if not shutil.which("rsvg-convert") or not shutil.which("zbarimg"):
        pytest.skip("rsvg-convert and zbarimg are needed to scan the page")
    png = tmp_path / "scan.png"
    # The tools are not ours: they run without the sanitizer runtime a sanitizer test run
    # preloads into this interpreter (under which they stall).
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS")}
    subprocess.run(["rsvg-convert", str(svg_path), "-o", str(png)], check=True, env=env, timeout=60)
    done = subprocess.run(["zbarimg", "--raw", "-q", "-Sdisable", "-Sqrcode.enable", str(png)],
                          capture_output=True, check=True, env=env, timeout=60)
    return done.stdout.decode("utf-8").removesuffix("\n")
