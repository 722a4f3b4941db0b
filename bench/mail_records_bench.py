#!/usr/bin/env python3
"""What a user reads on the pages of real mail, catalogues, calendars and contacts, against
Python's own readers, in one run:

- mail (--mail DIR: *.eml; copy test_email's msg_*.txt there as .eml): attachment names on the page against
  `iter_attachments()`, the From/To/Subject/Date rows against Python `email` (policy
  default), and whole-word body recall in reading order against Python's body;
- catalogues (--po DIR): PO files read, against those `msgfmt --statistics` reads;
- calendars and contacts (--cards DIR: *.ics, *.vcf): files read;
- BibTeX (--bib DIR): share of files whose pages show no stray TeX accent marks.

    PYTHONPATH=python /usr/bin/python3 bench/mail_records_bench.py --mail DIR [--po DIR] \\
        [--cards DIR] [--bib DIR] [--worst 5]

Real files come from Debian packages (libpython3.11-testsuite, supertux-data,
evolution-data-server-tests, r-cran-bibtex) and npm (eml-format, msgreader); nothing
fetched is committed.
"""

import argparse
import difflib
import email
import email.policy
import json
import pathlib
import re
import shutil
import subprocess
import tempfile

from lanternquill import _native

WORD = re.compile(r"\w+", re.UNICODE)
TSPAN = re.compile(r">([^<]*)</tspan>")


def page_text(path):
    """Our pages of one file as text lines, or the error text."""
    out = pathlib.Path(tempfile.mkdtemp())
    try:
        report = json.loads(_native._convert_json(str(path), str(out)))
        lines = []
        for page in report["pages"]:
            svg = (out / page["svg"]).read_text(encoding="utf-8")
            svg = re.sub(r"<metadata.*?</metadata>", "", svg, flags=re.S)
            lines += [t.replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&") for t in TSPAN.findall(svg)]
        return lines, None
    except Exception as error:  # noqa: BLE001 - the refusal is the figure
        return None, str(error)
    finally:
        shutil.rmtree(out, ignore_errors=True)


def recall(reference, ours):
    ref = [w.lower() for w in WORD.findall(reference)]
    if not ref:
        return None
    matcher = difflib.SequenceMatcher(None, ref, [w.lower() for w in WORD.findall(ours)], autojunk=False)
    return sum(b.size for b in matcher.get_matching_blocks()) / len(ref)


def mail_figures(folder, worst):
    files = sorted(folder.rglob("*.eml"))
    names_found = names_total = 0
    header_hits = {"From": [0, 0], "To": [0, 0], "Subject": [0, 0], "Date": [0, 0]}
    recalls = []
    for path in files:
        message = email.message_from_bytes(path.read_bytes(), policy=email.policy.default)
        lines, error = page_text(path)
        if lines is None:
            print(f"  refused {path.name}: {error}")
            continue
        text = "\n".join(lines)
        try:
            attachments = [a.get_filename() for a in message.iter_attachments() if a.get_filename()]
        except Exception:  # noqa: BLE001 - a message Python cannot walk has no reference
            attachments = []
        names_total += len(attachments)
        names_found += sum(1 for name in attachments if name in text)
        for field, counts in header_hits.items():
            try:
                value = message.get(field)
            except Exception:  # noqa: BLE001 - a header Python cannot parse has no reference
                continue
            if value is None or not str(value).strip():
                continue
            counts[1] += 1
            if field == "Subject":
                # The heading wraps: its lines run up to the first address or date row.
                heading = []
                for line in lines:
                    if line.startswith(("From: ", "To: ", "Cc: ", "Date: ")):
                        break
                    heading.append(line)
                counts[0] += int(" ".join(str(value).split()) == " ".join(" ".join(heading).split()))
            else:
                counts[0] += int(any(line.startswith(field + ": ") for line in lines))
        try:
            body = message.get_body(preferencelist=("plain", "html"))
            reference = body.get_content() if body is not None else ""
            if body is not None and body.get_content_subtype() == "html":
                reference = re.sub(r"<[^>]+>", " ", reference)
        except Exception:  # noqa: BLE001
            reference = ""
        score = recall(reference, text)
        if score is not None:
            recalls.append((score, path.name))
    print(f"mail: {len(files)} files; attachment names {names_found}/{names_total}")
    print("  headers: " + ", ".join(f"{k} {v[0]}/{v[1]}" for k, v in header_hits.items()))
    if recalls:
        mean = sum(s for s, _ in recalls) / len(recalls)
        print(f"  body recall mean {mean:.3f} over {len(recalls)} bodies; "
              f"under 0.9: {sum(1 for s, _ in recalls if s < 0.9)}")
        print("  worst: " + ", ".join(f"{n} {s:.2f}" for s, n in sorted(recalls)[:worst]))


def po_figures(folder):
    files = sorted(list(folder.rglob("*.po")) + list(folder.rglob("*.pot")))
    ours = peer = 0
    refused = []
    for path in files:
        lines, error = page_text(path)
        ours += lines is not None
        if error:
            refused.append((path.name, error))
        if shutil.which("msgfmt"):
            done = subprocess.run(["msgfmt", "--statistics", "-o", "/dev/null", str(path)], capture_output=True)
            peer += done.returncode == 0
    print(f"po: {ours}/{len(files)} read (msgfmt reads {peer})")
    for name, error in refused[:5]:
        print(f"  refused {name}: {error[:100]}")


def card_figures(folder):
    for pattern in ("*.ics", "*.vcf"):
        files = sorted(folder.rglob(pattern))
        read = sum(1 for path in files if page_text(path)[0] is not None)
        print(f"{pattern}: {read}/{len(files)} read")


def bib_figures(folder):
    stray = re.compile(r"[A-Za-z][`'\"^~][A-Za-z]|\\[a-zA-Z]+|\b[vuHcd] [a-z]")
    files = sorted(folder.rglob("*.bib"))
    clean = 0
    for path in files:
        lines, _ = page_text(path)
        if lines is not None and not stray.search(" ".join(lines).replace("'s ", " ")):
            clean += 1
    print(f"bib: {clean}/{len(files)} files without stray accent marks")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--mail", type=pathlib.Path)
    parser.add_argument("--po", type=pathlib.Path)
    parser.add_argument("--cards", type=pathlib.Path)
    parser.add_argument("--bib", type=pathlib.Path)
    parser.add_argument("--worst", type=int, default=5)
    args = parser.parse_args()
    if args.mail:
        mail_figures(args.mail, args.worst)
    if args.po:
        po_figures(args.po)
    if args.cards:
        card_figures(args.cards)
    if args.bib:
        bib_figures(args.bib)


if __name__ == "__main__":
    main()
