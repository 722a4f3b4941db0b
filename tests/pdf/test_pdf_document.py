"""PDF documents end to end: loading and the cross-reference rebuild, the refusals of the
document stage, the page count limit, and the page order and byte-identity of the worker
pool against sequential rendering."""

import json

import pytest

from lanternquill import _native
from pdf_builder import PdfBuilder, simple_pdf, standard_encrypt_dict


def convert(tmp_path, data, name="doc.pdf", **options):
    source = tmp_path / name
    source.write_bytes(data)
    out = tmp_path / ("out-" + name)
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    return report, out


def convert_error(tmp_path, data, exc=Exception, name="doc.pdf", **options):
    source = tmp_path / name
    source.write_bytes(data)
    out = tmp_path / ("out-" + name)
    out.mkdir()
    with pytest.raises(exc) as info:
        _native._convert_json(str(source), str(out), **options)
    return str(info.value), out


def written_pages(out):
    return sorted(p.name for p in out.glob("page-*.svg"))


def test_a_plain_document_converts_page_by_page(tmp_path):
    report, out = convert(tmp_path, simple_pdf(b"q Q", b"q Q", b"q Q"))
    assert report["source_format"] == "pdf"
    assert [p["number"] for p in report["pages"]] == [1, 2, 3]
    assert written_pages(out) == ["page-0001.svg", "page-0002.svg", "page-0003.svg"]
    svg = (out / "page-0001.svg").read_text()
    assert 'data-source-format="pdf"' in svg
    assert "<desc>PDF page 1 converted from content operators</desc>" in svg
    assert "<title>" not in svg


def test_zero_pages_is_no_renderable_pages(tmp_path):
    pdf = PdfBuilder()
    message, out = convert_error(tmp_path, pdf.build(), ValueError)
    assert "input contains no renderable pages" in message
    assert written_pages(out) == []


@pytest.mark.parametrize("pages, max_pages, ok", [(3, 3, True), (4, 3, False), (1, 1, True), (2, 1, False)])
def test_max_pages_exact_converts_and_one_more_fails_before_rendering(tmp_path, pages, max_pages, ok):
    data = simple_pdf(*[b"q Q"] * pages)
    if ok:
        report, _ = convert(tmp_path, data, max_pages=max_pages)
        assert report["page_count"] == pages
    else:
        message, out = convert_error(tmp_path, data, ValueError, max_pages=max_pages)
        assert message == f"safety limit exceeded: PDF contains {pages} pages; maximum is {max_pages}"
        assert written_pages(out) == []


REFUSED = "unsupported input: encrypted PDFs are rejected; access controls are not bypassed"
OPENS_GUARDED = REFUSED + " (the document is protected by a password)"
NEEDS_PASSWORD = REFUSED + " (the document needs a password to be opened)"


def test_an_encrypted_document_that_opens_is_refused(tmp_path):
    pdf = PdfBuilder()
    pdf.page(b"0 0 10 10 re f")
    encrypt = pdf.add(standard_encrypt_dict())
    message, out = convert_error(tmp_path, pdf.build(encrypt=encrypt), ValueError)
    assert message == OPENS_GUARDED
    assert written_pages(out) == []


@pytest.mark.parametrize("user, bits, expected", [
    ("user", "256", NEEDS_PASSWORD),   # AES-256 with a user password
    ("user", "128", NEEDS_PASSWORD),   # RC4 128-bit
    ("user", "40", NEEDS_PASSWORD),    # RC4 40-bit
    ("", "256", OPENS_GUARDED),        # an empty user password: it opens, the owner's guards hold
    ("", "40", OPENS_GUARDED),
])
def test_a_locked_document_is_unsupported_and_says_a_password_is_needed(tmp_path, user, bits, expected):
    import shutil
    import subprocess

    if shutil.which("qpdf") is None:
        pytest.skip("qpdf is not installed")
    plain, locked = tmp_path / "plain.pdf", tmp_path / "locked.pdf"
    plain.write_bytes(simple_pdf(b"0 0 10 10 re f", b"q Q"))
    extra = ["--allow-weak-crypto"] if bits != "256" else []
    subprocess.run(["qpdf", *extra, "--encrypt", user, "owner", bits, "--", str(plain), str(locked)], check=True)
    message, out = convert_error(tmp_path, locked.read_bytes(), ValueError)
    assert message == expected
    assert written_pages(out) == []


def test_broken_cross_reference_table_is_rebuilt_with_a_warning(tmp_path):
    report, _ = convert(tmp_path, two_pages(broken_xref=True))
    assert report["page_count"] == 2
    first = report["warnings"][0]
    assert first.startswith("PDF cross-reference table could not be parsed (")
    assert first.endswith("); it was rebuilt by scanning the file for indirect objects")


def two_pages(**build):
    pdf = PdfBuilder()
    pdf.pages([b"q Q", b"q Q"])
    return pdf.build(**build)


@pytest.mark.parametrize("spelling", [b"/Encrypt", b"/Encr#79pt", b"/#45ncrypt", b"/Encryp#74"])
def test_broken_table_with_the_name_encrypt_anywhere_is_not_repaired(tmp_path, spelling):
    pdf = PdfBuilder()
    pdf.page(b"q Q")
    pdf.add(b"<< /Note " + spelling + b" >>")
    message, _ = convert_error(tmp_path, pdf.build(broken_xref=True), RuntimeError)
    assert message.startswith("PDF error: ")
    assert "rebuilt" not in message


@pytest.mark.parametrize("spelling", [b"/Encrypted", b"/Encr#7", b"/Encr#zzpt", b"/encrypt"])
def test_names_that_only_look_like_encrypt_do_not_stop_the_repair(tmp_path, spelling):
    pdf = PdfBuilder()
    pdf.page(b"q Q")
    pdf.add(b"<< /Note " + spelling + b" >>")
    report, _ = convert(tmp_path, pdf.build(broken_xref=True))
    assert report["warnings"][0].startswith("PDF cross-reference table could not be parsed")


def test_garbage_is_a_pdf_error_after_the_rebuild_gives_up(tmp_path):
    message, _ = convert_error(tmp_path, b"%PDF-1.4\nthis is not a document\n", RuntimeError)
    assert message.startswith("PDF error: ")


def test_rebuild_uses_the_later_of_two_headers_of_one_object(tmp_path):
    # Object 2 (the content) is written twice; the later copy holds an unbalanced q, so
    # the page warns only when the rebuilt table points at it.
    pdf = PdfBuilder()
    pdf.page(b"q Q")
    data = pdf.build(broken_xref=True)
    data += b"\n2 0 obj\n<< /Length 1 >>\nstream\nq\nendstream\nendobj\n"
    report, _ = convert(tmp_path, data)
    assert "PDF graphics-state stack was not balanced at end of page" in report["warnings"]


def many_pages(count, failing=None, big=2000):
    pdf = PdfBuilder()
    contents = []
    for i in range(count):
        if failing is not None and i + 1 == failing:
            contents.append(b"q Q " * big)
        else:
            # Each page leaves a distinct warning so that order is visible in the report.
            contents.append(b"Q " * (i + 1))
    pdf.pages(contents, media_box=(0, 0, 100 + i, 50))
    return pdf.build()


@pytest.mark.parametrize("jobs", [2, 4, 16, 1000000])
def test_jobs_render_the_same_bytes_as_sequential(tmp_path, jobs):
    data = many_pages(10)
    seq, seq_out = convert(tmp_path, data, name="seq.pdf", jobs=1)
    par, par_out = convert(tmp_path, data, name="par.pdf", jobs=jobs)
    assert written_pages(seq_out) == written_pages(par_out)
    for name in written_pages(seq_out):
        assert (seq_out / name).read_bytes() == (par_out / name).read_bytes()
    for key in ("page_count", "warnings"):
        assert seq[key] == par[key]
    assert [p["number"] for p in par["pages"]] == list(range(1, 11))


@pytest.mark.parametrize("jobs", [1, 4])
def test_pages_before_a_failing_page_stay_written(tmp_path, jobs):
    # A page that fails for its own content (here its content stream is over the entry
    # budget) keeps the pages before it; only a conversion out of its page or output budget
    # loses its pages.
    message, out = convert_error(tmp_path, many_pages(10, failing=6), ValueError, jobs=jobs,
                                 max_zip_entry_bytes=1000)
    assert message == "safety limit exceeded: PDF page content stream exceeds 1000 bytes"
    assert written_pages(out) == [f"page-{n:04d}.svg" for n in range(1, 6)]


def test_one_page_never_needs_a_pool(tmp_path):
    report, _ = convert(tmp_path, simple_pdf(b"q Q"), jobs=64)
    assert report["page_count"] == 1


def test_a_file_over_max_input_bytes_is_refused(tmp_path):
    data = simple_pdf(b"q Q")
    message, _ = convert_error(tmp_path, data, ValueError, max_input_bytes=len(data) - 1)
    assert message.startswith("safety limit exceeded: ")
    report, _ = convert(tmp_path, data, name="exact.pdf", max_input_bytes=len(data))
    assert report["page_count"] == 1


def page_tree_with_cycle(kind):
    """A page tree whose Kids lead back into the tree: the root lists itself, or a
    second-level node lists the root."""
    pdf = PdfBuilder()
    root_pages, inner = pdf.reserve(), pdf.reserve()
    page = pdf.add(f"<< /Type /Page /Parent {inner} 0 R /MediaBox [0 0 10 10] >>")
    if kind == "root lists itself":
        pdf.set(root_pages, f"<< /Type /Pages /Kids [{page} 0 R {root_pages} 0 R] /Count 2 >>")
    else:
        pdf.set(root_pages, f"<< /Type /Pages /Kids [{inner} 0 R] /Count 1 >>")
        pdf.set(inner, f"<< /Type /Pages /Parent {root_pages} 0 R /Kids [{page} 0 R {root_pages} 0 R] /Count 1 >>")
    catalog = pdf.add(f"<< /Type /Catalog /Pages {root_pages} 0 R >>")
    return pdf.build(root=catalog)


@pytest.mark.parametrize("kind", ["root lists itself", "inner node lists the root"])
def test_a_page_tree_cycle_is_named_in_our_words(tmp_path, kind):
    message, out = convert_error(tmp_path, page_tree_with_cycle(kind), RuntimeError)
    assert message == "PDF error: invalid PDF: page tree contains a cycle (object 1)"
    assert written_pages(out) == []


@pytest.mark.parametrize("data", [
    b"%PDF-1.4\nthis is not a document\n",
    b"%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\nxref\n0 2\nbroken\ntrailer << /Root 1 0 R >>\n",
    simple_pdf(b"q Q")[:60],
])
def test_load_failures_carry_no_library_text(tmp_path, data):
    message, _ = convert_error(tmp_path, data)
    assert message.startswith(("PDF error: invalid PDF: ", "invalid input: "))
    for library_word in ("QPDF", "qpdf", "getAllPages", "document (", "\n"):
        assert library_word not in message
