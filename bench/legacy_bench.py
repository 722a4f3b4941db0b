"""Word 97 (.doc), PowerPoint 97 (.ppt) and legacy Visio (.vsd) pages per second and text
fidelity against LibreOffice and the text extractors.

The set: the real files that bench/fetch_legacy.sh collected (LibreOffice's .doc and .ppt
saves of the real DOCX and PPTX files of the docx and pptx benches, and any .vsd placed
there), plus a generated long Word document and a generated long presentation written with
the test builders. One child process converts every file with our module, timing each
conversion; LibreOffice converts the whole set to PDF in one call, so its start-up is
shared. Printed per file: our pages and time, LibreOffice's pages, and

- recall vs LO: the share of the words of LibreOffice's PDF text (pdftotext, reading order)
  that our pages show in the same order (longest common subsequence over LO's count);
- recall vs the text extractors: the same score against antiword, catdoc and wvText for
  .doc files and catppt for .ppt files (vsd2xhtml's text for .vsd files);
- bag vs LO: the share of LibreOffice's words that our pages show in any order (multiset
  overlap over LO's count), since slide text boxes and table cells come out of a PDF in
  an order of their own;
- ink: first-page dark-pixel agreement with LibreOffice's first page (as in
  bench/docx_bench.py), only where LibreOffice's first page has the size of ours.

Files our converter refuses are listed by message; a presentation whose slides hold no text
of their own (LibreOffice's templates keep theirs on the masters) is refused on purpose and
counted apart. Totals give the throughput ratio, the mean scores and the worst files.

With --made, the .doc and .rtf files of bench/fetch_word97_made.sh (LibreOffice's saves of
pandoc ODT of Debian packages' READMEs) are sets of their own; the page totals of each set, ours against
LibreOffice's, and the median ink are printed per set.

Run: bench/fetch_docx.sh; bench/fetch_pptx.sh; bench/fetch_legacy.sh; bench/fetch_word97_made.sh;
     PYTHONPATH=python:tests /usr/bin/python3 bench/legacy_bench.py [--no-peer] [--keep DIR] [--scaling] [--work DIR]
     [--made]
"""

import argparse
import collections
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from docx_bench import WORD, ink_agreement, pdf_pages, svg_words, word_recall  # noqa: E402

FETCHED = os.path.expanduser(os.environ.get("LQ_BENCH_LEGACY_DIR", "~/.cache/lanternquill-bench/legacy") + "/files")
# The made set (bench/fetch_word97_made.sh): LibreOffice's .doc saves of pandoc ODT of READMEs.
MADE = os.path.expanduser(os.environ.get("LQ_BENCH_WORD97_MADE_DIR", "~/.cache/lanternquill-bench/word97-made")
                          + "/files")
NO_SLIDE_TEXT = "legacy PowerPoint contains no extractable slide text"

CHILD = r"""
import json, os, sys, time
from lanternquill import _native
results = {}
for path, out in zip(sys.argv[1::2], sys.argv[2::2]):
    os.makedirs(out, exist_ok=True)
    start = time.perf_counter()
    try:
        report = json.loads(_native._convert_json(path, out))
        result = {"pages": report["page_count"], "format": report["source_format"]}
    except Exception as e:
        result = {"error": f"{type(e).__name__}: {e}"}
    result["seconds"] = time.perf_counter() - start
    results[path] = result
print(json.dumps(results))
"""


def generated_doc(paragraphs):
    from word97_builder import doc_file
    words = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore "
             "et dolore magna aliqua").split()
    text = "".join(" ".join(words[(i + k) % len(words)] for k in range(50)) + ("\x07" if i % 30 == 7 else "\r")
                   for i in range(paragraphs))
    return doc_file(runs=[(text[: len(text) // 2], True), (text[len(text) // 2:] + "\r", False)])


def generated_ppt(slides):
    from ppt97_builder import ppt_file, slide
    return ppt_file([slide(f"Slide title {k}", "\r".join(f"point {k}.{j} of the talk" for j in range(6)))
                     for k in range(slides)])


def styled_generated_doc(paragraphs):
    """A Word document of `paragraphs` paragraphs whose style sheet, font table and property
    runs style them: headings, body text with a bold run, code lines."""
    from word97_builder import char_sprms, para_sprms, styled_doc
    styles = [{"name": "Normal", "sti": 0, "chars": char_sprms(size=12, font=0)},
              {"name": "heading 1", "sti": 1, "base": 0, "chars": char_sprms(size=18, bold=True, font=1),
               "para": para_sprms(before=12, after=6)},
              {"name": "Code", "base": 0, "chars": char_sprms(size=10, font=2), "para": para_sprms(after=0)}]
    text = "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore"
    paragraphs_list = []
    for i in range(paragraphs):
        if i % 20 == 0:
            paragraphs_list.append((1, b"", [(f"Chapter {i // 20}", b"")]))
        elif i % 5 == 0:
            paragraphs_list.append((2, b"", [(f"code_line({i});", b"")]))
        else:
            paragraphs_list.append((0, para_sprms(after=6), [(text + " ", b""), ("bold", char_sprms(bold=True))]))
    return styled_doc(paragraphs_list, styles, ("Liberation Serif", "Liberation Sans", "Liberation Mono"))


def many_pieces_doc(pieces):
    """A Word document of `pieces` Shift_JIS pieces, one paragraph each."""
    from word97_builder import doc_file
    return doc_file(runs=[("\u65e5\u672c\u8a9e %d\r" % k, True) for k in range(pieces)], codec="cp932", lid=0x0411)


def scaling(work):
    """Our time on inputs grown tenfold: it should grow about tenfold, not a hundredfold."""
    env = dict(os.environ, PYTHONPATH=os.environ.get("PYTHONPATH", "python"))
    cases = [("paragraphs", generated_doc, (1000, 10000), ".doc"),
             ("styled", styled_generated_doc, (1000, 10000), ".doc"), ("slides", generated_ppt, (100, 1000), ".ppt"),
             ("pieces", many_pieces_doc, (10000, 100000), ".doc")]
    print("\nscaling (ours, one process per input):")
    for label, make, sizes, ext in cases:
        times = []
        for size in sizes:
            path = os.path.join(work, f"scale-{label}-{size}{ext}")
            with open(path, "wb") as f:
                f.write(make(size))
            out = os.path.join(work, f"scale-{label}-{size}")
            proc = subprocess.run([sys.executable, "-c", CHILD, path, out], capture_output=True, text=True, env=env)
            result = json.loads(proc.stdout.strip().splitlines()[-1])[path]
            times.append(result["seconds"])
            print(f"  {size:>7} {label:10} {result.get('pages', result.get('error', ''))!s:>8} pages  "
                  f"{result['seconds'] * 1000:9.1f} ms")
        print(f"  tenfold {label}: time x{times[1] / times[0]:.1f}")


def tool_words(command):
    try:
        proc = subprocess.run(command, capture_output=True, timeout=120)
    except (OSError, subprocess.TimeoutExpired):
        return None
    if proc.returncode != 0 and not proc.stdout:
        return None
    return WORD.findall(proc.stdout.decode("utf-8", "replace").lower())


def extractor_words(path, work):
    """Reference word lists of the text extractors for one file, by tool name."""
    ext = os.path.splitext(path)[1].lower()
    refs = {}
    if ext in (".doc", ".dot"):
        refs["antiword"] = tool_words(["antiword", "-w", "0", path])
        refs["catdoc"] = tool_words(["catdoc", "-w", "-d", "utf-8", path])
        out = os.path.join(work, "wv.txt")
        if os.path.exists(out):
            os.remove(out)
        if shutil.which("wvText"):
            subprocess.run(["wvText", path, out], capture_output=True, timeout=120)
        refs["wvText"] = WORD.findall(open(out, encoding="utf-8", errors="replace").read().lower()) \
            if os.path.exists(out) else None
    elif ext == ".ppt":
        refs["catppt"] = tool_words(["catppt", "-d", "utf-8", path])
    elif ext == ".vsd" and shutil.which("vsd2xhtml"):
        xhtml = subprocess.run(["vsd2xhtml", path], capture_output=True, timeout=120).stdout.decode("utf-8", "replace")
        refs["vsd2xhtml"] = WORD.findall(re.sub(r"<[^>]*>", " ", xhtml).lower())
    return {k: v for k, v in refs.items() if v}


def same_first_page_size(svg, pdf):
    """Whether LibreOffice's first page has the size of ours (A4 unless the document sets one)."""
    info = subprocess.run(["pdfinfo", "-f", "1", "-l", "1", pdf], capture_output=True, text=True).stdout
    m = re.search(r"Page\s+1 size:\s+([\d.]+) x ([\d.]+)", info)
    head = open(svg, encoding="utf-8").read(2000)
    w = re.search(r'width="([\d.]+)pt"', head)
    h = re.search(r'height="([\d.]+)pt"', head)
    if not (m and w and h):
        return False
    return abs(float(m.group(1)) - float(w.group(1))) < 2 and abs(float(m.group(2)) - float(h.group(1))) < 2


def bag_recall(reference, ours):
    if not reference:
        return None
    common = collections.Counter(reference) & collections.Counter(ours)
    return sum(common.values()) / len(reference)


def mean(values):
    return sum(values) / len(values) if values else None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--no-peer", action="store_true")
    parser.add_argument("--keep", help="directory that keeps the rasterised first pages")
    parser.add_argument("--long-paragraphs", type=int, default=4000)
    parser.add_argument("--long-slides", type=int, default=300)
    parser.add_argument("--scaling", action="store_true", help="also time inputs grown tenfold")
    parser.add_argument("--made", action="store_true", help="also the made .doc set of bench/fetch_word97_made.sh")
    parser.add_argument("--only-made", action="store_true", help="the made set alone")
    parser.add_argument("--work", help="directory that keeps our pages (ours/) and LibreOffice's PDFs (peer/) "
                        "for reading side by side; it must not exist yet")
    args = parser.parse_args()
    if args.work:
        os.makedirs(args.work)
        work = args.work
    else:
        work = tempfile.mkdtemp(prefix="legacy-bench-")
    files = [] if args.only_made else sorted(
        glob.glob(os.path.join(FETCHED, "*.doc")) + glob.glob(os.path.join(FETCHED, "*.dot")) +
        glob.glob(os.path.join(FETCHED, "*.ppt")) + glob.glob(os.path.join(FETCHED, "*.vsd")))
    made = sorted(glob.glob(os.path.join(MADE, "*.doc")) + glob.glob(os.path.join(MADE, "*.rtf"))) \
        if (args.made or args.only_made) else []
    made_names = {}
    for path in made:
        stem, ext = os.path.splitext(os.path.basename(path))
        made_names[f"made--{stem}-{ext[1:]}{ext}"] = "made" if ext == ".doc" else "RTF made"
    files += made
    # Staged under names of their own, so that a .doc and a .dot of one source do not share a
    # PDF name in LibreOffice's single run.
    staged = os.path.join(work, "inputs")
    os.makedirs(staged)
    for k, path in enumerate(files):
        stem, ext = os.path.splitext(os.path.basename(path))
        prefix = "made--" if path.startswith(MADE) else ""
        files[k] = os.path.join(staged, f"{prefix}{stem}-{ext[1:]}{ext}")
        shutil.copyfile(path, files[k])
    for name, data in () if args.only_made else ((f"generated-{args.long_paragraphs}.doc", generated_doc(args.long_paragraphs)),
                       (f"generated-{args.long_slides}.ppt", generated_ppt(args.long_slides))):
        path = os.path.join(work, name)
        with open(path, "wb") as f:
            f.write(data)
        files.append(path)

    env = dict(os.environ, PYTHONPATH=os.environ.get("PYTHONPATH", "python"))
    outs = {path: os.path.join(work, "ours", os.path.basename(path)) for path in files}
    argv = [a for path in files for a in (path, outs[path])]
    proc = subprocess.run([sys.executable, "-c", CHILD] + argv, capture_output=True, text=True, env=env)
    ours = json.loads(proc.stdout.strip().splitlines()[-1])

    peer_seconds = None
    peer_dir = os.path.join(work, "peer")
    if not args.no_peer and shutil.which("soffice"):
        os.makedirs(peer_dir)
        profile = os.path.join(work, "lo-profile")
        start = time.perf_counter()
        subprocess.run(["soffice", f"-env:UserInstallation=file://{profile}", "--headless", "--convert-to", "pdf",
                        "--outdir", peer_dir] + files, capture_output=True, timeout=3600)
        peer_seconds = time.perf_counter() - start

    print(f"{'file':44} {'pages':>5} {'ms':>7} {'LO p':>5} {'vs LO':>6} {'raw':>6} {'bag':>6} {'ink':>6}  extractors")
    t = {"pages": 0, "seconds": 0.0, "peer_pages": 0, "lo": [], "raw": [], "bag": [], "ink": [], "tools": {}, "failures": {},
         "no_text": [], "scored": []}
    # Per set of Word files (repeated, made): our pages, LibreOffice's, the ink scores, the page ratios.
    sets = {}
    for path in files:
        r = ours[path]
        name = os.path.basename(path)
        pdf = os.path.join(peer_dir, os.path.splitext(name)[0] + ".pdf")
        if peer_seconds is not None and os.path.exists(pdf):
            t["peer_pages"] += pdf_pages(pdf)
        if "error" in r:
            if NO_SLIDE_TEXT in r["error"]:
                t["no_text"].append(name)
                print(f"{name[:44]:44} refused: no slide text of its own")
            else:
                t["failures"].setdefault(r["error"][:120], []).append(name)
                print(f"{name[:44]:44} FAILED {r['error'][:100]}")
            continue
        t["pages"] += r["pages"]
        t["seconds"] += r["seconds"]
        kind = made_names.get(name) or ("repeated" if name.endswith((".doc", ".dot")) and
                                        not name.startswith("generated-") else None)
        if kind and peer_seconds is not None and os.path.exists(pdf):
            entry = sets.setdefault(kind, {"ours": 0, "lo": 0, "ink": [], "ratios": []})
            entry["ours"] += r["pages"]
            entry["lo"] += pdf_pages(pdf)
            entry["ratios"].append((r["pages"] / max(pdf_pages(pdf), 1), name, r["pages"], pdf_pages(pdf)))
        got = svg_words(outs[path])
        peer_p, lo_text, raw_text, bag_text, ink_text = "", "", "", "", ""
        recall = ink = None
        if peer_seconds is not None and os.path.exists(pdf):
            peer_p = str(pdf_pages(pdf))
            text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True).stdout.lower()
            reference = WORD.findall(text)
            recall = word_recall(reference, got)
            if recall is not None:
                t["lo"].append(recall)
                lo_text = f"{recall:.3f}"
            # pdftotext's raw mode: the order LibreOffice drew the text in (a slide's boxes and a
            # table's rows as written), where the default mode regroups text by geometry.
            raw = word_recall(WORD.findall(subprocess.run(["pdftotext", "-raw", pdf, "-"], capture_output=True,
                                                          text=True).stdout.lower()), got)
            if raw is not None:
                t["raw"].append(raw)
                raw_text = f"{raw:.3f}"
            bag = bag_recall(reference, got)
            if bag is not None:
                t["bag"].append(bag)
                bag_text = f"{bag:.3f}"
            first = os.path.join(outs[path], "page-0001.svg")
            if os.path.exists(first) and same_first_page_size(first, pdf) and not name.startswith("generated-"):
                ink = ink_agreement(first, pdf, work, args.keep, os.path.splitext(name)[0])
                ink_text = f"{ink:.3f}" if ink is not None else "blank"
                if ink is not None:
                    t["ink"].append(ink)
                    if kind in sets:
                        sets[kind]["ink"].append((ink, name))
        tools = []
        for tool, words in extractor_words(path, work).items():
            score = word_recall(words, got)
            if score is not None:
                t["tools"].setdefault(tool, []).append(score)
                tools.append(f"{tool} {score:.3f}")
        if recall is not None:
            t["scored"].append((recall, name))
        print(f"{name[:44]:44} {r['pages']:>5} {r['seconds'] * 1000:>7.1f} {peer_p:>5} {lo_text:>6} {raw_text:>6} {bag_text:>6} {ink_text:>6}  "
              + ", ".join(tools))

    rate = t["pages"] / t["seconds"] if t["seconds"] else 0
    print(f"\nfiles {len(files)}, converted {len(files) - len(t['no_text']) - sum(map(len, t['failures'].values()))}, "
          f"refused for no slide text of their own {len(t['no_text'])}")
    for message, names in t["failures"].items():
        print(f"  {len(names)} x {message}: {' '.join(names[:4])}")
    print(f"ours: {t['pages']} pages in {t['seconds']:.2f} s = {rate:.1f} pages/s")
    if peer_seconds:
        peer_rate = t["peer_pages"] / peer_seconds
        print(f"LibreOffice: {t['peer_pages']} pages in {peer_seconds:.2f} s = {peer_rate:.1f} pages/s")
        print(f"throughput ratio (ours / LibreOffice): {rate / peer_rate:.1f}x")
    if t["lo"]:
        print(f"text recall vs LibreOffice PDF text, mean {mean(t['lo']):.3f} over {len(t['lo'])} files")
    if t["raw"]:
        print(f"text recall vs LibreOffice PDF text in its raw order, mean {mean(t['raw']):.3f} over {len(t['raw'])} files")
    if t["bag"]:
        print(f"words of LibreOffice's PDF text shown in any order, mean {mean(t['bag']):.3f} over {len(t['bag'])} files")
    for tool, scores in sorted(t["tools"].items()):
        print(f"text recall vs {tool}, mean {mean(scores):.3f} over {len(scores)} files")
    if t["ink"]:
        print(f"first-page ink agreement (A4 pages), mean {mean(t['ink']):.3f} over {len(t['ink'])} files")
    for kind, entry in sets.items():
        ratio = entry["ours"] / max(entry["lo"], 1)
        inks = sorted(entry["ink"])
        median = inks[len(inks) // 2][0] if inks else None
        print(f"{'' if kind.startswith('RTF') else 'Word 97 '}{kind}: {len(entry['ratios'])} files, our pages {entry['ours']} / LibreOffice's {entry['lo']} "
              f"= {ratio:.2f}x" + (f", ink median {median:.3f} over {len(inks)}" if median is not None else ""))
        for page_ratio, name, ours_p, lo_p in sorted(entry["ratios"], reverse=True)[:5]:
            print(f"  most pages: {page_ratio:.2f}x ({ours_p} / {lo_p})  {name}")
        for ink_score, name in inks[:5]:
            print(f"  worst ink: {ink_score:.3f}  {name}")
    if t["scored"]:
        print("worst five by recall vs LibreOffice:")
        for score, name in sorted(t["scored"])[:5]:
            print(f"  {score:.3f}  {name}")
    if args.scaling:
        scaling(work)
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
