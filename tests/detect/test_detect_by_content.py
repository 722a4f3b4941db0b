"""Extensionless text inputs recognised by their content reach the format id of their
sniffer (bioinformatics, bibliography, electronics, graphs, records and SBOMs)."""

import pytest

from detect_cases import detected_format

CASES = [
    ("vcf", "##fileformat=VCFv4.2\n#CHROM\tPOS\tID\tREF\tALT\n"),
    ("fasta", ">seq1 description\nACGT\n"),
    ("genbank", "LOCUS       SCU49845     5028 bp    DNA             PLN       21-JUN-1999\n"),
    ("bib", "% refs\n@article{knuth1984,\n  title={x}}\n"),
    ("po", "# comment\nmsgid \"\"\nmsgstr \"\"\n"),
    ("clustal", "clustal W (1.83) multiple sequence alignment\n"),
    ("nexus", "#nexus\nbegin trees;\n"),
    ("kicad_pcb", "(kicad_pcb (version 20221018) (generator pcbnew))"),
    ("gexf", '<?xml version="1.0"?><gexf version="1.3"><graph><nodes><node id="1"/></nodes></graph></gexf>'),
    ("sarif", '{"version":"2.1.0","runs":[{"tool":{}}]}'),
    ("cyclonedx", '{"bomFormat":"CycloneDX","specVersion":"1.5"}'),
    ("tei", '<TEI xmlns="http://www.tei-c.org/ns/1.0"><teiHeader/></TEI>'),
    ("xliff", '<x:xliff xmlns:x="urn:oasis:names:tc:xliff:document:2.0"/>'),
    ("vcard", "BEGIN:VCARD\r\nVERSION:4.0\r\nEND:VCARD\r\n"),
    ("mbox", "From alice@example.com Mon Jan  1 12:00:00 2024\nSubject: x\n\nbody\n"),
    ("docbook", '<article xmlns="http://docbook.org/ns/docbook" version="5.0"><title>x</title></article>'),
    ("spdx", '{"spdxVersion":"SPDX-2.3","SPDXID":"SPDXRef-DOCUMENT","packages":[]}'),
    ("har", '{"log":{"version":"1.2","entries":[]}}'),
]


@pytest.mark.parametrize("format_id,text", CASES, ids=[c[0] for c in CASES])
def test_extensionless_input_reaches_its_format(tmp_path, format_id, text):
    assert detected_format(tmp_path, text) == format_id


# Markup whose text happens to pass the keyword tests of early text-language rows: an SVG
# transform "translate(" with a ';' in a style (OpenSCAD's call test), a CSS "rotate(" in an
# HTML page, and an HTML page with a "<body>" line and a word holding "sat" (ACIS SAT's
# marker and entity-line tests). Markup is never source of those languages.
MARKUP_CASES = [
    ("svg", '<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">'
            '<g transform="translate(1,2)"><rect width="5" height="5" style="fill:red;stroke:none"/></g></svg>'),
    ("svg", '<?xml version="1.0"?>\n<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4">\n'
            '<path d="M0 0H4" transform="rotate(45)" style="stroke:#000;fill:none"/>\n</svg>\n'),
    ("html", "<!DOCTYPE html>\n<html>\n<head><style>.a{transform:rotate(3deg);}</style></head>\n"
             "<body><p>x</p></body></html>\n"),
    ("html", "<!DOCTYPE html>\n<html>\n<head><title>Customer conversation notes</title></head>\n<body>\n"
             "<p>Hi</p>\n</body>\n</html>\n"),
]


@pytest.mark.parametrize("format_id,text", MARKUP_CASES, ids=[f"{c[0]}-{i}" for i, c in enumerate(MARKUP_CASES)])
def test_markup_is_not_taken_for_a_text_language(tmp_path, format_id, text):
    assert detected_format(tmp_path, text) == format_id


# Text holding the word "MOBILE" or "AUTOMOBILE" is no Mobipocket book, which is binary.
MOBI_WORD_CASES = [
    ("csv", "name,phone_type\nalice,MOBILE\nbob,HOME\n"),
    ("json", '{"contact": {"type": "MOBILE"}}'),
    ("markdown", "# Fleet\n\nAUTOMOBILE list\n\n## Cars\n"),
]


@pytest.mark.parametrize("format_id,text", MOBI_WORD_CASES, ids=[c[0] for c in MOBI_WORD_CASES])
def test_text_with_a_mobi_word_keeps_its_format(tmp_path, format_id, text):
    assert detected_format(tmp_path, text) == format_id


# Extension-less mails and notes whose head holds "Sat" (a Saturday's Date line) and a line
# opening with an ACIS entity name were once taken for ACIS SAT models; SAT asks for its
# version and product lines at the start of the file, and a mail head is mail.
SAT_LOOKALIKE_CASES = [
    ("eml", "From: Ann <ann@example.org>\nTo: Bob <bob@example.org>\nDate: Sat, 14 Dec 2024 10:00:00 +0000\n"
            "Subject: notes\nMessage-ID: <1@example.org>\n\nHello Bob,\nbody of the message here\nface it.\n"),
    ("eml", "Received: from mx.example.org by mail.example.org; Sat, 14 Dec 2024 10:00:01 +0000\n"
            "From: ann@example.org\nDate: Sat, 14 Dec 2024 10:00:00 +0000\nSubject: plan\n\nshell out\n"),
    ("sat", "700 0 1 0\n@33 ACIS 7.0 NT 24 Sat Jan 01 00:00:00 2026\n1 1e-06 1e-10\nbody $-1 -1 $-1 $1 #\n"),
]


@pytest.mark.parametrize("format_id,text", SAT_LOOKALIKE_CASES, ids=[f"{c[0]}-{i}" for i, c in
                                                                     enumerate(SAT_LOOKALIKE_CASES)])
def test_mail_heads_are_not_acis_models(tmp_path, format_id, text):
    assert detected_format(tmp_path, text) == format_id


# Extension-less messages whose head declares MIME without a From and Subject or Date (heads
# of Python's email test messages): they were refused "cannot determine format". A block
# of "name: value" lines that declares no MIME and has no mail fields is not a message.
MIME_HEAD_CASES = [
    ("eml", "Content-Type: multipart/mixed; boundary=ABCDE\n\n--ABCDE\nContent-Type: text/x-one\n\nBlah\n--ABCDE--\n"),
    ("eml", "Content-Type: text/plain; charset=\"us-ascii\"\nMIME-Version: 1.0\nContent-Transfer-Encoding: 7bit\n"
            "X-Foobar-Spoink-Defrobnit: wasnipoop;\n\tgiraffes=\"very-long-necked-animals\"\n\nHello\n"),
    ("eml", "Content-Type: message/rfc822\nMIME-Version: 1.0\nSubject: The enclosing message\n\n"
            "Subject: An enclosed message\n\nHere is the body of the message.\n"),
    ("eml", "From: aperson@dom.ain\nContent-Type: multipart/mixed; boundary=\"BOUNDARY\"\n\n--BOUNDARY\n\nx\n"
            "--BOUNDARY--\n"),
    ("eml", "From: aperson@dom.ain\nTo: bperson@dom.ain\nSubject: here's something interesting\n"
            "counter to RFC 2822, there's no separating newline here\n"),
    ("eml", "Content-Type: text/plain\r\nTo: b@example.org\r\n\r\nhi\r\n"),
]
NOT_MAIL_HEADS = [
    "Package: foo\nVersion: 1.0\nDescription: a package\n\nPackage: bar\n",
    "Content Type: text/plain\nMIME Version: 1.0\n\nnot field names\n",
    "Content-Type: text/plain\n\nonly a type\n",
]


@pytest.mark.parametrize("format_id,text", MIME_HEAD_CASES, ids=[f"mime-head-{i}" for i in range(len(MIME_HEAD_CASES))])
def test_extension_less_mime_heads_are_mail(tmp_path, format_id, text):
    assert detected_format(tmp_path, text) == format_id


@pytest.mark.parametrize("text", NOT_MAIL_HEADS, ids=["control fields", "names with spaces", "a type alone"])
def test_field_blocks_without_mime_or_mail_fields_are_not_mail(tmp_path, text):
    try:
        assert detected_format(tmp_path, text) != "eml"
    except AssertionError as refused:
        assert "did not choose a format" in str(refused)
