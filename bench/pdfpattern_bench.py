"""Pattern and shading pages side by side with the peers: speed and fidelity on the real
pages bench/fetch_patterns.sh collects (single pages with tiling patterns, shading
patterns, mesh and function shadings from TikZ/PGF, PSTricks through Ghostscript,
Asymptote and beamer).

Speed: each page converted by us (in this process) and by `mutool draw -F svg` and
`pdftocairo -svg` (each in its own process, their start-up on a blank page subtracted);
prints the ratio of summed times.

Fidelity: our SVG and mutool's SVG rasterised with rsvg-convert, compared with pdftoppm's
rendering of the page at the same size: the share of pixels whose channels differ by more
than the threshold (0 is identical). mutool's score shows what an SVG of the same page can
reach. Also tallies our page warnings and failures by message.

Run: bench/fetch_patterns.sh; PYTHONPATH=python /usr/bin/python3 bench/pdfpattern_bench.py [--dir DIR] [--width 300]
"""

import argparse
import collections
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from lanternquill import _native  # noqa: E402
from pdf_builder import PdfBuilder  # noqa: E402
from pdf_fidelity import difference, read_png_rgb, read_ppm  # noqa: E402

DEFAULT_DIR = "~/.cache/lanternquill-bench/pdfpattern/files"


def timed(argv):
    start = time.perf_counter()
    status = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    return time.perf_counter() - start, status


def features_of(directory):
    path = os.path.join(os.path.dirname(directory.rstrip("/")), "features.txt")
    out = {}
    if os.path.exists(path):
        for line in open(path):
            name, *feats = line.split()
            out[name] = feats
    return out


def rasterise_svg(svg, png, w, h):
    return subprocess.run(["rsvg-convert", "-w", str(w), "-h", str(h), "-b", "white", "-o", png, svg],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dir", default=DEFAULT_DIR)
    ap.add_argument("--width", type=int, default=300)
    ap.add_argument("--threshold", type=int, default=48)
    ap.add_argument("--worst", type=int, default=12)
    args = ap.parse_args()
    for tool in ("rsvg-convert", "pdftoppm"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is not installed")
    directory = os.path.expanduser(args.dir)
    pdfs = sorted(glob.glob(os.path.join(directory, "*.pdf")))
    if not pdfs:
        sys.exit(f"no PDFs in {directory}; run bench/fetch_patterns.sh")
    features = features_of(directory)
    work = tempfile.mkdtemp()
    peers = [p for p in ("mutool", "pdftocairo") if shutil.which(p)]

    def peer_argv(peer, pdf, out):
        if peer == "mutool":
            return ["mutool", "draw", "-q", "-F", "svg", "-o", os.path.join(out, "p%d.svg"), pdf]
        return ["pdftocairo", "-svg", "-f", "1", "-l", "1", pdf, os.path.join(out, "p1.svg")]

    blank = os.path.join(work, "blank.pdf")
    builder = PdfBuilder()
    builder.page(b"")
    open(blank, "wb").write(builder.build())
    startup = {}
    for peer in peers:
        out = tempfile.mkdtemp(dir=work)
        startup[peer] = min(timed(peer_argv(peer, blank, out))[0] for _ in range(3))

    totals = collections.Counter()
    scores, failures, warnings = [], collections.defaultdict(list), collections.Counter()
    by_feature = collections.defaultdict(list)
    print(f"{'page':62} {'ours':>7} {'mutool':>7}  features")
    for pdf in pdfs:
        name = os.path.basename(pdf)
        out = tempfile.mkdtemp(dir=work)
        start = time.perf_counter()
        try:
            report = json.loads(_native._convert_json(pdf, out))
        except Exception as e:  # noqa: BLE001 - tallied, not fatal
            failures[f"{type(e).__name__}: {e}"].append(name)
            continue
        ours_time = time.perf_counter() - start
        page = report["pages"][0]
        for w in page["warnings"]:
            warnings[w] += 1
        times = {"ours": ours_time}
        for peer in peers:
            peer_out = tempfile.mkdtemp(dir=work)
            seconds, status = timed(peer_argv(peer, pdf, peer_out))
            if status == 0:
                times[peer] = max(seconds - startup[peer], 1e-6)
            if peer == "mutool":
                mutool_svg = os.path.join(peer_out, "p1.svg")
        if len(times) == 1 + len(peers):
            for k, v in times.items():
                totals[k] += v
        w = args.width
        h = max(1, round(w * page["height_points"] / page["width_points"]))
        ref = os.path.join(out, "ref")
        subprocess.run(["pdftoppm", "-f", "1", "-l", "1", "-scale-to-x", str(w), "-scale-to-y", str(h),
                        "-singlefile", pdf, ref], check=True, stderr=subprocess.DEVNULL)
        reference = read_ppm(ref + ".ppm")
        ours_png = os.path.join(out, "ours.png")
        ours_score = (difference(read_png_rgb(ours_png), reference, args.threshold)
                      if rasterise_svg(os.path.join(out, page["svg"]), ours_png, w, h) else 1.0)
        mutool_score = None
        if "mutool" in peers and os.path.exists(mutool_svg):
            mutool_png = os.path.join(out, "mutool.png")
            if rasterise_svg(mutool_svg, mutool_png, w, h):
                mutool_score = difference(read_png_rgb(mutool_png), reference, args.threshold)
        feats = features.get(name, [])
        scores.append((ours_score, mutool_score, name))
        for f in feats:
            by_feature[f].append((ours_score, mutool_score))
        mutool_text = f"{100 * mutool_score:6.2f}%" if mutool_score is not None else "      -"
        print(f"{name[:62]:62} {100 * ours_score:6.2f}% {mutool_text}  {' '.join(feats)}")
        shutil.rmtree(out, ignore_errors=True)

    print(f"\nworst pages (ours, differing pixels against pdftoppm at width {args.width}):")
    for ours_score, mutool_score, name in sorted(scores, reverse=True)[:args.worst]:
        m = f"{100 * mutool_score:.2f}%" if mutool_score is not None else "-"
        print(f"  {name}: ours {100 * ours_score:.2f}%, mutool {m}")
    print("\nby feature (mean differing pixels, ours / mutool):")
    for feat, rows in sorted(by_feature.items()):
        ours_mean = sum(r[0] for r in rows) / len(rows)
        mut = [r[1] for r in rows if r[1] is not None]
        mut_text = f"{100 * sum(mut) / len(mut):.2f}%" if mut else "-"
        print(f"  {feat:16} pages {len(rows):3}: ours {100 * ours_mean:.2f}%, mutool {mut_text}")
    if scores:
        ours_all = sorted(s[0] for s in scores)
        mut_all = sorted(s[1] for s in scores if s[1] is not None)
        print(f"\npages {len(scores)}: ours mean {100 * sum(ours_all) / len(ours_all):.2f}% "
              f"median {100 * ours_all[len(ours_all) // 2]:.2f}%", end="")
        if mut_all:
            print(f"; mutool mean {100 * sum(mut_all) / len(mut_all):.2f}% median {100 * mut_all[len(mut_all) // 2]:.2f}%")
        else:
            print()
    print(f"files {len(pdfs)}, failed {sum(len(v) for v in failures.values())}")
    for message, names in sorted(failures.items()):
        print(f"  {len(names)} x {message}: {', '.join(names[:4])}")
    print("page warnings (pages):")
    for text, n in warnings.most_common(15):
        print(f"  {n:4} x {text}")
    if totals.get("ours"):
        for peer in peers:
            if totals.get(peer):
                print(f"speed: ours {totals['ours']:.2f}s, {peer} {totals[peer]:.2f}s "
                      f"(start-up subtracted): ours is {totals[peer] / totals['ours']:.2f}x the speed of {peer}")
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
