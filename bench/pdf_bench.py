"""PDF pages per second and peak memory: a fixed set of multi-page PDFs (generated vector
documents, and real PDFs from Debian documentation packages when they are installed),
converted by us at jobs=1 and jobs=4 and, when installed, by `mutool draw -F svg` and
`pdftocairo -svg`, each conversion in its own process so that peak memory is its own.
Prints pages/s, peak RSS and our ratio to each peer.

Run: bench/fetch_pdfs.sh; [LQ_BENCH_PDF_DIR=dir] PYTHONPATH=python:tests python3 bench/pdf_bench.py [--pages N] [--repeat N] [--set text]
     --set gradients: generated pages of axial, radial, function-based and non-nesting radial
     shadings, and real slide and figure documents that paint shadings on most pages
     --set memory: peak RSS over the module's import at jobs=1, beside mutool's, for a long
     real manual cut to 10, 100 and 1,000 pages (mutool merge) and for generated documents
     whose every page embeds a TrueType program of its own (100 and 400 pages)
"""

import argparse
import glob
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests"))
from pdf_builder import PdfBuilder  # noqa: E402

# Real documents: those bench/fetch_pdfs.sh collected (a fixed, varied choice of producers
# and sizes), else the PDFs installed under /usr/share/doc.
FETCHED = os.path.join(os.environ.get("LQ_BENCH_PDF_DIR", os.path.expanduser("~/.cache/lanternquill-bench/pdf")),
                       "files")
REAL_CHOICE = [
    "texlive-pictures-doc--pgfmanual.pdf",          # pdfTeX, 1321 vector-heavy pages
    "texlive-pictures-doc--tikz-among-us.pdf",      # pdfTeX, TikZ drawings
    "valgrind--valgrind_manual.pdf",                # Apache FOP
    "python-reportlab-doc--reportlab-userguide.pdf",  # ReportLab
    "xfig-doc--xfig_ref_en.pdf",                    # htmldoc
    "graphviz-doc--dot.1.pdf",                      # groff through Ghostscript
    "cairo--graphviz-doc--dotguide.pdf",            # cairo
    "texlive-latex-recommended-doc--beameruserguide.pdf",  # pdfTeX slides
]


# Running text from several producers: the text benchmark (--set text).
TEXT_CHOICE = [
    "valgrind--valgrind_manual.pdf",                # Apache FOP, Type 1 and TrueType
    "python-reportlab-doc--reportlab-userguide.pdf",  # ReportLab, standard 14 fonts
    "gnucobol3--gnucobol.pdf",                      # texinfo through pdfTeX, Type 1
    "fontconfig--fontconfig-user.pdf",              # DocBook through a print formatter
    "libtasn1-doc--libtasn1.pdf",                   # texinfo, Computer Modern Type 1
    "texlive-pictures-doc--manDCPiCpt.pdf",         # LaTeX, accented text
    "fop-doc--cid-fonts.pdf",                       # Apache FOP, CID fonts
    "cairo--graphviz-doc--dotguide.pdf",            # cairo, CFF subsets
]


# One document per producer class (--set classes), the class first. The TeX classes draw
# their text as glyph outlines (embedded Type 1 subsets); the Ghostscript one holds Type3
# bitmap fonts.
CLASS_CHOICE = [
    ("pdfTeX (outlines)", "gnucobol3--gnucobol.pdf"),
    ("pdfTeX (outlines)", "libtasn1-doc--libtasn1.pdf"),
    ("dvipdfm (outlines)", "texlive-doc--etex_man.pdf"),
    ("LuaTeX (outlines)", "texlive-doc--luatex-hyphen.pdf"),
    ("LuaTeX (outlines)", "texlive-pictures-doc--tikz-cd-doc.pdf"),
    ("dvips and Distiller (outlines)", "texlive-fonts-recommended-doc--txfontsdoc.pdf"),
    ("FOP", "fop-doc--cid-fonts.pdf"),
    ("FOP", "valgrind--valgrind_manual.pdf"),
    ("ReportLab", "python-reportlab-doc--reportlab-userguide.pdf"),
    ("cairo", "cairo--graphviz-doc--dotguide.pdf"),
    ("Ghostscript", "graphviz-doc--dot.1.pdf"),
    ("Ghostscript Type3", "texlive-latex-recommended-doc--anysize.pdf"),
    ("Ghostscript Type3", "texlive-doc--dvips.pdf"),
    ("htmldoc", "xfig-doc--xfig_ref_en.pdf"),
    ("Distiller", "gerbv--Final_Artwork_Prints.pdf"),
    ("LibreOffice", "libreoffice--impress--debian-presentation.pdf"),
    ("LibreOffice", "libreoffice--r-cran-officer--example.pdf"),
]


# Documents that paint shadings on most pages: the gradient benchmark (--set gradients).
GRADIENT_CHOICE = [
    "texlive-latex-recommended-doc--beamerexample-conference-talk.pdf",  # beamer, axial shadings
    "texlive-latex-recommended-doc--beamerexample-lecture-beamer-version.pdf",
    "texlive-pictures-doc--chemfig-en.pdf",         # stitched axial shadings
    "texlive-pictures-doc--tikz-among-us.pdf",      # TikZ radial and axial shadings
]


def generated_gradients(pages):
    """Pages each painting an axial, a radial, a function-based (calculator) and a
    non-nesting radial shading, with stitched and sampled functions."""
    pdf = PdfBuilder()
    stitched = pdf.add("<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions ["
                       "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 1 0] /N 1 >> "
                       "<< /FunctionType 2 /Domain [0 1] /C0 [0 1 0] /C1 [0 0 1] /N 1 >>] >>")
    sampled = pdf.stream(bytes(v for i in range(256) for v in (i, 255 - i, (i * 7) % 256)),
                         "/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [256] /BitsPerSample 8")
    calculator = pdf.stream(b"{ 2 copy mul 3 1 roll 360 mul sin 2 div 0.5 add exch 180 mul cos abs }",
                            "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]")
    shadings = (f"<< /Shading << /A << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 600 100] "
                f"/Function {stitched} 0 R >> /R << /ShadingType 3 /ColorSpace /DeviceRGB /Coords [300 400 10 300 400 "
                f"200] /Function {sampled} 0 R /Extend [true true] >> /F << /ShadingType 1 /ColorSpace /DeviceRGB "
                f"/Matrix [200 0 0 150 50 50] /Function {calculator} 0 R >> /N << /ShadingType 3 /ColorSpace "
                f"/DeviceRGB /Coords [100 600 20 500 650 60] /Function {sampled} 0 R >> >> >>")
    for _ in range(pages):
        pdf.page(b"q 0 0 612 200 re W n /A sh Q q 0 200 612 300 re W n /R sh Q q /F sh Q q 0 500 612 292 re W n "
                 b"/N sh Q", resources=shadings, compress=True)
    return pdf.build()


def real_pdfs(choice=REAL_CHOICE):
    chosen = [os.path.join(FETCHED, n) for n in choice if os.path.exists(os.path.join(FETCHED, n))]
    if chosen:
        return chosen
    return sorted(glob.glob("/usr/share/doc/*/*.pdf") + glob.glob("/usr/share/doc/*/*/*.pdf"))[:6]


def generated(pages, paths_per_page, compress=True):
    rng = random.Random(7)
    pdf = PdfBuilder()
    for _ in range(pages):
        parts = []
        for i in range(paths_per_page):
            x, y = rng.random() * 500, rng.random() * 700
            parts.append(f"q {rng.random():.3f} {rng.random():.3f} 0.5 rg {x:.2f} {y:.2f} m "
                         f"{x + 40:.2f} {y + 10:.2f} l {x + 20:.2f} {y + 30:.2f} 5 5 {x:.2f} {y:.2f} c h f "
                         f"0.5 w {x:.2f} {y:.2f} 30 20 re S Q")
            if i % 50 == 0:
                parts.append("q 0 0 300 300 re W n 1 0 0 1 5 5 cm 10 10 100 100 re f Q")
        pdf.page(" ".join(parts).encode(), media_box=(0, 0, 612, 792), compress=compress)
    return pdf.build()


def vm_hwm_kib(pid):
    """The process's peak resident set (VmHWM) in KiB, or None once it is gone."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except (OSError, ValueError):
        return None
    return None


def measure(argv):
    """Runs argv in a fresh process: (seconds, peak RSS in MiB, exit status).

    The peak is the child's own VmHWM, sampled from /proc while it runs (a high-water mark,
    so a sample late in the run holds the peak so far), and for our runs also printed by
    the child itself at its end. The rusage of waited-for children is not used: a child
    forked from this interpreter starts with the interpreter's peak as its own."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    peak = 0
    while proc.poll() is None:
        hwm = vm_hwm_kib(proc.pid)
        if hwm:
            peak = max(peak, hwm)
        time.sleep(0.002)
    seconds = time.perf_counter() - start
    out = proc.stdout.read().decode(errors="replace")
    for line in out.splitlines():
        if line.startswith("VmHWM:"):
            peak = max(peak, int(line.split()[1]))
        elif line.startswith("elapsed:"):
            seconds = float(line.split()[1])  # our conversion's own time, start-up left out
    return seconds, peak / 1024.0, proc.returncode


def ours(path, out, jobs, module_dir=None):
    """Our conversion in a fresh interpreter; `module_dir` runs another build of the module
    (a baseline placed with scripts/setup.sh elsewhere) side by side with this one."""
    prefix = [] if module_dir is None else ["env", f"PYTHONPATH={module_dir}"]
    code = ("import sys, time; from lanternquill import _native; start = time.perf_counter(); "
            f"_native._convert_json({path!r}, {out!r}, jobs={jobs}); "
            "print('elapsed:', time.perf_counter() - start); "
            "print([l for l in open('/proc/self/status') if l.startswith('VmHWM:')][0].strip())")
    return prefix + [sys.executable, "-c", code]


def page_count(path):
    from lanternquill import _native
    with tempfile.TemporaryDirectory() as out:
        try:
            import json
            return json.loads(_native._convert_json(path, out))["page_count"]
        except Exception:
            return None


# The long manual cut for the memory set: the first of these that bench/fetch_pdfs.sh or an
# unpacked Debian package holds.
MEMORY_SOURCES = ["texlive-latex-base-doc--source2e.pdf", "texlive-pictures-doc--pgfmanual.pdf"]


def own_font_pages(pages, program):
    """Pages of running text, each in a TrueType font object (and program) of its own."""
    pdf = PdfBuilder()
    for i in range(pages):
        prog = pdf.stream(program + b"%d" % i, f"/Length1 {len(program)}", compress=True)
        desc = pdf.add(f"<< /Type /FontDescriptor /FontName /ABCDEF+Own{i} /Flags 32 /FontBBox [0 -250 1000 900] "
                       f"/ItalicAngle 0 /Ascent 900 /Descent -250 /CapHeight 700 /StemV 80 /FontFile2 {prog} 0 R >>")
        font = pdf.add(f"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Own{i} /FirstChar 32 /LastChar 126 "
                       f"/Widths [{' '.join(['600'] * 95)}] /FontDescriptor {desc} 0 R /Encoding /WinAnsiEncoding >>")
        text = b"".join(b"BT /F1 11 Tf 50 %d Td (Page %d line %d in a font subset of its own) Tj ET\n"
                        % (750 - 14 * k, i + 1, k) for k in range(40))
        pdf.page(text, resources=f"<< /Font << /F1 {font} 0 R >> >>")
    return pdf.build()


def memory_set(work, repeat):
    """Peak RSS of our conversions at jobs=1, less the import's, beside mutool's whole peak."""
    inputs = []
    sources = [os.path.join(FETCHED, name) for name in MEMORY_SOURCES]
    sources += glob.glob("/usr/share/doc/texlive-doc/latex/base/source2e.pdf")
    sources += glob.glob(os.path.expanduser("~/.cache/lanternquill-bench/debian/pkg/texlive-latex-base-doc/"
                                            "usr/share/doc/texlive-doc/latex/base/source2e.pdf"))
    source = next((p for p in sources if os.path.exists(p)), None)
    if source and shutil.which("mutool"):
        for pages in (10, 100, 1000):
            cut = os.path.join(work, f"manual-{pages}.pdf")
            subprocess.run(["mutool", "merge", "-o", cut, source, f"1-{pages}"], capture_output=True)
            if os.path.exists(cut):
                inputs.append(cut)
    fonts = glob.glob("/usr/share/fonts/truetype/*/*.ttf")
    if fonts:
        program = open(min(fonts, key=os.path.getsize), "rb").read()
        for pages in (100, 400):
            path = os.path.join(work, f"own-fonts-{pages}.pdf")
            with open(path, "wb") as f:
                f.write(own_font_pages(pages, program))
            inputs.append(path)
    _, imported, _ = measure([sys.executable, "-c", "from lanternquill import _native; print("
                              "[l for l in open('/proc/self/status') if l.startswith('VmHWM:')][0].strip())"])
    print(f"import alone: {imported:.1f} MiB")
    print(f"{'input':24} {'ours over import':>17} {'mutool':>8}")
    for path in inputs:
        peaks = {}
        for name, argv_of in (("ours", lambda p, o: ours(p, o, 1)),
                              ("mutool", lambda p, o: ["mutool", "draw", "-q", "-F", "svg", "-o",
                                                       os.path.join(o, "p%d.svg"), p])):
            for _ in range(repeat):
                out = tempfile.mkdtemp(dir=work)
                _, rss, _ = measure(argv_of(path, out))
                shutil.rmtree(out, ignore_errors=True)
                peaks[name] = max(peaks.get(name, 0.0), rss)
        print(f"{os.path.basename(path):24} {peaks['ours'] - imported:17.1f} {peaks.get('mutool', 0):8.1f}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--pages", type=int, default=40)
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--baseline", help="folder holding another build's lanternquill package, run beside ours")
    ap.add_argument("--set", choices=("vector", "text", "gradients", "classes", "memory"), default="vector",
                    help="vector: generated and vector-heavy real PDFs; text: running-text PDFs; "
                         "gradients: generated and real PDFs that paint shadings")
    args = ap.parse_args()
    work = tempfile.mkdtemp()
    if args.set == "memory":
        memory_set(work, args.repeat)
        shutil.rmtree(work, ignore_errors=True)
        return
    inputs = []
    if args.set == "vector":
        for pages, paths in ((args.pages, 400), (args.pages * 4, 100)):
            path = os.path.join(work, f"gen-{pages}x{paths}.pdf")
            with open(path, "wb") as f:
                f.write(generated(pages, paths))
            inputs.append(path)
        inputs += real_pdfs()
    elif args.set == "gradients":
        path = os.path.join(work, f"gen-gradients-{args.pages}.pdf")
        with open(path, "wb") as f:
            f.write(generated_gradients(args.pages))
        inputs.append(path)
        inputs += real_pdfs(GRADIENT_CHOICE)
    elif args.set == "classes":
        inputs += real_pdfs([name for _, name in CLASS_CHOICE])
    else:
        inputs += real_pdfs(TEXT_CHOICE)
    classes = {name: klass for klass, name in CLASS_CHOICE}
    tools = [("ours jobs=1", lambda p, o: ours(p, o, 1)), ("ours jobs=4", lambda p, o: ours(p, o, 4))]
    if args.baseline:
        base = os.path.abspath(os.path.expanduser(args.baseline))
        tools += [("base jobs=1", lambda p, o: ours(p, o, 1, base)), ("base jobs=4", lambda p, o: ours(p, o, 4, base))]
    if shutil.which("mutool"):
        tools.append(("mutool", lambda p, o: ["mutool", "draw", "-q", "-F", "svg", "-o", os.path.join(o, "p%d.svg"), p]))
    if shutil.which("pdftocairo"):
        tools.append(("pdftocairo", lambda p, o: ["pdftocairo", "-svg", p, os.path.join(o, "all.svg")]))
    # The interpreter's start-up and the module's import are not conversion time: our runs
    # time the conversion call itself (the peers' times are of their whole process).
    totals = {}
    print("our runs are timed in-process (without interpreter start-up and import)")
    print(f"{'input':40} {'tool':12} {'pages/s':>9} {'peak MiB':>9}")
    for path in inputs:
        pages = page_count(path)
        if not pages:
            print(f"{os.path.basename(path):40} skipped (does not convert)")
            continue
        rates = {}
        if os.path.basename(path) in classes:
            print(f"{os.path.basename(path):40} class {classes[os.path.basename(path)]}, {pages} pages")
        for name, argv_of in tools:
            best, peak = None, 0.0
            for _ in range(args.repeat):
                out = tempfile.mkdtemp(dir=work)
                seconds, rss, status = measure(argv_of(path, out))
                shutil.rmtree(out, ignore_errors=True)
                if status != 0:
                    break
                best = seconds if best is None else min(best, seconds)
                peak = max(peak, rss)
            if best is None:
                print(f"{os.path.basename(path):40} {name:12} {'failed':>9}")
                continue
            rates[name] = pages / best
            pages_done, seconds_done = totals.get(name, (0, 0.0))
            totals[name] = (pages_done + pages, seconds_done + best)
            print(f"{os.path.basename(path):40} {name:12} {rates[name]:9.1f} {peak:9.1f}")
        for who in ("ours", "base"):
            for peer in ("mutool", "pdftocairo"):
                if peer in rates and f"{who} jobs=1" in rates and f"{who} jobs=4" in rates:
                    print(f"{'':40} {who} to {peer}: jobs=1 {rates[f'{who} jobs=1'] / rates[peer]:.2f}x, "
                          f"jobs=4 {rates[f'{who} jobs=4'] / rates[peer]:.2f}x")
    print("\nall inputs (pages / summed best seconds):")
    for name, (pages_done, seconds_done) in totals.items():
        print(f"  {name:12} {pages_done / seconds_done:9.1f} pages/s")
    if "ours jobs=1" in totals:
        ours1 = totals["ours jobs=1"][0] / totals["ours jobs=1"][1]
        for name, (pages_done, seconds_done) in totals.items():
            if not name.startswith("ours"):
                print(f"  ours jobs=1 / {name}: {ours1 / (pages_done / seconds_done):.2f}x")
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
