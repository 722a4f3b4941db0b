"""QR code pages end to end: the text encoded as a real symbol that a barcode reader scans
back exactly, its size growing with the text, the trimmed text as embedded source, and the
refusals (invalid UTF-8, the byte cap, a text beyond the largest symbol, the page budget)."""

import random
import re
import string

import pytest

from qr.qr_helpers import convert, failure, paths_by_id, scan

random.seed(60)
LONG_ASCII = "".join(random.choice(string.ascii_letters + string.digits + " .,;-") for _ in range(300))
LONG_UTF8 = "€" + "".join(random.choice("abcXYZ éàü€ 漢字 ") for _ in range(298)) + "€"


@pytest.mark.parametrize("text", ["A", LONG_ASCII, LONG_UTF8, "Grüße, 世界!", "line one\nline two"],
                         ids=["A", "ascii300", "utf8_300", "mixed", "two_lines"])
def test_page_scans_back_to_the_text(tmp_path, text):
    _, [page] = convert(tmp_path, "  \n" + text + "\n\t ")
    assert scan(tmp_path, page) == text


def side_modules(page):
    root, _ = paths_by_id(page)
    return float(root.get("width").removesuffix("pt")) / 12 - 8


@pytest.mark.parametrize("length,version", [(1, 1), (14, 1), (15, 2), (26, 2), (27, 3), (287, 12), (288, 13), (2331, 40)])
def test_smallest_version_that_holds_the_text(tmp_path, length, version):
    """Byte-mode capacities at level M: 14 bytes in version 1, 26 in version 2, 2331 in 40."""
    _, [page] = convert(tmp_path, "x" * length)
    assert side_modules(page) == 17 + 4 * version


def test_page_layout_and_embedded_source(tmp_path):
    report, [page] = convert(tmp_path, "  A \n")
    root, paths = paths_by_id(page)
    assert report["warnings"] == []
    assert report["source_format"] == "qr"
    assert root.get("viewBox") == "0 0 348 348"
    assert root.get("content") == "A"
    assert paths["background"].get("d") == "M 0,0 H 348.0 V 348.0 H 0 Z"
    assert paths["background"].get("fill") == "#ffffff"
    modules = paths["modules"].get("d")
    assert paths["modules"].get("fill") == "#000000"
    # The top-left finder's top row is the first run; every run is one module high, inside
    # the 48-unit quiet zone and on the 12-unit grid.
    assert modules.startswith("M 48.0,48.0 h 84.0 v 12.0 h -84.0 Z ")
    runs = re.findall(r"M (\d+)\.0,(\d+)\.0 h (\d+)\.0 v 12\.0 h -(\d+)\.0 Z ", modules)
    assert "".join(f"M {x}.0,{y}.0 h {w}.0 v 12.0 h -{w2}.0 Z " for x, y, w, w2 in runs) == modules
    for x, y, w, w2 in runs:
        x, y, w = int(x), int(y), int(w)
        assert w == int(w2) and x % 12 == 0 and y % 12 == 0 and w % 12 == 0
        assert 48 <= x and x + w <= 300 and 48 <= y <= 288


def test_white_space_around_the_text_does_not_change_the_page(tmp_path):
    _, [a] = convert(tmp_path / "a", "hello")
    _, [b] = convert(tmp_path / "b", "\r\n  hello \u3000\n")
    assert a.read_bytes() == b.read_bytes()


def test_empty_text_gives_a_page(tmp_path):
    _, [page] = convert(tmp_path, " \n\t")
    root, paths = paths_by_id(page)
    assert root.get("content") in (None, "")
    assert side_modules(page) == 21
    assert paths["modules"].get("d").startswith("M 48.0,48.0 h 84.0 v 12.0 h -84.0 Z ")


@pytest.mark.parametrize("text,message", [
    ("x" * 2332, "QR text of 2332 bytes exceeds the largest QR symbol (2331 bytes at error correction level M)"),
    ("é" * 1166, "QR text of 2332 bytes exceeds the largest QR symbol (2330 bytes at error correction level M)"),
    ("é" + "x" * 2329, "QR text of 2331 bytes exceeds the largest QR symbol (2330 bytes at error correction level M)"),
])
def test_text_beyond_the_largest_symbol(tmp_path, text, message):
    assert failure(tmp_path, text) == "safety limit exceeded: " + message


def test_largest_non_ascii_text_fits(tmp_path):
    text = "é" + "x" * 2328
    _, [page] = convert(tmp_path, text)
    assert side_modules(page) == 177


def test_invalid_utf8(tmp_path):
    assert failure(tmp_path, b"ab\xffcd") == (
        "invalid input: QR file is not valid UTF-8: 1 byte at offset 2 forms no character")


def test_byte_cap(tmp_path):
    """A file exactly at the cap converts; one byte more is refused before it is read whole."""
    _, [page] = convert(tmp_path / "a", "x" * 64, max_input_bytes=64)
    assert failure(tmp_path / "b", "x" * 65, max_input_bytes=64) == (
        "safety limit exceeded: input is 65 bytes; maximum is 64 bytes")


def test_page_budget_of_zero(tmp_path):
    assert failure(tmp_path, "A", max_pages=0) == "safety limit exceeded: page count exceeds 0"
