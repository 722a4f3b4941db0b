"""Large SAM and FASTQ files end to end: a preview of their first records on a bounded number
of pages, read from the first bytes of the file only, with a warning that the file holds more."""

import pytest

from bio_helpers import convert, texts

SAM_HEADER = "@HD\tVN:1.6\tSO:unsorted\n@SQ\tSN:chr1\tLN:1000000\n"


def sam_lines(count, seq="ACGTACGTAC"):
    qual = "I" * len(seq)
    return "".join("r%06d\t0\tchr1\t1\t60\t%dM\t*\t0\t0\t%s\t%s\n" % (i, len(seq), seq, qual) for i in range(count))


def fastq_records(count, seq="ACGTACGTAC"):
    return "".join("@q%06d\n%s\n+\n%s\n" % (i, seq, "I" * len(seq)) for i in range(count))


def preview(fmt, count, cut=None):
    kind = "alignment records" if fmt == "SAM" else "records"
    read = "" if cut is None else " (read from the first %d bytes)" % cut
    return "%s preview shows the first %d %s%s; the file holds more" % (fmt, count, kind, read)


@pytest.mark.parametrize("name, whole, big", [
    # The recipe: 110,000 alignment lines (once refused past 100,000 records).
    ("a.sam", SAM_HEADER + sam_lines(5000), SAM_HEADER + sam_lines(110000)),
    ("a.fastq", fastq_records(5000), fastq_records(5001)),
])
def test_record_count_past_the_preview(tmp_path, name, whole, big):
    fmt = "SAM" if name.endswith(".sam") else "FASTQ"
    report, pages = convert(tmp_path, name, big)
    assert preview(fmt, 5000) in report["warnings"]
    # The same pages as a file of exactly the records shown, which has no preview warning.
    (tmp_path / "shown").mkdir()
    shown_report, shown_pages = convert(tmp_path / "shown", name, whole)
    assert not any("preview" in w for w in shown_report["warnings"])
    assert len(pages) == len(shown_pages)
    assert "r004999" in texts(pages[-1]) or "q004999" in texts(pages[-1])


@pytest.mark.parametrize("name, body, record", [
    # 10 kB lines: the first 16 MiB hold fewer records than the preview's count; the line cut at
    # the byte limit (and, for FASTQ, the record it belongs to) is left out.
    ("b.sam", SAM_HEADER + sam_lines(1800, "ACGT" * 1250), 10034),
    ("b.fastq", fastq_records(1800, "ACGT" * 1250), 10013),
])
def test_files_past_the_preview_bytes(tmp_path, name, body, record):
    fmt = "SAM" if name.endswith(".sam") else "FASTQ"
    assert len(body) > 16777216
    report, pages = convert(tmp_path, name, body)
    warning = [w for w in report["warnings"] if "preview" in w]
    assert len(warning) == 1
    shown = int(warning[0].split("first ")[1].split(" ")[0])
    read = int(warning[0].split("first ")[2].split(" ")[0])
    assert warning[0] == preview(fmt, shown, read)
    assert read <= 16777216 and body[:read].endswith("\n")
    head = len(SAM_HEADER) if fmt == "SAM" else 0
    assert shown == (read - head) // record
