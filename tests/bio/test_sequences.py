"""Sequence records (FASTA, FASTQ, GenBank, UniProt) and alignments (CLUSTAL, Stockholm)
converted end to end: rows, titles, notices, warnings and error messages."""

import pytest

from bio_helpers import convert, desc, fails, page_warnings, source_format, texts, title

FASTA_HEADER = ["ID", "Description", "Length", "GC", "Ambiguous", "Sequence"]
FASTQ_HEADER = ["ID", "Description", "Length", "GC", "Ambiguous", "Quality ASCII range", "Sequence"]
NOTICE = "Sequence text is displayed inertly; no alignment or execution is performed"


def test_fasta_rows_counts_and_comment_lines(tmp_path):
    data = (";old style comment\r\n\r\n>s1  first  sequence  \r\nGGC\r\nCAT\r\n;inside comment\r\n"
            ">gap\n---\n>amb\nacgn\n>prot\nMEEPQ*\n")
    report, (page,) = convert(tmp_path, "a.fa", data)
    assert report["warnings"] == []
    assert (title(page), source_format(page), desc(page)) == ("FASTA sequence records", "fasta", NOTICE)
    assert texts(page) == FASTA_HEADER + [
        "s1", "first  sequence", "6", "66.67%", "0", "GGCCAT",
        "gap", "", "3", "n/a", "3", "---",
        "amb", "", "4", "50.00%", "1", "acgn",
        "prot", "", "6", "0.00%", "6", "MEEPQ*"]


def test_fasta_preview_cut_once_per_file(tmp_path):
    data = ">a\n" + "A" * 512 + "\n>b\n" + "C" * 513 + "\n>c\n" + "G" * 600 + "\n"
    report, (page,) = convert(tmp_path, "p.fasta", data)
    assert report["warnings"].count("FASTA sequence text was truncated to 512 characters per record") == 1
    cells = texts(page)
    assert cells[6 + 5] == "A" * 512
    assert cells[12 + 5] == "C" * 512 + "\u2026"
    assert "FASTA sequence text was truncated to 512 characters per record" in page_warnings(page)


def test_fasta_pages_keep_their_title(tmp_path):
    data = "".join(f">r{i}\nACGT\n" for i in range(101))
    report, pages = convert(tmp_path, "m.fa", data)
    assert len(pages) == 2
    assert [title(p) for p in pages] == ["FASTA sequence records"] * 2
    assert texts(pages[1]) == FASTA_HEADER + ["r100", "", "4", "50.00%", "0", "ACGT"]


def test_fasta_headers_with_a_blank_or_no_identifier(tmp_path):
    """"> seq1 first" names seq1 with its description; a header with no identifier at all keeps
    its record under an empty ID, with a warning."""
    report, (page,) = convert(tmp_path, "t.fa", "> seq1 first\nACGT\n> seq2\nGGCC\n>\nAC\n>  \nGG\n")
    assert texts(page) == FASTA_HEADER + ["seq1", "first", "4", "50.00%", "0", "ACGT",
                                          "seq2", "", "4", "100.00%", "0", "GGCC",
                                          "", "", "2", "50.00%", "0", "AC", "", "", "2", "100.00%", "0", "GG"]
    assert report["warnings"] == ["FASTA record 3 has no identifier; it is listed with an empty ID",
                                  "FASTA record 4 has no identifier; it is listed with an empty ID"]


@pytest.mark.parametrize("data,rows,warnings", [
    # An empty record is kept with length 0 and named in a warning; the file goes on.
    (">a\n>b\nACGT\n", [["a", "", "0", "n/a", "0", ""], ["b", "", "4", "50.00%", "0", "ACGT"]],
     ["FASTA record a is empty; it is listed with length 0"]),
    (">a\n", [["a", "", "0", "n/a", "0", ""]], ["FASTA record a is empty; it is listed with length 0"]),
    (">\n>b\nA\n", [["", "", "0", "n/a", "0", ""], ["b", "", "1", "0.00%", "0", "A"]],
     ["FASTA record 1 has no identifier; it is listed with an empty ID",
      "FASTA record 1 is empty; it is listed with length 0"]),
    # Spaces and tabs that group residues are skipped.
    (">a\nACGTA CGTAC\n", [["a", "", "10", "50.00%", "0", "ACGTACGTAC"]], []),
    (">a\n  AC\tGT  gg \n", [["a", "", "6", "66.67%", "0", "ACGTgg"]], []),
    # '~' is a gap, shown as written.
    (">a\nAC~~GT\n>b\n~~~\n", [["a", "", "6", "50.00%", "2", "AC~~GT"], ["b", "", "3", "n/a", "3", "~~~"]], []),
])
def test_fasta_layouts_other_readers_accept(tmp_path, data, rows, warnings):
    report, (page,) = convert(tmp_path, "v.fa", data)
    assert texts(page) == FASTA_HEADER + [cell for row in rows for cell in row]
    assert sorted(report["warnings"]) == sorted(warnings)


def test_fastq_empty_record_is_kept(tmp_path):
    report, (page,) = convert(tmp_path, "e.fq", "@r1\n+\n@r2\nAC\n+\nII\n")
    assert texts(page)[len(FASTQ_HEADER):][:7] == ["r1", "", "0", "n/a", "0", "n/a", ""]
    assert report["warnings"] == ["FASTQ record r1 is empty; it is listed with length 0"]


@pytest.mark.parametrize("data,message", [
    ("AC\n>a\nAC\n", "invalid input: FASTA sequence appears before a definition line"),
    (">a\nAC'T\n", "invalid input: FASTA sequence contains invalid character '\\''"),
    (">a\nACé\n", "invalid input: FASTA sequence contains invalid character 'é'"),
    (">a\nAC1\n", "invalid input: FASTA sequence contains invalid character '1'"),
    ("\n\n", "invalid input: FASTA contains no sequence records"),
    (">a\n" + "A" * 1048577 + "\n", "safety limit exceeded: sequence line exceeds 1048576 bytes"),
    (b">a\nAC\xff\n", "invalid input: sequence input must be UTF-8/ASCII: 1 byte at offset 5 forms no character (line 2)"),
])
def test_fasta_errors(tmp_path, data, message):
    assert fails(tmp_path, "e.fa", data) == message


def test_fasta_record_limit(tmp_path):
    many = "".join(f">r{i}\nA\n" for i in range(100000))
    report, _ = convert(tmp_path, "ok.fa", many, max_pages=1000)
    assert report["page_count"] == 1000
    assert fails(tmp_path, "over.fa", many + ">x\nA\n", max_pages=2000) == \
        "safety limit exceeded: FASTA exceeds 100000 records"


def test_fastq_rows_multiline_and_quality_range(tmp_path):
    data = "@r1 desc here\nACGT\nNN\n+r1\n!~II\n@#\n\n@r2\nAC\n+\n@+\n"
    report, (page,) = convert(tmp_path, "a.fastq", data)
    assert report["warnings"] == []
    assert (title(page), source_format(page), desc(page)) == ("FASTQ sequence records", "fastq", NOTICE)
    assert texts(page) == FASTQ_HEADER + [
        "r1", "desc here", "6", "33.33%", "2", "33..126", "ACGTNN",
        "r2", "", "2", "50.00%", "0", "43..64", "AC"]


@pytest.mark.parametrize("data,message", [
    ("r1\nACGT\n+\nIIII\n", "FASTQ record 1 must start with '@'"),
    ("@r1\nACGT\n+\nIIII\nx\n", "FASTQ record 2 must start with '@'"),
    ("@r1\nACGT\n", "FASTQ record 1 is missing '+' line"),
    ("@\nACGT\n", "FASTQ record 1 is missing '+' line"),
    ("@\nACGT\n+\nIIII\n", "FASTQ definition line has no identifier"),
    ("@r1\nACGT\n+\nIII\n", "FASTQ quality length does not match sequence length in record 1"),
    ("@r1\nACGT\n+\nIIIII\n", "FASTQ quality length exceeds sequence length in record 1"),
    ("@r1\nACGT\n+\nII I\n", "FASTQ quality contains a non-printable character"),
    ("@r1\nACGT\n+\nII\x7fI\n", "FASTQ quality contains a non-printable character"),
    ("@r1\nAC-T1\n+\nIIIII\n", "FASTQ sequence contains invalid character '1'"),
    ("\n", "FASTQ contains no sequence records"),
])
def test_fastq_errors(tmp_path, data, message):
    assert fails(tmp_path, "e.fq", data).endswith(message)


GENBANK_HEADER = ["Record", "Locus", "Length", "Molecule", "Topology", "Accession", "Definition", "Features",
                  "Sequence length", "Origin preview"]
GENBANK_NOTICE = "GenBank metadata and sequence text are displayed inertly without external lookup"


def genbank_record(locus="LOCUS       SCU49845     12 bp    DNA     linear   PLN 21-JUN-1999", origin=("1 gatcctccat at",)):
    return "\n".join([
        locus,
        "DEFINITION  Saccharomyces cerevisiae TCP1-beta gene,",
        "            partial cds; and Axl2p",
        "            (AXL2).",
        "ACCESSION   U49845   X1",
        "VERSION     U49845.1",
        "FEATURES             Location/Qualifiers",
        "     source          1..5028",
        "                     /organism=\"Saccharomyces cerevisiae\"",
        "     mRNA            <1..>206",
        "                     /product=\"TCP1-beta\"",
        "     CDS             <1..206",
        "ORIGIN",
        *origin,
        "//"]) + "\n"


def test_genbank_rows_and_warnings(tmp_path):
    old = "LOCUS       OLD1         5 bp    mRNA            PRI       01-JAN-1990"
    data = ("##comment\n##another\n" + genbank_record() + genbank_record(old, ("1 acgtt",)).replace("//\n", "")
            + "locus L3 4 bp\nREFERENCE   1\n            not a continuation\n//\n")
    report, (page,) = convert(tmp_path, "a.gb", data)
    assert report["warnings"] == [
        "GenBank preamble metadata was ignored",
        "GenBank record 2 was not terminated by //; the next LOCUS or EOF finalized it",
        "GenBank record 3 has no ORIGIN sequence preview"]
    assert (title(page), source_format(page), desc(page)) == ("GenBank records", "genbank", GENBANK_NOTICE)
    definition = "Saccharomyces cerevisiae TCP1-beta gene, partial cds; and Axl2p (AXL2)."
    assert texts(page) == GENBANK_HEADER + [
        "1", "SCU49845", "12", "DNA", "linear", "U49845 X1", definition, "3", "12", "gatcctccatat",
        "2", "OLD1", "5", "mRNA", "PRI", "U49845 X1", definition, "3", "5", "acgtt",
        "3", "L3", "4", "", "", "", "", "0", "0", ""]


def test_genbank_length_mismatch_and_long_origin(tmp_path):
    seq = "a" * 513
    lines = [f"{i + 1} {seq[i:i + 60]}" for i in range(0, 513, 60)]
    report, (page,) = convert(tmp_path, "l.gbk", genbank_record(origin=lines))
    assert report["warnings"] == ["GenBank record 1 ORIGIN length 513 differs from LOCUS length 12"]
    assert texts(page)[-1] == "a" * 512 + "\u2026"
    lettered = genbank_record("LOCUS       X     12x bp    DNA", ("1 acg",))
    assert convert(tmp_path, "n.gbk", lettered)[0]["warnings"] == []


@pytest.mark.parametrize("data,message", [
    ("//\nstray\n", "invalid input: GenBank line 1 appeared before LOCUS"),
    (genbank_record() + "stray\n", "invalid input: GenBank line 16 appeared before LOCUS"),
    ("LOCUS\n", "invalid input: GenBank LOCUS line 1 is missing a locus name"),
    ("LOCUS a 1\nORIGIN\nx acgt\n", "invalid input: GenBank ORIGIN line 3 has an invalid position"),
    ("LOCUS a 1\nORIGIN\n1 ac1t\n", "invalid input: GenBank ORIGIN line 3 contains a non-sequence character"),
    ("LOCUS a 1\nORIGIN\n1 ac*t\n", "invalid input: GenBank ORIGIN line 3 contains a non-sequence character"),
    ("LOCUS a 1\nDEFINITION  two\twords\n", "invalid input: GenBank definition contains a control character"),
    ("LOCUS a 1\nDEFINITION  " + "x" * 65537 + "\n", "safety limit exceeded: GenBank definition exceeds 65536 bytes"),
    ("\n", "invalid input: GenBank input contains no records"),
])
def test_genbank_errors(tmp_path, data, message):
    assert fails(tmp_path, "e.gb", data) == message


UNIPROT_HEADER = ["Record", "Entry", "Review", "Accession", "Protein name", "Gene", "Organism", "Declared length",
                  "Features", "Sequence length", "SQ preview"]
UNIPROT_NOTICE = "UniProt annotations and sequence text are displayed inertly without external lookup"


def test_uniprot_rows_and_warnings(tmp_path):
    data = "\n".join([
        "ID   TEST_HUMAN              Reviewed;          12 AA.",
        "AC   P12345; Q99999;",
        "AC   Q88888;",
        "DE   RecName: Full=Test protein;",
        "GN   Name=TST;",
        "OS   Homo sapiens",
        "OC   Eukaryota; Metazoa.",
        "     (Human).",
        "DR   EMBL; X1; -.",
        "FT   DOMAIN          1..5",
        "FT                   /note=\"x\"",
        "FT   CHAIN           1..12",
        "SQ   SEQUENCE   12 AA;  1000 MW;  ABCD CRC64;",
        "     MKTAYIAK QRQI 12",
        "//",
        "ID   T2_MOUSE    unreviewed;   3 AA.",
        "SQ   SEQUENCE   3 AA;",
        "     MK 2",
        "ID   T3_YEAST    Reviewed;   5 AA.",
        ""])
    report, (page,) = convert(tmp_path, "u.dat", data)
    assert report["warnings"] == [
        "UniProt record 2 was not terminated by //; the next ID or EOF finalized it",
        "UniProt record 2 sequence length 2 differs from declared length 3",
        "UniProt record 3 was not terminated by //; the next ID or EOF finalized it",
        "UniProt record 3 has no SQ sequence preview",
        "UniProt cross-reference and descriptive metadata lines were ignored or kept inert"]
    assert (title(page), source_format(page), desc(page)) == ("UniProtKB protein records", "uniprot", UNIPROT_NOTICE)
    assert texts(page) == UNIPROT_HEADER + [
        "1", "TEST_HUMAN", "Reviewed", "P12345; Q99999; Q88888;", "RecName: Full=Test protein;", "Name=TST;",
        "Homo sapiens (Human).", "12 AA;", "2", "12", "MKTAYIAKQRQI",
        "2", "T2_MOUSE", "Unreviewed", "", "", "", "", "3 AA;", "0", "2", "MK",
        "3", "T3_YEAST", "Reviewed", "", "", "", "", "5", "0", "0", ""]


def test_uniprot_sequence_lines_carry_no_count(tmp_path):
    """A real UniProt entry: its sequence lines are residue groups only, with no closing count."""
    data = ("ID   TEST_HUMAN  Reviewed;  10 AA.\nAC   P12345;\nDE   RecName: Full=Test;\nOS   Homo sapiens.\n"
            "SQ   SEQUENCE   10 AA;  1165 MW;  0A1B2C3D4E5F6A7B CRC64;\n     MKTAYIAKQR\n//\n")
    report, (page,) = convert(tmp_path, "t.uniprot", data)
    assert report["source_format"] == "uniprot" and report["warnings"] == []
    assert texts(page)[len(UNIPROT_HEADER):] == ["1", "TEST_HUMAN", "Reviewed", "P12345;", "RecName: Full=Test;", "",
                                                  "Homo sapiens.", "10 AA;", "0", "10", "MKTAYIAKQR"]
    _, (page,) = convert(tmp_path, "g.dat", data.replace("MKTAYIAKQR", "MKTAY IAKQR"))
    assert texts(page)[-2:] == ["10", "MKTAYIAKQR"]


OLD_UNIPROT = ("ID   TEST_HUMAN              STANDARD;      PRT;    10 AA.\nAC   P12345;\nDE   Test protein.\n"
               "OS   Homo sapiens (Human).\nSQ   SEQUENCE   10 AA;  1165 MW;  0A1B2C3D4E5F6A7B CRC64;\n     MKTAYIAKQR\n//\n")


@pytest.mark.parametrize("data, review", [
    (OLD_UNIPROT, "Reviewed"),
    (OLD_UNIPROT.replace("STANDARD;     ", "PRELIMINARY;"), "Unreviewed"),
    (OLD_UNIPROT.lower().replace("mktayiakqr", "MKTAYIAKQR").replace("id   test_human", "ID   TEST_HUMAN"), "Reviewed"),
])
@pytest.mark.parametrize("name", ["t.uniprot", "t.sp", "t.dat", "entry"])
def test_uniprot_entries_of_the_older_layout(tmp_path, data, review, name):
    """The older data classes with the molecule type PRT are UniProt entries, by name and by
    content (a .sp file is no SPICE deck when it holds one)."""
    report, (page,) = convert(tmp_path, name, data)
    assert report["source_format"] == "uniprot"
    assert texts(page)[len(UNIPROT_HEADER):][:3] == ["1", "TEST_HUMAN", review]
    assert texts(page)[-2:] == ["10", "MKTAYIAKQR"]


def test_embl_entry_of_the_older_layout_stays_embl(tmp_path):
    data = "ID   X56734   standard; DNA; PLN; 8 BP.\nSQ   Sequence 8 BP;\n     acgtacgt 8\n//\n"
    report, _ = convert(tmp_path, "entry", data)
    assert report["source_format"] == "embl"


@pytest.mark.parametrize("data,message", [
    ("ID   X Reviewed; 2 AA.\n//\nAC   P1;\n", "invalid input: UniProt line 3 appeared before ID"),
    ("ID   X Reviewed; 2 AA.\n//\nID   X  Pending;  5 AA.\n", "invalid input: UniProt line 3 appeared before ID"),
    ("ID   X Reviewed; 2 AA.\nSQ   SEQUENCE 2 AA;\n     M1K 2\n",
     "invalid input: UniProt SQ line 3 contains a non-sequence character"),
    ("ID   X Reviewed; 2 AA.\nOS   a\tb\n", "invalid input: UniProt organism contains a control character"),
])
def test_uniprot_errors(tmp_path, data, message):
    assert fails(tmp_path, "e.dat", data) == message


CLUSTAL_NOTICE = "CLUSTAL sequence and consensus text is displayed inertly without external lookup"


def test_clustal_blocks_join_and_ruler_lines_warn(tmp_path):
    data = ("\r\n  clustal W (1.83) multiple sequence alignment\r\r\n\n"
            "seqA   AC-GT 5\nseqa   ACCGT\n7      ACGT.\n       ** *:\n\n"
            "1 60\nseqA   TT\nseqa   T-\n7      AA\n")
    report, (page,) = convert(tmp_path, "a.aln", data)
    assert report["warnings"] == ["CLUSTAL header numbering and consensus lines were ignored or kept inert"]
    assert (title(page), source_format(page), desc(page)) == ("CLUSTAL multiple alignments", "clustal", CLUSTAL_NOTICE)
    assert texts(page) == ["Sequence", "Aligned length", "Preview",
                           "seqA", "7", "AC-GTTT", "seqa", "7", "ACCGTT-", "7", "7", "ACGT.AA"]


def test_clustal_preview_and_pages(tmp_path):
    data = "CLUSTAL\n" + "".join(f"s{i} {'A' * 513}\n" for i in range(101))
    report, pages = convert(tmp_path, "p.aln", data)
    # CLUSTAL itself adds no warning for the cut preview.
    assert report["warnings"] == []
    assert len(pages) == 2
    assert texts(pages[0])[5] == "A" * 512 + "\u2026"
    assert texts(pages[1]) == ["Sequence", "Aligned length", "Preview", "s100", "513", "A" * 512 + "\u2026"]


@pytest.mark.parametrize("header", [
    "CLUSTAL W (1.83) multiple sequence alignment",
    "MUSCLE (3.8) multiple sequence alignment",
    "PROBCONS version 1.12 multiple sequence alignment",
])
@pytest.mark.parametrize("name", ["a.aln", "alignment"])
def test_clustal_headers_of_other_aligners(tmp_path, header, name):
    """The aligners that write the layout under their own name are read, by name and by content."""
    report, (page,) = convert(tmp_path, name, header + "\n\nseqA   AC-GT\nseqB   ACCGT\n       ** **\n")
    assert source_format(page) == "clustal"
    assert texts(page) == ["Sequence", "Aligned length", "Preview", "seqA", "5", "AC-GT", "seqB", "5", "ACCGT"]


@pytest.mark.parametrize("data,message", [
    ("\n\n", "invalid input: CLUSTAL input contains no sequence alignment"),
    ("CLUSTAL W\n", "invalid input: CLUSTAL input contains no sequence alignment"),
    ("# CLUSTAL\n", "invalid input: CLUSTAL line 1 must start with a CLUSTAL header"),
    ("MUSCLEMAN\na AC\n", "invalid input: CLUSTAL line 1 must start with a CLUSTAL header"),
    ("CLUSTAL\na AC -5\n", "invalid input: CLUSTAL line 2 has an invalid residue count"),
    ("CLUSTAL\na AC 5x\n", "invalid input: CLUSTAL line 2 has an invalid residue count"),
    ("CLUSTAL\nlonely\n", "invalid input: CLUSTAL sequence line 2 must contain a name, segment, and optional residue count"),
    ("CLUSTAL\na AC 1 2\n", "invalid input: CLUSTAL sequence line 2 must contain a name, segment, and optional residue count"),
    ("CLUSTAL\na A#C\n", "invalid input: CLUSTAL sequence on line 2 contains a non-printable or '#' character"),
    ("CLUSTAL\na AC\nb ACG\n", "invalid input: CLUSTAL sequences have inconsistent aligned lengths"),
    ("CLUSTAL\n" + "n" * 4097 + " AC\n", "safety limit exceeded: CLUSTAL sequence name on line 2 exceeds 4096 bytes"),
])
def test_clustal_errors(tmp_path, data, message):
    assert fails(tmp_path, "e.aln", data) == message


STOCKHOLM_NOTICE = "Stockholm sequence and annotation text is displayed inertly without external lookup"


def test_stockholm_alignments_numbered_and_warnings(tmp_path):
    data = ("# stockholm 1.0\r\n#=GF ID test\r\nseq1 AC-G\r\nseq2 ACTG\r\nseq1 TT\r\nseq2 TT\r\n#=GC SS_cons ....\r\n//\r\n"
            "# STOCKHOLM 1.1\nseq1 GG\n# STOCKHOLM 1.0\nseq1 A\n# STOCKHOLM 1.0\nzz C\n")
    report, (page,) = convert(tmp_path, "a.sto", data)
    assert report["warnings"] == [
        "Stockholm alignment header appeared before //; the previous alignment was finalized",
        "Stockholm GF/GS/GC/GR and comment annotation lines were ignored or kept inert"]
    assert (title(page), source_format(page), desc(page)) == \
        ("Stockholm multiple alignments", "stockholm", STOCKHOLM_NOTICE)
    assert texts(page) == ["Alignment", "Sequence", "Aligned length", "Preview",
                           "1", "seq1", "6", "AC-GTT", "1", "seq2", "6", "ACTGTT",
                           "2", "seq1", "2", "GG", "3", "seq1", "1", "A", "4", "zz", "1", "C"]


def test_stockholm_preview_warning(tmp_path):
    report, _ = convert(tmp_path, "a.sth", "# STOCKHOLM 1.0\ns " + "A" * 512 + "\n//\n")
    assert report["warnings"] == []
    report, _ = convert(tmp_path, "b.sth", "# STOCKHOLM 1.0\ns " + "A" * 513 + "\n//\n")
    assert "Stockholm sequence previews were truncated to 512 characters" in report["warnings"]


@pytest.mark.parametrize("data,message", [
    ("# STOCKHOLM 2.0\n", "invalid input: Stockholm line 1 has unsupported version \"2.0\""),
    ("# STOCKHOLM 1.0\n//\n", "invalid input: Stockholm alignment 1 contains no sequence rows"),
    ("# STOCKHOLM 1.0\n", "invalid input: Stockholm final alignment contains no sequence rows"),
    ("# STOCKHOLM 1.0\ns AC\n//\n//\n", "invalid input: Stockholm line 4 terminator appeared before a header"),
    ("# STOCKHOLM 1.0\ns AC\n//\n#=GF x\n", "invalid input: Stockholm annotation on line 4 appeared before a header"),
    ("# STOCKHOLM 1.0\ns AC\n//\nt AC\n", "invalid input: Stockholm sequence row on line 4 appeared before a header"),
    ("# STOCKHOLM 1.0\ns AC 12\n", "invalid input: Stockholm sequence line 2 must contain exactly a name and sequence"),
    ("# STOCKHOLM 1.0\ns A\x01C\n", "invalid input: Stockholm sequence on line 2 contains a non-printable or '#' character"),
    ("# STOCKHOLM 1.0\ns AC\nt A\n", "invalid input: Stockholm alignment 1 has inconsistent sequence lengths"),
])
def test_stockholm_errors(tmp_path, data, message):
    assert fails(tmp_path, "e.sto", data) == message
