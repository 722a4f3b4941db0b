"""Real files (bench/fetch_shared_layers.sh) through the shared layers, beside the peers a user
would pick, in one run:

- SQLite tables against `sqlite3 -header -csv`: the share of headers and of cell texts shown
  whole in their table (wrapped cells joined; a REAL matches by value, as "2" is shown for
  sqlite3's "2.0"), cells past the 512-character cut counted apart;
- HTML pages against `pandoc -f html -t plain` (and Chromium's printed PDF text for a sample):
  refusals by message and whole-word recall in reading order; the same pages as MHTML
  archives and HTML mail written by Python's `email` package, whose HTML part it reads back,
  and (--mhtml N) as Chromium saves them;
- XML files against `xmllint --nonet`: refusals where xmllint reads the file, and the share of
  the words of text and attribute values that appear on the pages;
- gzip inputs against `zcat`: the inner format reached, the pages of the .gz against those
  of the decompressed file, and the time against ours on the plain file and against zcat;
  VCF against `bcftools view -H`: the share of record positions shown;
- netCDF files against `ncdump -h`: the format reached and the share of dimension, variable
  and attribute names shown;
- the wide-table recipe (built here, no fetch): a SQLite table of ten columns alpha_column ...
  kappa_column and 3,000 rows against its five-column twin: the pages of each, their ratio
  (goal at most 2), the bands, and whether the band pages of every block of rows follow each
  other;
- the XML record file (built here, no fetch): 159,687 records (18 MB) as whole processes,
  every page written with max_xml_events, max_pages and max_input_bytes raised, against
  `xmllint --noout` in --xml-rounds interleaved pairs (default 5): the medians of time and peak
  resident memory and of their ratios (goals: time at most 3x, memory at most 1x), and a digest
  of every page, so that two builds can be compared; with --xml-big also a 439 MB file of the
  same records, once each (our refusal text when its pages pass max_pages);
- SVG files against `rsvg-convert`: of the files it renders, those we refuse by message, in the
  SVG input and in the reverse conversion to PNG; and (--svg-ink N, every k-th file) the ink
  agreement (bench/peer_ink.py) of our PNG and of our SVG input page, rendered by rsvg-convert,
  with rsvg-convert's own rendering, the worst pages named, and again with the page and the
  file drawn into the same 512-px box (at its own size the page, in points, is drawn 4/3 as
  large, which alone moves the score of a small icon). --svg-json FILE keeps the figures
  per file, so that two builds can be compared.

    PYTHONPATH=python /usr/bin/python3 bench/shared_layers_real.py [DIR] [--chromium N] [--mhtml N]
        [--svg-ink N] [--svg-json FILE] [--xml-rounds N] [--xml-big]
        [--only sqlite|xml|xml-records|gz|nc|html|mhtml|wide|svg]

DIR defaults to ~/.cache/lanternquill-bench/shared_layers. Needs sqlite3, pandoc, xmllint,
zcat, ncdump and, for --chromium, chromium and pdftotext."""

import collections
import csv
import difflib
import email.mime.multipart
import email.mime.text
import email.policy
import hashlib
import io
import json
import os
import pathlib
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

from lanternquill import _native


SVG = "{http://www.w3.org/2000/svg}"
WORD = re.compile(r"\w+")
# Peers run without the sanitizer runtime a test tree may preload.
PEER_ENV = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS")}


def ours(path, out, **options):
    shutil.rmtree(out, ignore_errors=True)
    start = time.perf_counter()
    try:
        report = json.loads(_native._convert_json(str(path), str(out), **options))
    except Exception as e:  # noqa: BLE001 - the message is the figure
        return None, time.perf_counter() - start, re.sub(r"\d+", "N", str(e))[:110]
    elapsed = time.perf_counter() - start
    pages = [(out / p["svg"]).read_text(encoding="utf-8") for p in report["pages"]]
    return {"report": report, "pages": pages}, elapsed, None


def page_words(got):
    texts = []
    for svg in got["pages"]:
        texts += ["".join(t.itertext()) for t in ET.fromstring(svg).iter(SVG + "text")]
    return words(" ".join(texts))


def words(text):
    return [w.casefold() for w in WORD.findall(text)]


def peer(cmd, **kw):
    start = time.perf_counter()
    done = subprocess.run(cmd, capture_output=True, env=PEER_ENV, **kw)
    return done, time.perf_counter() - start


def ordered_recall(reference, got):
    """The share of the reference words found whole, in the same order, on our pages."""
    if not reference:
        return 1.0
    matcher = difflib.SequenceMatcher(None, reference, got, autojunk=False)
    return sum(b.size for b in matcher.get_matching_blocks()) / len(reference)


def bag_recall(reference, got):
    if not reference:
        return 1.0
    have = collections.Counter(got)
    need = collections.Counter(reference)
    return sum(min(n, have[w]) for w, n in need.items()) / len(reference)


def summary(name, scores):
    if not scores:
        return f"{name}: none"
    values = sorted(scores.values())
    worst = sorted(scores.items(), key=lambda kv: kv[1])[:3]
    return (f"{name}: n={len(values)} mean {sum(values) / len(values):.3f} min {values[0]:.3f}; worst "
            + ", ".join(f"{k} {v:.3f}" for k, v in worst))


# ---- SQLite ----------------------------------------------------------------------------

def tables_on_pages(got):
    """Cell and header texts of each table, by the heading that names it; the lines of a
    wrapped cell (same role and column, the next line down) are joined."""
    tables = collections.defaultdict(lambda: {"cells": set(), "headers": set()})
    current = None
    for svg in got["pages"]:
        items = []
        last = None
        for t in ET.fromstring(svg).iter(SVG + "text"):
            text = "".join(t.itertext()).strip()
            role, x, y = t.get("data-semantic-role"), t.get("x"), float(t.get("y", "0"))
            if (last is not None and role in ("table-cell", "table-header") and last[0] == role and last[1] == x
                    and 0 < y - last[2] <= 13):
                # A long token breaks after a hyphen or a slash (a header after an underscore
                # too): no space goes back there.
                head = items[-1][1]
                marks = ("/", "-", "_") if role == "table-header" else ("/", "-")
                inside = head.endswith(marks) and not head.endswith(tuple(" " + m for m in marks))
                items[-1][1] += ("" if inside else " ") + text
            else:
                items.append([role, text])
            last = (role, x, y)
        for role, text in items:
            if role == "heading-2":
                current = text
            elif current is not None and role in ("table-cell", "table-header"):
                tables[current]["headers" if role == "table-header" else "cells"].add(text)
    return tables


def as_number(text):
    """A number's value to 12 significant digits: sqlite3 prints 15 digits, the page the
    shortest text that reads back as the same double."""
    try:
        return float(f"{float(text):.12g}")
    except ValueError:
        return None


def bench_sqlite(root, scratch):
    for db in sorted((root / "sqlite").glob("*.db")):
        got, t, err = ours(db, scratch / "sqlite")
        uri = f"file:{db}?immutable=1"
        done, tp = peer(["sqlite3", "-readonly", uri, "SELECT name FROM sqlite_schema WHERE type='table' AND "
                         "name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"], text=True)
        names = done.stdout.split()
        if err:
            print(f"sqlite {db.name}: refused: {err}")
            continue
        shown = tables_on_pages(got)
        headers = [0, 0]
        cells = [0, 0, 0]  # whole, all, past the 512-character cut
        words_score = [0, 0]
        worst = []
        for name in names:
            out, dt = peer(["sqlite3", "-readonly", "-header", "-csv", uri, f'SELECT * FROM "{name}" LIMIT 2000'],
                           text=True)
            tp += dt
            rows = list(csv.reader(io.StringIO(out.stdout)))
            if not rows:
                continue
            mine = shown.get(name, {"cells": set(), "headers": set()})
            texts = mine["cells"] | mine["headers"]
            my_words = collections.Counter(w for x in texts for w in x.split())
            # A REAL is shown as its shortest text ("2" for 2.0, never "2.0" as sqlite3 prints it).
            numbers = {n for x in texts if (n := as_number(x)) is not None}
            lost = 0
            for h in rows[0]:
                headers[1] += 1
                headers[0] += h in mine["headers"]
            for r in rows[1:]:
                for c in r:
                    c = " ".join(c.split())
                    if not c:
                        continue
                    cells[1] += 1
                    if len(c) > 512:
                        cells[2] += 1
                        continue
                    if c in texts or (as_number(c) is not None and as_number(c) in numbers):
                        cells[0] += 1
                    else:
                        lost += 1
                    for w in c.split():
                        words_score[1] += 1
                        words_score[0] += my_words[w] > 0 or (as_number(w) is not None and as_number(w) in numbers)
            worst.append((lost, name))
        worst.sort(reverse=True)
        print(f"sqlite {db.name}: tables {len(names)}, pages {len(got['pages'])}, headers whole "
              f"{headers[0]}/{headers[1]}, cells whole {cells[0]}/{cells[1] - cells[2]} "
              f"(+{cells[2]} past the 512-character cut), cell words {words_score[0] / max(words_score[1], 1):.4f}; "
              f"time ours {t:.2f}s, sqlite3 {tp:.2f}s, ratio {t / tp:.2f}; most cells lost: {worst[:3]}")


# ---- HTML, MHTML, mail ------------------------------------------------------------------

def pandoc_words(html_bytes):
    done, t = peer(["pandoc", "-f", "html", "-t", "plain", "--wrap=none"], input=html_bytes)
    return words(done.stdout.decode("utf-8", "replace")), t


def as_mhtml(html_bytes, name):
    msg = email.mime.multipart.MIMEMultipart("related", type="text/html")
    msg["Subject"] = name
    msg["From"] = "<Saved by a browser>"
    part = email.mime.text.MIMEText(html_bytes.decode("utf-8", "replace"), "html", "utf-8")
    part["Content-Location"] = f"http://localhost/{name}"
    msg.attach(part)
    return msg.as_bytes(policy=email.policy.SMTP)


def as_mail(html_bytes, name):
    msg = email.mime.text.MIMEText(html_bytes.decode("utf-8", "replace"), "html", "utf-8")
    msg["Subject"] = name
    msg["From"] = "a@example.org"
    msg["To"] = "b@example.org"
    return msg.as_bytes(policy=email.policy.SMTP)


def html_part_back(data):
    """The HTML part as Python's email package reads it back."""
    msg = email.message_from_bytes(data, policy=email.policy.default)
    for part in msg.walk():
        if part.get_content_type() == "text/html":
            return part.get_content().encode("utf-8")
    return b""


def chromium_words(path, scratch):
    pdf = scratch / "chromium.pdf"
    pdf.unlink(missing_ok=True)
    start = time.perf_counter()
    subprocess.run(["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-pdf-header-footer",
                    f"--print-to-pdf={pdf}", f"file://{path}"], capture_output=True, env=PEER_ENV, timeout=120)
    done = subprocess.run(["pdftotext", "-layout", str(pdf), "-"], capture_output=True, env=PEER_ENV)
    return words(done.stdout.decode("utf-8", "replace")), time.perf_counter() - start


def chromium_mhtml(url, timeout=60):
    """The page saved as MHTML by headless Chromium (DevTools over a pipe: open, load,
    capture the snapshot); nothing when it does not answer in time."""
    r1, w1 = os.pipe()  # chromium reads fd 3
    r2, w2 = os.pipe()  # chromium writes fd 4
    def pre():
        os.dup2(r1, 3); os.dup2(w2, 4)
    p = subprocess.Popen(["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--remote-debugging-pipe",
                          "about:blank"], preexec_fn=pre, pass_fds=(3, 4), stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL, env=PEER_ENV)
    os.close(r1); os.close(w2)
    buf = b""
    n = [0]
    def send(method, params=None, session=None):
        n[0] += 1
        msg = {"id": n[0], "method": method, "params": params or {}}
        if session: msg["sessionId"] = session
        os.write(w1, json.dumps(msg).encode() + b"\0")
        return n[0]
    def wait(pred, deadline):
        nonlocal buf
        while time.time() < deadline:
            while b"\0" in buf:
                raw, buf = buf.split(b"\0", 1)
                m = json.loads(raw)
                if pred(m): return m
            ready, _, _ = select.select([r2], [], [], 1)
            if ready:
                chunk = os.read(r2, 1 << 20)
                if not chunk: return None
                buf += chunk
        return None
    deadline = time.time() + timeout
    try:
        i = send("Target.createTarget", {"url": "about:blank"})
        m = wait(lambda m: m.get("id") == i, deadline); tid = m["result"]["targetId"]
        i = send("Target.attachToTarget", {"targetId": tid, "flatten": True})
        m = wait(lambda m: m.get("id") == i, deadline); sid = m["result"]["sessionId"]
        i = send("Page.enable", session=sid); wait(lambda m: m.get("id") == i, deadline)
        send("Page.navigate", {"url": url}, session=sid)
        wait(lambda m: m.get("method") == "Page.loadEventFired", deadline)
        i = send("Page.captureSnapshot", {"format": "mhtml"}, session=sid)
        m = wait(lambda m: m.get("id") == i, deadline)
        return m["result"]["data"] if m and "result" in m else None
    finally:
        try: send("Browser.close")
        except OSError: pass
        try: p.wait(10)
        except subprocess.TimeoutExpired: p.kill(); p.wait()
        os.close(w1); os.close(r2)

def bench_chromium_mhtml(root, scratch, count):
    """Chromium's own MHTML of a sample of the pages against the HTML part Python's email
    package reads from it."""
    files = sorted((root / "html").glob("*.html"))
    step = max(len(files) // max(count, 1), 1)
    refusals = collections.Counter()
    recall = {}
    for f in files[::step][:count]:
        data = chromium_mhtml(f"file://{f}")
        if not data:
            refusals["chromium saved nothing"] += 1
            continue
        src = scratch / (f.stem + ".mht")
        src.write_bytes(data.encode("utf-8"))
        got, _, err = ours(src, scratch / "cmhtml")
        if err:
            refusals[err] += 1
            continue
        ref, _ = pandoc_words(html_part_back(data.encode("utf-8")))
        recall[f.name] = ordered_recall(ref, page_words(got))
    print(f"chromium mhtml: {count} pages, refused {sum(refusals.values())} {dict(refusals.most_common(4))}")
    print("  " + summary("recall against the HTML part read by email, through pandoc", recall))


def bench_html(root, scratch, chromium_sample):
    files = sorted((root / "html").glob("*.html"))
    refusals = {k: collections.Counter() for k in ("html", "mhtml", "mail")}
    recall = {k: {} for k in ("html", "mhtml", "mail", "chromium")}
    times = collections.defaultdict(float)
    for i, f in enumerate(files):
        data = f.read_bytes()
        reference, tp = pandoc_words(data)
        times["pandoc"] += tp
        got, t, err = ours(f, scratch / "html")
        times["html"] += t
        if err:
            refusals["html"][err] += 1
        else:
            mine = page_words(got)
            recall["html"][f.name] = ordered_recall(reference, mine)
            if i % max(len(files) // max(chromium_sample, 1), 1) == 0 and len(recall["chromium"]) < chromium_sample:
                seen, tc = chromium_words(f, scratch)
                times["chromium"] += tc
                recall["chromium"][f.name] = ordered_recall(seen, mine)
        for kind, wrap, suffix in (("mhtml", as_mhtml, ".mht"), ("mail", as_mail, ".eml")):
            packed = wrap(data, f.name)
            src = scratch / (f.stem + suffix)
            src.write_bytes(packed)
            got, t, err = ours(src, scratch / kind)
            times[kind] += t
            if err:
                refusals[kind][err] += 1
                continue
            ref, _ = pandoc_words(html_part_back(packed))
            recall[kind][f.name] = ordered_recall(ref, page_words(got))
            src.unlink()
    print(f"html: {len(files)} pages")
    for kind in ("html", "mhtml", "mail"):
        print(f"  {kind}: refused {sum(refusals[kind].values())} {dict(refusals[kind].most_common(5))}")
        print("  " + summary(f"{kind} recall against pandoc", recall[kind]))
    print("  " + summary("html recall against chromium's PDF text", recall["chromium"]))
    print(f"  time ours html {times['html']:.2f}s, pandoc {times['pandoc']:.2f}s, ratio "
          f"{times['html'] / max(times['pandoc'], 1e-9):.2f}; chromium sample {times['chromium']:.1f}s")


# ---- XML ---------------------------------------------------------------------------------

ATTR_VALUE = re.compile(r'^\s*[\w:.-]+="(.*)"\s*$')


def xmllint_words(path):
    done, t = peer(["xmllint", "--nonet", "--noout", str(path)])
    if done.returncode != 0:
        return None, t
    texts, _ = peer(["xmllint", "--nonet", "--xpath", "//text()", str(path)])
    attrs, _ = peer(["xmllint", "--nonet", "--xpath", "//@*", str(path)])
    values = [m.group(1) for line in attrs.stdout.decode("utf-8", "replace").splitlines()
              if (m := ATTR_VALUE.match(line))]
    return words(texts.stdout.decode("utf-8", "replace") + " " + " ".join(values)), t


def bench_xml(root, scratch):
    files = sorted((root / "xml").glob("*.xml"))
    refusals = collections.Counter()
    scores = {}
    peer_refused = 0
    t_ours = t_peer = 0.0
    for f in files:
        reference, tp = xmllint_words(f)
        t_peer += tp
        got, t, err = ours(f, scratch / "xml")
        t_ours += t
        if reference is None:
            peer_refused += 1
            continue
        if err:
            refusals[err] += 1
            continue
        scores[f.name] = bag_recall(reference, page_words(got))
    print(f"xml: {len(files)} files, xmllint refused {peer_refused}, ours refused {sum(refusals.values())} "
          f"{dict(refusals.most_common(5))}")
    print("  " + summary("word recall against xmllint", scores))
    print(f"  time ours {t_ours:.2f}s, xmllint --noout {t_peer:.2f}s, ratio {t_ours / max(t_peer, 1e-9):.2f}")


# ---- gzip --------------------------------------------------------------------------------

def bench_gz(root, scratch):
    files = sorted((root / "gz").rglob("*.gz"))
    refusals = collections.Counter()
    same = 0
    formats = collections.Counter()
    t_gz = t_plain = t_zcat = 0.0
    differ = []
    vcf = []
    for f in files:
        got, t, err = ours(f, scratch / "gz")
        done, tz = peer(["zcat", str(f)])
        inner_dir = scratch / "inner" / f.parent.name
        inner_dir.mkdir(parents=True, exist_ok=True)
        inner = inner_dir / f.name[:-3]
        inner.write_bytes(done.stdout)
        plain, tp, perr = ours(inner, scratch / "plain")
        inner.unlink()
        if err:
            refusals[err] += 1
            continue
        formats[got["report"]["source_format"]] += 1
        t_gz += t
        t_plain += tp
        t_zcat += tz
        if perr is None and page_words(got) == page_words(plain) and len(got["pages"]) == len(plain["pages"]):
            same += 1
        else:
            differ.append((f.name, perr))
        if f.name.endswith(".vcf.gz") and shutil.which("bcftools"):
            records, tb = peer(["bcftools", "view", "-H", str(f)], text=True)
            positions = [line.split("\t")[1] for line in records.stdout.splitlines() if "\t" in line]
            shown = bag_recall(positions, page_words(got))
            vcf.append(f"{f.name} {len(positions)} records, positions shown {shown:.3f}, time/bcftools {t / tb:.2f}")
    print(f"gz: {len(files)} files, refused {sum(refusals.values())} {dict(refusals.most_common(6))}")
    print(f"  inner formats {dict(formats)}; pages and words the same as the decompressed file's: "
          f"{same}/{len(files) - sum(refusals.values())} {differ[:4]}")
    print(f"  time ours .gz {t_gz:.2f}s, ours plain {t_plain:.2f}s (ratio {t_gz / max(t_plain, 1e-9):.2f}), "
          f"zcat {t_zcat:.2f}s (ratio {t_gz / max(t_zcat, 1e-9):.1f})")
    for line in vcf:
        print("  vcf against bcftools view -H: " + line)


# ---- netCDF ------------------------------------------------------------------------------

NAME_LINE = re.compile(r"^\s*(?:(?:byte|char|short|int|long|float|double|ubyte|ushort|uint|int64|uint64|string)\s+)?"
                       r"([A-Za-z_][\w.-]*)\s*(?:\(|=|:)")


def bench_nc(root, scratch):
    files = sorted((root / "nc").glob("*.nc"))
    refusals = collections.Counter()
    scores = {}
    formats = collections.Counter()
    for f in files:
        done, _ = peer(["ncdump", "-h", str(f)], text=True)
        names = []
        for line in done.stdout.splitlines()[1:]:
            for piece in line.split(":"):
                if m := NAME_LINE.match(piece):
                    names.append(m.group(1).casefold())
        got, t, err = ours(f, scratch / "nc")
        if err:
            refusals[err] += 1
            continue
        formats[got["report"]["source_format"]] += 1
        mine = set(page_words(got)) | {w.casefold() for svg in got["pages"] for w in re.findall(r"[\w.-]+", svg)}
        scores[f.name] = sum(n in mine for n in names) / max(len(names), 1)
    print(f"nc: {len(files)} files, refused {sum(refusals.values())} {dict(refusals)}, formats {dict(formats)}")
    print("  " + summary("names of ncdump -h shown", scores))


WIDE_NAMES = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota", "kappa"]


def wide_table_pages(path, columns, rows=3000):
    import sqlite3

    names = [n + "_column" for n in WIDE_NAMES[:columns]]
    db = sqlite3.connect(path)
    db.execute(f"create table t ({', '.join(n + ' integer' for n in names)})")
    db.executemany(f"insert into t values ({','.join('?' * columns)})",
                   [[(r * 7919 + c * 104729) % 100000 for c in range(columns)] for r in range(rows)])
    db.commit()
    db.close()
    return names


def bench_wide(scratch):
    pages = {}
    for columns in (5, 10):
        path = scratch / f"wide{columns}.db"
        wide_table_pages(path, columns)
        out = scratch / "wide-out"
        shutil.rmtree(out, ignore_errors=True)
        report = json.loads(_native._convert_json(str(path), str(out)))
        bands, blocks_follow = set(), True
        previous = None
        for page in report["pages"]:
            root = ET.fromstring((out / page["svg"]).read_text(encoding="utf-8"))
            headers = tuple("".join(t.itertext()).strip() for t in root.iter(SVG + "text")
                            if t.get("data-semantic-role") == "table-header")
            rows = tuple(round(float(t.get("y"))) for t in root.iter(SVG + "text")
                         if t.get("data-semantic-role") == "table-cell")
            bands.add(headers)
            # Consecutive pages of one block hold other headers over the same row places.
            if previous is not None and previous[0] != headers and previous[1] != rows:
                blocks_follow = False
            previous = (headers, rows)
        shutil.rmtree(out, ignore_errors=True)
        pages[columns] = len(report["pages"])
        print(f"wide table {columns:2} columns x 3000 rows: {pages[columns]} pages, {len(bands)} header form(s), "
              f"band pages of a block consecutive: {blocks_follow}")
    print(f"wide table pages over its twin: {pages[10] / pages[5]:.2f} (goal at most 2)")
# ---- SVG -------------------------------------------------------------------------------

SVG_FIT_SIDE = 512


def svg_one(task):
    """One SVG file: whether rsvg-convert renders it, our refusals, and ink scores when asked."""
    path, work, ink = task
    import peer_ink
    work = pathlib.Path(work)
    work.mkdir(parents=True, exist_ok=True)
    peer_png = work / "peer.png"
    try:
        done, _ = peer(["rsvg-convert", "-f", "png", "-o", str(peer_png), str(path)], timeout=60)
    except subprocess.TimeoutExpired:
        return {"file": str(path), "peer": False, "peer_timeout": True}
    row = {"file": str(path), "peer": done.returncode == 0}
    if not row["peer"]:
        return row
    got, _, row["forward"] = ours(path, work / "fwd")
    ours_png = work / "ours.png"
    ours_png.unlink(missing_ok=True)
    try:
        _native._reverse_json(str(path), str(ours_png))
        row["reverse"] = None
    except Exception as e:  # noqa: BLE001 - the message is the figure
        row["reverse"] = re.sub(r"\d+", "N", str(e))[:110]
    if ink:
        try:
            peer_mask = peer_ink.ink_mask(str(peer_png))
            if row["reverse"] is None:
                row["ink_png"] = peer_ink.agreement(peer_ink.ink_mask(str(ours_png)), peer_mask)
            if got is not None:
                page = work / "fwd" / got["report"]["pages"][0]["svg"]
                page_png = work / "page.png"
                drawn, _ = peer(["rsvg-convert", "-f", "png", "-o", str(page_png), str(page)], timeout=60)
                if drawn.returncode == 0:
                    row["ink_page"] = peer_ink.agreement(peer_ink.ink_mask(str(page_png)), peer_mask)
                    # Both drawn into the same pixel box: the page counts in points, so at its
                    # own size a viewer draws it 4/3 as large as the file, and on a small icon
                    # the anti-aliasing of the two sizes alone moves the score.
                    fit = [peer_ink.rasterise_svg(src, work / f"fit{k}.png", SVG_FIT_SIDE)
                           for k, src in enumerate((path, page))]
                    row["ink_page_fit"] = peer_ink.agreement(peer_ink.ink_mask(str(fit[1])), peer_ink.ink_mask(str(fit[0])))
        except Exception as e:  # noqa: BLE001 - a picture PIL cannot take, or a timeout, is left out
            row["ink_error"] = str(e)[:80]
    shutil.rmtree(work, ignore_errors=True)
    return row


def bench_svg(root, scratch, ink_every, json_out):
    import concurrent.futures
    sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
    files = sorted(p for p in (root / "svg").rglob("*") if p.suffix.lower() in (".svg", ".svgz") and p.is_file())
    tasks = [(p, scratch / f"svg{i}", bool(ink_every) and i % ink_every == 0) for i, p in enumerate(files)]
    with concurrent.futures.ProcessPoolExecutor(max_workers=6) as pool:
        rows = list(pool.map(svg_one, tasks, chunksize=8))
    rendered = [r for r in rows if r["peer"]]
    print(f"SVG: {len(files)} files, rsvg-convert renders {len(rendered)}")
    for key, name in (("forward", "SVG input"), ("reverse", "reverse to PNG")):
        refused = collections.Counter(r[key] for r in rendered if r[key])
        print(f"  {name}: refused {sum(refused.values())} of {len(rendered)}")
        for message, n in refused.most_common(12):
            print(f"    {n:5d}  {message}")
    for key, name in (("ink_png", "ink agreement, reverse PNG"), ("ink_page", "ink agreement, SVG input page"),
                      ("ink_page_fit", f"ink agreement, SVG input page, both in a {SVG_FIT_SIDE}-px box")):
        print("  " + summary(name, {pathlib.Path(r["file"]).name: r[key] for r in rendered if key in r}))
    if json_out:
        pathlib.Path(json_out).write_text(json.dumps(rows, indent=1))


def write_xml_records(path, size=0, count=159687):
    """The records of the JSON/XML/YAML peer twins as XML; with `size`, repeated on to that
    many bytes."""
    with open(path, "w", encoding="utf-8") as out:
        out.write("<records>\n")
        i = 0
        while i < count or out.tell() < size:
            out.write(f'<record id="{i}" active="{str(i % 2 == 0).lower()}"><name>record {i}</name>'
                      f'<value>{i * 0.5}</value><tag>a</tag><tag>b</tag></record>\n')
            i += 1
        out.write("</records>\n")


RECORDS_OPTIONS = {"max_xml_events": 5000000000, "max_pages": 1000000, "max_input_bytes": 2000000000}
RECORDS_PROCESS = ("import json, sys; from lanternquill import _native\n"
                   "try:\n"
                   "    r = json.loads(_native._convert_json(sys.argv[1], sys.argv[2], **json.loads(sys.argv[3])))\n"
                   "    print(len(r['pages']), 'pages', file=sys.stderr)\n"
                   "except Exception as e:\n"
                   "    print(e, file=sys.stderr)\n")


def whole_process(cmd):
    """Wall time, peak resident bytes, the last line of stderr and the CPU time (user and
    system, all threads) of one process, as bench/json_data_bench.py measures them: the peak
    is GNU time's, since the ru_maxrss of a child forked from this bench carries the bench's
    own peak, which the parts run before this one make the larger."""
    from json_data_bench import whole_process as measured
    elapsed, peak, _, err, cpu = measured(cmd)
    return elapsed, peak, (err.splitlines() or [""])[-1], cpu


def pages_digest(folder):
    digest = hashlib.sha256()
    for page in sorted(folder.glob("page-*.svg")):
        digest.update(page.name.encode() + b"\0" + page.read_bytes())
    return digest.hexdigest()[:16]


def bench_xml_records(scratch, rounds, big):
    import statistics
    source = scratch / "records.xml"
    write_xml_records(source)
    ours_cmd = [sys.executable, "-c", RECORDS_PROCESS, str(source), str(scratch / "records-out"),
                json.dumps(RECORDS_OPTIONS)]
    rows, digest = [], None
    for i in range(rounds):
        shutil.rmtree(scratch / "records-out", ignore_errors=True)
        peer_run = whole_process(["xmllint", "--noout", str(source)])
        ours_run = whole_process(ours_cmd)
        if digest is None:
            digest = pages_digest(scratch / "records-out")
        rows.append((ours_run, peer_run))
    shutil.rmtree(scratch / "records-out", ignore_errors=True)
    med = statistics.median
    print(f"XML records: {source.stat().st_size / 1e6:.1f} MB, {rows[-1][0][2]}, page digest {digest}, "
          f"{rounds} interleaved pairs, load {os.getloadavg()[0]:.1f}")
    print(f"  ours {med(o[0] for o, _ in rows):.2f} s {med(o[1] for o, _ in rows) / 1e6:.0f} MB; "
          f"xmllint --noout {med(p[0] for _, p in rows):.2f} s {med(p[1] for _, p in rows) / 1e6:.0f} MB")
    times = [o[0] / p[0] for o, p in rows]
    memory = [o[1] / p[1] for o, p in rows]
    cpu = [o[3] / p[3] for o, p in rows]
    print(f"  time ours/xmllint median {med(times):.2f} (range {min(times):.2f}-{max(times):.2f}; goal <= 3); "
          f"peak memory median {med(memory):.2f} (goal <= 1)")
    # CPU time moves less with the machine's load than wall time; ours is spread over threads.
    print(f"  CPU time ours {med(o[3] for o, _ in rows):.2f} s, xmllint {med(p[3] for _, p in rows):.2f} s: "
          f"median ratio {med(cpu):.2f}")
    source.unlink()
    if not big:
        return
    source = scratch / "records-439.xml"
    write_xml_records(source, size=439_000_000)
    for options in ({}, {"max_input_bytes": 2000000000}, RECORDS_OPTIONS):
        t, m, message, _ = whole_process([sys.executable, "-c", RECORDS_PROCESS, str(source),
                                          str(scratch / "big-out"), json.dumps(options)])
        shutil.rmtree(scratch / "big-out", ignore_errors=True)
        print(f"  {source.stat().st_size / 1e6:.0f} MB {json.dumps(options)}: {t:.2f} s {m / 1e6:.0f} MB  {message}")
    t, m, message, _ = whole_process(["xmllint", "--noout", str(source)])
    print(f"  {source.stat().st_size / 1e6:.0f} MB xmllint --noout: {t:.2f} s {m / 1e6:.0f} MB {message}")
    source.unlink()


def main():
    args = sys.argv[1:]
    big = "--xml-big" in args
    if big:
        args.remove("--xml-big")
    counts = {"--chromium": 0, "--mhtml": 0, "--only": None, "--svg-ink": 0, "--svg-json": None, "--xml-rounds": 5}
    for flag in counts:
        if flag in args:
            i = args.index(flag)
            counts[flag] = args[i + 1]
            del args[i:i + 2]
    chromium, mhtml = int(counts["--chromium"]), int(counts["--mhtml"])
    root = pathlib.Path(args[0]) if args else pathlib.Path.home() / ".cache/lanternquill-bench/shared_layers"
    with tempfile.TemporaryDirectory() as tmp:
        scratch = pathlib.Path(tmp)
        steps = {"sqlite": lambda: bench_sqlite(root, scratch), "xml": lambda: bench_xml(root, scratch),
                 "gz": lambda: bench_gz(root, scratch), "nc": lambda: bench_nc(root, scratch),
                 "html": lambda: bench_html(root, scratch, chromium),
                 "mhtml": lambda: bench_chromium_mhtml(root, scratch, mhtml), "wide": lambda: bench_wide(scratch),
                 "xml-records": lambda: bench_xml_records(scratch, int(counts["--xml-rounds"]), big),
                 "svg": lambda: bench_svg(root, scratch, int(counts["--svg-ink"]), counts["--svg-json"])}
        for name, step in steps.items():
            if counts["--only"] in (None, name) and (name != "mhtml" or mhtml):
                step()


if __name__ == "__main__":
    main()
