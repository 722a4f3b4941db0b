#!/usr/bin/env python3
"""OpenDocument drawings and presentations as a user sees them, against the office suite's
own print of them: DIR/files holds .odg and .odp files nobody here wrote (the installed
suite's draw and presentation templates, the office SDK's and an ODF library's drawings of
bench/fetch_odf.sh), DIR/pdf the suite's `soffice --headless --convert-to pdf` of each
(made here when missing). Nothing is committed.

Per file: converted or refused (by message), pages against the PDF's, and ink agreement of
the first three pages (or the first N, with --pages N) at 50 dpi (pixels dark in either image that have a dark pixel in the
other within one pixel); the median and the worst five files.

    PYTHONPATH=python /usr/bin/python3 bench/odf_drawing_ink_bench.py DIR [--pages N]"""

import json
import pathlib
import statistics
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from page_text_bench import _native, ink_agreement, run  # noqa: E402


def main():
    root = pathlib.Path(sys.argv[1])
    first = int(sys.argv[3]) if len(sys.argv) > 3 and sys.argv[2] == "--pages" else 3
    (root / "pdf").mkdir(exist_ok=True)
    rows, failures = [], {}
    with tempfile.TemporaryDirectory() as tmp:
        work = pathlib.Path(tmp)
        for path in sorted(p for p in (root / "files").iterdir() if p.suffix in (".odg", ".odp")):
            pdf = root / "pdf" / (path.stem + ".pdf")
            if not pdf.exists():
                run(["soffice", "--headless", "--convert-to", "pdf", "--outdir", str(root / "pdf"), str(path)])
            if not pdf.exists():
                continue
            out = work / path.stem
            try:
                report = json.loads(_native._convert_json(str(path), str(out)))
            except Exception as e:  # noqa: BLE001 - the message is the figure
                failures.setdefault(str(e), []).append(path.name)
                continue
            info = run(["pdfinfo", str(pdf)]).stdout.decode()
            peer_pages = int(next(l.split()[-1] for l in info.splitlines() if l.startswith("Pages:")))
            inks = []
            for k in range(1, min(first, len(report["pages"]), peer_pages) + 1):
                mine, peer = work / f"{path.stem}-{k}.png", work / f"{path.stem}-peer-{k}"
                run(["rsvg-convert", "--dpi-x", "50", "--dpi-y", "50", "-b", "white",
                     str(out / report["pages"][k - 1]["svg"]), "-o", str(mine)])
                run(["pdftoppm", "-r", "50", "-f", str(k), "-l", str(k), "-singlefile", "-png", str(pdf), str(peer)])
                inks.append(ink_agreement(mine, peer.with_suffix(".png")))
            rows.append((path.name, len(report["pages"]), peer_pages, statistics.mean(inks) if inks else 1.0))
    print(f"files {len(rows) + sum(len(v) for v in failures.values())}, converted {len(rows)}")
    for message, names in failures.items():
        print(f"  refused ({len(names)}): {message}")
    if rows:
        print(f"pages equal to the peer's: {sum(r[1] == r[2] for r in rows)}/{len(rows)}")
        print(f"ink median {statistics.median(r[3] for r in rows):.3f}, mean {statistics.mean(r[3] for r in rows):.3f}")
        print("worst by ink:")
        for name, ours, peer, ink in sorted(rows, key=lambda r: r[3])[:5]:
            print(f"  {name}: ink {ink:.3f}, pages {ours}/{peer}")
        for name, _, _, ink in rows:
            print(f"  {name}: {ink:.3f}")


if __name__ == "__main__":
    main()
