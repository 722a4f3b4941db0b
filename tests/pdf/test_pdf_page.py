"""PDF pages end to end: the page box, rotation and user unit, the content gathered under
its byte limit, the graphics-state stack limits, and the page-level warnings."""

import base64
import json
import zlib

import pytest

from lanternquill import _native
from pdf_builder import PdfBuilder, ref


def convert(tmp_path, data, name="doc.pdf", **options):
    source = tmp_path / name
    source.write_bytes(data)
    out = tmp_path / ("out-" + name)
    out.mkdir()
    return json.loads(_native._convert_json(str(source), str(out), **options))


def convert_error(tmp_path, data, exc, **options):
    source = tmp_path / "doc.pdf"
    source.write_bytes(data)
    out = tmp_path / "out"
    out.mkdir()
    with pytest.raises(exc) as info:
        _native._convert_json(str(source), str(out), **options)
    return str(info.value)


def lzw(data):
    """LZW with 9-bit codes only (fine for short inputs): clear, the bytes, end of data."""
    codes = [256] + list(data) + [257]
    bits = "".join(format(c, "09b") for c in codes)
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


def one_page(content=b"q Q", **page):
    pdf = PdfBuilder()
    pdf.page(content, **page)
    return pdf.build()


def size(report, index=0):
    page = report["pages"][index]
    return page["width_points"], page["height_points"]


@pytest.mark.parametrize("page, expected", [
    (dict(media_box=None), (612, 792)),
    (dict(media_box=(0, 0, 595, 842)), (595, 842)),
    (dict(media_box=(595, 842, 0, 0)), (595, 842)),
    (dict(media_box=(10, 20, 10, 120)), (1, 100)),
    (dict(media_box=(0, 0, 595, 842), extra="/Rotate 90"), (842, 595)),
    (dict(media_box=(0, 0, 595, 842), extra="/Rotate -90"), (842, 595)),
    (dict(media_box=(0, 0, 595, 842), extra="/Rotate 450"), (842, 595)),
    (dict(media_box=(0, 0, 595, 842), extra="/Rotate 180"), (595, 842)),
    (dict(media_box=(0, 0, 595, 842), extra="/Rotate 45"), (595, 842)),
    (dict(media_box=(0, 0, 595, 842), extra="/Rotate 89.6"), (842, 595)),
    (dict(media_box=(0, 0, 612, 792), extra="/UserUnit 2"), (1224, 1584)),
    (dict(media_box=(0, 0, 612, 792), extra="/UserUnit 0.5 /Rotate 270"), (396, 306)),
    (dict(media_box=(0, 0, 612, 792), extra="/CropBox [0 0 300 200]"), (300, 200)),
    (dict(media_box=(0, 0, 612, 792), extra="/CropBox [0 0 300]"), (612, 792)),
    (dict(media_box=(0, 0, 612, 792), extra="/CropBox [0 /x 0 300 200]"), (300, 200)),
])
def test_page_size_from_box_rotation_and_user_unit(tmp_path, page, expected):
    assert size(convert(tmp_path, one_page(**page))) == expected


def test_rotate_and_boxes_are_inherited_from_the_page_tree_and_the_page_wins(tmp_path):
    pdf = PdfBuilder()
    pdf.page(b"q Q", media_box=None)
    pdf.page(b"q Q", media_box=None, extra="/Rotate 0")
    report = convert(tmp_path, pdf.build(pages_extra="/Rotate 90 /MediaBox [0 0 400 300] "))
    assert size(report, 0) == (300, 400)
    assert size(report, 1) == (400, 300)


def test_user_unit_is_not_inherited(tmp_path):
    pdf = PdfBuilder()
    pdf.page(b"q Q", media_box=(0, 0, 100, 100))
    report = convert(tmp_path, pdf.build(pages_extra="/UserUnit 3 "))
    assert size(report) == (100, 100)


@pytest.mark.parametrize("value, message", [
    ("0", "invalid input: PDF page UserUnit 0 is outside the supported positive range"),
    ("-1", "invalid input: PDF page UserUnit -1 is outside the supported positive range"),
    ("80000", "invalid input: PDF page UserUnit 80000 is outside the supported positive range"),
    ("0.25e", None),
    ("/Two", "invalid input: PDF page UserUnit is not numeric"),
    ("(2)", "invalid input: PDF page UserUnit is not numeric"),
])
def test_user_unit_out_of_range_or_not_numeric_fails(tmp_path, value, message):
    data = one_page(extra="/UserUnit " + value)
    if message is None:
        return  # not a number token at all; covered by the object parser
    assert convert_error(tmp_path, data, ValueError) == message


def test_user_unit_at_the_largest_supported_value_converts(tmp_path):
    report = convert(tmp_path, one_page(media_box=(0, 0, 1, 1), extra="/UserUnit 75000"))
    assert size(report) == (75000, 75000)


def test_two_content_streams_over_the_limit_together_fail(tmp_path):
    pdf = PdfBuilder()
    a = pdf.stream(b"q Q " * 100)  # 400 bytes each, 802 with the line feeds
    b = pdf.stream(b"q Q " * 100)
    pdf.page(contents=f"[{ref(a)} {ref(b)}]")
    data = pdf.build()
    # The second stream's budget is the limit less the 401 bytes gathered before it.
    assert convert(tmp_path, data, name="fits.pdf", max_zip_entry_bytes=801)["page_count"] == 1
    assert (convert_error(tmp_path, data, ValueError, max_zip_entry_bytes=800)
            == "safety limit exceeded: PDF page content stream exceeds 800 bytes")


def test_a_compressed_content_stream_over_the_limit_fails_while_decoding(tmp_path):
    data = one_page(b"q Q\n" * 50000, compress=True)
    assert (convert_error(tmp_path, data, ValueError, max_zip_entry_bytes=4096)
            == "safety limit exceeded: PDF page content stream exceeds 4096 bytes")


UNBALANCED = b"q q Q"


def run_length(data):
    return bytes([len(data) - 1]) + data + b"\x80"


@pytest.mark.parametrize("filters, raw", [
    ("/ASCIIHexDecode", UNBALANCED.hex(" ").encode() + b">"),
    ("[/AHx]", b"7 1 2 0 7 1 2 0 5 1>this is ignored"),
    ("/AHx", b"71207120 5"),                                   # odd digit count: final 50 "P"
    ("/ASCII85Decode", base64.a85encode(UNBALANCED) + b"~>"),
    ("/RunLengthDecode", run_length(UNBALANCED)),
    ("/LZWDecode", lzw(UNBALANCED)),
    ("[/AHx /FlateDecode]", zlib.compress(UNBALANCED).hex().encode() + b">"),
    ("[/FlateDecode /AHx]", None),
])
def test_content_through_the_general_filters(tmp_path, filters, raw):
    if raw is None:
        raw = zlib.compress(UNBALANCED.hex().encode() + b">")
    pdf = PdfBuilder()
    pdf.page(contents=ref(pdf.stream(raw, filters=filters)))
    report = convert(tmp_path, pdf.build())
    assert "PDF graphics-state stack was not balanced at end of page" in report["warnings"]


def test_a_content_stream_with_an_unsupported_filter_is_interpreted_from_its_raw_bytes(tmp_path):
    pdf = PdfBuilder()
    pdf.page(contents=ref(pdf.stream(b"q q Q", filters="/DCTDecode")))
    report = convert(tmp_path, pdf.build())
    assert "PDF graphics-state stack was not balanced at end of page" in report["warnings"]


def test_broken_and_non_stream_contents_are_skipped(tmp_path):
    pdf = PdfBuilder()
    s = pdf.stream(b"q")
    pdf.page(contents=f"[99 0 R {ref(s)} 12 (text)]")
    report = convert(tmp_path, pdf.build())
    assert "PDF graphics-state stack was not balanced at end of page" in report["warnings"]


@pytest.mark.parametrize("content, warned", [
    (b"", False),
    (b"  \n\t\r\x0c \x00", False),
    (b"0 0 m 10 10 l", True),
])
def test_drew_nothing_warning_only_for_visible_content(tmp_path, content, warned):
    report = convert(tmp_path, one_page(content))
    expected = f"PDF page 1 drew nothing from {len(content) + 1} byte(s) of content"
    assert (expected in report["warnings"]) == warned


def test_an_empty_contents_array_gives_no_warning(tmp_path):
    pdf = PdfBuilder()
    pdf.page(contents="[]")
    assert convert(tmp_path, pdf.build())["warnings"] == []


def test_256_nested_q_run_and_the_257th_fails(tmp_path):
    ok = one_page(b"q " * 256 + b"Q " * 256)
    assert convert(tmp_path, ok, name="ok.pdf")["page_count"] == 1
    message = convert_error(tmp_path, one_page(b"q " * 257), ValueError)
    assert message == "safety limit exceeded: PDF graphics-state stack exceeds 256"


def test_unbalanced_q_and_stray_q_warn_once(tmp_path):
    report = convert(tmp_path, one_page(b"Q Q q q"))
    warnings = report["pages"][0]["warnings"]
    assert warnings.count("PDF Q operator has no matching q") == 1
    assert "PDF graphics-state stack was not balanced at end of page" in warnings


def page_transform(tmp_path, name, **page):
    source = tmp_path / name
    source.write_bytes(one_page(b"0 0 10 10 re f", **page))
    out = tmp_path / ("out-" + name)
    out.mkdir()
    _native._convert_json(str(source), str(out))
    svg = (out / "page-0001.svg").read_text()
    start = svg.index('<path id="pdf-path-1-1"')
    return svg[start:svg.index("/>", start) + 2]


@pytest.mark.parametrize("page, matrix", [
    (dict(media_box=None), "1 0 0 -1 0 792"),
    (dict(media_box=(0, 0, 595, 842), extra="/Rotate 90"), "0 1 1 0 0 0"),
    (dict(media_box=(0, 0, 595, 842), extra="/Rotate -90"), "0 -1 -1 0 842 595"),
    (dict(media_box=(0, 0, 595, 842), extra="/Rotate 180"), "-1 0 0 1 595 0"),
    (dict(media_box=(10, 20, 110, 220)), "1 0 0 -1 -10 220"),
    (dict(media_box=(0, 0, 612, 792), extra="/UserUnit 2"), "2 0 0 -2 0 1584"),
])
def test_page_matrix_by_rotation_box_and_user_unit(tmp_path, page, matrix):
    node = page_transform(tmp_path, "m.pdf", **page)
    assert node == ('<path id="pdf-path-1-1" d="M 0 0 L 10 0 L 10 10 L 0 10 Z" fill-rule="nonzero" '
                    f'transform="matrix({matrix})" fill="#000000" fill-opacity="1" stroke="none" '
                    'data-content-kind="vector" data-source-id="page:1:operator-path"/>')
