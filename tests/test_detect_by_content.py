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
