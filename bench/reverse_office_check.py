#!/usr/bin/env python3
"""Opens the DOCX, PPTX and XLSX packages of the reverse conversion in LibreOffice headless
and converts each to PDF (outside CI: LibreOffice is large). A package passes when the
conversion exits cleanly and leaves a PDF with as many pages as there were SVG pages
(XLSX: at least one page per sheet). Pages come from a folder of SVG files given on the
command line, or from small pages made here.

Run: PYTHONPATH=python python3 bench/reverse_office_check.py [SVG-folder ...]
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

from lanternquill import _native

SAMPLE = ('<svg xmlns="http://www.w3.org/2000/svg" width="{w}pt" height="{h}pt" viewBox="0 0 {w} {h}">'
          '<rect width="{w}" height="{h}" fill="#eef"/><circle cx="{c}" cy="{c}" r="{c}" fill="#36c" '
          'fill-opacity="0.6"/><text x="10" y="30" font-size="24">Page {n}</text></svg>')


def sample_pages(work):
    folder = os.path.join(work, "sample")
    os.makedirs(folder)
    for n, (w, h) in enumerate([(595, 842), (842, 595), (300, 200)], 1):
        with open(os.path.join(folder, f"page-{n:04d}.svg"), "w") as f:
            f.write(SAMPLE.format(w=w, h=h, c=min(w, h) // 3, n=n))
    return folder


def pdf_pages(path):
    out = subprocess.run(["qpdf", "--show-npages", path], capture_output=True, text=True)
    return int(out.stdout.strip()) if out.returncode == 0 else -1


def main():
    office = shutil.which("soffice") or shutil.which("libreoffice")
    if office is None:
        sys.exit("LibreOffice is not installed")
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        folders = sys.argv[1:] or [sample_pages(work)]
        profile = "file://" + os.path.join(work, "profile")
        for k, folder in enumerate(folders):
            page_count = len([n for n in os.listdir(folder) if n.lower().endswith(".svg")])
            for ext in ("docx", "pptx", "xlsx"):
                package = os.path.join(work, f"p{k}.{ext}")
                try:
                    _native._reverse_json(folder, package)
                except ValueError as error:  # a page the reverse call refuses: not LibreOffice's fault
                    print(f"skip {ext} {folder}: {error}")
                    break
                outdir = os.path.join(work, f"out{k}{ext}")
                result = subprocess.run(
                    [office, f"-env:UserInstallation={profile}", "--headless", "--convert-to", "pdf",
                     "--outdir", outdir, package], capture_output=True, text=True, timeout=300)
                pdf = os.path.join(outdir, f"p{k}.pdf")
                pages = pdf_pages(pdf) if os.path.exists(pdf) else -1
                ok = result.returncode == 0 and pages >= page_count if ext == "xlsx" else (
                    result.returncode == 0 and pages == page_count)
                failures += 0 if ok else 1
                error = re.sub(r"\s+", " ", result.stderr.strip())[:160]
                print(f"{'ok  ' if ok else 'FAIL'} {ext} {folder}: {page_count} SVG pages -> {pages} PDF pages {error}")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
