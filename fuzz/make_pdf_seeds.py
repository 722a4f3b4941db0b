"""Seed corpus for pdf_document_fuzz: small whole documents built with the tests' PDF
writer, one per feature the document stage reads (page tree inheritance, boxes, rotation,
compressed and split content, resources, forms, annotations, inline images, a broken
cross-reference table, object streams are left to mutation).

Run: python3 fuzz/make_pdf_seeds.py OUT_DIR
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests"))
from pdf_builder import PdfBuilder, ref  # noqa: E402


def seeds():
    out = {}

    pdf = PdfBuilder()
    pdf.page(b"0 0 10 10 re f 1 0 0 RG 2 w 5 5 m 50 50 l S")
    out["paths"] = pdf.build()

    pdf = PdfBuilder()
    pdf.page(b"q 1 0 0 1 5 5 cm 0 0 100 100 re W n 0.5 g 10 10 80 80 re f Q", compress=True,
             media_box=(0, 0, 200, 100), extra="/Rotate 90 /UserUnit 2 /CropBox [10 10 150 90]")
    out["compressed-rotated"] = pdf.build()

    pdf = PdfBuilder()
    form = pdf.stream(b"0 0 1 rg 0 0 20 20 re f", "/Type /XObject /Subtype /Form /BBox [0 0 20 20]")
    gs = pdf.add("<< /Type /ExtGState /CA 0.5 /ca 0.5 /LW 3 >>")
    pdf.page(b"/G1 gs /F1 Do 2 0 0 2 30 30 cm /F1 Do",
             resources=f"/XObject << /F1 {ref(form)} >> /ExtGState << /G1 {ref(gs)} >>")
    out["form-gstate"] = pdf.build()

    pdf = PdfBuilder()
    pdf.page(b"BI /W 2 /H 2 /BPC 8 /CS /G ID \x00\xff\xff\x00 EI 0 0 5 5 re f")
    out["inline-image"] = pdf.build()

    pdf = PdfBuilder()
    annot = pdf.add("<< /Type /Annot /Subtype /Square /Rect [10 10 60 60] /C [1 0 0] /Border [0 0 2] >>")
    pdf.page(b"0 0 1 1 re f", extra=f"/Annots [{ref(annot)}]")
    pdf.page(b"[1 2] 0 d 0 J 1 j 10 10 m 20 40 30 40 40 10 c h S")
    out["annots-two-pages"] = pdf.build()

    pdf = PdfBuilder()
    pdf.page(b"0 0 10 10 re f")
    out["broken-xref"] = pdf.build(broken_xref=True)

    return out


def main():
    target = sys.argv[1]
    os.makedirs(target, exist_ok=True)
    for name, data in seeds().items():
        with open(os.path.join(target, name + ".pdf"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
