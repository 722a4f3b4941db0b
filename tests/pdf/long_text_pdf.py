"""A long PDF of running text, built: 44 lines of Helvetica a page, each page's content its
own compressed stream. Shared by tests/pdf and bench/hostile_bench.py (the memory of a
document as its pages grow)."""

from pdf_builder import PdfBuilder, ref

WORDS = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore et "
         "dolore magna aliqua").split()


def text_pdf(pages):
    pdf = PdfBuilder()
    font = pdf.add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    for p in range(pages):
        lines = " ".join(
            "(" + " ".join(WORDS[(p * 7 + line * 3 + k) % len(WORDS)] for k in range(12)) + f" {p}.{line}) Tj 0 -16 Td"
            for line in range(44))
        pdf.page(f"BT /F1 11 Tf 50 760 Td {lines} ET".encode(), compress=True,
                 resources=f"<< /Font << /F1 {ref(font)} >> >>")
    return pdf.build()
