#!/usr/bin/env python3
"""PowerPoint 97 decks as a user sees them, against the office suite that saved them: the
Impress templates of the installed suite, the SDK's sample presentation (Debian
libreoffice-dev-doc) and the PPTX files of r-cran-officer, saved as .ppt and printed to PDF
by `soffice --headless --convert-to ppt|pdf` (DIR/ppt and DIR/pdf; nothing is committed).

Per deck: converted or refused (by message), page counts against the PDF's, whole-word text
recall in reading order against pdftotext, and ink agreement of the first three pages at
50 dpi (pixels dark in either image that have a dark pixel in the other within one pixel),
with the worst five decks by ink; and our time for all decks in this process.

    PYTHONPATH=python /usr/bin/python3 bench/ppt97_slides_bench.py DIR"""

import json
import pathlib
import statistics
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from page_text_bench import _native, ink_agreement, ordered_recall, run, svg_text, words  # noqa: E402


def main():
    root = pathlib.Path(sys.argv[1])
    rows, failures = [], {}
    ours_seconds = 0.0
    with tempfile.TemporaryDirectory() as tmp:
        work = pathlib.Path(tmp)
        for deck in sorted((root / "ppt").glob("*.ppt")):
            pdf = root / "pdf" / (deck.stem + ".pdf")
            out = work / deck.stem
            out.mkdir()
            start = time.perf_counter()
            try:
                report = json.loads(_native._convert_json(str(deck), str(out)))
            except Exception as e:  # noqa: BLE001 - the message is the figure
                failures.setdefault(str(e), []).append(deck.name)
                continue
            finally:
                ours_seconds += time.perf_counter() - start
            svgs = [(out / p["svg"]).read_text(encoding="utf-8") for p in report["pages"]]
            peer_text = run(["pdftotext", str(pdf), "-"]).stdout.decode("utf-8", "replace")
            recall = ordered_recall(words(peer_text), words(" ".join(svg_text(s) for s in svgs)))
            info = run(["pdfinfo", str(pdf)]).stdout.decode()
            peer_pages = int(next(l.split()[-1] for l in info.splitlines() if l.startswith("Pages:")))
            inks = []
            for k in range(1, min(3, len(svgs), peer_pages) + 1):
                mine = work / f"{deck.stem}-{k}.png"
                run(["rsvg-convert", "--dpi-x", "50", "--dpi-y", "50", "-b", "white", str(out / report["pages"][k - 1]["svg"]),
                     "-o", str(mine)])
                run(["pdftoppm", "-r", "50", "-f", str(k), "-l", str(k), "-singlefile", "-png", str(pdf),
                     str(work / f"{deck.stem}-peer-{k}")])
                inks.append(ink_agreement(mine, work / f"{deck.stem}-peer-{k}.png"))
            rows.append((deck.name, len(svgs), peer_pages, recall, statistics.mean(inks) if inks else 1.0))
    print(f"decks {len(rows) + sum(len(v) for v in failures.values())}, converted {len(rows)}")
    for message, names in failures.items():
        print(f"  refused ({len(names)}): {message}")
    if rows:
        print(f"pages equal to the peer's: {sum(r[1] == r[2] for r in rows)}/{len(rows)}")
        print(f"text recall mean {statistics.mean(r[3] for r in rows):.3f}")
        print(f"ink median {statistics.median(r[4] for r in rows):.3f}, mean {statistics.mean(r[4] for r in rows):.3f}")
        print("worst by ink:")
        for name, ours, peer, recall, ink in sorted(rows, key=lambda r: r[4])[:5]:
            print(f"  {name}: ink {ink:.3f}, recall {recall:.3f}, pages {ours}/{peer}")
    print(f"our time for all decks in this process: {ours_seconds:.2f} s")


if __name__ == "__main__":
    main()
