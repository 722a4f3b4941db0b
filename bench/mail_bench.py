#!/usr/bin/env python3
"""Real mail, calendar, contact, e-book, feed and web-archive files (bench/fetch_mail.sh)
against their peers in one run: seconds of ours and of each peer, the ratio, and whole-word
text recall of each peer's text in reading order in our pages.

    LQ_BENCH_MAIL_DIR=DIR PYTHONPATH=python /usr/bin/python3 bench/mail_bench.py [--limit N] [--worst K]

Peers, chosen by the format our detection gives the file:
- EML: Python's email package (parse and render the first body), `mu view`, `mshow`, and
  `ripmime` (its decoded text parts);
- MSG: `Email::Outlook::Message` (perl) turned into a MIME message, then read as EML;
- mbox: `mhonarc` (the text of its message pages) and Python's mailbox module;
- MHTML: `soffice --convert-to pdf` with `pdftotext` for speed; it reads a .mht as plain
  text, so recall is scored against the root HTML part's text as Python's email reads it;
- MOBI: `mobitool -e`; EPUB: `ebook-convert in.epub out.txt`; ICS: `khal printics`;
- feeds: `feedparser` (Debian python3-feedparser): feed title, entry titles and summaries;
- WARC: `warcio index` (npm warcio, installed beside the files): type, URI, date, status;
- vCards and WACZ have no converting peer; their recall is measured against the property
  values and the page-list values read straight from the file, and calendars and vCards also
  against python3-vobject's values.

It also counts what a user counts (mbox messages, attachments, feed entries, events and
cards, as Python's mailbox and email, feedparser and python3-vobject read them) and how many
of them our pages show by their label (subject, file name, title, summary, name).
"""

import argparse
import difflib
import email
import email.policy
import json
import mailbox
import os
import zipfile
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

from lanternquill import _native

ROOT = pathlib.Path(os.environ.get("LQ_BENCH_MAIL_DIR", pathlib.Path.home() / ".cache" / "lanternquill-bench" / "mail"))
WARCIO = ROOT.parent / "mail-node" / "node_modules" / ".bin" / "warcio"
WORD = re.compile(r"\w+", re.UNICODE)
SVG = "{http://www.w3.org/2000/svg}"


def words(text):
    return [w.lower() for w in WORD.findall(text)]


def recall(reference, ours):
    """The share of the reference's words found in ours in the same order (longest common
    subsequence by matching blocks)."""
    ref = words(reference)
    if not ref:
        return None
    matcher = difflib.SequenceMatcher(None, ref, words(ours), autojunk=False)
    return sum(b.size for b in matcher.get_matching_blocks()) / len(ref)


def flat_recall(reference, ours):
    """Recall that ignores where our lines break: the reference's words are looked for in
    order inside our text with all white space removed. For the archive tables, whose cells
    wrap URLs and dates inside words."""
    ref = words(reference)
    if not ref:
        return None
    flat, at, found = re.sub(r"\s+", "", ours.lower()), 0, 0
    for w in ref:
        i = flat.find(w, at)
        if i >= 0:
            found, at = found + 1, i + len(w)
    return found / len(ref)


FLAT = {"warc", "wacz"}


# Runs shorter than this are repeated and their fastest time kept: on a shared machine a
# single millisecond run is mostly noise.
QUICK = 0.5
REPEAT = 1


def our_text(path, out):
    start = time.perf_counter()
    report = json.loads(_native._convert_json(str(path), str(out)))
    elapsed = time.perf_counter() - start
    for i in range(REPEAT - 1 if elapsed < QUICK else 0):
        again = out.with_name(f"{out.name}-{i}")
        start = time.perf_counter()
        _native._convert_json(str(path), str(again))
        elapsed = min(elapsed, time.perf_counter() - start)
        shutil.rmtree(again, ignore_errors=True)
    parts = []
    for page in report["pages"]:
        root = ET.parse(out / page["svg"]).getroot()
        parts += ["".join(t.itertext()) for t in root.iter(SVG + "text")]
    return " ".join(parts), elapsed, report["page_count"], report["source_format"]


TAGS = re.compile(r"<[^>]+>")
SCRIPTS = re.compile(r"<(script|style|head)[^>]*>.*?</\1>", re.S | re.I)


def html_text(html):
    import html as html_module
    return html_module.unescape(TAGS.sub(" ", SCRIPTS.sub(" ", html)))


def message_text(message):
    body = message.get_body(preferencelist=("html", "plain"))
    text = body.get_content() if body is not None else ""
    if body is not None and body.get_content_subtype() == "html":
        text = html_text(text)
    return " ".join(str(message.get(h, "")) for h in ("subject", "from", "to")) + " " + text


def peer_eml(path, work):
    return message_text(email.message_from_bytes(path.read_bytes(), policy=email.policy.default))


def peer_cmd(cmd, capture=True, timeout=120, cwd=None):
    return subprocess.run(cmd, capture_output=capture, text=True, timeout=timeout, errors="replace", cwd=cwd)


def without_date_rows(text):
    # Each reader writes the date its own way (local time, "N years ago"); the words compared
    # are the addresses, the subject and the body.
    return "\n".join(line for line in text.splitlines() if not line.startswith("Date: "))


def peer_mu(path, work):
    return without_date_rows(peer_cmd(["mu", "view", str(path)]).stdout)


def peer_mshow(path, work):
    # mshow reads its sequence file first and prints nothing without one.
    (work / "seq").touch()
    env = dict(os.environ, MBLAZE=str(work))
    out = subprocess.run(["mshow", str(path)], capture_output=True, text=True, timeout=120,
                         errors="replace", env=env).stdout
    # It prints each part under a line "--- N: type size=N ---" and an HTML part as its
    # source: the structure lines are dropped and the HTML parts read as text.
    texts, html, part = [], False, []
    for line in without_date_rows(out).splitlines() + ["--- 0: end ---"]:
        found = re.match(r"(?:--- )+\d+: (\S+)", line)
        if not found:
            part.append(line)
            continue
        texts.append(html_text("\n".join(part)) if html else "\n".join(part))
        html, part = found.group(1).lower() == "text/html", []
    return "\n".join(texts)


def peer_ripmime(path, work):
    out = work / "ripmime"
    out.mkdir()
    peer_cmd(["ripmime", "-i", str(path), "-d", str(out)])
    texts = []
    for part in sorted(out.iterdir()):
        data = part.read_bytes()
        if b"\0" in data[:4096]:
            continue
        text = data.decode("utf-8", "replace")
        texts.append(html_text(text) if "<html" in text[:2000].lower() else text)
    return " ".join(texts)


PERL_MSG = "use Email::Outlook::Message; print Email::Outlook::Message->new(shift)->to_email_mime->as_string"


def peer_msg(path, work):
    raw = subprocess.run(["perl", "-e", PERL_MSG, str(path)], capture_output=True, timeout=120).stdout
    return message_text(email.message_from_bytes(raw, policy=email.policy.default))


def peer_mhonarc(path, work):
    out = work / "mhonarc"
    out.mkdir()
    peer_cmd(["mhonarc", "-quiet", "-outdir", str(out), str(path)])
    # Only the message's header and body, not the archive's navigation around them.
    texts = []
    for page in sorted(out.glob("msg*.html")):
        html = page.read_text(errors="replace")
        for part in ("Head", "Body"):
            found = re.search(f"<!--X-{part}-of-Message-->(.*?)<!--X-{part}-of-Message-End-->", html, re.S)
            if found:
                texts.append(html_text(found.group(1)))
    return " ".join(texts)


def peer_mailbox(path, work):
    texts = []
    for m in mailbox.mbox(str(path)):
        texts.append(message_text(email.message_from_bytes(m.as_bytes(), policy=email.policy.default)))
    return " ".join(texts)


def peer_soffice(path, work):
    profile = f"file://{work}/lo-profile"
    peer_cmd(["soffice", f"-env:UserInstallation={profile}", "--headless", "--convert-to", "pdf",
              "--outdir", str(work), str(path)], timeout=300)
    pdf = work / (path.stem + ".pdf")
    return peer_cmd(["pdftotext", str(pdf), "-"]).stdout if pdf.exists() else ""


def reference_mhtml(path, work):
    message = email.message_from_bytes(path.read_bytes(), policy=email.policy.default)
    for part in message.walk():
        if part.get_content_type() == "text/html":
            return html_text(part.get_content())
    return ""


KHAL_CONFIG = """[calendars]
[[bench]]
path = {path}
[locale]
timeformat = %H:%M
dateformat = %Y-%m-%d
longdateformat = %Y-%m-%d
datetimeformat = %Y-%m-%d %H:%M
longdatetimeformat = %Y-%m-%d %H:%M
"""


def peer_ics(path, work):
    # khal prints nothing at all without a configuration file naming one calendar.
    (work / "cal").mkdir()
    config = work / "khal.conf"
    config.write_text(KHAL_CONFIG.format(path=work / "cal"))
    out = peer_cmd(["khal", "-c", str(config), "printics", str(path)]).stdout
    # Its first line, "N events found in PATH", describes the run, not the calendar.
    return "\n".join(line for line in out.splitlines() if not re.match(r"\d+ events? found in ", line))


def peer_epub(path, work):
    out = work / "book.txt"
    peer_cmd(["ebook-convert", str(path), str(out)], timeout=300)
    return out.read_text(errors="replace") if out.exists() else ""


def peer_mobi(path, work):
    # -d dumps the book's decoded markup (.rawml); -e would write an EPUB instead.
    peer_cmd(["mobitool", "-d", "-o", str(work), str(path)])
    return " ".join(html_text(p.read_text(errors="replace")) for p in work.glob("*.rawml"))


def peer_feed(path, work):
    import feedparser
    parsed = feedparser.parse(path.read_bytes())
    texts = [parsed.feed.get("title", ""), html_text(parsed.feed.get("subtitle", ""))]
    for entry in parsed.entries:
        texts += [entry.get("title", ""), html_text(entry.get("summary", ""))]
    return " ".join(texts)


def peer_feed_titles(path, work):
    """The feed and entry titles only: what the feed pages show of the text (summaries,
    content and descriptions are left out by design)."""
    import feedparser
    parsed = feedparser.parse(path.read_bytes())
    titles = [parsed.feed.get("title", "")] + [entry.get("title", "") for entry in parsed.entries]
    # feedparser keeps the markup of xhtml and html titles (links resolved); the pages show text.
    return " ".join(html_text(t) for t in titles)


def vobject_components(path):
    """The components python3-vobject reads from a calendar or contact file, or None when it
    cannot read the file."""
    import vobject
    try:
        return list(vobject.readComponents(path.read_text(encoding="utf-8", errors="replace")))
    except Exception:  # noqa: BLE001 - a file the peer refuses has no reference
        return None


def vobject_items(path):
    """(kind, label) of every event, to-do, journal and card that python3-vobject reads."""
    items = []
    for component in vobject_components(path) or []:
        name = component.name.upper()
        if name == "VCARD":
            label = component.fn.value if hasattr(component, "fn") else ""
            items.append(("cards", str(label)))
        elif name in ("VEVENT", "VTODO", "VJOURNAL"):
            items.append(("events", str(component.summary.value) if hasattr(component, "summary") else ""))
        else:
            for child in component.getChildren():
                if child.name.upper() in ("VEVENT", "VTODO", "VJOURNAL"):
                    label = child.summary.value if hasattr(child, "summary") else ""
                    items.append(("events", str(label)))
    return items


def peer_vobject(path, work):
    texts = []
    for component in vobject_components(path) or []:
        for child in [component, *component.getChildren()]:
            for key in ("fn", "email", "tel", "org", "summary", "location", "description"):
                if hasattr(child, key):
                    value = getattr(child, key).value
                    texts.append(" ".join(value) if isinstance(value, list) else str(value))
    return " ".join(texts)


def peer_items(fmt, path):
    """(kind, label) of what a user counts in the file, as the peers read it: messages of a
    mailbox, attachments of a message, entries of a feed, events and cards. The label is
    looked for on our pages; an empty label counts as found when the file converted."""
    if fmt == "mbox":
        return [("messages", str(m.get("subject", "") or "")) for m in mailbox.mbox(str(path))]
    if fmt in ("eml", "msg"):
        raw = path.read_bytes() if fmt == "eml" else subprocess.run(
            ["perl", "-e", PERL_MSG, str(path)], capture_output=True, timeout=120).stdout
        message = email.message_from_bytes(raw, policy=email.policy.default)
        return [("attachments", a.get_filename() or "") for a in message.iter_attachments()]
    if fmt == "feed":
        import feedparser
        return [("entries", html_text(e.get("title", ""))) for e in feedparser.parse(path.read_bytes()).entries]
    if fmt in ("ical", "vcard"):
        return vobject_items(path)
    return []


WARC_FIELDS = ["warc-type", "warc-target-uri", "http:status", "warc-date"]


def peer_warcio(path, work):
    out = peer_cmd([str(WARCIO), "index", str(path), "-f", *WARC_FIELDS]).stdout
    texts = []
    for line in out.splitlines():
        record = json.loads(line)
        texts += [str(record.get(f, "")) for f in WARC_FIELDS]
    return " ".join(texts)


def values_vcf(path, work):
    lines = path.read_text(errors="replace").replace("\r\n ", "").splitlines()
    keep = ("FN", "TEL", "EMAIL", "ORG", "TITLE", "NOTE", "ADR")
    return " ".join(l.split(":", 1)[1] for l in lines
                    if ":" in l and l.split(";")[0].split(":")[0].split(".")[-1].upper() in keep)


def values_wacz(path, work):
    with zipfile.ZipFile(path) as z:
        manifest = json.loads(z.read("datapackage.json"))
        texts = [str(manifest.get("title", "")), str(manifest.get("description", ""))]
        for line in z.read("pages/pages.jsonl").decode().splitlines():
            if line.strip():
                page = json.loads(line)
                texts += [str(page.get(k, "")) for k in ("id", "url", "status", "mime", "title", "ts")]
    return " ".join(texts)


# By our detected format: the peers in order; the first is the one the worst-files list uses.
PEERS = {
    "eml": [("python email", peer_eml), ("mu view", peer_mu), ("mshow", peer_mshow), ("ripmime", peer_ripmime)],
    "msg": [("Email::Outlook::Message", peer_msg)],
    "mbox": [("mhonarc", peer_mhonarc), ("python mailbox", peer_mailbox)],
    "mhtml": [("python email (html part)", reference_mhtml), ("soffice", peer_soffice)],
    "mobi": [("mobitool", peer_mobi)],
    "epub": [("ebook-convert", peer_epub)],
    "ical": [("khal printics", peer_ics), ("python3-vobject", peer_vobject)],
    "feed": [("feedparser titles", peer_feed_titles), ("feedparser with summaries", peer_feed)],
    "warc": [("warcio index", peer_warcio)],
    "vcard": [("file values", values_vcf), ("python3-vobject", peer_vobject)],
    "wacz": [("file values", values_wacz)],
}
# Peers whose text is not comparable: their speed counts, their recall is not scored.
SPEED_ONLY = {"soffice"}
# Peers that give values without the file's order (python3-vobject groups the properties by
# name): their words are counted wherever they stand on our pages.
UNORDERED = {"python3-vobject"}


def unordered_recall(reference, ours):
    ref = words(reference)
    if not ref:
        return None
    have = {}
    for w in words(ours):
        have[w] = have.get(w, 0) + 1
    found = 0
    for w in ref:
        if have.get(w, 0) > 0:
            have[w] -= 1
            found += 1
    return found / len(ref)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--limit", type=int, default=0)
    parser.add_argument("--worst", type=int, default=5)
    parser.add_argument("--max-per-format", type=int, default=0, help="files per folder at most (0: all)")
    parser.add_argument("--folder", action="append", help="only the files of these folders under the root")
    parser.add_argument("--repeat", type=int, default=3, help="runs of quick conversions, fastest kept")
    args = parser.parse_args()
    global REPEAT
    REPEAT = max(1, args.repeat)
    files = sorted(p for p in ROOT.rglob("*") if p.is_file())
    if args.folder:
        files = [p for p in files if p.relative_to(ROOT).parts[0] in args.folder]
    if args.max_per_format:
        kept, seen = [], {}
        for p in files:
            seen[p.parent] = seen.get(p.parent, 0) + 1
            if seen[p.parent] <= args.max_per_format:
                kept.append(p)
        files = kept
    if args.limit:
        files = files[:args.limit]
    failures, converted = {}, 0
    totals = {}  # (format, peer) -> [files, pages, ours_s, peer_s, scores]
    worst = []
    flat_scores = {}
    counts = {}  # (format, kind) -> [found on our pages, peer's count, files with misses]
    scratch = pathlib.Path("/tmp/mail54") if pathlib.Path("/tmp/mail54").exists() else None
    for path in files:
        work = pathlib.Path(tempfile.mkdtemp(prefix="mail-bench-", dir=scratch))
        try:
            try:
                ours, ours_s, pages, fmt = our_text(path, work / "out")
            except Exception as err:  # noqa: BLE001 - counted by message
                message = re.sub(r"\d+", "N", str(err))[:110]
                failures[message] = failures.get(message, 0) + 1
                continue
            converted += 1
            try:
                items = peer_items(fmt, path)
            except Exception:  # noqa: BLE001 - a file the peer cannot read has no count
                items = []
            flat_ours = " ".join(ours.split())
            for kind, label in items:
                c = counts.setdefault((fmt, kind), [0, 0, []])
                c[1] += 1
                label = " ".join(label.split())
                if not label or label in flat_ours:
                    c[0] += 1
                else:
                    c[2].append(path.name)
            for i, (name, peer) in enumerate(PEERS.get(fmt, [("-", None)])):
                t = totals.setdefault((fmt, name), [0, 0, 0.0, 0.0, [], 0, 0])
                t[0] += 1
                t[1] += pages
                t[2] += ours_s
                if peer is None:
                    continue
                peer_work = work / f"peer{i}"
                peer_work.mkdir()
                start = time.perf_counter()
                try:
                    reference = peer(path, peer_work)
                except Exception:  # noqa: BLE001 - a peer that fails scores nothing
                    reference = ""
                peer_s = time.perf_counter() - start
                for k in range(REPEAT - 1 if peer_s < QUICK else 0):
                    again = work / f"peer{i}-{k}"
                    again.mkdir()
                    start = time.perf_counter()
                    try:
                        peer(path, again)
                    except Exception:  # noqa: BLE001
                        pass
                    peer_s = min(peer_s, time.perf_counter() - start)
                t[3] += peer_s
                if name in SPEED_ONLY:
                    continue
                t[5] += len(words(ours))
                t[6] += len(words(reference))
                score = (unordered_recall if name in UNORDERED else recall)(reference, ours)
                if fmt in FLAT and score is not None:
                    flat_scores.setdefault((fmt, name), []).append(flat_recall(reference, ours))
                if score is not None:
                    t[4].append(score)
                    if i == 0:
                        worst.append((score, fmt, path))
        finally:
            shutil.rmtree(work, ignore_errors=True)
    print(f"{len(files)} files, {converted} converted, {sum(failures.values())} failed")
    for key, n in sorted(failures.items(), key=lambda kv: -kv[1]):
        print(f"  {n} x {key}")
    print(f"{'format':7} {'peer':26} files  pages  ours_s  peer_s  peer/ours  recall_mean  recall_min  scored"
          "  words_ours/peer")
    for (fmt, name), (n, pages, ours_s, peer_s, scores, ours_words, peer_words) in sorted(totals.items()):
        ratio = f"{peer_s / ours_s:9.1f}" if ours_s and peer_s else "        -"
        mean = f"{sum(scores) / len(scores):11.3f}" if scores else "          -"
        low = f"{min(scores):10.3f}" if scores else "         -"
        word_ratio = f"{ours_words / peer_words:16.3f}" if peer_words else "               -"
        print(f"{fmt:7} {name:26} {n:5} {pages:6} {ours_s:7.3f} {peer_s:7.3f} {ratio} {mean} {low} {len(scores):7}"
              f"{word_ratio}")
    for (fmt, name), scores in sorted(flat_scores.items()):
        print(f"{fmt:7} {name:26} recall with line breaks ignored: mean {sum(scores) / len(scores):.3f}, "
              f"min {min(scores):.3f}")
    print("items the peers count, found by their label on our pages:")
    for (fmt, kind), (found, total, missed) in sorted(counts.items()):
        where = f"; missed in {', '.join(sorted(set(missed))[:4])}" if missed else ""
        print(f"  {fmt:7} {kind:12} {found}/{total}{where}")
    print("worst recall (first peer):")
    for score, fmt, path in sorted(worst, key=lambda r: r[0])[:args.worst]:
        print(f"  {score:.3f} {fmt:6} {path.relative_to(ROOT)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
