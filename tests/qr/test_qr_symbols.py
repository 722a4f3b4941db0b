"""QR code pages end to end: a real symbol of the trimmed text that a QR reader decodes back
exactly, sized from its version, and the refusals."""

import json
import re
import shutil
import subprocess

import pytest

from lanternquill import _native


def convert(tmp_path, name, data):
    src = tmp_path / name
    src.write_bytes(data)
    out = tmp_path / ("out-" + name)
    report = json.loads(_native._convert_json(str(src), str(out)))
    return report, (out / report["pages"][0]["svg"]).read_text(), out / report["pages"][0]["svg"]


def read_back(tmp_path, svg_path):
    rsvg, zbar = shutil.which("rsvg-convert"), shutil.which("zbarimg")
    if rsvg is None or zbar is None:
        pytest.skip("rsvg-convert and zbarimg are needed to read the symbol back")
    png = tmp_path / "symbol.png"
    subprocess.run([rsvg, "-w", "800", "-b", "white", str(svg_path), "-o", str(png)], check=True)
    done = subprocess.run([zbar, "--raw", "-q", "-Sdisable", "-Sqrcode.enable", "-Sbinary", str(png)],
                          capture_output=True, check=True)
    return done.stdout.rstrip(b"\n")


TEXT_300 = ("The quick brown fox jumps over the lazy dog; " * 7)[:296] + " \u00e9\u00e8"


@pytest.mark.parametrize("text, version", [("A", 1), (TEXT_300, 13)])
def test_symbol_reads_back(tmp_path, text, version):
    report, svg, path = convert(tmp_path, "t.qr", ("  " + text + "\n").encode("utf-8"))
    assert report["warnings"] == [] and report["source_format"] == "qr"
    side = (17 + 4 * version + 8) * 12
    assert f'width="{side}pt" height="{side}pt"' in svg
    assert f'd="M 0,0 H {side}.0 V {side}.0 H 0 Z"' in svg
    # The top-left finder's top row is the first run, inside the quiet zone.
    assert re.search(r'id="modules" d="M 48\.0,48\.0 h 84\.0 v 12\.0 h -84\.0 Z ', svg)
    assert read_back(tmp_path, path) == text.encode("utf-8")


def test_surrounding_white_space_does_not_change_the_page(tmp_path):
    _, a, _ = convert(tmp_path, "a.qr", b"hello")
    _, b, _ = convert(tmp_path, "b.qr", b"\n\t hello \r\n")
    assert a == b


def test_refusals(tmp_path):
    with pytest.raises(ValueError, match=r"^invalid input: QR file is not valid UTF-8: "):
        convert(tmp_path, "u.qr", b"ab\xffcd")
    with pytest.raises(ValueError) as caught:
        convert(tmp_path, "big.qr", b"x" * 2332)
    assert str(caught.value) == ("safety limit exceeded: QR text of 2332 bytes exceeds the 2331 bytes of the largest "
                                 "QR symbol at level M")
    _, svg, _ = convert(tmp_path, "max.qr", b"x" * 2331)
    assert 'width="2220pt"' in svg


def test_empty_text_gives_a_blank_page_with_a_notice(tmp_path):
    report, svg, _ = convert(tmp_path, "e.qr", b" \n")
    assert report["pages"][0]["warnings"] == ["QR text is empty; no symbol was drawn"]
    assert 'width="348pt"' in svg and 'id="modules" d=""' in svg
