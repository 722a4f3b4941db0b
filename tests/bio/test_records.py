"""Alignment and record files (SAM, MAF, EMBL, DIF, ARFF) converted end to end: rows,
titles, notices, warnings and error messages."""

import pytest

from bio_helpers import convert, desc, fails, page_warnings, source_format, texts, title

SAM_HEADER = ["QNAME", "FLAG", "RNAME", "POS", "MAPQ", "CIGAR", "RNEXT", "PNEXT", "TLEN", "SEQ", "QUAL", "OPTIONAL"]


def sam_line(**over):
    fields = dict(qname="r1", flag="0", rname="chr1", pos="5", mapq="60", cigar="4M", rnext="*", pnext="0",
                  tlen="0", seq="ACGT", qual="IIII")
    fields.update(over)
    return "\t".join(fields.values())


def test_sam_rows_optional_cell_and_warnings(tmp_path):
    data = ("@HD\tVN:1.6\n@CO\tsee HTTP://example.org\n@CO\tagain https://x\n@PG\tID:a\tCL:http://y\n"
            + sam_line() + "\tNM:i:0\tMD:Z:10\tXA:Z:a:b\tnm:i:0\r\n\n" + sam_line(qname="r2") + "\r\r\n")
    report, pages = convert(tmp_path, "a.sam", data)
    assert report["warnings"] == ["SAM header comments containing URLs were retained as inert metadata",
                                  "SAM header metadata was ignored for rendering"]
    (page,) = pages
    assert (title(page), source_format(page)) == ("SAM alignment records", "sam")
    assert desc(page) == "SAM alignment columns are displayed inertly; no reference or alignment analysis is performed"
    assert texts(page) == SAM_HEADER + sam_line().split("\t") + ["NM:i:0 MD:Z:10 XA:Z:a:b nm:i:0"] \
        + sam_line(qname="r2").split("\t") + [""]


@pytest.mark.parametrize("line,message", [
    (sam_line(mapq="256"), "SAM line 1 MAPQ exceeds 255"),
    (sam_line(mapq="-1"), "SAM line 1 MAPQ is invalid"),
    (sam_line(mapq=""), "SAM line 1 MAPQ is invalid"),
    (sam_line(cigar="M10"), "SAM line 1 CIGAR is invalid"),
    (sam_line(cigar="10m"), "SAM line 1 CIGAR is invalid"),
    (sam_line(cigar="10M5"), "SAM line 1 CIGAR is incomplete"),
    (sam_line(cigar=""), "SAM line 1 CIGAR is incomplete"),
    (sam_line(tlen="-"), "SAM line 1 TLEN is invalid"),
    (sam_line(seq="*", qual="II"), "SAM line 1 QUAL is present while SEQ is '*'"),
    (sam_line(seq="AC", qual="I"), "SAM line 1 QUAL length does not match SEQ"),
    (sam_line(seq="AC-T"), "SAM SEQ on line 1 contains an invalid base"),
    (sam_line(qname="a b"), "SAM line 1 QNAME is invalid"),
    (sam_line(flag="65536"), "SAM line 1 FLAG is invalid"),
    (sam_line(pos="x"), "SAM line 1 POS is invalid"),
    (sam_line(rname=""), "SAM line 1 RNAME is invalid"),
    (sam_line(pnext="-1"), "SAM line 1 PNEXT is invalid"),
    (sam_line() + "\tNM:i:0\tNM:i:1", "SAM line 1 optional tag is invalid or duplicated: NM"),
    (sam_line() + "\tX:i:1", "SAM line 1 optional tag is invalid or duplicated"),
    (sam_line() + "\tXY:ii:1", "SAM line 1 optional tag is invalid or duplicated"),
    (sam_line() + "\tXY:i:", "SAM line 1 optional tag is invalid or duplicated"),
    (sam_line() + "\t1Y:i:5", "SAM line 1 optional tag is invalid or duplicated"),
    (sam_line(rnext="a\rb"), "SAM line 1 contains a control character"),
    ("@HD\tVN:1.6\n" + sam_line() + "\n   ", "SAM alignment line 3 must contain 11\u2013256 tab-separated columns"),
    (sam_line() + "\tNM:i:0" * 246, "SAM alignment line 1 must contain 11\u2013256 tab-separated columns"),
    ("@HD\tVN:1.6", "SAM contains no alignment records"),
])
def test_sam_errors(tmp_path, line, message):
    assert fails(tmp_path, "e.sam", line + "\n") == "invalid input: " + message


def test_sam_cigar_operation_limit(tmp_path):
    # The operation count is checked before the field size: 65535 operations pass it and
    # then meet the 65536-byte field limit.
    assert fails(tmp_path, "ok.sam", sam_line(cigar="1M" * 65535, seq="*", qual="*") + "\n") == (
        "safety limit exceeded: SAM line 1 field exceeds 65536 bytes")
    assert fails(tmp_path, "big.sam", sam_line(cigar="1M" * 65536, seq="*", qual="*") + "\n") == (
        "safety limit exceeded: SAM line 1 CIGAR has too many operators")


def test_sam_pages_of_100(tmp_path):
    data = "".join(sam_line(qname=f"r{i}") + "\n" for i in range(250))
    _, pages = convert(tmp_path, "m.sam", data)
    assert len(pages) == 3 and {title(p) for p in pages} == {"SAM alignment records"}


MAF_HEADER = ["Block", "Source", "Start", "Size", "Strand", "Source size", "Score", "Sequence"]
MAF_IGNORED = "MAF comments and optional block/quality metadata were ignored or kept inert"


def test_maf_rows_scores_and_warnings(tmp_path):
    data = ("##maf version=1\na score=23262.0\ns hg.chr1  +0010 4 + 100 AC-GT\ni hg.chr1 C 0 C 0\n"
            "s mm.chr2\t5\t5\t-\t200\tAC-GT\na\ns x 0 1 + 9 " + "a" * 600 + "\n")
    report, pages = convert(tmp_path, "a.maf", data)
    assert report["warnings"] == ["MAF line 5 ungapped sequence length differs from declared size",
                                  "MAF block began before the previous block separator; rows were kept in source order",
                                  "MAF line 7 ungapped sequence length differs from declared size",
                                  MAF_IGNORED]
    (page,) = pages
    assert (title(page), desc(page)) == ("MAF multiple alignments",
                                         "MAF alignment sequence rows are displayed inertly without reference lookup")
    assert texts(page) == MAF_HEADER + ["1", "hg.chr1", "10", "4", "+", "100", "23262.0", "AC-GT",
                                        "1", "mm.chr2", "5", "5", "-", "200", "23262.0", "AC-GT",
                                        "2", "x", "0", "1", "+", "9", "", "a" * 512 + "\u2026"]


def test_maf_length_warnings_are_bounded(tmp_path):
    data = "a\n" + "".join(f"s x{i} 0 9 + 9 AC\n" for i in range(30))
    report, pages = convert(tmp_path, "w.maf", data)
    assert len(report["warnings"]) == 21
    assert report["warnings"][-1] == ("10 further MAF sequence lines have ungapped lengths that differ from their "
                                      "declared sizes")
    assert page_warnings(pages[0]) == report["warnings"]


@pytest.mark.parametrize("text,message", [
    ("s x 0 1 + 9 A\n", "MAF sequence line 1 must contain seven fields inside an alignment block"),
    ("a\n\ns x 0 1 + 9 A\n", "MAF sequence line 3 must contain seven fields inside an alignment block"),
    ("a\ns x 0 1 + 9 A B\n", "MAF sequence line 2 must contain seven fields inside an alignment block"),
    ("a\ns x 0 1 . 9 A\n", "MAF line 2 strand is invalid"),
    ("a\ns x -1 1 + 9 A\n", "MAF line 2 start is invalid"),
    ("a\ns x 0 1 + 9 A1\n", "MAF line 2 sequence contains an invalid character"),
    ("##maf\na score=1\n", "MAF contains no sequence rows"),
])
def test_maf_errors(tmp_path, text, message):
    assert fails(tmp_path, "e.maf", text) == "invalid input: " + message


EMBL_HEADER = ["Record", "ID", "Declared length", "Molecule", "Topology", "Accession", "Description", "Features",
               "Sequence length", "SQ preview"]


def embl_record(bases, ident="X56734; SV 1; linear; mRNA; STD; PLN; 1859 BP."):
    lines = [f"ID   {ident}", "XX", "AC   X1;", "AC   X2;", "DE   Trifolium repens", "DE   mRNA",
             "FT   source          1..1859", "FT                   /organism=\"T\"", "FT   CDS             14..1495",
             "SQ   Sequence 1859 BP; 609 A; 314 C; 355 G; 581 T; 0 other;"]
    for start in range(0, len(bases), 60):
        chunk = bases[start:start + 60]
        lines.append("     " + " ".join(chunk[i:i + 10] for i in range(0, len(chunk), 10))
                     + f" {start + len(chunk)}")
    return "\n".join(lines) + "\n//\n"


def test_embl_standard_record(tmp_path):
    report, pages = convert(tmp_path, "a.embl", "CC   preamble\n" + embl_record("acgt" * 464 + "acg"))
    assert report["warnings"] == ["EMBL preamble metadata was ignored"]
    (page,) = pages
    assert (title(page), desc(page)) == ("EMBL-Bank records",
                                         "EMBL metadata and sequence text are displayed inertly without external lookup")
    cells = texts(page)
    assert cells[:10] == EMBL_HEADER
    assert cells[10:19] == ["1", "X56734", "Sequence 1859 BP", "mRNA", "linear", "X1; X2;", "Trifolium repens mRNA",
                            "2", "1859"]
    assert cells[19] == ("acgt" * 128) + "\u2026"


def test_embl_warnings(tmp_path):
    report, _ = convert(tmp_path, "b.embl", embl_record("a" * 1860))
    assert report["warnings"] == ["EMBL record 1 SQ length 1860 differs from declared length 1859"]
    report, pages = convert(tmp_path, "c.embl", "ID   X; linear; genomic DNA; 20 BP\nID   Y\nSQ   x\n"
                            "     gatc gatc 8\n     8 gatc 12\n")
    assert report["warnings"] == ["EMBL record 1 was not terminated by //; the next ID or EOF finalized it",
                                  "EMBL record 1 has no SQ sequence preview",
                                  "EMBL record 2 was not terminated by //; the next ID or EOF finalized it"]
    cells = texts(pages[0])[10:]
    assert cells[:5] == ["1", "X", "20 BP", "genomic DNA", "linear"]
    assert cells[10:] == ["2", "Y", "", "", "", "", "", "0", "12", "gatcgatcgatc"]


@pytest.mark.parametrize("text,message", [
    ("id   X;\n", "EMBL ID line has no identifier"),
    ("ID   ;x\n", "EMBL ID line has no identifier"),
    ("OS   x\n", "EMBL line 1 appeared before ID"),
    ("ID   X\nSQ   \n     gatc x1\n", "EMBL SQ line 3 contains a non-sequence character"),
    ("ID   X\nSQ   \n     ga1c 4\n", "EMBL SQ line 3 contains a non-sequence character"),
    ("XX\nXX\n", "EMBL input contains no records"),
    ("ID   X\nDE   a\x01b\n", "EMBL description contains a control character"),
])
def test_embl_errors(tmp_path, text, message):
    assert fails(tmp_path, "e.embl", text) == "invalid input: " + message


def dif(*tuples, header="TABLE\n0,1\n\"\"\nVECTORS\n0,2\n\"\"\nTUPLES\n0,3\n\"\"\nDATA\n0,0\n\"\"\n", eod=True):
    body = ""
    for row in tuples:
        body += "-1,0\nBOT\n"
        for cell in row:
            body += cell + "\n"
    return header + body + ("-1,0\nEOD\n" if eod else "")


def test_dif_standard_file(tmp_path):
    data = dif(['1,0\n"Name"', '1,0\n"Qty"'], ['1,0\n"say ""hi"""', "0,3.0\nV"], ["1,0\nx", "0,-0\nV"])
    report, pages = convert(tmp_path, "a.dif", data)
    assert report["warnings"] == []
    (page,) = pages
    assert (title(page), desc(page), source_format(page)) == (
        "DIF spreadsheet", "DIF data interchange table with inert cached values", "dif")
    assert texts(page) == ["Name", "Qty", 'say "hi"', "3", "x", "-0"]


def test_dif_values_and_warnings(tmp_path):
    data = dif(["0,1e-4\nV", "0,0\nTRUE", "1,0\nz"], ["0,5\nNA"], ["-1,0\nBOX"],
               header="TABLE\n0,1\n\"\"\nVECTORS\n0,1\n\"\"\nTUPLES\n0,1\n\"\"\n\n0,0\n\"\"\nDATA\n0,0\n\"\"\n",
               eod=False)
    report, pages = convert(tmp_path, "b.dif", data)
    assert report["warnings"] == ["DIF EOD marker was missing; input ended after data",
                                  "DIF nonstandard header records were ignored",
                                  "DIF nonstandard data directives were ignored",
                                  "DIF data rows exceeded the advisory TUPLES count",
                                  "DIF data columns exceeded the advisory VECTORS count"]
    assert texts(pages[0]) == ["0.0001", "true", "z", "NA", "", "", "", "", ""]


@pytest.mark.parametrize("text,message", [
    (dif(['1,0\n"unterminated']), "invalid input: DIF data value string quote is unterminated"),
    ("table\n0,1\n\"\"\n", 'invalid input: DIF header keyword "table" is invalid'),
    ("TABLE\n0,1\n\"\"\nVECTORS\n0,2\n\"\"\nDATA\n0,0\n\"\"\n",
     "invalid input: DIF header must contain TABLE, VECTORS, TUPLES, and DATA"),
    ("TABLE\n0,1\n\"\"\nVECTORS\n0,2.5\n\"\"\n", "invalid input: DIF vectors count is invalid"),
    ("TABLE\n0,1\n\"\"\nVECTORS\n0,300\n\"\"\n", "safety limit exceeded: DIF vectors count exceeds configured limit"),
    ("TABLE\n0,1\n\"\"\n\nVECTORS\n0,1\n\"\"\n", 'invalid input: DIF header pair "VECTORS" is invalid'),
    (dif() + "", "invalid input: DIF contains no data tuples"),
    (dif(["2,0\nx"]), "unsupported input: DIF value type 2 is unsupported"),
    (dif(["1,0\nx"], eod=False) + "\n\n", "invalid input: DIF data value pair is missing"),
    (dif(["1,0\nx"] * 257), "safety limit exceeded: DIF exceeds 256 columns"),
])
def test_dif_errors(tmp_path, text, message):
    assert fails(tmp_path, "e.dif", text) == message


def test_dif_value_before_bot(tmp_path):
    text = "TABLE\n0,1\n\"\"\nVECTORS\n0,2\n\"\"\nTUPLES\n0,3\n\"\"\nDATA\n0,0\n\"\"\n1,0\nx\n"
    assert fails(tmp_path, "b.dif", text) == "invalid input: DIF data value appears before BOT"


def test_arff_dense_sparse_and_names(tmp_path):
    data = ("\ufeff% comment\n@RELATION weather\n@Attribute 'my attr' numeric\n@attribute 'it\\'s' string\n"
            "@attribute x {a,b}\n@attribute D date yyyy\n@comment x\n@DATA\n1,'b,c',a,? % tail\n"
            "{1 x, 3 \"a b\"}\n{}\n")
    report, pages = convert(tmp_path, "a.arff", data)
    assert report["warnings"] == ["ARFF header directive '@comment' was ignored"]
    (page,) = pages
    assert (title(page), desc(page)) == ("ARFF \u2014 weather", "ARFF relation 'weather' dataset table")
    assert texts(page) == ["my attr (numeric)", "it's (string)", "x (nominal {a,b})", "D (date yyyy)",
                           "1", "b,c", "a", "?", "0", "x", "0", "a b", "0", "0", "0", "0"]


@pytest.mark.parametrize("text,message", [
    ("", "invalid input: ARFF is missing @relation"),
    ("@relation ''\n@attribute a numeric\n", "invalid input: ARFF @attribute appears before @relation at line 2"),
    ("@relation r\n@attribute x {a, b\n", "invalid input: ARFF nominal type is not closed at line 2"),
    ("@relation r\n@attribute a numeric\n@attribute a real\n", "invalid input: ARFF declares duplicate attribute 'a'"),
    ("@relation r\n@attribute a relational\n",
     "unsupported input: ARFF relational attributes are unsupported; flat attributes are required"),
    ("@relation r\n@attribute a numeric\n@data\n1,2\n",
     "invalid input: ARFF dense record at line 4 has 2 values; expected 1"),
    ("@relation r\n@attribute a numeric\n@data\n{0 1, 0 2}\n", "invalid input: ARFF sparse index 0 is repeated at line 4"),
    ("@relation r\n@attribute a numeric\n@data\n{3 1}\n",
     "invalid input: ARFF sparse index 3 is outside 1 columns at line 4"),
    ("@relation r\n@attribute a numeric\n@data\n'open\n", "invalid input: ARFF data value quote is not closed"),
    ("@relation r x\n", "invalid input: ARFF relation has trailing content at line 1"),
    ("@relation r\n@attribute a numeric\n", "invalid input: ARFF is missing @data"),
    ("@relation r\n@end\n", "unsupported input: ARFF relational attribute sections are unsupported"),
])
def test_arff_errors(tmp_path, text, message):
    assert fails(tmp_path, "e.arff", text) == message


def test_arff_after_data_at_lines_are_records(tmp_path):
    _, pages = convert(tmp_path, "d.arff", "@relation r\n@attribute a string\n@data\n@attribute y numeric\n")
    assert texts(pages[0]) == ["a (string)", "@attribute y numeric"]
