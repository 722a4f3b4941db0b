"""DICOM Structured Reports, encapsulated PDF and DICOMDIR media sets end to end."""

import json
import os

import pytest

from dicom_fixture_writer import (BASIC_TEXT_SR, ENCAPSULATED_PDF, dicomdir, el, image, part10, seq, ul)
from imaging_case_helpers import SVG, convert, error_of, page_warnings
from pdf_builder import simple_pdf

SR_W1 = ("DICOM Structured Report content items, coded concepts, numeric values and document status are shown; "
         "patient/study attributes, referenced SOP Instance UIDs, image/audio bodies and other identifiers are omitted")
SR_W2 = ("DICOM SR content can contain protected health information and this preview is not de-identification; "
         "content traversal is bounded and no clinical workflow, URI dereference, script or network operation runs")


def texts(roots):
    return [("".join(t.itertext())).strip() for r in roots for t in r.iter(SVG + "text")]


def code(value, scheme=None, meaning=None):
    body = el(8, 0x100, "SH", value)
    if scheme:
        body += el(8, 0x102, "SH", scheme)
    if meaning:
        body += el(8, 0x104, "LO", meaning)
    return body


def content_item(kind, *extra, rel=None):
    body = b""
    if rel:
        body += el(0x40, 0xA010, "CS", rel)
    body += el(0x40, 0xA040, "CS", kind)
    return body + b"".join(extra)


def report(items, flags=True):
    ds = el(0x40, 0xA491, "CS", "COMPLETE") if flags else b""
    return part10(BASIC_TEXT_SR, ds + seq(0x40, 0xA730, items))


def test_structured_report_table_and_summary(tmp_path):
    children = [
        content_item("TEXT", el(0x40, 0xA160, "UT", "see http://example.org/x now\nplease"), rel="CONTAINS"),
        content_item("NUM", el(0x40, 0xA30A, "DS", "12.5"), seq(0x40, 0x08EA, [code("mm", "UCUM")]), rel="CONTAINS"),
        content_item("text", el(0x40, 0xA160, "UT", "lower"), rel="CONTAINS"),
        content_item("PNAME", rel="CONTAINS"),
    ]
    root = content_item("CONTAINER", seq(0x40, 0xA043, [code("121111", "DCM", "Summary")]),
                        seq(0x40, 0xA730, children))
    result, pages = convert(tmp_path, "sr.dcm", report([root]))
    assert result["warnings"] == []
    words = texts(pages)
    assert "DICOM Structured Report" in words
    for line in ["SOP class: Basic Text SR", "Completion: COMPLETE", "Verification: -", "Content items: 5",
                 "Maximum content depth: 2", "Value types: CONTAINER=1 NUM=1 PNAME=1 TEXT=1 text=1"]:
        assert line in words
    for cell in ["[container]", "Summary", "see [URL omitted] now please", "12.5 UCUM:mm", "lower", "[value omitted]",
                 "[unnamed]", "CONTAINS"]:
        assert cell in words
    for page in pages:
        assert page.get("data-source-format") == "dicom-sr"
        assert page.find(SVG + "title").text == "DICOM Structured Report"
        assert page_warnings(page) == [SR_W1, SR_W2]


def test_structured_report_errors(tmp_path):
    assert error_of(tmp_path, "a.dcm", part10(BASIC_TEXT_SR, b"")) == "invalid input: DICOM SR Content Sequence is missing"
    assert error_of(tmp_path, "b.dcm", part10(BASIC_TEXT_SR, seq(0x40, 0xA730, []))) == (
        "invalid input: DICOM SR Content Sequence contains no content items")
    deep = content_item("TEXT")
    for _ in range(64):
        deep = content_item("CONTAINER", seq(0x40, 0xA730, [deep]))
    # A content item and its sequence are two nesting levels of the data set walk, whose limit of
    # 64 stops such a tree before the content walk sees it.
    assert error_of(tmp_path, "c.dcm", report([deep])) == "safety limit exceeded: DICOM sequence nesting exceeds 64"
    as_sequence = content_item("TEXT", seq(0x40, 0xA160, [b""]))
    assert error_of(tmp_path, "d.dcm", report([as_sequence])) == (
        "invalid input: DICOM SR attribute (0x0040,0xA160) is not text: the value cannot be converted to the "
        "requested type")


def pdf_object(document, mime="application/pdf", length=None):
    ds = el(0x42, 0x11, "OB", document) + el(0x42, 0x12, "LO", mime)
    if length is not None:
        ds += ul(0x42, 0x15, length)
    return part10(ENCAPSULATED_PDF, ds)


def test_encapsulated_pdf_pages(tmp_path):
    document = simple_pdf(b"BT /F1 12 Tf 10 50 Td (Hello) Tj ET", b"BT /F1 12 Tf 10 50 Td (Second) Tj ET")
    if len(document) % 2 == 0:
        document += b"\n"
    result, pages = convert(tmp_path, "p.dcm", pdf_object(document, " APPLICATION/PDF ", len(document)))
    assert len(pages) == 2
    for page in pages:
        assert page.get("data-source-format") == "dicom"
        assert page.find(SVG + "title").text.startswith("DICOM Encapsulated PDF \u2014 ")
        assert page_warnings(page).count(
            "DICOM patient/study attributes are not added to the SVG; identifying content already present inside the "
            "embedded PDF is preserved, so this preview is not de-identification") == 1
    assert result["warnings"][-1] == (
        "DICOM patient/study attributes are not added to SVG; identifying content already inside the embedded PDF is "
        "preserved, so this preview is not de-identification")
    assert "Hello" in " ".join(texts(pages))


PDF_ERRORS = [
    (pdf_object(b"%PDF-1.4", "application/pdf; charset=utf-8"),
     "unsupported input: DICOM Encapsulated PDF Storage declares unsupported MIME type 'application/pdf; charset=utf-8'"),
    (pdf_object(b"%PDF-1.4 xx", length=1000),
     "invalid input: DICOM Encapsulated Document Length does not match its value, allowing only the required zero pad byte"),
    (pdf_object(b"%PDF-1", length=67108865), "safety limit exceeded: DICOM Encapsulated PDF exceeds 67108864 bytes"),
    (pdf_object(b" " * 1020 + b"%PDF-1.4"), "invalid input: DICOM Encapsulated Document is not a PDF stream"),
    (part10(ENCAPSULATED_PDF, el(0x42, 0x11, "OB", b"%PDF-")),
     "invalid input: DICOM MIME Type of Encapsulated Document (0x0042,0x0012) is missing: No such data element with "
     "tag (0042,0012)"),
    (part10(ENCAPSULATED_PDF, el(0x42, 0x12, "LO", "application/pdf")),
     "invalid input: DICOM Encapsulated Document (0042,0011) is missing: No such data element with tag (0042,0011)"),
    (part10(ENCAPSULATED_PDF, el(0x42, 0x12, "LO", "application/pdf") + el(0x7FE0, 0x10, "OB", b"\0\0")),
     "invalid input: DICOM Encapsulated PDF Storage unexpectedly contains Pixel Data"),
]


@pytest.mark.parametrize("data, message", PDF_ERRORS, ids=range(len(PDF_ERRORS)))
def test_encapsulated_pdf_errors(tmp_path, data, message):
    assert error_of(tmp_path, "e.dcm", data) == message


def media_set(tmp_path, records, files):
    folder = tmp_path / "set"
    (folder / "IMG").mkdir(parents=True)
    for name, data in files.items():
        (folder / "IMG" / name).write_bytes(data)
    (folder / "DICOMDIR").write_bytes(dicomdir(records))
    return folder / "DICOMDIR"


def hierarchy(series):
    """Patient, study and one series record per list of file names, images under each."""
    records = [{"type": "PATIENT", "lower": 1}, {"type": "STUDY", "lower": 2}]
    series_indices = []
    for names in series:
        series_indices.append(len(records))
        records.append({"type": "SERIES"})
        first = len(records)
        for k, name in enumerate(names):
            records.append({"type": "IMAGE", "file_id": ["IMG", name],
                            "next": first + k + 1 if k + 1 < len(names) else None})
        records[series_indices[-1]]["lower"] = first if names else None
    for a, b in zip(series_indices, series_indices[1:]):
        records[a]["next"] = b
    return records


def run_dicomdir(path, **options):
    import json
    from lanternquill import _native
    out = path.parent.parent / "out"
    result = json.loads(_native._convert_json(str(path), str(out), **options))
    import xml.etree.ElementTree as ET
    return result, [ET.fromstring((out / p["svg"]).read_text()) for p in result["pages"]]


def small(value):
    return image(1, 2, bytes([value, 255]))


def test_dicomdir_pages_in_hierarchy_order(tmp_path):
    path = media_set(tmp_path, hierarchy([["A", "B"], ["C", "GONE"]]), {"A": small(1), "B": small(2), "C": small(3)})
    result, pages = run_dicomdir(path)
    assert [p.find(SVG + "title").text for p in pages] == ["DICOMDIR Image 1", "DICOMDIR Image 2", "DICOMDIR Image 3"]
    assert pages[0].find(SVG + "desc").text == "DICOMDIR image page 1 (2x1)"
    assert all(p.get("data-source-format") == "dicomdir" for p in pages)
    assert result["warnings"][:2] == [
        "DICOMDIR hierarchy is followed to order referenced images; patient/study/series labels and directory metadata "
        "are omitted",
        "DICOMDIR File IDs are resolved within the DICOMDIR folder; paths that leave the file set are refused"]
    assert result["warnings"][-1] == "1 missing or unsupported DICOMDIR image file(s) were omitted"


def test_dicomdir_page_budget_and_file_id_rules(tmp_path):
    path = media_set(tmp_path, hierarchy([["A", "B", "C"]]), {"A": small(1), "B": small(2), "C": small(3)})
    with pytest.raises(ValueError, match="DICOMDIR output exceeds the 2-page limit"):
        run_dicomdir(path, max_pages=2)
    bad = media_set(tmp_path / "lower", hierarchy([["a"]]), {})
    with pytest.raises(ValueError, match="DICOMDIR File ID component violates the PS3.10 character/length rules"):
        run_dicomdir(bad)


def test_dicomdir_symlink_leaving_the_folder_is_refused(tmp_path):
    outside = tmp_path / "outside.dcm"
    outside.write_bytes(small(9))
    path = media_set(tmp_path, hierarchy([["A", "LINK"]]), {"A": small(1)})
    os.symlink(outside, path.parent / "IMG" / "LINK")
    with pytest.raises(ValueError, match="DICOMDIR File ID resolves outside the file-set directory"):
        run_dicomdir(path)


def test_dicomdir_unlinked_duplicate_and_nothing_readable(tmp_path):
    records = hierarchy([["A", "A"]]) + [{"type": "IMAGE", "file_id": ["IMG", "A"]}]
    result, pages = run_dicomdir(media_set(tmp_path, records, {"A": small(1)}))
    assert len(pages) == 1
    assert "1 unlinked DICOMDIR directory record(s) were omitted" in page_warnings(pages[0])
    assert result["warnings"][-1] == "1 duplicate DICOMDIR File ID reference(s) were omitted"
    with pytest.raises(ValueError, match="DICOMDIR contains no readable referenced image frames"):
        run_dicomdir(media_set(tmp_path / "none", hierarchy([["GONE"]]), {}))


LOOP_WARNING = ("DICOMDIR directory records link back to a record read before; the loop is not followed and the "
                "records read are kept")


def loop_back(records):
    records[4]["next"] = 3  # image B's next record is image A again
    return records


def lower_to_parent(records):
    records[3]["lower"] = 0  # image A's lower-level entity is the patient
    return records


def second_link(records):
    records[5]["lower"] = 3  # the second series links the first series' images as well as its own
    records[5]["next"] = None
    return records


def image_refs(pages):
    return [p.find(SVG + "image").get("href") or p.find(SVG + "image").get("{http://www.w3.org/1999/xlink}href")
            for p in pages]


@pytest.mark.parametrize("build, shown, unlinked", [
    (loop_back, "ABC", 0),
    (lower_to_parent, "ABC", 0),
    (second_link, "AB", 1),
], ids=["next-loops-back", "lower-loops-to-root", "second-link"])
def test_dicomdir_record_loop_ends_with_a_warning_and_the_records_read(tmp_path, build, shown, unlinked):
    # Patient 0, study 1, series 2 with images A (3) and B (4), series 5 with image C (6).
    files = {"A": small(1), "B": small(2), "C": small(3)}
    _, sound = run_dicomdir(media_set(tmp_path / "sound", hierarchy([["A", "B"], ["C"]]), files))
    expected = dict(zip("ABC", image_refs(sound)))
    result, pages = run_dicomdir(media_set(tmp_path / "loop", build(hierarchy([["A", "B"], ["C"]])), files))
    assert image_refs(pages) == [expected[name] for name in shown]
    assert [p.find(SVG + "title").text for p in pages] == [f"DICOMDIR Image {n}" for n in range(1, len(shown) + 1)]
    assert result["warnings"].count(LOOP_WARNING) == 1
    assert (f"{unlinked} unlinked DICOMDIR directory record(s) were omitted" in result["warnings"]) == (unlinked > 0)
    for page in pages:
        assert LOOP_WARNING in page_warnings(page)
    # The report stands beside the pages, as for any finished conversion.
    report = tmp_path / "loop" / "out" / "conversion.json"
    assert report.is_file() and len(json.loads(report.read_text())["pages"]) == len(shown)
