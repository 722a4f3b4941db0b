"""MHTML web archives built in the tests: root selection inside multipart/related, images
from the archive by cid and by Content-Location, fallbacks and the refusals."""

import base64

import pytest

from mail_helpers import convert, page_title, tiny_png


def archive(type_param='; type="text/html"', start="", extra_parts="", html=None):
    png = base64.b64encode(tiny_png(2, 2)).decode()
    html = html or '<html><body><h1>Saved page</h1><img src="cid:one"><img src="images/two.png"></body></html>'
    return (
        "From: <Saved by a browser>\nSubject: A saved page\nMIME-Version: 1.0\n"
        f"Content-Type: Multipart/Related; boundary=\"B\"{type_param}{start}\n\n"
        "--B\nContent-Type: text/html; charset=utf-8\nContent-ID: <frame-1>\n"
        "Content-Location: https://user:pw77@example.org/dir/page.html?session=s3ss\n\n"
        f"{html}\n"
        f"--B\nContent-Type: image/png\nContent-ID: <one>\nContent-Transfer-Encoding: base64\n\n{png}\n"
        f"--B\nContent-Type: image/png\nContent-Location: https://user:pw77@example.org/dir/images/two.png\n"
        f"Content-Transfer-Encoding: base64\n\n{png}\n"
        f"{extra_parts}--B--\n")


def test_related_root_with_cid_and_location_images(tmp_path):
    result = convert(tmp_path, archive(), "page.mht")
    assert result.lines()[:2] == ["A saved page", "Saved page"]
    assert len(result.images()) == 2
    assert result.warnings == []
    assert result.roots()[0].get("data-source-format") == "mhtml"
    assert page_title(result.pages[0]) == "A saved page"
    for secret in ("pw77", "s3ss"):
        assert secret not in result.everything()


def test_missing_type_parameter_is_a_warning(tmp_path):
    result = convert(tmp_path, archive(type_param=""), "page.mht")
    assert result.warnings == ["MHTML multipart/related is missing its required type parameter"]
    assert len(result.images()) == 2


@pytest.mark.parametrize("start, message", [
    ('; start="<frame-1>"', None),
    ('; start="nothing"', "MHTML multipart/related start parameter 'nothing' does not match a direct body part"),
    ('; start="one"', None),
])
def test_start_parameter(tmp_path, start, message):
    if message:
        with pytest.raises(ValueError, match=message):
            convert(tmp_path, archive(start=start), "page.mht")
    else:
        convert(tmp_path, archive(start=start), "page.mht")


def test_ambiguous_start(tmp_path):
    extra = "--B\nContent-Type: text/html\nContent-ID: frame-1\n\n<p>again</p>\n"
    with pytest.raises(ValueError, match="start parameter 'frame-1' is ambiguous"):
        convert(tmp_path, archive(start='; start="frame-1"', extra_parts=extra), "page.mht")


def test_unused_parts_are_counted_and_css_noted(tmp_path):
    html = "<html><head><STYLE>p{}</STYLE></head><body><p>No pictures</p></body></html>"
    result = convert(tmp_path, archive(html=html), "page.mht")
    assert "2 MHTML resource/attachment part(s) were omitted" in result.warnings
    assert "MHTML CSS styling is not applied" in result.warnings


def test_single_html_part_uses_the_fallback(tmp_path):
    result = convert(tmp_path, "Subject: \nContent-Type: text/html\n\n<p>fallback body</p>\n", "page.mht")
    assert result.lines() == ["MHTML web archive", "fallback body"]
    assert result.warnings == [
        "MHTML message has no multipart/related root; the first HTML body is used as a compatibility fallback"]


def test_related_without_parts(tmp_path):
    result = convert(tmp_path, "Subject: empty\nContent-Type: multipart/related; boundary=x\n\nnothing\n", "page.mht")
    assert result.lines() == ["empty"]
    assert result.warnings == ["MHTML multipart/related root has no body parts",
                               "MHTML related root contains no supported HTML/text body"]


PRE = '<html><body><pre>int a;\r\n    printf("x");\r\n    b();\r\n</pre><p>after</p></body></html>'


@pytest.mark.parametrize("line_end", ["\r\n", "\n", "\r"])
def test_pre_lines_are_one_line_per_line_end(tmp_path, line_end):
    html = PRE.replace("\r\n", line_end)
    text = archive(html=html).replace("\n", "\r\n") if line_end == "\r\n" else archive(html=html)
    result = convert(tmp_path, text, "page.mht")
    lines = [line.strip() for line in result.lines()]
    start = lines.index("int a;")
    assert lines[start:start + 4] == ["int a;", 'printf("x");', "b();", "after"]


# A listing with an empty line of its own, saved as a browser saves it: CR LF throughout.
LISTING = '<html><body><pre>int a;\n    printf("x");\n\n    b();\n</pre><p>After.</p></body></html>'


def code_texts(result):
    """Every code line of the pages in order, empty ones kept."""
    svg = "{http://www.w3.org/2000/svg}"
    return ["".join(span.text or "" for span in t.iter(svg + "tspan")) for root in result.roots()
            for t in root.iter(svg + "text") if t.get("data-semantic-role") == "code"]


def related(html, encoding, line_end):
    """A browser snapshot of one HTML part in the given transfer encoding and line ends."""
    if encoding == "quoted-printable":
        html = html.replace("=", "=3D")
    message = ("From: <Saved by a browser>\nSubject: Listing\nMIME-Version: 1.0\n"
               'Content-Type: multipart/related; type="text/html"; boundary="B"\n\n'
               f"--B\nContent-Type: text/html; charset=utf-8\nContent-Transfer-Encoding: {encoding}\n\n"
               f"{html}\n--B--\n")
    return message.replace("\n", line_end)


@pytest.mark.parametrize("encoding", ["quoted-printable", "7bit", "8bit"])
def test_crlf_snapshot_keeps_the_code_lines_of_its_lf_twin(tmp_path, encoding):
    twin = code_texts(convert(tmp_path / "lf", related(LISTING, encoding, "\n"), "page.mht"))
    assert twin == ["int a;", '    printf("x");', "", "    b();"]
    assert code_texts(convert(tmp_path / "crlf", related(LISTING, encoding, "\r\n"), "page.mht")) == twin

