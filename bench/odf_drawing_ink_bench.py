#!/usr/bin/env python3
"""OpenDocument drawings and presentations as a user sees them, against the office suite's
own print of them: DIR/files holds .odg and .odp files nobody here wrote (the installed
suite's draw and presentation templates, the office SDK's and an ODF library's drawings of
bench/fetch_odf.sh, and drawings the suite made from SVG icons, bench/fetch_odg_icons.sh;
the suite's templates with its letters and faxes, bench/fetch_odf_templates.sh),
or the suite's own saves of the drawings, pictures, gradients and page frames of
bench/make_odf_drawing_set.py (text documents too: .odt files are measured alike), DIR/pdf
the suite's `soffice --headless --convert-to pdf` of each (made here when missing).
Nothing is committed.

Per file: converted or refused (by message), pages against the PDF's, and ink agreement of
the first three pages (or the first N, with --pages N) at 50 dpi (pixels dark in either image
that have a dark pixel in the other within one pixel); the median, the worst five files, and
the files whose first pages are blank where the suite's print has ink, counted by their
cause (the notice of ours that says what was left out, or none). With --module DIR the
module is loaded from DIR (an earlier build, for before/after figures). With --batch K,
also the time of converting ten files (in one process) against the suite converting the same
ten, interleaved, the median ratio of K pairs.

    PYTHONPATH=python /usr/bin/python3 bench/odf_drawing_ink_bench.py DIR [--pages N]
        [--module DIR] [--batch K]"""

import argparse
import json
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

parser = argparse.ArgumentParser()
parser.add_argument("dir")
parser.add_argument("--pages", type=int, default=3)
parser.add_argument("--module", help="folder holding the lanternquill package to measure")
parser.add_argument("--batch", type=int, default=0, help="pairs of the batch-of-ten timing")
parser.add_argument("--only", default="", help="only files whose name holds this")
args = parser.parse_args()
if args.module:
    sys.path.insert(0, args.module)
    import lanternquill  # noqa: E402,F401 - the module under measure, before the bench helpers load theirs

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from page_text_bench import _native, dark, ink_agreement, run  # noqa: E402


def has_ink(png):
    return dark(png).getbbox() is not None


# The notices that say what a page leaves out, in the order a blank page is put down to them.
CAUSES = [
    ("custom shape geometry", "custom paths, connectors, and polygons are not reconstructed"),
    ("picture type", "image types were omitted"),
    ("SVG active content", "active content were omitted"),
    ("picture that does not decode", "images were omitted"),
    ("page frames past the last page", "anchored to pages past the last page"),
]


def blank_cause(warnings):
    for cause, text in CAUSES:
        if any(text in w for w in warnings):
            return cause
    return "no notice"


def batch_ratio(root, files, pairs):
    """Our whole process converting ten files against the suite's one call for the same ten."""
    ten = files[:: max(1, len(files) // 10)][:10]
    ratios = []
    with tempfile.TemporaryDirectory() as tmp:
        code = ("import sys, lanternquill._native as n\n"
                "for i, f in enumerate(sys.argv[2:]):\n"
                "    try: n._convert_json(f, sys.argv[1] + '/' + str(i))\n"
                "    except Exception: pass\n")
        env_path = args.module or str(pathlib.Path(__file__).resolve().parent.parent / "python")
        for k in range(pairs + 1):
            start = time.perf_counter()
            subprocess.run([sys.executable, "-c", code, f"{tmp}/ours{k}"] + [str(p) for p in ten],
                           env={"PYTHONPATH": env_path, "PATH": "/usr/bin:/bin"}, check=False)
            ours = time.perf_counter() - start
            start = time.perf_counter()
            run(["soffice", f"-env:UserInstallation=file://{tmp}/profile", "--headless", "--convert-to", "pdf",
                 "--outdir", f"{tmp}/peer{k}"] + [str(p) for p in ten], timeout=600)
            peer = time.perf_counter() - start
            if k:  # the first pair warms both up
                ratios.append(ours / peer)
    return statistics.median(ratios), ratios


def main():
    root = pathlib.Path(args.dir)
    (root / "pdf").mkdir(exist_ok=True)
    rows, failures, blank = [], {}, []
    kinds = (".odg", ".odp", ".odt", ".fodg", ".fodp", ".fodt")
    files = sorted(p for p in (root / "files").iterdir() if p.suffix in kinds and args.only in p.name)
    stems = [p.stem for p in files]
    with tempfile.TemporaryDirectory() as tmp:
        work = pathlib.Path(tmp)
        for path in files:
            # A file whose stem another file shares (a.odt beside a.odg) keeps its extension in
            # the names of its print and its pages.
            unique = stems.count(path.stem) == 1
            label = path.stem if unique else path.name
            pdf = root / "pdf" / (label + ".pdf")
            if not pdf.exists():
                made = work / "peer-print"
                run(["soffice", "--headless", "--convert-to", "pdf", "--outdir", str(made), str(path)])
                if (made / (path.stem + ".pdf")).exists():
                    (made / (path.stem + ".pdf")).rename(pdf)
            if not pdf.exists():
                continue
            out = work / label
            try:
                report = json.loads(_native._convert_json(str(path), str(out)))
            except Exception as e:  # noqa: BLE001 - the message is the figure
                failures.setdefault(str(e), []).append(path.name)
                continue
            info = run(["pdfinfo", str(pdf)]).stdout.decode()
            peer_pages = int(next(l.split()[-1] for l in info.splitlines() if l.startswith("Pages:")))
            inks, blank_here = [], False
            for k in range(1, min(args.pages, len(report["pages"]), peer_pages) + 1):
                mine, peer = work / f"{label}-{k}.png", work / f"{label}-peer-{k}"
                run(["rsvg-convert", "--dpi-x", "50", "--dpi-y", "50", "-b", "white",
                     str(out / report["pages"][k - 1]["svg"]), "-o", str(mine)])
                run(["pdftoppm", "-r", "50", "-f", str(k), "-l", str(k), "-singlefile", "-png", str(pdf), str(peer)])
                peer_png = pathlib.Path(str(peer) + ".png")
                inks.append(ink_agreement(mine, peer_png))
                blank_here = blank_here or (not has_ink(mine) and has_ink(peer_png))
            if blank_here:
                blank.append((path.name, blank_cause(report["warnings"])))
            rows.append((path.name, len(report["pages"]), peer_pages, statistics.mean(inks) if inks else 1.0))
    print(f"files {len(rows) + sum(len(v) for v in failures.values())}, converted {len(rows)}")
    for message, names in failures.items():
        print(f"  refused ({len(names)}): {message}")
    if rows:
        print(f"pages equal to the peer's: {sum(r[1] == r[2] for r in rows)}/{len(rows)}")
        print(f"blank where the peer has ink: {len(blank)}")
        by_cause = {}
        for name, cause in blank:
            by_cause.setdefault(cause, []).append(name)
        for cause, names in sorted(by_cause.items(), key=lambda item: -len(item[1])):
            print(f"  {cause}: {len(names)}")
            for name in names[:10]:
                print(f"    blank: {name}")
        print(f"ink median {statistics.median(r[3] for r in rows):.3f}, mean {statistics.mean(r[3] for r in rows):.3f}")
        print("worst by ink:")
        for name, ours, peer, ink in sorted(rows, key=lambda r: r[3])[:5]:
            print(f"  {name}: ink {ink:.3f}, pages {ours}/{peer}")
        for name, _, _, ink in rows:
            print(f"  {name}: {ink:.3f}")
    if args.batch:
        median, ratios = batch_ratio(root, files, args.batch)
        print(f"batch of ten, ours/suite: median {median:.3f} over {len(ratios)} pairs "
              f"({', '.join(f'{r:.3f}' for r in ratios)})")


if __name__ == "__main__":
    main()
