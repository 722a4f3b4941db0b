"""PDF content syntax end to end: comments, inline images cut out of the content stream
(found by their length or by the end-marker search), images that cannot be recovered, and
the refusals for inline images without their delimiters."""

import json
import zlib

import pytest

from lanternquill import _native
from pdf_builder import simple_pdf

UNBALANCED_Q = "PDF Q operator has no matching q"
SKIPPED_BY_SYNTAX = "PDF filtered inline image was skipped by the syntax decoder and needs native filter recovery"
# Until image drawing lands, a recovered image reaches the image hook, which says so.
IMAGE_FALLBACK = "PDF operator Do is not yet implemented"


def convert(tmp_path, data, **options):
    source = tmp_path / "doc.pdf"
    source.write_bytes(data)
    out = tmp_path / "out"
    out.mkdir()
    return json.loads(_native._convert_json(str(source), str(out), **options)), out


def page_warnings(tmp_path, content, **build):
    report, _ = convert(tmp_path, simple_pdf(content, **build))
    return report["pages"][0]["warnings"]


def page_of(tmp_path, content):
    report, out = convert(tmp_path, simple_pdf(content))
    return report["pages"][0], (out / "page-0001.svg").read_text()


@pytest.mark.parametrize(
    "content",
    [
        pytest.param(b"BI /W 2 /H 2 /CS /RGB ID " + bytes(range(12)) + b"\nEI", id="unfiltered RGB"),
        pytest.param(b"BI /W 2 /H 2 /F /AHx ID 00FF00FF> EI", id="ASCIIHex"),
        pytest.param(b"BI /W 2 /H 1 /F /A85 ID 87cUR~> EI", id="ASCII85"),
        pytest.param(b"BI /W 3 /H 1 /F /RL ID \x02abc\x80 EI", id="RunLength"),
        pytest.param(b"BI /W 8 /H 2 /BPC 1 /IM true /F /CCF /DP <</K -1>> ID \x93\x57 EI", id="CCITT"),
    ],
)
def test_a_recovered_inline_image_reaches_the_image_code(tmp_path, content):
    page, svg = page_of(tmp_path, content)
    assert SKIPPED_BY_SYNTAX not in page["warnings"]
    assert not [w for w in page["warnings"] if "could not be recovered" in w]
    assert IMAGE_FALLBACK in page["warnings"] or "<image" in svg


@pytest.mark.parametrize(
    "content",
    [
        pytest.param(b"q BI /W 3 /H 1 ID Q Q\nEI Q", id="exact length, data hold Q"),
        pytest.param(b"q BI /W 2 /H 1 /F /AHx ID 5151> EI Q", id="ASCIIHex up to the first EI"),
        pytest.param(b"q BI /W 4 /H 1 /F /Fl ID " + zlib.compress(b"Q Q ") + b"\nEI Q", id="Flate"),
        pytest.param(b"q BI /W 8 /H 2 /BPC 1 /IM true /F /CCF /DP <</K -1>> ID \x93\x57 EI Q", id="CCITT G4"),
        pytest.param(b"q % Q Q\nQ", id="comment"),
        pytest.param(b"q (BI Q) Tj <4249> Tj Q", id="BI inside strings"),
    ],
)
def test_data_and_comments_never_run_as_operators(tmp_path, content):
    # One q and one Q around the image: a Q taken from the image data or a comment would
    # be unbalanced.
    warnings = page_warnings(tmp_path, content)
    assert UNBALANCED_Q not in warnings
    assert not [w for w in warnings if "could not be recovered" in w]


def test_inline_image_inside_a_compressed_content_stream(tmp_path):
    content = b"q BI /W 3 /H 1 ID Q Q\nEI Q Q"
    warnings = page_warnings(tmp_path, content, compress=True)
    assert warnings.count(UNBALANCED_Q) == 1  # only the real extra Q after the image


@pytest.mark.parametrize(
    "content, warning",
    [
        (b"BI /W 2 /H 2 /F /DCT ID \xff\xd8 EI Q", "PDF inline image filter /DCT could not be recovered"),
        (b"BI /H 2 ID ab EI Q", "PDF inline image filter unfiltered could not be recovered"),
        (b"BI /W 8 /H 8 /F /Fl ID xx EI Q", "PDF inline image filter /Fl could not be recovered"),
    ],
)
def test_unrecovered_image_warns_and_the_content_after_it_runs(tmp_path, content, warning):
    page, svg = page_of(tmp_path, content + b" 0 0 10 10 re f")
    assert warning in page["warnings"]
    assert UNBALANCED_Q in page["warnings"]  # the Q after the first EI ran
    assert IMAGE_FALLBACK not in page["warnings"]  # nothing reached the image code
    assert page["node_count"] == 1 and "<path" in svg  # and so did the rectangle


@pytest.mark.parametrize(
    "content, message",
    [
        (b"q BI /W 1 /H 1 Q", "PDF inline image has no ID delimiter"),
        (b"q BI /W 1 /H 1 ID a Q", "PDF inline image has no EI delimiter"),
    ],
)
def test_missing_delimiters_fail_and_earlier_pages_stay_written(tmp_path, content, message):
    source = tmp_path / "doc.pdf"
    source.write_bytes(simple_pdf(b"q Q", content))
    out = tmp_path / "out"
    out.mkdir()
    with pytest.raises(ValueError) as info:
        _native._convert_json(str(source), str(out))
    assert message in str(info.value)
    assert sorted(p.name for p in out.glob("page-*.svg")) == ["page-0001.svg"]


def form_pdf(form_content, page_contents):
    """Pages that may draw /X0, a form whose content is `form_content`."""
    from pdf_builder import PdfBuilder
    pdf = PdfBuilder()
    form = pdf.add(b"<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length %d >>\nstream\n"
                   % len(form_content) + form_content + b"\nendstream")
    for content in page_contents:
        pdf.page(content, media_box=(0, 0, 200, 100), resources=f"<< /XObject << /X0 {form} 0 R >> >>")
    return pdf.build()


TOO_DEEP = b"[" * 300 + b"]" * 300 + b" pop "
LEFT_BLANK = ("PDF page 2 could not be drawn and was left blank: "
              "PDF content stream nests arrays and dictionaries deeper than 256")


@pytest.mark.parametrize("build", [
    pytest.param(lambda: simple_pdf(b"0 0 10 10 re f", TOO_DEEP + b"0 0 10 10 re f", b"0 0 10 10 re f"),
                 id="in the page's content"),
    pytest.param(lambda: form_pdf(TOO_DEEP, [b"0 0 10 10 re f", b"0 0 10 10 re f /X0 Do", b"0 0 9 9 re f"]),
                 id="in a form the page draws"),
])
def test_content_nested_too_deep_fails_its_page_alone(tmp_path, build):
    report, out = convert(tmp_path, build())
    assert report["page_count"] == 3
    first, second, third = report["pages"]
    assert second["warnings"] == [LEFT_BLANK]
    assert "<path" not in (out / "page-0002.svg").read_text()
    assert (second["width_points"], second["height_points"]) == (first["width_points"], first["height_points"])
    assert second["node_count"] == 0
    assert "<path" in (out / "page-0001.svg").read_text()
    assert "<path" in (out / "page-0003.svg").read_text()
    assert LEFT_BLANK in report["warnings"]
