#!/usr/bin/env python3
"""Markup converters on real documents (bench/fetch_markup.sh lays them out): per format, the
files tried, those refused (by message) and those converted blank (no text), the LaTeX and
Markdown files whose text still shows TeX math source ("^", "_{"), our pages per second, the peer's time on the
same files in the same run and the speed ratio, and text recall: the share of the peer's
plain-text words that our pages hold, in order.

    PYTHONPATH=python /usr/bin/python3 bench/markup_bench.py [--limit N] [--worst 5] [--formats rtf,adoc]

Peers: pandoc to HTML for speed and to plain text for the words (Markdown, R Markdown,
notebooks, Org, RTF); asciidoctor to HTML, then pandoc to plain text, for AsciiDoc; ffmpeg's
WebVTT output for subtitles (its cue texts); mutool for CBZ (page counts and sizes).

The second group (bench/fetch_markup2.sh): pandoc to plain text for speed and words (reST,
DocBook, FictionBook, LaTeX, JATS; pandoc has no DITA reader, so DITA recall is measured
against the character data of the map's topics); pdflatex then pdftocairo for LaTeX pages,
whose first page's ink is compared with ours on a coarse grid; soffice to PDF and pdftotext
for Flat OPC. Extra timings: rst2html, xmlto, calibre's ebook-convert (FictionBook).
bench/tex_math_bench.py measures TeX formulas against MathJax and KaTeX.

The third group, each ours and its peer interleaved file by file:
  tex-doc     the LaTeX documents (files holding \\documentclass) of the texlive -doc packages
              that bench/fetch_batch_debian.sh unpacked, against pandoc to plain text, with
              the TeX math source ("^", "_{") our pages show outside code and verbatim blocks;
              the recall mean leaves refused files out (recall_mean_refused_as_zero counts
              them 0), and the fair recall leaves out the TeX source pandoc prints for math
              it cannot set and the files where pandoc prints only note marks, and folds
              compatibility forms (pandoc's script digits ₁² against our lowered and raised digits)
  tex-src     the same for the LaTeX documents of bench/fetch_latex_sources.sh (texlive-latex-base,
              -latex-recommended-doc with beamer's theme examples, -science-doc, -humanities-doc),
              a fresh set: DEST is ~/.cache/lanternquill-bench/latex-sources, or $LQ_LATEX_SOURCES;
              both LaTeX groups also count the font switches' names our pages show net of the
              peer's (the words rm, bf, sf, tt, cal, scriptsize)
  ps          the PostScript and EPS files of bench/fetch_pages.sh and of that tree, against
              Ghostscript: the files refused where Ghostscript draws a page, text recall
              against txtwrite, ink agreement of the first three pages against png16m at 50
              dpi with EPS pictures cropped to their box (pixels dark in either image agreeing
              within one pixel)
  commonmark  the examples of npm commonmark-spec (--commonmark DIR, the unpacked package):
              strict passes (our words equal the expected HTML's) and block quotes set off
              (every word of each quote drawn in a text of a quote role)
  page-size   the Word 97 and RTF files of bench/fetch_page_sizes.sh: the first page's size
              against LibreOffice's PDF of the same file

The fourth group (bench/fetch_markdown_refs.sh), against pandoc to plain text:
  md-refs     READMEs and changelogs of Rust crate and Go module packages (many in the
              keep-a-changelog form, "## [1.2.0]" headings defined at the foot)
  rmd-math    R Markdown vignettes of R packages, the peer reading "\\(", "\\[" as math
              (pandoc's tex_math_single_backslash, as R Markdown's renderer does)
  md-fresh    a fresh set: the READMEs and changelogs of Node.js module packages, and
              keep-a-changelog files made with seeded random releases and references
For these and for markdown and rmd: the brackets net of pandoc, per file the "[" and "]" our
pages show outside formulas beyond those of pandoc's text (placeholders of omitted images
aside), with the files that show any and the worst of them; and the files showing TeX math
source.

Every format also shows the speed of a batch of its first ten files: our time (one process
start plus the ten conversions) over the peer's, and the worst five files by recall."""

import argparse
import collections
import difflib
import gzip
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unicodedata
import xml.etree.ElementTree as ET

from lanternquill import _native

FILES = pathlib.Path.home() / ".cache/lanternquill-bench/markup/files"
FILES2 = pathlib.Path.home() / ".cache/lanternquill-bench/markup2/files"
DEBIAN = pathlib.Path.home() / ".cache/lanternquill-bench/debian/pkg"
PAGES = pathlib.Path.home() / ".cache/lanternquill-bench/pages/ps"
SIZES = pathlib.Path.home() / ".cache/lanternquill-bench/page-sizes/files"
FILES3 = pathlib.Path.home() / ".cache/lanternquill-bench/markdown-refs/files"
THIRD = ("tex-doc", "tex-src", "ps", "page-size")
FOURTH = {"md-refs": "md", "rmd-math": "rmd", "md-fresh": "fresh"}
BRACKET_KINDS = ("markdown", "rmd", "md-refs", "rmd-math", "md-fresh")
OMITTED_IMAGE = re.compile(r"\[Image\s+omitted:[^\]]*\]")
LATEX_SOURCES = pathlib.Path(os.environ.get("LQ_LATEX_SOURCES",
                                            pathlib.Path.home() / ".cache/lanternquill-bench/latex-sources"))
# The names of font switches that a page shows only when it prints a command as its name.
SWITCH_NAMES = ("rm", "bf", "sf", "tt", "cal", "scriptsize")


def switch_name_words(peer, ours):
    """How many of the font switches' names our words hold beyond the peer's."""
    have, want = collections.Counter(ours), collections.Counter(peer)
    return sum(max(0, have[n] - want[n]) for n in SWITCH_NAMES)
SECOND = ("rst", "tex", "dita", "docbook", "jats", "fb2", "flat-opc")
PANDOC_FROM = {"rst": "rst", "tex": "latex", "docbook": "docbook", "jats": "jats", "fb2": "fb2"}
SVG = "{http://www.w3.org/2000/svg}"
# A word is a run of letters and digits, except that each CJK character is a word of its
# own: CJK text has no spaces, and a page breaks its lines anywhere.
WORD = re.compile(r"[\u3040-\u30ff\u3400-\u4dbf\u4e00-\u9fff\uac00-\ud7af\uf900-\ufaff]|[^\W\u3040-\u30ff\u3400-\u4dbf\u4e00-\u9fff\uac00-\ud7af\uf900-\ufaff]+",
                  re.UNICODE)


def words(text):
    return [w.lower() for w in WORD.findall(text)]


def recall(peer, ours):
    """Share of the peer's words found in ours in the same order (matching blocks)."""
    if not peer:
        return 1.0
    matcher = difflib.SequenceMatcher(None, peer, ours, autojunk=False)
    return sum(block.size for block in matcher.get_matching_blocks()) / len(peer)


# pandoc's plain text keeps, between dollar signs, the TeX source of math it could not set
# (a formula it does not know, a picture's code in a display): no text a page shows.
PEER_MATH_SOURCE = re.compile(r"\$\$(?:(?!\$\$).)*\\(?:(?!\$\$).)*\$\$|\$[^$]*\\[^$]*\$", re.S)


def fair_words(text):
    """Words with Unicode's compatibility forms folded (NFKC): pandoc writes a formula's
    scripts as the characters ₁₂ and ², our pages draw them as lowered and raised digits."""
    return words(unicodedata.normalize("NFKC", text))


def fair_peer_words(plain):
    """The peer's words for the fair LaTeX measure: without the TeX source pandoc prints for
    math it could not set, compatibility forms folded; None when no word is left that holds
    a letter (pandoc gave only note marks such as "[1] [2]", as for the AMS templates): such
    a file is not counted."""
    kept = fair_words(PEER_MATH_SOURCE.sub(" ", plain))
    return kept if any(not w.isdigit() for w in kept) else None


def coverage(peer, ours):
    """Share of the peer's words (counted with repeats) that our pages hold anywhere: unlike
    recall it does not fall when a block stands elsewhere (pandoc moves every footnote to the
    end of the text)."""
    if not peer:
        return 1.0
    have = collections.Counter(ours)
    return sum(min(n, have[w]) for w, n in collections.Counter(peer).items()) / len(peer)


def run(cmd, **kw):
    """The command's completed process; a peer that is not installed counts as a failed run."""
    if shutil.which(cmd[0]) is None:
        return subprocess.CompletedProcess(cmd, 127, b"", b"")
    return subprocess.run(cmd, capture_output=True, timeout=300, **kw)


def ours(path, workdir):
    out = pathlib.Path(tempfile.mkdtemp(dir=workdir))
    start = time.perf_counter()
    try:
        report = json.loads(_native._convert_json(str(path), str(out)))
    except Exception as error:  # noqa: BLE001 - the bench reports every failure by message
        return time.perf_counter() - start, None, str(error)
    elapsed = time.perf_counter() - start
    texts = []
    prose = []  # the texts outside code and verbatim blocks
    words_only = []  # the texts outside formulas (a formula's brackets are its own)
    sizes = []
    if report["pages"]:
        shutil.copy(out / report["pages"][0]["svg"], workdir / "ours-first.svg")
    for k, page in enumerate(report["pages"]):
        if k < 3:
            shutil.copy(out / page["svg"], workdir / f"ours-{k + 1}.svg")
        root = ET.fromstring((out / page["svg"]).read_bytes())
        sizes.append((page["width_points"], page["height_points"]))
        for node in root.iter(SVG + "text"):
            texts.append("".join(span.text or "" for span in node.iter(SVG + "tspan")))
            if not (node.get("id") or "").startswith("math_"):
                words_only.append(texts[-1])
            if "code" not in (node.get("data-semantic-role") or "") and not any(
                    span.get("font-family") == "monospace" for span in node.iter(SVG + "tspan")):
                prose.append(texts[-1])
    shutil.rmtree(out)
    return elapsed, {"pages": report["page_count"], "text": "\n".join(texts), "sizes": sizes,
                     "prose": "\n".join(prose), "no_math": "\n".join(words_only),
                     "warnings": report["warnings"]}, None


def pandoc_format(kind):
    return {"markdown": "markdown", "rmd": "markdown", "ipynb": "ipynb", "org": "org", "rtf": "rtf",
            "md-refs": "markdown", "md-fresh": "markdown", "rmd-math": "markdown+tex_math_single_backslash"}.get(kind)


def bracket_count(text):
    """The square brackets of a text, placeholders of omitted images aside."""
    text = OMITTED_IMAGE.sub(" ", text)
    return text.count("[") + text.count("]")


def ink_grid(png, cols=20, rows=28):
    """The page as a coarse grid of cells that hold ink (any pixel darker than mid grey)."""
    from PIL import Image
    image = Image.open(png).convert("L")
    w, h = image.size
    pixels = image.load()
    cells = set()
    for y in range(0, h, 2):
        for x in range(0, w, 2):
            if pixels[x, y] < 128:
                cells.add((x * cols // w, y * rows // h))
    return cells


def ink_agreement(ours_svg, peer_png, workdir):
    """Share of the grid cells where both pages agree about ink, over the cells either inks."""
    mine = workdir / "ours.png"
    if run(["rsvg-convert", "-w", "400", "-b", "white", str(ours_svg), "-o", str(mine)]).returncode != 0:
        return None
    a, b = ink_grid(mine), ink_grid(peer_png)
    return len(a & b) / len(a | b) if a | b else 1.0


def dita_text(path):
    """The character data of a DITA map's topics, or of a topic, in document order."""
    texts = []
    targets = [path]
    if path.suffix == ".ditamap":
        root = ET.parse(path).getroot()
        targets = [path.parent / ref.get("href").split("#")[0] for ref in root.iter("topicref")
                   if ref.get("href") and not ref.get("href").startswith("#")]
        title = root.find("title")
        if title is not None:
            texts.append("".join(title.itertext()))
    for topic in targets:
        try:
            texts.append(" ".join(ET.parse(topic).getroot().itertext()))
        except (OSError, ET.ParseError):
            pass
    return "\n".join(texts)


def peer2(kind, path, workdir):
    """The second group's peers: (seconds, plain text or None, extra)."""
    extra = {}
    if kind in PANDOC_FROM:
        start = time.perf_counter()
        plain = run(["pandoc", "-f", PANDOC_FROM[kind], "-t", "plain", "--wrap=none", str(path)],
                    cwd=str(path.parent))
        elapsed = time.perf_counter() - start
        text = plain.stdout.decode("utf-8", "replace") if plain.returncode == 0 else None
        if kind == "rst" and shutil.which("rst2html"):
            start = time.perf_counter()
            run(["rst2html", str(path), str(workdir / "peer.html")])
            extra["rst2html_seconds"] = round(time.perf_counter() - start, 3)
        if kind == "docbook" and shutil.which("xmlto"):
            start = time.perf_counter()
            run(["xmlto", "-o", str(workdir), "--skip-validation", "html-nochunks", str(path)])
            extra["xmlto_seconds"] = round(time.perf_counter() - start, 3)
        if kind == "fb2" and shutil.which("ebook-convert"):
            start = time.perf_counter()
            run(["ebook-convert", str(path), str(workdir / "peer.pdf")])
            extra["calibre_seconds"] = round(time.perf_counter() - start, 3)
        if kind == "tex" and shutil.which("pdflatex"):
            tex_dir = workdir / "tex"
            tex_dir.mkdir(exist_ok=True)
            shutil.copy(path, tex_dir / path.name)
            start = time.perf_counter()
            run(["pdflatex", "-interaction=nonstopmode", "-no-shell-escape", path.name], cwd=str(tex_dir))
            pdf = tex_dir / (path.stem + ".pdf")
            run(["pdftocairo", "-png", "-r", "48", "-f", "1", "-l", "1", str(pdf), str(tex_dir / "peer")])
            extra["pdflatex_seconds"] = round(time.perf_counter() - start, 3)
            pngs = sorted(tex_dir.glob("peer*.png"))
            extra["peer_png"] = str(pngs[0]) if pngs else None
        return elapsed, text, extra
    if kind == "flat-opc":
        start = time.perf_counter()
        run(["soffice", "--headless", "--convert-to", "pdf", "--outdir", str(workdir), str(path)])
        elapsed = time.perf_counter() - start
        pdf = workdir / (path.stem + ".pdf")
        if not pdf.exists():
            return elapsed, None, extra
        plain = run(["pdftotext", "-layout", str(pdf), "-"])
        pdf.unlink()
        return elapsed, plain.stdout.decode("utf-8", "replace"), extra
    if kind == "dita":
        return 0.0, dita_text(path), extra
    return 0.0, None, extra


def gs_pages(path, workdir):
    """Ghostscript's text (txtwrite) and pages (png16m at 50 dpi): (seconds, text, pngs)."""
    for old in workdir.glob("gs-*.png"):
        old.unlink()
    base = ["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE"]
    start = time.perf_counter()
    text = run(base + ["-sDEVICE=txtwrite", "-o", "-", str(path)]).stdout.decode("utf-8", "replace")
    # An EPS picture is drawn on a page of its bounding box, as ours is, so the two pages
    # line up (without it the picture sits where its box lies on a Letter page).
    run(base + ["-dEPSCrop", "-sDEVICE=png16m", "-r50", "-o", str(workdir / "gs-%d.png"), str(path)])
    elapsed = time.perf_counter() - start
    pngs = sorted(workdir.glob("gs-*.png"), key=lambda p: int(p.stem.split("-")[1]))
    return elapsed, text, pngs


def soffice_first_size(path, workdir):
    """LibreOffice's first page size in points, from its PDF: (seconds, (w, h) or None)."""
    start = time.perf_counter()
    run(["soffice", "--headless", "--convert-to", "pdf", "--outdir", str(workdir), str(path)])
    elapsed = time.perf_counter() - start
    pdf = workdir / (path.stem + ".pdf")
    if not pdf.exists():
        return elapsed, None
    info = run(["pdfinfo", "-f", "1", "-l", "1", str(pdf)]).stdout.decode("utf-8", "replace")
    pdf.unlink()
    m = re.search(r"Page\s+1 size:\s+([\d.]+) x ([\d.]+)", info)
    return elapsed, (float(m.group(1)), float(m.group(2))) if m else None


def peer(kind, path, workdir):
    """(seconds for the peer's HTML or conversion, the peer's plain text or None, extra)."""
    if kind in ("tex-doc", "tex-src"):
        start = time.perf_counter()
        plain = run(["pandoc", "-f", "latex", "-t", "plain", "--wrap=none", str(path)], cwd=str(path.parent))
        elapsed = time.perf_counter() - start
        return elapsed, plain.stdout.decode("utf-8", "replace") if plain.returncode == 0 else None, {}
    if kind == "ps":
        elapsed, text, pngs = gs_pages(path, workdir)
        return elapsed, text, {"pngs": pngs}
    if kind == "page-size":
        elapsed, size = soffice_first_size(path, workdir)
        return elapsed, None, {"size": size}
    if kind in SECOND:
        return peer2(kind, path, workdir)
    if kind in ("markdown", "rmd", "ipynb", "org", "rtf") or kind in FOURTH:
        fmt = pandoc_format(kind)
        start = time.perf_counter()
        html = run(["pandoc", "-f", fmt, str(path), "-o", str(workdir / "peer.html")])
        elapsed = time.perf_counter() - start
        plain = run(["pandoc", "-f", fmt, "-t", "plain", "--wrap=none", str(path)])
        return elapsed, plain.stdout.decode("utf-8", "replace") if plain.returncode == 0 else None, html.returncode
    if kind == "adoc":
        start = time.perf_counter()
        html = run(["asciidoctor", "-o", str(workdir / "peer.html"), str(path)])
        elapsed = time.perf_counter() - start
        plain = run(["pandoc", "-f", "html", "-t", "plain", "--wrap=none", str(workdir / "peer.html")])
        return elapsed, plain.stdout.decode("utf-8", "replace") if plain.returncode == 0 else None, html.returncode
    if kind in ("srt", "vtt"):
        start = time.perf_counter()
        out = run(["ffmpeg", "-loglevel", "error", "-y", "-i", str(path), "-f", "webvtt", str(workdir / "peer.vtt")])
        elapsed = time.perf_counter() - start
        if out.returncode != 0:
            return elapsed, None, out.returncode
        lines = (workdir / "peer.vtt").read_text(encoding="utf-8", errors="replace").splitlines()
        cue_text = [line for line in lines[1:] if "-->" not in line]
        return elapsed, re.sub(r"<[^>]*>", "", "\n".join(cue_text)), sum("-->" in line for line in lines)
    if kind == "cbz":
        start = time.perf_counter()
        out = run(["mutool", "convert", "-o", str(workdir / "peer.pdf"), str(path)])
        elapsed = time.perf_counter() - start
        info = run(["mutool", "info", str(workdir / "peer.pdf")])
        pages = re.search(rb"Pages: (\d+)", info.stdout)
        return elapsed, None, int(pages.group(1)) if pages else None
    return 0.0, None, None


def third_files(kind):
    if kind == "tex-src":
        folder = LATEX_SOURCES / "tex"
        return sorted(p for p in folder.iterdir() if b"\\documentclass" in p.read_bytes()) if folder.is_dir() else []
    if kind == "tex-doc":
        found = []
        for package in sorted(DEBIAN.glob("texlive-*-doc")):
            for path in sorted(package.rglob("*.tex")):
                try:
                    head = path.read_bytes()
                except OSError:
                    continue
                if b"\\documentclass" in head:
                    found.append(path)
        return found
    if kind == "ps":
        found = sorted(p for p in PAGES.glob("*") if p.suffix in (".ps", ".eps")) if PAGES.is_dir() else []
        tree = sorted(p for p in DEBIAN.rglob("*") if p.suffix in (".ps", ".eps") and p.is_file()) if DEBIAN.is_dir() else []
        more = PAGES.parent / "ps-more"  # bench/fetch_ps_more.sh
        return found + tree + (sorted(p for p in more.iterdir() if p.is_file()) if more.is_dir() else [])
    if kind == "page-size":
        return sorted(p for p in SIZES.glob("*") if p.suffix in (".doc", ".rtf")) if SIZES.is_dir() else []
    return []


def startup_seconds():
    """One process start that loads the module, as a batch of files pays once."""
    start = time.perf_counter()
    subprocess.run([sys.executable, "-c", "from lanternquill import _native"], check=False)
    return time.perf_counter() - start


def dark_agreement(a_png, b_png):
    """The share of the pixels dark in either picture (grey below 160) that have a dark pixel
    of the other within one pixel, over the two pictures' common top left part."""
    from PIL import Image, ImageFilter
    a, b = (Image.open(png).convert("L").point(lambda p: 255 if p < 160 else 0) for png in (a_png, b_png))
    size = (min(a.width, b.width), min(a.height, b.height))
    a, b = a.crop((0, 0) + size), b.crop((0, 0) + size)
    grown_a, grown_b = a.filter(ImageFilter.MaxFilter(3)), b.filter(ImageFilter.MaxFilter(3))
    either = hit = 0
    for x, y, gx, gy in zip(a.getdata(), b.getdata(), grown_a.getdata(), grown_b.getdata()):
        if x or y:
            either += 1
            if (x and gy) or (y and gx):
                hit += 1
    return 1.0 if either == 0 else hit / either


def ink_pixels(svg, png, workdir):
    """Ink agreement of our page (rasterised at 50 dpi) and the peer's PNG, within one pixel."""
    from PIL import Image
    if not svg.exists():
        return None
    mine = workdir / "ours-ink.png"
    if run(["rsvg-convert", "--dpi-x", "50", "--dpi-y", "50", "-b", "white", "-o", str(mine), str(svg)]).returncode:
        return None
    # PostScript places marks from the page's lower left corner: where the two pages differ in
    # size (a file that names none, Letter here and A4 for the peer), the pages are compared
    # with their lower left corners together.
    a, b = Image.open(mine), Image.open(png)
    if a.height != b.height:
        cut = abs(a.height - b.height)
        taller = mine if a.height > b.height else png
        image = a if a.height > b.height else b
        image.crop((0, cut, image.width, image.height)).save(workdir / "ink-aligned.png")
        mine, png = (workdir / "ink-aligned.png", png) if taller == mine else (mine, workdir / "ink-aligned.png")
    return dark_agreement(mine, png)


def commonmark(folder, workdir):
    """Strict passes (our words equal the expected HTML's) and block quotes set off (every
    word inside each outermost <blockquote> drawn in a text whose role names a quote)."""
    script = "console.log(JSON.stringify(require(%s).tests))" % json.dumps(str(folder / "package"))
    tests = json.loads(subprocess.run(["node", "-e", script], check=True, capture_output=True, text=True).stdout)
    strict = quotes = quotes_set_off = 0
    failing = []
    stray = []  # examples whose page shows block markers ("#", ">", "-", "*", "+") the HTML's text has not
    ours_seconds = 0.0
    src = workdir / "example.md"
    for ex in tests:
        src.write_text(ex["markdown"], encoding="utf-8")
        out = workdir / "cm-out"
        shutil.rmtree(out, ignore_errors=True)
        start = time.perf_counter()
        try:
            report = json.loads(_native._convert_json(str(src), str(out)))
        except Exception:  # noqa: BLE001 - a refused example passes nothing
            report = {"pages": []}
        ours_seconds += time.perf_counter() - start
        texts = []
        for page in report["pages"]:
            root = ET.fromstring((out / page["svg"]).read_bytes())
            for node in root.iter(SVG + "text"):
                # Runs apart, as the expected HTML's tags stand apart from their text.
                texts.append((" ".join(s.text or "" for s in node.iter(SVG + "tspan")),
                              (node.get("data-semantic-role") or "").startswith("quote")))
        expected = html_words(ex["html"])
        mine = words(" ".join(t for t, _ in texts))
        if block_marks(" ".join(t for t, _ in texts)) > block_marks(html_text(ex["html"])):
            stray.append(ex["number"])
        if mine == expected:
            strict += 1
        else:
            failing.append((ex["number"], ex["section"]))
        blocks = outer_quotes(ex["html"])
        if blocks:
            quotes += 1
            quoted = words(" ".join(t for t, q in texts if q))
            quotes_set_off += all(recall(html_words(b), quoted) == 1.0 for b in blocks)
    sections = collections.Counter(section for _, section in failing)
    return {"examples": len(tests), "strict_passes": strict, "quotes": quotes, "quotes_set_off": quotes_set_off,
            "stray_marks": len(stray), "stray_mark_examples": stray[:20],
            "our_seconds": round(ours_seconds, 3), "failing_by_section": dict(sections.most_common(12))}


def html_text(markup):
    import html
    return html.unescape(re.sub(r"<[^>]+>", " ", markup))


def html_words(markup):
    return words(html_text(markup))


def block_marks(text):
    return sum(text.count(c) for c in "#>-*+")


def outer_quotes(markup):
    """The contents of the outermost <blockquote> elements."""
    out, depth, start = [], 0, 0
    for m in re.finditer(r"<(/?)blockquote>", markup):
        if not m.group(1):
            if depth == 0:
                start = m.end()
            depth += 1
        elif depth:
            depth -= 1
            if depth == 0:
                out.append(markup[start:m.start()])
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--limit", type=int, default=0, help="at most N files per format")
    parser.add_argument("--worst", type=int, default=5)
    parser.add_argument("--dump", type=pathlib.Path, help="write our words and the peer's, one file each, here")
    parser.add_argument("--formats", default="markdown,rmd,ipynb,org,adoc,srt,vtt,rtf,cbz,md-refs,rmd-math,md-fresh," +
                        ",".join(SECOND),
                        help="comma-separated folders to run (also tex-doc, ps, commonmark, page-size)")
    parser.add_argument("--commonmark", type=pathlib.Path, help="the unpacked npm commonmark-spec package")
    args = parser.parse_args()
    workdir = pathlib.Path(tempfile.mkdtemp())
    summary = {}
    for kind in args.formats.split(","):
        if kind == "commonmark":
            if args.commonmark:
                summary[kind] = commonmark(args.commonmark, workdir)
                print(kind, json.dumps(summary[kind], ensure_ascii=False), flush=True)
            continue
        folder = FILES3 / FOURTH[kind] if kind in FOURTH else (FILES2 if kind in SECOND else FILES) / kind
        if kind in THIRD:
            files = third_files(kind)
        elif not folder.is_dir():
            continue
        elif kind == "dita":
            files = sorted(folder.rglob("*.ditamap")) + sorted(folder.rglob("*.dita"))
        else:
            files = sorted(p for p in folder.iterdir() if p.is_file())
        if args.limit:
            files = files[:args.limit]
        ours_time = peer_time = 0.0
        pages = 0
        failures = {}
        recalls = []
        fair = []  # tex-doc: recall against fair_peer_words
        switch_names = []  # tex-doc: (font switch names beyond the peer's, file)
        refused_words = 0  # tex-doc: refused files whose peer shows words
        coverages = []
        extra = []
        blank = []  # converted, yet no text on any page
        math_source = []  # TeX math left as source: "^" or "_{" in the text
        leaks = 0  # "^" and "_{" outside code and verbatim blocks
        batch_ours = startup_seconds() if files else 0.0
        batch_peer = 0.0
        drawn_refused = []  # refused, where the peer draws at least one page
        inks = []
        size_checks = []
        brackets = []  # (brackets beyond pandoc's, file)
        for n, path in enumerate(files):
            elapsed, result, error = ours(path, workdir)
            p_elapsed, plain, p_extra = peer(kind, path, workdir)
            if n < 10:
                batch_ours += elapsed
                batch_peer += p_elapsed
            if error:
                failures.setdefault(error[:120], []).append(path.name)
                if kind == "ps" and p_extra["pngs"]:
                    drawn_refused.append(path.name)
                if kind == "ps" and plain is not None and words(plain):
                    recalls.append((0.0, path.name))
                if kind in ("tex-doc", "tex-src") and plain is not None and words(plain):
                    refused_words += 1
                continue
            if kind == "ps":
                agreements = [ink_pixels(workdir / f"ours-{k + 1}.svg", png, workdir)
                              for k, png in enumerate(p_extra["pngs"][:min(3, result["pages"])])]
                agreements = [a for a in agreements if a is not None]
                if agreements:
                    inks.append((sum(agreements) / len(agreements), path.name))
            if kind == "page-size":
                want = p_extra["size"]
                have = result["sizes"][0] if result["sizes"] else None
                same = bool(want and have and abs(want[0] - have[0]) <= 1.5 and abs(want[1] - have[1]) <= 1.5)
                size_checks.append({"file": path.name, "ours": have, "peer": want, "equal": same})
            if kind in ("tex", "tex-doc", "tex-src", "markdown") or kind in BRACKET_KINDS:
                leaks += result["prose"].count("^") + result["prose"].count("_{")
            if kind in BRACKET_KINDS and plain is not None:
                brackets.append((bracket_count(result["no_math"]) - bracket_count(plain), path.name))
            ours_time += elapsed
            peer_time += p_elapsed
            pages += result["pages"]
            if not result["text"].strip():
                blank.append(path.name)
            if (kind in ("tex", "tex-doc", "tex-src", "markdown") or kind in BRACKET_KINDS) and (
                    "^" in result["prose"] or "_{" in result["prose"]):
                math_source.append(path.name)
            if plain is not None and words(plain):
                recalls.append((recall(words(plain), words(result["text"])), path.name))
                coverages.append(coverage(words(plain), words(result["text"])))
                if kind in ("tex-doc", "tex-src") and fair_peer_words(plain) is not None:
                    fair.append((recall(fair_peer_words(plain), fair_words(result["text"])), path.name))
                if kind in ("tex-doc", "tex-src"):
                    extra_names = switch_name_words(words(plain), words(result["text"]))
                    if extra_names:
                        switch_names.append((extra_names, path.name))
                if args.dump:
                    args.dump.mkdir(parents=True, exist_ok=True)
                    (args.dump / f"{kind}--{path.name}.ours").write_text("\n".join(words(result["text"])))
                    (args.dump / f"{kind}--{path.name}.peer").write_text("\n".join(words(plain)))
            if kind in ("srt", "vtt"):
                cues = len(re.findall(r"^\d\d+:\d\d:\d\d\.\d\d\d\u2013", result["text"], re.M))
                extra.append({"file": path.name, "our_cues": cues, "peer_cues": p_extra})
            elif kind == "tex" and p_extra.get("peer_png"):
                agreement = ink_agreement(workdir / "ours-first.svg", pathlib.Path(p_extra["peer_png"]), workdir)
                extra.append({"file": path.name, "ink_agreement": round(agreement, 3) if agreement is not None else None,
                              "our_pages": result["pages"], "pdflatex_seconds": p_extra["pdflatex_seconds"]})
            elif kind in SECOND and p_extra:
                extra.append({"file": path.name, **{k: v for k, v in p_extra.items() if k != "peer_png"}})
            elif kind == "cbz":
                extra.append({"file": path.name, "our_pages": result["pages"], "peer_pages": p_extra,
                              "sizes": sorted(set(result["sizes"]))[:3]})
        row = {
            "files": len(files),
            "converted": len(files) - sum(len(v) for v in failures.values()),
            "pages": pages,
            "our_seconds": round(ours_time, 3),
            "pages_per_second": round(pages / ours_time, 1) if ours_time else None,
            "peer_seconds": round(peer_time, 3),
            "speed_ratio": round(peer_time / ours_time, 1) if ours_time else None,
            "failures": failures,
            "refused": sum(len(v) for v in failures.values()),
            "blank": len(blank),
            "blank_files": blank[:args.worst],
        }
        if kind in ("tex-doc", "tex-src"):
            row["switch_name_files"] = len(switch_names)
            row["switch_name_words"] = sum(n for n, _ in switch_names)
            row["switch_name_worst"] = sorted(switch_names, reverse=True)[:args.worst]
        if brackets:
            shown = sorted(((n, name) for n, name in brackets if n > 0), reverse=True)
            row["bracket_files_checked"] = len(brackets)
            row["files_with_brackets_pandoc_hides"] = len(shown)
            row["brackets_pandoc_hides"] = sum(n for n, _ in shown)
            row["brackets_worst"] = [(name, n) for n, name in shown[:args.worst]]
        if kind in ("tex", "tex-doc", "tex-src", "markdown") or kind in BRACKET_KINDS:
            row["math_source_files"] = len(math_source)
            row["math_source_marks"] = leaks
            row["math_source_worst"] = math_source[:args.worst]
        if batch_peer:
            row["batch10_ours_seconds"] = round(batch_ours, 3)
            row["batch10_peer_seconds"] = round(batch_peer, 3)
            row["batch10_ratio"] = round(batch_ours / batch_peer, 3)
        if kind == "ps":
            row["refused_where_peer_draws"] = drawn_refused
            if inks:
                values = sorted(a for a, _ in inks)
                row["ink_mean"] = round(sum(values) / len(values), 4)
                row["ink_median"] = round(values[len(values) // 2], 4)
                row["ink_worst"] = [(name, round(a, 4)) for a, name in sorted(inks)[:args.worst]]
        if kind == "page-size":
            row["size_equal"] = sum(c["equal"] for c in size_checks)
            row["size_checked"] = len(size_checks)
            row["size_differs"] = [c for c in size_checks if not c["equal"]][:args.worst]
        if recalls:
            values = [r for r, _ in recalls]
            row["recall_mean"] = round(sum(values) / len(values), 4)
            row["recall_min"] = round(min(values), 4)
            row["coverage_mean"] = round(sum(coverages) / len(coverages), 4)
            row["coverage_min"] = round(min(coverages), 4)
            row["worst"] = [(name, round(r, 4)) for r, name in sorted(recalls)[:args.worst]]
            row["recall_median"] = round(sorted(values)[len(values) // 2], 4)
            if kind in ("tex-doc", "tex-src"):
                # Refused files are left out of the mean above; here those whose peer shows
                # words count 0.
                row["recall_mean_refused_as_zero"] = round(sum(values) / (len(values) + refused_words), 4)
                row["refused_with_peer_words"] = refused_words
        if fair:
            values = [r for r, _ in fair]
            row["recall_fair_files"] = len(fair)
            row["recall_fair_mean"] = round(sum(values) / len(values), 4)
            row["recall_fair_median"] = round(sorted(values)[len(values) // 2], 4)
            row["recall_fair_worst"] = [(name, round(r, 4)) for r, name in sorted(fair)[:args.worst]]
        if extra:
            row["checks"] = extra
        summary[kind] = row
        print(kind, json.dumps(row, ensure_ascii=False), flush=True)
    shutil.rmtree(workdir)


if __name__ == "__main__":
    sys.exit(main())
