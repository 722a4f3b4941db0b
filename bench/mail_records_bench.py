#!/usr/bin/env python3
"""What a user reads on the pages of real mail, catalogues, calendars and contacts, against
Python's own readers, in one run:

- mail (--mail DIR: *.eml; copy test_email's msg_*.txt there as .eml): attachment names on the page against
  `iter_attachments()`, the From/To/Subject/Date rows against Python `email` (policy
  default), and whole-word body recall in reading order against Python's body;
- catalogues (--po DIR): PO files read, against those `msgfmt --statistics` reads;
- calendars and contacts (--cards DIR: *.ics, *.vcf): files read;
- attached messages and delivery reports (with --mail): inner body recall against Python
  `email`'s inner message, and the report fields shown;
- feeds saved as .rdf or with a DOCTYPE (--feeds DIR): shown as feeds, entry counts against
  feedparser;
- RIS (--ris DIR): files read, records against bibutils' ris2xml;
- BibTeX (--bib DIR): share of files whose pages show no stray TeX accent marks, and titles
  and authors against bibutils' bib2xml and pandoc's BibTeX reader (records, recall, speed);
- speed (--speed, with --feeds, --po and --cards): one `lanternquill convert --quiet -o OUT
  FILES...` against feedparser over the same feeds in one process, `LC_ALL=C msgfmt
  --statistics -o /dev/null` on each catalogue, python3-icalendar and python3-vobject over
  the same calendars in one process and a khal `printics` loop; whole processes, interleaved
  (A B A B ... after one warm-up), the median of the pair ratios (ours over theirs), on the
  real files and on built ones (RSS 2.0 and Atom feeds of 1-15 items, a 1 MB catalogue of
  4,000 entries with 400 plurals, 45 calendars of 8 events). --before PYTHON_DIR times the
  module of another build in the same turns, for before/after ratios.

    PYTHONPATH=python /usr/bin/python3 bench/mail_records_bench.py --mail DIR [--po DIR] \\
        [--cards DIR] [--bib DIR] [--worst 5]

Real files come from Debian packages (libpython3.11-testsuite, supertux-data,
evolution-data-server-tests, r-cran-bibtex) and npm (eml-format, msgreader); nothing
fetched is committed. The speed sets: bench/fetch_mail.sh lays out gofeed's test feeds
(gofeed/), the calendars (evolution-data-server-tests/) and the 1 MB catalogue
(po-speed/) under ~/.cache/lanternquill-bench/mail:

    PYTHONPATH=python /usr/bin/python3 bench/mail_records_bench.py --speed --feeds DIR/gofeed \\
        --po DIR/po-speed --cards DIR/evolution-data-server-tests [--before OTHER/python]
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
import sys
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


MODS = "{http://www.loc.gov/mods/v3}"


def bib2xml_records(path):
    """(title, author name parts) of each record as bibutils' bib2xml reads it (TeX accents decoded)."""
    import xml.etree.ElementTree as ET
    done = subprocess.run(["bib2xml", str(path)], capture_output=True, timeout=120)
    try:
        root = ET.fromstring(done.stdout.decode("utf-8", "replace").lstrip("\ufeff"))
    except ET.ParseError:
        return []
    records = []
    for mods in root.iter(MODS + "mods"):
        info = mods.find(MODS + "titleInfo")
        title = " ".join(t.text or "" for t in info if t.tag in (MODS + "title", MODS + "subTitle")) if info is not None else ""
        # Name parts one by one: our pages show a name as written ("Family, Given").
        names = [p.text or "" for name in mods.findall(MODS + "name") for p in name.iter(MODS + "namePart")]
        records.append((title, names))
    return records


def pandoc_records(path):
    """(title, author name parts) of each record as pandoc's BibTeX reader reads it."""
    done = subprocess.run(["pandoc", "-f", "bibtex", "-t", "csljson", str(path)], capture_output=True, timeout=120)
    try:
        entries = json.loads(done.stdout or b"[]")
    except json.JSONDecodeError:
        return []
    records = []
    for entry in entries:
        names = [str(n[k]) for n in entry.get("author", []) for k in ("given", "family", "literal") if n.get(k)]
        records.append((str(entry.get("title", "")), names))
    return records


def bib_peer_figures(folder, worst):
    """Titles and authors of every record against bib2xml and pandoc: whole-word recall in
    reading order of each peer's titles and names in our pages, the record counts, and the
    seconds of each (whole processes for the peers, the module call for ours)."""
    import time
    files = sorted(folder.rglob("*.bib"))
    for name, reader, tool in (("bib2xml", bib2xml_records, "bib2xml"), ("pandoc", pandoc_records, "pandoc")):
        if not shutil.which(tool):
            print(f"bib vs {name}: not installed")
            continue
        scores, ours_s, peer_s, peer_records, ours_records, perfect = [], 0.0, 0.0, 0, 0, 0
        for path in files:
            start = time.perf_counter()
            records = reader(path)
            peer_s += time.perf_counter() - start
            start = time.perf_counter()
            lines, _ = page_text(path)
            ours_s += time.perf_counter() - start
            if not records:
                continue
            peer_records += len(records)
            ours_records += sum(1 for line in lines or [] if line.startswith("@"))
            # Each title and each name is looked for on its own, since our pages keep the
            # file's field order and the peers put the title first.
            text, found, total = "\n".join(lines or []), 0, 0
            for title, names in records:
                for value in [title, *names]:
                    n = len(WORD.findall(value))
                    if n:
                        found += recall(value, text) * n
                        total += n
            score = found / total if total else None
            if score is not None:
                scores.append((score, path.name))
                perfect += score == 1.0
        if scores:
            mean = sum(s for s, _ in scores) / len(scores)
            print(f"bib vs {name}: {len(scores)} files, records {ours_records} ours / {peer_records} theirs; "
                  f"title and author recall mean {mean:.3f}, {perfect}/{len(scores)} at 1.000; "
                  f"speed {peer_s / ours_s:.2f}x theirs")
            print("  worst: " + ", ".join(f"{n} {s:.2f}" for s, n in sorted(scores)[:worst]))


def body_reference(message):
    """The text of a message's body as Python `email` reads it ('' when it has none)."""
    try:
        body = message.get_body(preferencelist=("plain", "html"))
        reference = body.get_content() if body is not None else ""
        if body is not None and body.get_content_subtype() == "html":
            reference = re.sub(r"<[^>]+>", " ", reference)
        return reference
    except Exception:  # noqa: BLE001
        return ""


def embedded_figures(folder, worst):
    """Attached messages (forwards, returns, digests): whole-word recall of each inner
    message's body (Python `email`'s reading) on our pages; delivery reports: the share of
    their recipient, status and diagnostic values that our pages show."""
    files = sorted(list(folder.rglob("*.eml")))
    recalls, report_fields, report_shown, reports = [], 0, 0, 0
    for path in files:
        message = email.message_from_bytes(path.read_bytes(), policy=email.policy.default)
        inner, statuses = [], []
        for part in message.walk():
            kind = part.get_content_type()
            if kind == "message/rfc822":
                payload = part.get_payload()
                inner += payload if isinstance(payload, list) else [payload]
            elif kind in ("message/delivery-status", "message/global-delivery-status"):
                statuses.append(part)
        if not inner and not statuses:
            continue
        lines, error = page_text(path)
        text = "\n".join(lines or [])
        if lines is None:
            print(f"  refused {path.name}: {error}")
        for sub in inner:
            score = recall(body_reference(sub), text) if hasattr(sub, "get_body") else None
            if score is not None:
                recalls.append((score, path.name))
        for part in statuses:
            reports += 1
            values = []
            for group in part.get_payload() if isinstance(part.get_payload(), list) else []:
                for name in ("Final-Recipient", "Status", "Diagnostic-Code", "Action"):
                    if group.get(name):
                        values.append(" ".join(str(group.get(name)).split()))
            report_fields += len(values)
            report_shown += sum(1 for v in values if v in " ".join(text.split()))
    if recalls:
        mean = sum(s for s, _ in recalls) / len(recalls)
        print(f"attached messages: {len(recalls)} with a body; inner body recall mean {mean:.3f}")
        print("  worst: " + ", ".join(f"{n} {s:.2f}" for s, n in sorted(recalls)[:worst]))
    print(f"delivery reports: {reports}; fields shown {report_shown}/{report_fields}")


def feed_figures(folder, worst):
    """Feeds saved as .rdf or carrying a document type: shown as a feed, and with as many
    entries as feedparser reads."""
    import feedparser
    files = sorted(p for p in folder.rglob("*") if p.suffix in (".rdf", ".xml", ".rss")
                   and (p.suffix == ".rdf" or b"<!DOCTYPE" in p.read_bytes()[:4096]))
    as_feed = equal = 0
    misses = []
    for path in files:
        out = pathlib.Path(tempfile.mkdtemp())
        try:
            report = json.loads(_native._convert_json(str(path), str(out)))
            fmt = report["source_format"]
            lines = [t for page in report["pages"] for t in TSPAN.findall((out / page["svg"]).read_text("utf-8"))]
        except Exception as error:  # noqa: BLE001
            fmt, lines = "refused: " + str(error)[:60], []
        finally:
            shutil.rmtree(out, ignore_errors=True)
        theirs = len(feedparser.parse(str(path)).entries)
        ours = next((int(t.split(": ")[1]) for t in lines if t.startswith("Items/entries: ")), None)
        as_feed += fmt == "feed"
        equal += ours == theirs
        if fmt != "feed" or ours != theirs:
            misses.append(f"{path.name} ({fmt}, {ours} vs {theirs})")
    print(f"feeds as .rdf or with a DOCTYPE: {len(files)}; shown as feeds {as_feed}; entry counts equal {equal}")
    for miss in misses[:worst]:
        print("  " + miss)


def ris_figures(folder, worst):
    """RIS files: read or refused, and records against bibutils' ris2xml (ours: the record
    numbers of the table, 1 to N)."""
    files = sorted(folder.rglob("*.ris"))
    read = equal = 0
    misses = []
    for path in files:
        lines, error = page_text(path)
        theirs = None
        if shutil.which("ris2xml"):
            done = subprocess.run(["ris2xml", str(path)], capture_output=True, timeout=120)
            theirs = len(re.findall(rb"<mods[ >]", done.stdout))
        shown = set(lines or [])
        ours = 0
        while str(ours + 1) in shown:
            ours += 1
        read += lines is not None
        equal += ours == theirs
        if lines is None or ours != theirs:
            misses.append(f"{path.name}: {'read' if lines is not None else 'refused: ' + str(error)[:80]}, "
                          f"{ours} records vs ris2xml {theirs}")
    print(f"ris: {read}/{len(files)} read; record counts equal to ris2xml {equal}/{len(files)}")
    for miss in misses[:worst]:
        print("  " + miss)


def timed(command, env=None):
    import os
    import time
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   env=dict(os.environ, **(env or {})), check=False)
    return time.perf_counter() - start


def ours_command(files, out):
    return [sys.executable, "-m", "lanternquill", "convert", "--quiet", "-o", str(out), *map(str, files)]


def paired_ratio(files, peers, runs, before=None):
    """{peer name: (median ratio, our median seconds, their median seconds, median ratio of
    the module under `before`)} for one set of files: our batch command (and, with `before`,
    the same command with that python/ folder first on the path) and each peer command run
    in turns, after one warm-up each."""
    import os
    import statistics
    work = pathlib.Path(tempfile.mkdtemp())
    older = None
    if before:
        older = {"PYTHONPATH": str(before) + os.pathsep + os.environ.get("PYTHONPATH", "")}
    try:
        theirs = {name: [] for name in peers}
        for run in range(runs + 1):
            for name, command in peers.items():
                out = work / "out"
                mine = timed(ours_command(files, out))
                shutil.rmtree(out, ignore_errors=True)
                old = None
                if older:
                    old = timed(ours_command(files, out), older)
                    shutil.rmtree(out, ignore_errors=True)
                peer = timed(command(files, work))
                if run:
                    theirs[name].append((mine, peer, old))
        return {name: (statistics.median(a / b for a, b, _ in rows), statistics.median(a for a, _, _ in rows),
                       statistics.median(b for _, b, _ in rows),
                       statistics.median(c / b for _, b, c in rows) if older else None)
                for name, rows in theirs.items()}
    finally:
        shutil.rmtree(work, ignore_errors=True)


PY_LOOP = "import sys\n{setup}\nfor p in sys.argv[1:]:\n    {body}\n"


def py_peer(setup, body):
    script = PY_LOOP.format(setup=setup, body=body)
    return lambda files, work: ["/usr/bin/python3", "-c", script, *map(str, files)]


def msgfmt_peer(files, work):
    # One process per catalogue, as a build runs it.
    script = 'for f in "$@"; do LC_ALL=C msgfmt --statistics -o /dev/null "$f"; done'
    return ["sh", "-c", script, "sh", *map(str, files)]


def khal_peer(files, work):
    (work / "cal").mkdir(exist_ok=True)
    config = work / "khal.conf"
    config.write_text("[calendars]\n[[bench]]\npath = " + str(work / "cal") +
                      "\n[locale]\ntimeformat = %H:%M\ndateformat = %Y-%m-%d\nlongdateformat = %Y-%m-%d\n"
                      "datetimeformat = %Y-%m-%d %H:%M\nlongdatetimeformat = %Y-%m-%d %H:%M\n")
    script = 'c=$1; shift; for f in "$@"; do khal -c "$c" printics "$f"; done'
    return ["sh", "-c", script, "sh", str(config), *map(str, files)]


def built_feeds(folder):
    files = []
    for n in range(1, 16):
        items = "".join(f"<item><title>Item {i}</title><link>https://example.org/{i}</link>"
                        f"<description>Text of item {i} with &lt;b&gt;markup&lt;/b&gt;.</description>"
                        f"<pubDate>Mon, 0{1 + i % 9} Jun 2024 10:00:00 GMT</pubDate></item>" for i in range(n))
        rss = folder / f"rss-{n:02}.xml"
        rss.write_text(f'<?xml version="1.0"?><rss version="2.0"><channel><title>Feed {n}</title>'
                       f"<link>https://example.org/</link><description>Built feed</description>{items}</channel></rss>")
        entries = "".join(f"<entry><title>Entry {i}</title><id>urn:e{i}</id><updated>2024-06-0{1 + i % 9}T10:00:00Z"
                          f"</updated><summary>Summary {i}</summary></entry>" for i in range(n))
        atom = folder / f"atom-{n:02}.xml"
        atom.write_text(f'<?xml version="1.0"?><feed xmlns="http://www.w3.org/2005/Atom"><title>Feed {n}</title>'
                        f"<id>urn:f{n}</id><updated>2024-06-01T10:00:00Z</updated>{entries}</feed>")
        files += [rss, atom]
    return files


def built_catalogue(folder):
    """A UTF-8 catalogue of 4,000 entries (400 with plurals) of about 1 MB."""
    parts = ['msgid ""\nmsgstr ""\n"Content-Type: text/plain; charset=UTF-8\\n"\n'
             '"Plural-Forms: nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && '
             '(n%100<10 || n%100>=20) ? 1 : 2);\\n"\n\n']
    for i in range(4000):
        source = f"Message number {i}: could not open the file \\\"%s\\\" for reading"
        target = f"Сообщение номер {i}: не удалось открыть файл «%s» для чтения данных"
        parts.append(f"#: src/module{i % 50}.c:{i}\n#, c-format\n")
        if i % 10 == 0:
            parts.append(f'msgid "{source}"\nmsgid_plural "{source}s"\nmsgstr[0] "{target}"\n'
                         f'msgstr[1] "{target}а"\nmsgstr[2] "{target}ов"\n\n')
        else:
            parts.append(f'msgid "{source}"\nmsgstr "{target}"\n\n')
    path = folder / "built.po"
    path.write_text("".join(parts), encoding="utf-8")
    return [path]


def built_calendars(folder):
    files = []
    for n in range(45):
        events = "".join(f"BEGIN:VEVENT\r\nUID:e{n}-{i}@example.org\r\nDTSTAMP:20240601T100000Z\r\n"
                         f"DTSTART:202406{1 + i:02}T{9 + i:02}0000Z\r\nDTEND:202406{1 + i:02}T{10 + i:02}0000Z\r\n"
                         f"SUMMARY:Meeting {i} of calendar {n}\r\nLOCATION:Room {i}\r\n"
                         f"DESCRIPTION:Agenda item {i}\\, with notes\r\nEND:VEVENT\r\n" for i in range(8))
        path = folder / f"cal-{n:02}.ics"
        path.write_text(f"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n{events}END:VCALENDAR\r\n")
        files.append(path)
    return files


def slowest_files(files, count):
    """The files that take our module longest, each converted in this process (the best of
    three tries, in seconds)."""
    import time
    times = []
    for path in files:
        best = None
        for _ in range(3):
            out = pathlib.Path(tempfile.mkdtemp())
            start = time.perf_counter()
            try:
                _native._convert_json(str(path), str(out / "o"))
            except Exception:  # noqa: BLE001 - a refusal takes its time too
                pass
            took = time.perf_counter() - start
            best = took if best is None else min(best, took)
            shutil.rmtree(out, ignore_errors=True)
        times.append((best, path.name))
    return sorted(times, reverse=True)[:count]


def speed_figures(args):
    import feedparser
    runs = args.runs
    built = pathlib.Path(tempfile.mkdtemp())
    sets = []
    feed_peer = {"feedparser": py_peer("import feedparser", "feedparser.parse(p)")}
    if args.feeds:
        feeds = sorted(p for p in args.feeds.rglob("*") if p.is_file())
        sets.append(("feeds, all", feeds, feed_peer))
        with_entries = [p for p in feeds if (lambda d: d.entries and d.version != "rss10")(feedparser.parse(str(p)))]
        sets.append(("feeds with entries, not RSS 1.0", with_entries, feed_peer))
    sets.append(("feeds built (RSS 2.0, Atom, 1-15 items)", built_feeds(built), feed_peer))
    po_peer = {"msgfmt": msgfmt_peer}
    if args.po:
        for path in sorted(args.po.rglob("*.po")):
            if path.stat().st_size > 500_000:
                sets.append((f"catalogue {path.name}", [path], po_peer))
    sets.append(("catalogue built (1 MB, 4,000 entries)", built_catalogue(built), po_peer))
    ics_peers = {"icalendar": py_peer("import icalendar", "icalendar.Calendar.from_ical(open(p, 'rb').read())"),
                 "vobject": py_peer("import vobject", "list(vobject.readComponents(open(p, encoding='utf-8', "
                                                      "errors='replace').read()))")}
    if shutil.which("khal"):
        ics_peers["khal loop"] = khal_peer
    if args.cards:
        sets.append(("calendars", sorted(args.cards.rglob("*.ics")), ics_peers))
    sets.append(("calendars built (45 of 8 events)", built_calendars(built), ics_peers))
    try:
        print(f"speed: ours over theirs, whole processes, median of {runs} pairs")
        for label, files, peers in sets:
            if args.only and not any(word in label for word in args.only.split(",")):
                continue
            for name, (ratio, mine, theirs, old) in paired_ratio(files, peers, runs, args.before).items():
                was = f"; before {old:.2f}x" if old is not None else ""
                print(f"  {label} ({len(files)} files) vs {name}: {ratio:.2f}x  (ours {mine * 1000:.0f} ms, "
                      f"theirs {theirs * 1000:.0f} ms{was})")
            if len(files) > 1:
                print("    slowest: " + ", ".join(f"{n} {t * 1000:.1f} ms" for t, n in slowest_files(files, args.worst)))
    finally:
        shutil.rmtree(built, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--mail", type=pathlib.Path)
    parser.add_argument("--po", type=pathlib.Path)
    parser.add_argument("--cards", type=pathlib.Path)
    parser.add_argument("--bib", type=pathlib.Path)
    parser.add_argument("--feeds", type=pathlib.Path)
    parser.add_argument("--ris", type=pathlib.Path)
    parser.add_argument("--worst", type=int, default=5)
    parser.add_argument("--speed", action="store_true", help="only the speed ratios")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--before", type=pathlib.Path,
                        help="with --speed: the python/ folder of another build, timed in the same turns")
    parser.add_argument("--only", help="with --speed: the sets whose label holds one of these words (a,b,...)")
    args = parser.parse_args()
    if args.speed:
        speed_figures(args)
        return
    if args.mail:
        mail_figures(args.mail, args.worst)
        embedded_figures(args.mail, args.worst)
    if args.feeds:
        feed_figures(args.feeds, args.worst)
    if args.ris:
        ris_figures(args.ris, args.worst)
    if args.po:
        po_figures(args.po)
    if args.cards:
        card_figures(args.cards)
    if args.bib:
        bib_figures(args.bib)
        bib_peer_figures(args.bib, args.worst)


if __name__ == "__main__":
    main()
