"""Large SAM, FASTQ, BED and GFF files end to end: a preview of their first records on a bounded number
of pages, read from the first bytes of the file only, with a warning that the file holds more."""

import pytest

from bio_helpers import convert, texts

SAM_HEADER = "@HD\tVN:1.6\tSO:unsorted\n@SQ\tSN:chr1\tLN:1000000\n"


def sam_lines(count, seq="ACGTACGTAC"):
    qual = "I" * len(seq)
    return "".join("r%06d\t0\tchr1\t1\t60\t%dM\t*\t0\t0\t%s\t%s\n" % (i, len(seq), seq, qual) for i in range(count))


def fastq_records(count, seq="ACGTACGTAC"):
    return "".join("@q%06d\n%s\n+\n%s\n" % (i, seq, "I" * len(seq)) for i in range(count))


def bed_lines(count):
    return "".join("chr1\t%d\t%d\tfeat%d\t%d\t+\n" % (i * 10, i * 10 + 5, i, i % 1000) for i in range(count))


def gff_lines(count, gtf=False):
    attributes = 'gene_id "g%d";' if gtf else "ID=g%d"
    return "".join(("chr1\tsrc\tgene\t%d\t%d\t.\t+\t.\t" + attributes + "\n") % (i + 1, i + 9, i)
                   for i in range(count))


FORMATS = {".sam": "SAM", ".fastq": "FASTQ", ".bed": "BED", ".gff3": "GFF/GTF", ".gtf": "GFF/GTF"}
KINDS = {"SAM": "alignment records", "FASTQ": "records", "BED": "features", "GFF/GTF": "features"}


def preview(fmt, count, cut=None):
    kind = KINDS[fmt]
    read = "" if cut is None else " (read from the first %d bytes)" % cut
    return "%s preview shows the first %d %s%s; the file holds more" % (fmt, count, kind, read)


@pytest.mark.parametrize("name, whole, big", [
    # The recipe: 110,000 alignment lines (once refused past 100,000 records).
    ("a.sam", SAM_HEADER + sam_lines(5000), SAM_HEADER + sam_lines(110000)),
    ("a.fastq", fastq_records(5000), fastq_records(5001)),
    # The recipe: 50,000 BED lines once made 500 pages; 20,000 GFF3 genes 200.
    ("a.bed", "track name=x\n" + bed_lines(5000), "track name=x\n" + bed_lines(50000)),
    ("a.gff3", "##gff-version 3\n" + gff_lines(5000), "##gff-version 3\n" + gff_lines(20000)),
    ("a.gtf", gff_lines(5000, True), gff_lines(5001, True)),
])
def test_record_count_past_the_preview(tmp_path, name, whole, big):
    fmt = FORMATS[name[name.index("."):]]
    report, pages = convert(tmp_path, name, big)
    assert len(pages) <= 50
    assert preview(fmt, 5000) in report["warnings"]
    # The same pages as a file of exactly the records shown, which has no preview warning.
    (tmp_path / "shown").mkdir()
    shown_report, shown_pages = convert(tmp_path / "shown", name, whole)
    assert not any("preview" in w for w in shown_report["warnings"])
    assert len(pages) == len(shown_pages)
    last = texts(pages[-1])
    assert any(cell in last for cell in ("r004999", "q004999", "feat4999", "ID=g4999", 'gene_id "g4999";'))


@pytest.mark.parametrize("name, body, record", [
    # 10 kB lines: the first 16 MiB hold fewer records than the preview's count; the line cut at
    # the byte limit (and, for FASTQ, the record it belongs to) is left out.
    ("b.sam", SAM_HEADER + sam_lines(1800, "ACGT" * 1250), 10034),
    ("b.fastq", fastq_records(1800, "ACGT" * 1250), 10013),
    ("b.bed", "".join("chr1\t%d\t%d\t%s\n" % (i, i + 1, "n" * 9986) for i in range(1000000, 1001800)), 10003),
])
def test_files_past_the_preview_bytes(tmp_path, name, body, record):
    fmt = FORMATS[name[name.index("."):]]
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
