"""CID fonts of the Adobe collections without a ToUnicode map: each CID reads through its
collection's Unicode table (generated from Debian's poppler-data), never as a code point;
other orderings keep their reading."""

import json
import shutil
import subprocess

import pytest

from lanternquill import _native
from make_pdf_golden import CID_COLLECTIONS
from pdf_builder import PdfBuilder, ref
from svg_glyph_runs import visible_text_nodes

EXPECTED = {"CNS1": "\u7000\U000203a7", "GB1": "\u8bbe\u7837", "Japan1": "\u732b\u71b1", "Korea1": "\ud671\ud674"}


def cid_page(tmp_path, ordering, base, codes, registry="Adobe", to_unicode=None):
    pdf = PdfBuilder()
    cid = pdf.add(f"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /{base} /CIDSystemInfo << /Registry ({registry}) "
                  f"/Ordering ({ordering}) /Supplement 0 >> /FontDescriptor << /Type /FontDescriptor "
                  f"/FontName /{base} /Flags 4 >> >>")
    extra = f"/ToUnicode {ref(pdf.stream(to_unicode))}" if to_unicode else ""
    font = pdf.add(f"<< /Type /Font /Subtype /Type0 /BaseFont /{base}-Identity-H /Encoding /Identity-H "
                   f"/DescendantFonts [{ref(cid)}] {extra} >>")
    pdf.page(f"BT /F1 20 Tf 10 40 Td <{codes}> Tj ET".encode(), media_box=(0, 0, 200, 100),
             resources=f"<< /Font << /F1 {ref(font)} >> >>")
    source = tmp_path / "doc.pdf"
    source.write_bytes(pdf.build())
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out)))
    svg = (out / report["pages"][0]["svg"]).read_text()
    return source, ["".join(t.itertext()).strip() for t in visible_text_nodes(svg)], report["pages"][0]["warnings"]


@pytest.mark.parametrize("ordering, base, codes", CID_COLLECTIONS, ids=[c[0] for c in CID_COLLECTIONS])
def test_adobe_collection_cids_read_through_the_collection_table(tmp_path, ordering, base, codes):
    source, texts, warnings = cid_page(tmp_path, ordering, base, codes)
    assert texts == [EXPECTED[ordering]]
    assert not any("no usable ToUnicode map" in w for w in warnings)
    if shutil.which("pdftotext"):
        assert subprocess.run(["pdftotext", str(source), "-"], capture_output=True, text=True).stdout.strip() == texts[0]


@pytest.mark.parametrize("registry, ordering, codes, expected", [
    # Identity and unknown collections keep the UTF-16 reading, noted as before.
    ("Adobe", "Identity", "00410042", "AB"),
    ("Lantern", "CNS1", "00410042", "AB"),
    # A CID past the collection's table gives no character.
    ("Adobe", "Korea1", "FFF00D21", "\ud671"),
])
def test_other_collections_and_cids_past_the_table(tmp_path, registry, ordering, codes, expected):
    _, texts, warnings = cid_page(tmp_path, ordering, "Lanternish", codes, registry=registry)
    assert texts == [expected] and "\ufffd" not in "".join(texts)


def test_a_tounicode_map_still_comes_first(tmp_path):
    cmap = b"1 begincodespacerange <0000> <FFFF> endcodespacerange 1 beginbfchar <2F4A> <0041> endbfchar"
    _, texts, _ = cid_page(tmp_path, "CNS1", "MSung-Light", "2F4A", to_unicode=cmap)
    assert texts == ["A"]
