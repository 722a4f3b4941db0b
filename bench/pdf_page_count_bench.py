"""The page count of long documents whose pages and annotations sit in object streams, and
the memory a long annotated document keeps per page.

Recipes (each conversion in its own process, peak RSS from VmHWM):
- refuse: 3,000 pages of 50 link annotations each, in object streams (written by the test
  builder, and the same file rewritten by `qpdf --object-streams=generate` when qpdf is
  installed), converted with max_pages 1000: the time and memory to refuse it, beside
  `qpdf --show-npages`;
- per page: 500, 1,000 and 2,000 such pages converted whole at jobs=1: the growth of the peak
  per page;
- import and a shared page: the peak of importing the module alone, of refusing the 3,000
  pages at max_pages 10, and of converting 10, 100 and 1,000 pages that share one content
  stream of text (pages in object streams) at jobs=1, each beside the import's peak.

Run: PYTHONPATH=python:tests python3 bench/pdf_page_count_bench.py [--baseline DIR]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests"))
from pdf_builder import PdfBuilder, ref  # noqa: E402


def annotated(pages, links):
    pdf = PdfBuilder()
    content = pdf.stream(b"0 0 10 10 re f")
    for p in range(pages):
        annots = [f"<< /Type /Annot /Subtype /Link /Rect [{i} 0 {i + 5} 5] /Border [0 0 0] "
                  f"/A << /S /URI /URI (http://example.org/{p}/{i}) >> >>" for i in range(links)]
        pdf.annotated_page(annots, contents=ref(content), media_box=(0, 0, 200, 100))
    return pdf.build(object_streams=100)


def shared_text(pages):
    """Pages in object streams that all show one content stream of 45 lines of text."""
    pdf = PdfBuilder()
    lines = b" ".join(b"0 -14 Td (Line %d of the shared page text with several words in it) Tj" % i
                      for i in range(45))
    content = pdf.stream(b"BT /F1 11 Tf 72 740 Td " + lines + b" ET 72 60 m 540 60 l S", compress=True)
    font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>")
    for _ in range(pages):
        pdf.page(None, contents=ref(content), resources=f"<< /Font << /F1 {ref(font)} >> >>")
    return pdf.build(object_streams=100)


def measure(argv):
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    out, _ = proc.communicate()
    seconds = time.perf_counter() - start
    peak = 0.0
    for line in out.splitlines():
        if line.startswith("VmHWM:"):
            peak = int(line.split()[1]) / 1024.0
    return seconds, peak, out


def ours(path, out, max_pages, module_dir=None):
    prefix = [] if module_dir is None else ["env", f"PYTHONPATH={module_dir}"]
    code = ("from lanternquill import _native\n"
            "try:\n"
            f"    _native._convert_json({path!r}, {out!r}, jobs=1, max_pages={max_pages})\n"
            "    print('converted')\n"
            "except Exception as e:\n"
            "    print('refused', e)\n"
            "print([l for l in open('/proc/self/status') if l.startswith('VmHWM:')][0].strip())")
    return prefix + [sys.executable, "-c", code]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--baseline", help="folder holding another build's lanternquill package, run beside ours")
    args = ap.parse_args()
    work = tempfile.mkdtemp()
    builds = [("ours", None)]
    if args.baseline:
        builds.append(("base", os.path.abspath(os.path.expanduser(args.baseline))))
    startup = min(measure([sys.executable, "-c", "from lanternquill import _native; print('VmHWM: 0 kB')"])[0]
                  for _ in range(3))
    print(f"python start-up {startup * 1000:.0f} ms is subtracted from our runs")

    big = os.path.join(work, "objstm-3000x50.pdf")
    with open(big, "wb") as f:
        f.write(annotated(3000, 50))
    inputs = [big]
    if shutil.which("qpdf"):
        regenerated = os.path.join(work, "qpdf-objstm-3000x50.pdf")
        subprocess.run(["qpdf", "--object-streams=generate", big, regenerated], check=False)
        inputs.append(regenerated)
    print("\nrefusing 3,000 pages at max_pages 1000:")
    for path in inputs:
        for name, module in builds:
            out = tempfile.mkdtemp(dir=work)
            seconds, peak, text = measure(ours(path, out, 1000, module))
            outcome = text.splitlines()[0] if text else "?"
            print(f"  {os.path.basename(path):28} {name:5} {max(seconds - startup, 0):6.2f} s {peak:7.1f} MiB  {outcome}")
        if shutil.which("qpdf"):
            start = time.perf_counter()
            pages = subprocess.run(["qpdf", "--show-npages", path], capture_output=True, text=True).stdout.strip()
            print(f"  {os.path.basename(path):28} qpdf  {time.perf_counter() - start:6.2f} s  --show-npages {pages}")

    print("\nimport and shared-page documents at jobs=1 (peak, and above the import's):")
    for name, module in builds:
        prefix = [] if module is None else ["env", f"PYTHONPATH={module}"]
        code = ("import lanternquill\n"
                "print([l for l in open('/proc/self/status') if l.startswith('VmHWM:')][0].strip())")
        _, imported, _ = measure(prefix + [sys.executable, "-c", code])
        print(f"  {name:5} import {imported:7.1f} MiB")
        out = tempfile.mkdtemp(dir=work)
        seconds, peak, text = measure(ours(big, out, 10, module))
        print(f"  {name:5} refuse 3000 at max_pages 10 {max(seconds - startup, 0):6.2f} s {peak:7.1f} MiB "
              f"(+{peak - imported:.1f})  {text.splitlines()[0][:40] if text else '?'}")
        for pages in (10, 100, 1000):
            path = os.path.join(work, f"shared-{pages}.pdf")
            if not os.path.exists(path):
                with open(path, "wb") as f:
                    f.write(shared_text(pages))
            out = tempfile.mkdtemp(dir=work)
            seconds, peak, _ = measure(ours(path, out, 100000, module))
            shutil.rmtree(out, ignore_errors=True)
            print(f"  {name:5} {pages:5} shared pages {max(seconds - startup, 0):6.2f} s {peak:7.1f} MiB "
                  f"(+{peak - imported:.1f})")

    print("\nwhole conversion at jobs=1, peak by page count:")
    for name, module in builds:
        peaks = []
        for pages in (500, 1000, 2000):
            path = os.path.join(work, f"objstm-{pages}x50.pdf")
            if not os.path.exists(path):
                with open(path, "wb") as f:
                    f.write(annotated(pages, 50))
            out = tempfile.mkdtemp(dir=work)
            seconds, peak, _ = measure(ours(path, out, 100000, module))
            shutil.rmtree(out, ignore_errors=True)
            peaks.append((pages, peak))
            print(f"  {name:5} {pages:5} pages {max(seconds - startup, 0):6.2f} s {peak:7.1f} MiB")
        growth = (peaks[-1][1] - peaks[0][1]) * 1024 / (peaks[-1][0] - peaks[0][0])
        print(f"  {name:5} growth {growth:.1f} KiB per page")
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
