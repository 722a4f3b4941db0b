"""Genome track files (BED, bedGraph, WIG, GFF3, GTF, VCF) converted end to end: the rows,
titles, notices and warnings of their table pages and the messages of their errors."""

import pytest

from bio_helpers import convert, desc, fails, page_warnings, source_format, texts, title

BED_HEADER = ["chrom", "chromStart", "chromEnd", "name", "score", "strand", "thickStart", "thickEnd",
              "itemRgb", "blockCount", "blockSizes", "blockStarts"]
BED_NOTICE = "Genome intervals and values are displayed inertly; no reference data is loaded"


def cells_after_header(page, header):
    found = texts(page)
    assert found[:len(header)] == header
    return found[len(header):]


def test_bed_rows_keep_fields_as_written_and_contig_track_1_is_data(tmp_path):
    report, pages = convert(tmp_path, "a.bed", "browser position chr1\n# c\nchr1 10 10\ntrack_1\t+5\t9\tgene\t.\t?\n"
                            "trackname 1 2\n")
    assert report["warnings"] == ["BED track/browser directives were ignored"]
    (page,) = pages
    assert (title(page), desc(page), source_format(page)) == ("BED interval annotations", BED_NOTICE, "bed")
    assert page_warnings(page) == ["BED track/browser directives were ignored"]
    assert cells_after_header(page, BED_HEADER) == (["chr1", "10", "10"] + [""] * 9
                                                     + ["track_1", "+5", "9", "gene", ".", "?"] + [""] * 6
                                                     + ["trackname", "1", "2"] + [""] * 9)


def test_bed_twelve_fields_with_blocks(tmp_path):
    line = "chr1\t0\t100\tx\t0\t+\t0\t100\t255,0,0\t2\t10,20,\t0,80\n"
    _, pages = convert(tmp_path, "b.bed", line)
    assert texts(pages[0])[12:] == line.strip().split("\t")


@pytest.mark.parametrize("line,message", [
    ("chr1 20 10", "BED line 1 chromEnd precedes chromStart"),
    ("chr1 x 10", "BED line 1 chromStart is invalid"),
    ("chr1 1 -3", "BED line 1 chromEnd is invalid"),
    ("chr1 1", "BED line 1 must contain 3\u201312 columns"),
    ("chr1 0 100 x high", "BED line 1 has invalid score"),
    ("chr1 0 100 x nan", "BED line 1 has invalid score"),
    ("chr1 0 100 x 0 ++", "BED line 1 has invalid strand"),
    ("chr1 0 100 x 0 + a 1", "BED thick coordinate on line 1 is invalid"),
    ("chr1 0 100 x 0 + 0 1 0,0", "BED line 1 itemRgb is invalid"),
    ("chr1 0 100 x 0 + 0 1 00", "BED line 1 itemRgb is invalid"),
    ("chr1 0 100 x 0 + 0 1 256,0,0", "BED line 1 itemRgb is outside 0..255"),
    ("chr1 0 100 x 0 + 0 1 0,0,0 2 10,20 5,80", "BED line 1 first blockStart must be 0"),
    ("chr1 0 100 x 0 + 0 1 0,0,0 2 10,30 0,80", "BED line 1 block exceeds interval"),
    ("chr1 0 100 x 0 + 0 1 0,0,0 2 10,0 0,80", "BED line 1 block has zero size"),
    ("chr1 0 100 x 0 + 0 1 0,0,0 3 10,20 0,80", "BED line 1 blockCount does not match block lists"),
    ("chr1 0 100 x 0 + 0 1 0,0,0 2 10,a 0,80", "BED blockSizes on line 1 is invalid"),
    ("# only\ntrack name=x", "BED input contains no interval rows"),
])
def test_bed_errors(tmp_path, line, message):
    assert fails(tmp_path, "e.bed", line + "\n") == "invalid input: " + message


@pytest.mark.parametrize("score", ["1004", "70000", "12.5", "-3"])
def test_bed_scores_are_shown_as_written(tmp_path, score):
    """Repeat tracks score above 1000; real-number scores read too."""
    line = f"chr21\t9719768\t9721892\tALR/Alpha\t{score}\t+"
    _, (page,) = convert(tmp_path, "r.bed", line + "\n")
    assert cells_after_header(page, BED_HEADER) == line.split("\t") + [""] * 6


BEDPE_HEADER = ["chrom1", "start1", "end1", "chrom2", "start2", "end2", "name", "score", "strand1", "strand2"]


@pytest.mark.parametrize("name", ["t.bedpe", "t.bed"])
def test_bedpe_pairs(tmp_path, name):
    """BEDPE by name or by its lines of two intervals; extra columns get numbered names."""
    data = "chr1\t100\t200\tchr5\t5000\t5100\tpair1\t30\t+\t-\nchr2\t-1\t-1\tchr3\t7\t9\tp2\t.\t.\t.\tx\n"
    report, (page,) = convert(tmp_path, name, data)
    assert report["source_format"] == "bed" and report["warnings"] == []
    assert title(page) == "BEDPE paired interval annotations"
    assert cells_after_header(page, BEDPE_HEADER + ["column 11"]) == (
        ["chr1", "100", "200", "chr5", "5000", "5100", "pair1", "30", "+", "-", ""]
        + ["chr2", "-1", "-1", "chr3", "7", "9", "p2", ".", ".", ".", "x"])
    assert "BEDPE line 2 has an invalid coordinate in column 5" in fails(
        tmp_path, "b.bedpe", "chr1\t1\t2\tchr5\t3\t4\nchr1\t1\t2\tchr5\tx\t4\n")


def test_bed12_itemrgb_zero_is_no_colour(tmp_path):
    # Exported BED12 files write a lone 0 for "no colour".
    report, (page,) = convert(tmp_path, "z.bed", "chr1\t0\t50\tone\t0\t+\t0\t0\t0\t1\t50,\t0,\n")
    assert texts(page)[12:] == ["chr1", "0", "50", "one", "0", "+", "0", "0", "0", "1", "50,", "0,"]


def test_bed_block_overflow_is_a_limit(tmp_path):
    line = "chr1 0 18446744073709551615 x 0 + 0 1 0,0,0 2 1,1 0,18446744073709551615\n"
    assert fails(tmp_path, "o.bed", line) == "safety limit exceeded: BED block coordinate overflowed"


def test_bed_paginates_250_rows_into_three_pages(tmp_path):
    data = "".join(f"chr1\t{i}\t{i + 1}\n" for i in range(250))
    report, pages = convert(tmp_path, "many.bed", data)
    assert len(pages) == 3
    assert {title(p) for p in pages} == {"BED interval annotations"}
    assert texts(pages[2])[12] == "chr1" and texts(pages[2])[13] == "200"


def test_bedgraph_dialect(tmp_path):
    report, pages = convert(tmp_path, "s.bedgraph", "track type=bedGraph\nchr1\t5\t10\t2.5\n")
    assert title(pages[0]) == "BEDGRAPH interval annotations"
    assert source_format(pages[0]) == "bedgraph"
    assert texts(pages[0]) == ["chrom", "chromStart", "chromEnd", "dataValue", "chr1", "5", "10", "2.5"]
    # dataValue is left-aligned: its cells start at their column's left edge.
    assert 'text-anchor="start"' in pages[0].split(">2.5<")[0].rsplit("<text", 1)[1]
    assert fails(tmp_path, "n.bedgraph", "chr1 5 10 nan\n") == "invalid input: bedGraph dataValue is non-finite"
    assert fails(tmp_path, "l.bedgraph", "chr1 5 10 abc\n") == "invalid input: bedGraph line 1 has invalid dataValue"
    assert fails(tmp_path, "c.bedgraph", "chr1 5 10\n") == "invalid input: bedGraph line 1 must contain four columns"


def test_bed_not_utf8(tmp_path):
    assert fails(tmp_path, "u.bed", b"chr1 1 2 \xff\n") == (
        "invalid input: BED input must be UTF-8/ASCII: 1 byte at offset 9 forms no character (line 1)")


WIG_NOTICE = "UCSC fixedStep/variableStep values are displayed as inert one-based closed intervals"


@pytest.mark.parametrize("values", ["1\n2\n3\n", "1 2 3\n"])
def test_wig_fixed_step_expands_values(tmp_path, values):
    report, pages = convert(tmp_path, "f.wig", "track type=wiggle_0\nfixedStep chrom=chr1 start=10 step=5 span=3\n"
                            + values)
    assert report["warnings"] == ["WIG track/browser directives were ignored"]
    assert (title(pages[0]), desc(pages[0])) == ("WIG continuous signal", WIG_NOTICE)
    assert texts(pages[0])[4:] == ["chr1", "10", "12", "1", "chr1", "15", "17", "2", "chr1", "20", "22", "3"]


def test_wig_variable_step_and_value_text(tmp_path):
    _, pages = convert(tmp_path, "v.wig", "variableStep chrom=\"chr2\"\n5 2.50\n7 1e3\nvariableStep chrom=chr2\n"
                       "5 -0\n")
    assert texts(pages[0])[4:] == ["chr2", "5", "5", "2.5", "chr2", "7", "7", "1000", "chr2", "5", "5", "-0"]


@pytest.mark.parametrize("text,message", [
    ("variableStep chrom=chr2 span=1\n5 0.5\n5 0.7\n", "WIG line 3 variableStep positions are not increasing"),
    ("fixedStep chrom=chr1\n1\n", "WIG declaration is missing start"),
    ("fixedStep chrom=chr1 start=0\n1\n", "WIG start must be positive"),
    ("fixedStep chrom=chr1 start=x\n1\n", "WIG start is invalid"),
    ("fixedStep chrom start=1\n1\n", 'WIG declaration token "chrom" is invalid'),
    ("fixedStepX chrom=c start=1\n1\n", 'WIG declaration "fixedStepX" is invalid'),
    ("fixedStepX\0\x01 chrom=c start=1\n1\n", 'WIG declaration "fixedStepX\\u{0}\\u{1}" is invalid'),
    ('fixedStep chrom="" start=1\n1\n', "WIG declaration is missing chrom"),
    ("fixedStep chrom= start=1\n1\n", "WIG declaration has an empty key/value"),
    ("1.0\n", "WIG data line 1 appears before fixedStep/variableStep declaration"),
    ("fixedStep chrom=c start=1\nnan\n", "WIG line 2 signal is non-finite"),
    ("fixedStep chrom=c start=1\n1e999\n", "WIG line 2 signal is non-finite"),
    ("fixedStep chrom=c start=1\nabc\n", "WIG line 2 signal value is invalid"),
    ("variableStep chrom=c\n0 1\n", "WIG line 2 position must be one-based"),
    ("variableStep chrom=c\n3\n", "WIG variableStep line 2 must contain position and value"),
    ("", "WIG contains no signal values"),
])
def test_wig_errors(tmp_path, text, message):
    assert fails(tmp_path, "e.wig", text) == "invalid input: " + message


GFF_NOTICE = "Genome feature coordinates and attributes are displayed inertly"
GFF_HEADER = ["seqid", "source", "type", "start", "end", "score", "strand", "phase", "attributes"]


def test_gff3_rows_warnings_and_fasta_section(tmp_path):
    data = ("##gff-version 3\nctg1\tsrc\tgene\t+7\t0010\t.\t+\t.\tID=g1;Name=x;\n"
            "ctg1\tsrc\texon\t7\t7\t1.5\t-\t0\t.\r\r\n##FASTA\n>ctg1\nnot examined \x01\n")
    report, pages = convert(tmp_path, "a.gff3", data)
    assert report["warnings"] == ["GFF/GTF directives and comments were ignored",
                                  "embedded ##FASTA sequence data was omitted; only feature rows were rendered"]
    assert (title(pages[0]), desc(pages[0])) == ("GFF3 feature annotations", GFF_NOTICE)
    assert texts(pages[0]) == GFF_HEADER + ["ctg1", "src", "gene", "7", "10", ".", "+", ".", "ID=g1;Name=x;",
                                            "ctg1", "src", "exon", "7", "7", "1.5", "-", "0", ""]


def test_gff3_indented_version_and_zero_start_convert_with_warnings(tmp_path):
    data = (" ##gff-version 3\nc\ts\tg\t0\t2\t.\t+\t.\tID=1\nc\ts\tg\t5\t9\t.\t+\t.\tID=2\n"
            "c\ts\tg\t0\t1\t.\t-\t.\tID=3\n")
    report, (page,) = convert(tmp_path, "z.gff3", data)
    assert report["warnings"] == [
        "GFF/GTF line 1 has white space before its directive or comment; it was read as one",
        "GFF/GTF line 2 has start 0; GFF coordinates start at 1, and the feature was kept as written (and 1 more line)",
        "GFF/GTF directives and comments were ignored"]
    assert cells_after_header(page, GFF_HEADER)[3::9] == ["0", "5", "0"]


def test_wig_that_announces_bedgraph_is_read_as_bedgraph(tmp_path):
    data = "track type=bedGraph name=cov\nchr1\t0\t100\t2.5\nchr1\t100\t200\t-1\n"
    report, (page,) = convert(tmp_path, "c.wig", data)
    assert report["warnings"] == ["BED track/browser directives were ignored"]
    assert title(page) == "BEDGRAPH interval annotations"
    assert cells_after_header(page, ["chrom", "chromStart", "chromEnd", "dataValue"]) == [
        "chr1", "0", "100", "2.5", "chr1", "100", "200", "-1"]


def test_gff3_without_version_and_gtf(tmp_path):
    report, _ = convert(tmp_path, "b.gff3", "c\ts\tgene\t1\t2\t.\t+\t.\tID=1\n")
    assert report["warnings"] == ["GFF3 version directive was missing; nine-column feature rows were accepted"]
    report, pages = convert(tmp_path, "c.gtf", 'c\ts\texon\t1\t2\t.\t+\t.\tgene_id "g"; transcript_id \'t\';\n')
    assert report["warnings"] == []
    assert title(pages[0]) == "GTF feature annotations"


GFF2_WARNING = ("has attributes in the GFF2 form (tag and value, no '='); they were read as GTF's and shown as "
                "written")


@pytest.mark.parametrize("attributes", [
    'Sequence "x" ; note "y"',
    "Transcript B0019.1 ; Note \"a b\"",  # unquoted values too
    "Target \"Sequence:x\" 1 100",
])
@pytest.mark.parametrize("name", ["t.gff", "t.gff3"])
def test_gff2_attributes_are_read_as_written(tmp_path, attributes, name):
    text = f"chr1\tsrc\tgene\t1\t100\t.\t+\t.\t{attributes}\nchr1\tsrc\texon\t1\t50\t.\t+\t.\t{attributes}\n"
    report, (page,) = convert(tmp_path, name, text)
    assert cells_after_header(page, GFF_HEADER)[8::9] == [attributes, attributes]
    assert "GFF/GTF line 1 " + GFF2_WARNING + " (and 1 more line)" in report["warnings"]


@pytest.mark.parametrize("name,text,message", [
    ("a.gff3", "c\ts\tg\t3\t2\t.\t+\t.\tID=1\n", "GFF/GTF feature line 1 has invalid coordinate range"),
    ("a.gff3", "c s g 1 2 . + . ID=1\n", "GFF/GTF feature line 1 must contain 9 tab-separated columns"),
    ("a.gff3", "c\ts\tg\t1\t2\t.\t+\t.\tNoEquals;ID=1\n", "GFF/GTF feature line 1 attribute entry 1 is malformed"),
    ("a.gff", "c\ts\tg\t1\t2\t.\t+\t.\tnote \"x\"; lonely\n", "GFF/GTF feature line 1 attribute entry 2 is malformed"),
    ("a.gff", "c\ts\tg\t1\t2\t.\t+\t.\tID=1; note \"x\"\n", "GFF/GTF feature line 1 attribute entry 2 is malformed"),
    ("a.gtf", 'c\ts\tg\t1\t2\t.\t+\t.\tgene_id "g"\nc\ts\tg\t1\t2\t.\t+\t.\tgene_id "g"; exon_number;\n',
     "GFF/GTF feature line 2 attribute entry 2 is malformed"),  # a tag without a value
    ("a.gff3", "c\ts\tg\t1\t2\t.\t+\t.\tID=a\x7f\n", "GFF/GTF feature line 1 attributes contain a control character"),
    ("a.gff3", "c\ts\tg\t1\t2\tinf\t+\t.\tID=1\n", "GFF/GTF feature line 1 score is non-finite"),
    ("a.gff3", "c\ts\tg\t1\t2\t.\t+\t.\tID=1\tx\n", "GFF/GTF feature line 1 must contain 9 tab-separated columns"),
    ("a.gff3", "c\ts\tg\t1\t2\t.\t+\t3\tID=1\n", "GFF/GTF feature line 1 has invalid phase"),
    ("a.gff3", "c\t\tg\t1\t2\t.\t+\t.\tID=1\n", "GFF/GTF feature line 1 has an empty identity column"),
    ("a.gff3", "c\ts\tg\tx\t2\t.\t+\t.\tID=1\n", "GFF/GTF line 1 has invalid start coordinate"),
    ("a.gff3", "##gff-version 3\n##FASTA\n>x\n", "GFF/GTF contains no feature rows"),
])
def test_gff_errors(tmp_path, name, text, message):
    assert fails(tmp_path, name, text) == "invalid input: " + message


LEVEL_GTF = 'gene_id "g1"; transcript_id "t1"; level 3;'


@pytest.mark.parametrize("name, attributes, note", [
    ("lv.gtf", LEVEL_GTF, None),  # an unquoted value, as every GENCODE line has
    ("e.gtf", 'gene_id "g1"; transcript_id "t1"; exon_number 1; tag "basic";', None),
    ("q.gtf", 'gene_id "a;b"; transcript_id "t;1";', None),  # semicolons inside quotes split nothing
    ("q.gff3", 'ID=1;Note="a; b"', None),
    ("n.gff", 'note "a; b"', "GFF/GTF line 1 " + "has attributes in the GFF2 form (tag and value, no '='); they were read "
     "as GTF's and shown as written"),
    ("v1.gff", "touch1", "GFF/GTF line 1 has a one-word group in the GFF version 1 form; it is shown as written"),
    ("t.gtf", LEVEL_GTF + "\t", "GFF/GTF line 1 has tabs after its ninth column; they were ignored"),
])
def test_gtf_and_gff_attribute_forms(tmp_path, name, attributes, note):
    """Attribute columns bedtools reads: each gives its row, the attributes shown as written."""
    report, (page,) = convert(tmp_path, name, f"chr1\tsrc\tgene\t1\t100\t.\t+\t.\t{attributes}\n")
    assert cells_after_header(page, GFF_HEADER) == ["chr1", "src", "gene", "1", "100", ".", "+", ".",
                                                    attributes.rstrip("\t")]
    notes = [w for w in report["warnings"] if not w.startswith("GFF3 version directive")]
    assert notes == ([note] if note else [])


def test_gff_after_track_and_browser_lines(tmp_path):
    text = "browser position chr22:1-25000\nbrowser hide all\ntrack name=reg description=\"R\"\n" \
           "chr22\tTeleGene\tenhancer\t1000\t1100\t500\t+\t.\ttouch1\n"
    report, (page,) = convert(tmp_path, "m.gff", text)
    assert cells_after_header(page, GFF_HEADER)[:3] == ["chr22", "TeleGene", "enhancer"]
    assert "GFF/GTF line 1 is a track or browser line; it was ignored (and 2 more lines)" in report["warnings"]


VCF_HEADER = "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO"


def test_vcf_rows_and_warnings(tmp_path):
    data = f"##fileformat=VCFv4.2\n##INFO=<ID=DP>\n{VCF_HEADER}\tFORMAT\tS1\n1\t+12\t.\tA\tG\t.\t\tDP=3\tGT\t0/1\n"
    report, pages = convert(tmp_path, "a.vcf", data)
    assert report["warnings"] == ["VCF metadata directives were ignored; reference URLs and descriptions were not "
                                  "loaded"]
    assert title(pages[0]) == "VCF variant annotations"
    assert texts(pages[0]) == VCF_HEADER.split("\t") + ["FORMAT", "S1", "1", "+12", ".", "A", "G", ".", "",
                                                        "DP=3", "GT", "0/1"]
    report, _ = convert(tmp_path, "b.vcf", f"{VCF_HEADER}\n1\t5\t.\tA\tG\t9.5\tPASS\t.\n##FASTA\n>x\n")
    assert report["warnings"] == ["embedded VCF ##FASTA sequence data was omitted",
                                  "VCF ##fileformat directive was missing; the tabular header was accepted"]


@pytest.mark.parametrize("text,message", [
    ("#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tInfo\n", "VCF column header at line 1 is invalid"),
    (VCF_HEADER + "".join(f"\tS{i}" for i in range(249)) + "\n", "VCF column header at line 1 is invalid"),
    (f"{VCF_HEADER}\n#again\n", "VCF has duplicate column header at line 2"),
    (f"{VCF_HEADER}\n1\t5\t.\tA\tG\t.\tPASS\n", "VCF line 2 has 7 columns; expected 8"),
    (f"{VCF_HEADER}\n1\t0\t.\tA\tG\t.\tPASS\t.\n", "VCF line 2 POS must be 1-based"),
    (f"{VCF_HEADER}\n1\tx\t.\tA\tG\t.\tPASS\t.\n", "VCF line 2 POS is invalid"),
    (f"{VCF_HEADER}\n1\t5\t.\tA\tG\tinf\tPASS\t.\n", "VCF QUAL is non-finite"),
    (f"{VCF_HEADER}\n1\t5\t\tA\tG\t.\tPASS\t.\n", "VCF line 2 has an empty required field"),
    (f"{VCF_HEADER}\n1\t5\t.\tA\tG\t.\tPASS\ta\u0085b\n", "VCF line 2 contains a control character"),
    (f"{VCF_HEADER}\n1\t5\t.\tA\tG\t.\tPASS\ta\x0bb\n", "VCF line 2 contains a control character"),
    ("##fileformat=VCFv4.2\n1\t5\t.\tA\tG\t.\tPASS\t.\n", "VCF data appears before #CHROM header"),
    ("##fileformat=VCFv4.2\n##FASTA\n", "VCF #CHROM header is missing"),
    (f"{VCF_HEADER}\n", "VCF contains no variant rows"),
])
def test_vcf_errors(tmp_path, text, message):
    assert fails(tmp_path, "e.vcf", text) == "invalid input: " + message


def test_vcf_wide_header_splits_into_column_pages(tmp_path):
    samples = [f"S{i}" for i in range(30)]
    data = VCF_HEADER + "\tFORMAT\t" + "\t".join(samples) + "\n1\t5\t.\tA\tG\t.\tPASS\t.\tGT" + "\t0" * 30 + "\n"
    _, pages = convert(tmp_path, "w.vcf", "##fileformat=VCFv4.3\n" + data)
    assert len(pages) == 2
    assert {title(p) for p in pages} == {"VCF variant annotations"}
