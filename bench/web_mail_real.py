"""Declared XML encodings, browser-saved MHTML code lines, inline SVG in fixed-layout EPUB,
MathML in HTML and mail charset labels, measured before and after on fresh files, with the
peers side by side in one run.

The sets are made here from real text nobody here wrote (bench/fetch_web_mail.sh fetches it
into ~/.cache/lanternquill-bench/web-mail/<package>/; LQ_BENCH_WEB_MAIL_DIR overrides):
- XML data files of accented, German, Slovenian, Hungarian and Russian words declared in ISO-8859-1, Latin-1,
  Windows-1252, ISO-8859-15, ISO-8859-2, Windows-1250, KOI8-R and Windows-1251 (and an SVG
  so declared), a few in Shift_JIS and EUC-KR (not read: refused naming the encoding);
  peer `xmllint --noout`, words through its XPath text, time as a ratio.
- Real HTML pages with <pre> of Debian documentation packages, and the MHTML headless
  Chromium saves of each (Page.captureSnapshot): code lines and empty ones, HTML and MHTML.
- Fixed-layout EPUBs whose pages are inline SVG holding lines of the licence texts: pages
  and ordered word recall, ours and calibre's `ebook-convert` text.
- HTML pages of MathML formulas: the page's formula against the MathML reader's for the same
  markup (a table's rows on lines of their own joined by "; "), pandoc's plain text beside.
- Real messages (Python's email test messages, folders given with --mail-dirs) as .eml and
  extension-less: converted, as which format, and word recall against Python email's text parts.
- Mail in the web's Korean, Chinese, Japanese, Cyrillic and Central European labels (bodies
  8bit, base64 and quoted-printable; subjects as encoded words) and in labels nobody knows:
  ordered word recall against Python email's text, and the notice naming the label.

Usage: python3 bench/web_mail_real.py [--before PYTHONPATH_OF_THE_OLD_MODULE] [--html N]
The "before" column runs the same files through the module found under --before.
"""
import argparse
import base64
import collections
import email
import email.header
import email.policy
import gzip
import io
import json
import os
import pathlib
import quopri
import random
import re
import shutil
import subprocess
import sys
import time
import zipfile
import xml.etree.ElementTree as ET

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
ROOT = pathlib.Path(os.environ.get("LQ_BENCH_WEB_MAIL_DIR", pathlib.Path.home() / ".cache/lanternquill-bench/web-mail"))
SVG = "{http://www.w3.org/2000/svg}"
MATHML = "http://www.w3.org/1998/Math/MathML"
WORD = re.compile(r"\w+")
PEER_ENV = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS")}


CJK = re.compile(r"[\u1100-\u11ff\u2e80-\u9fff\uac00-\ud7af\uf900-\ufaff\uff00-\uffef]")


def words(text):
    """Whole words, casefolded; a run of CJK or Hangul characters counts a word a character, as
    such text is written without spaces and a line may break anywhere in it."""
    out = []
    for w in WORD.findall(text):
        if CJK.search(w):
            out += list(w)
        else:
            out.append(w.casefold())
    return out


def ordered_recall(reference, got):
    import difflib
    if not reference:
        return 1.0
    matcher = difflib.SequenceMatcher(None, reference, got, autojunk=False)
    return sum(b.size for b in matcher.get_matching_blocks()) / len(reference)


def peer(cmd, **kw):
    start = time.perf_counter()
    done = subprocess.run(cmd, capture_output=True, env=PEER_ENV, **kw)
    return done, time.perf_counter() - start


# ---- the worker: one module's conversions of a list of files --------------------------------

def work(listing, out_json):
    from lanternquill import _native
    results = {}
    scratch = pathlib.Path(out_json).with_suffix(".out")
    for i, path in enumerate(json.loads(pathlib.Path(listing).read_text())):
        out = scratch / str(i)
        # The faster of two conversions, so that the first call's set-up is not counted.
        elapsed = float("inf")
        try:
            for _ in range(2):
                shutil.rmtree(out, ignore_errors=True)
                start = time.perf_counter()
                report = json.loads(_native._convert_json(path, str(out)))
                elapsed = min(elapsed, time.perf_counter() - start)
        except Exception as e:  # noqa: BLE001 - the message is the figure
            results[path] = {"error": str(e)[:160], "time": time.perf_counter() - start}
            continue
        lines, code = [], []
        for p in report["pages"]:
            root = ET.fromstring((out / p["svg"]).read_text(encoding="utf-8"))
            for t in root.iter(SVG + "text"):
                text = "".join(s.text or "" for s in t.iter(SVG + "tspan")) or "".join(t.itertext())
                lines.append(text)
                if t.get("data-semantic-role") == "code":
                    code.append(text)
        warnings = [w for p in report["pages"] for w in p["warnings"]]
        results[path] = {"lines": lines, "code": code, "pages": len(report["pages"]), "time": elapsed,
                         "warnings": warnings, "format": report.get("source_format")}
    pathlib.Path(out_json).write_text(json.dumps(results))


def run_module(pythonpath, files, scratch, name):
    listing = scratch / f"{name}.list.json"
    listing.write_text(json.dumps([str(f) for f in files]))
    out = scratch / f"{name}.json"
    env = dict(os.environ, PYTHONPATH=pythonpath)
    subprocess.run(["prlimit", "--as=4000000000", "--", sys.executable, __file__, "--worker", str(listing), str(out)],
                   env=env, check=True, timeout=3600)
    return json.loads(out.read_text())


def columns(args, files, scratch, name):
    """Each file's result under the old module (or None) and the new one."""
    after = run_module(str(HERE.parent / "python"), files, scratch, name + "-after")
    before = run_module(args.before, files, scratch, name + "-before") if args.before else None
    return before, after


# ---- real text -----------------------------------------------------------------------------

def real_words(paths, pattern, limit=400):
    """The distinct words matching `pattern` of the given files (gzip ones too), in order."""
    seen = {}
    for path in paths:
        data = gzip.decompress(path.read_bytes()) if path.suffix == ".gz" else path.read_bytes()
        for w in re.findall(pattern, data.decode("utf-8", "replace").replace("-", "")):
            seen.setdefault(w, None)
    return list(seen)[:limit]


def text_sources():
    docs = ROOT / "texlive-lang-european/usr/share/doc/texlive-doc/latex"
    german = sorted((ROOT / "texlive-lang-german/usr/share/doc/texlive-doc/latex").rglob("*.tex"))
    cyr = sorted((ROOT / "texlive-lang-cyrillic/usr/share/doc/texlive-doc").rglob("*.tex"))
    cjk = ROOT / "libpython3.11-testsuite/usr/lib/python3.11/test/cjkencodings"
    central = sorted((docs / "lshort-slovenian/src").glob("*")) + sorted((docs / "hulipsum").rglob("*.tex"))
    return {
        "latin": real_words(german, r"[^\W\d_]*[äöüÄÖÜß][^\W\d_]*"),
        "central": real_words(central, r"[^\W\d_]*[čšžČŠŽőűŐŰ][^\W\d_]*"),
        "cyrillic": real_words(cyr, r"[а-яА-ЯёЁ]{3,}"),
        "cjk": {k: (cjk / f"{k}-utf8.txt").read_text(encoding="utf-8") for k in
                ("cp949", "euc_kr", "gb2312", "big5", "shift_jis") if (cjk / f"{k}-utf8.txt").exists()},
    }


# ---- item 5: declared XML encodings ---------------------------------------------------------

XML_SETS = [  # label, Python codec, words source
    ("ISO-8859-1", "latin-1", "latin"), ("latin1", "latin-1", "latin"), ("iso_8859-1", "latin-1", "latin"),
    ("windows-1252", "cp1252", "latin"), ("ISO-8859-15", "iso8859-15", "latin"),
    ("ISO-8859-2", "iso8859-2", "central"), ("windows-1250", "cp1250", "central"),
    ("KOI8-R", "koi8-r", "cyrillic"), ("windows-1251", "cp1251", "cyrillic"),
]


def make_xml(scratch, sources, rng):
    out = scratch / "xml"
    out.mkdir(parents=True, exist_ok=True)
    files = []
    for label, codec, source in XML_SETS:
        pool = [w for w in sources[source] if all(c.encode(codec, "ignore") for c in w)]
        for n in range(6):
            chosen = rng.sample(pool, min(12, len(pool)))
            if codec == "cp1252":
                chosen = [f"\u201c{w}\u201d" if i % 3 == 0 else w for i, w in enumerate(chosen)]
            if n == 5:  # an SVG so declared
                body = "".join(f'<text x="5" y="{20 + 14 * i}">{w}</text>' for i, w in enumerate(chosen))
                text = (f'<?xml version="1.0" encoding="{label}"?>\n<svg xmlns="http://www.w3.org/2000/svg" '
                        f'width="300" height="{30 + 14 * len(chosen)}">{body}</svg>\n')
                name = out / f"{label}-{n}.svg"
            else:
                rows = "".join(f'<person id="p{i}" name="{w}"><note>{w} {i}</note></person>\n'
                               for i, w in enumerate(chosen))
                text = f'<?xml version="1.0" encoding="{label}"?>\n<people>\n{rows}</people>\n'
                name = out / f"{label}-{n}.xml"
            name.write_bytes(text.encode(codec))
            files.append(name)
    for label, codec, key in [("Shift_JIS", "shift_jis", "shift_jis"), ("EUC-KR", "euc_kr", "euc_kr")]:
        if key in sources["cjk"]:
            name = out / f"{label}.xml"
            line = sources["cjk"][key].splitlines()[0]
            name.write_bytes(f'<?xml version="1.0" encoding="{label}"?>\n<a>{line}</a>\n'.encode(codec, "ignore"))
            files.append(name)
    return files


def xmllint_words(path):
    done, t = peer(["xmllint", "--nonet", "--noout", str(path)])
    if done.returncode != 0:
        return None, t
    texts, _ = peer(["xmllint", "--nonet", "--xpath", "//text() | //@name", str(path)])
    return words(texts.stdout.decode("utf-8", "replace").replace('name="', " ")), t


def bench_xml(args, scratch, sources, rng):
    files = make_xml(scratch, sources, rng)
    before, after = columns(args, files, scratch, "xml")
    rows = collections.defaultdict(lambda: collections.Counter())
    recall = collections.defaultdict(list)
    times = collections.Counter()
    refusals = collections.Counter()
    for f in files:
        label = f.stem.rsplit("-", 1)[0] if f.stem[-1].isdigit() else f.stem
        ref, t = xmllint_words(f)
        times["xmllint"] += t
        rows[label]["files"] += 1
        rows[label]["xmllint ok"] += ref is not None
        for col, res in (("before", before), ("after", after)):
            if res is None:
                continue
            r = res[str(f)]
            if "error" in r:
                rows[label][col + " refused"] += 1
                refusals[(col, re.sub(r"offset \d+.*", "offset N ...", r["error"]))] += 1
                recall[(label, col)].append(0.0)
                continue
            times[col] += r["time"]
            if ref is not None:
                recall[(label, col)].append(ordered_recall(ref, words(" ".join(r["lines"]))))
    print("\n== item 5: XML declared encodings (made from real words; peer xmllint --noout)")
    print(f"{'label':14} files xmllint  refused before->after   recall before->after")
    for label, c in rows.items():
        def mean(col):
            v = recall.get((label, col))
            return f"{sum(v) / len(v):.3f}" if v else "  -  "
        print(f"{label:14} {c['files']:5} {c['xmllint ok']:7}  {c['before refused']:7} -> {c['after refused']:<5}"
              f"      {mean('before')} -> {mean('after')}")
    for (col, err), n in refusals.most_common(8):
        print(f"  {col} refused {n}: {err}")
    print(f"  time: ours {times['after']:.2f}s, xmllint --noout {times['xmllint']:.2f}s "
          f"(ratio {times['after'] / max(times['xmllint'], 1e-9):.2f}; ours converts to pages)")


# ---- item 6: browser-saved MHTML code lines -------------------------------------------------

def pick_pre_pages(count, rng):
    packages = ["git-doc", "cmake-doc", "gnuplot-doc", "libtiff-doc", "python3.11-doc", "octave-doc",
                "nodejs-doc", "imagemagick-6-doc", "python-pil-doc", "emscripten-doc"]
    chosen = []
    for pkg in packages:
        pages = sorted(p for p in (ROOT / pkg).rglob("*.htm*") if p.is_file() and p.stat().st_size < 400_000
                       and b"<pre" in p.read_bytes().lower())
        chosen += rng.sample(pages, min(len(pages), max(count // len(packages), 1)))
    return chosen


def bench_mhtml(args, scratch, rng):
    from shared_layers_real import chromium_mhtml
    pages = pick_pre_pages(args.html, rng)
    out = scratch / "mhtml"
    out.mkdir(parents=True, exist_ok=True)
    snapshots, sources = [], {}
    start = time.perf_counter()
    for p in pages:
        data = chromium_mhtml(f"file://{p}")
        if not data:
            continue
        m = out / (p.parent.name + "-" + p.stem + ".mht")
        m.write_bytes(data.encode("utf-8"))
        snapshots.append(m)
        sources[m] = p
    chromium_time = time.perf_counter() - start
    crlf = sum(b"\r\n" in m.read_bytes() for m in snapshots)
    html_res = run_module(str(HERE.parent / "python"), list(sources.values()), scratch, "html-after")
    before, after = columns(args, snapshots, scratch, "mhtml")
    totals = collections.Counter()
    worst = []
    for m in snapshots:
        h = html_res[str(sources[m])]
        if "error" in h:
            totals["html refused"] += 1
            continue
        totals["html code"] += len(h["code"])
        totals["html empty"] += sum(not c.strip() for c in h["code"])
        for col, res in (("before", before), ("after", after)):
            if res is None:
                continue
            r = res[str(m)]
            if "error" in r:
                totals[col + " refused"] += 1
                continue
            totals[col + " code"] += len(r["code"])
            empty = sum(not c.strip() for c in r["code"])
            totals[col + " empty"] += empty
            if col == "after":
                totals["after same as html"] += r["code"] == h["code"]
                worst.append((empty - sum(not c.strip() for c in h["code"]), m.name))
    print(f"\n== item 6: MHTML saved by headless Chromium ({len(snapshots)} of {len(pages)} real HTML pages "
          f"with <pre>; {crlf} with CR LF; chromium {chromium_time:.1f}s)")
    print(f"  HTML files:      empty code lines {totals['html empty']}/{totals['html code']}")
    if before is not None:
        print(f"  MHTML before:    empty code lines {totals['before empty']}/{totals['before code']}"
              f" (refused {totals['before refused']})")
    print(f"  MHTML after:     empty code lines {totals['after empty']}/{totals['after code']}"
          f" (refused {totals['after refused']}); code lines identical to the HTML file's: "
          f"{totals['after same as html']}/{len(snapshots)}")
    print("  worst (extra empty lines over the HTML file): " + ", ".join(f"{n} {d}" for d, n in sorted(worst)[-3:]))


# ---- item 7: fixed-layout EPUB of inline-SVG pages ------------------------------------------

def make_books(scratch, rng):
    licence = [line.strip() for name in ("GPL-3", "Apache-2.0", "MPL-2.0", "LGPL-2.1")
               for line in pathlib.Path("/usr/share/common-licenses", name).read_text().splitlines() if line.strip()]
    out = scratch / "epub"
    out.mkdir(parents=True, exist_ok=True)
    books = {}
    for b in range(6):
        pages = []
        for _ in range(rng.randint(8, 16)):
            start = rng.randrange(len(licence) - 12)
            pages.append([line[:70] for line in licence[start:start + 12]])
        cover = b % 2 == 1
        size = rng.choice([(600, 800), (1200, 1600), (768, 1024)])
        scale = size[0] / 600
        name = out / f"book{b}.epub"
        with zipfile.ZipFile(name, "w") as z:
            z.writestr("mimetype", "application/epub+zip")
            z.writestr("META-INF/container.xml", '<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:'
                       'names:tc:opendocument:xmlns:container"><rootfiles><rootfile full-path="OEBPS/c.opf" '
                       'media-type="application/oebps-package+xml"/></rootfiles></container>')
            ids = (["cover"] if cover else []) + [f"p{i}" for i in range(len(pages))]
            items = "".join(f'<item id="{i}" href="{i}.xhtml" media-type="application/xhtml+xml" properties="svg"/>'
                            for i in ids)
            spine = "".join(f'<itemref idref="{i}"/>' for i in ids)
            z.writestr("OEBPS/c.opf", '<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" '
                       'version="3.0" unique-identifier="id"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/">'
                       f'<dc:identifier id="id">b{b}</dc:identifier><dc:title>Book {b}</dc:title><dc:language>en'
                       '</dc:language><meta property="rendition:layout">pre-paginated</meta></metadata>'
                       f"<manifest>{items}</manifest><spine>{spine}</spine></package>")
            if cover:
                z.writestr("OEBPS/cover.xhtml", '<html xmlns="http://www.w3.org/1999/xhtml"><body><h1>Book '
                           f"{b}</h1></body></html>")
            for i, lines in enumerate(pages):
                texts = "".join(f'<text x="{40 * scale:g}" y="{(80 + 50 * k) * scale:g}" font-size="{16 * scale:g}">'
                                f"{esc(line)}</text>" for k, line in enumerate(lines))
                z.writestr(f"OEBPS/p{i}.xhtml", '<?xml version="1.0" encoding="utf-8"?><html xmlns="http://www.w3.org/'
                           f'1999/xhtml"><head><meta name="viewport" content="width={size[0]}, height={size[1]}"/>'
                           '</head><body><svg xmlns="http://www.w3.org/2000/svg" version="1.1" '
                           f'viewBox="0 0 {size[0]} {size[1]}" width="100%" height="100%" '
                           f'preserveAspectRatio="xMidYMid meet"><rect width="{size[0]}" height="{size[1]}" '
                           f'fill="#fdf6e3"/><g fill="#222">{texts}</g></svg></body></html>')
        books[name] = ((["book", str(b)] if cover else []) + words(" ".join(" ".join(p) for p in pages)),
                       len(ids))
    return books


def esc(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def bench_epub(args, scratch, rng):
    books = make_books(scratch, rng)
    before, after = columns(args, list(books), scratch, "epub")
    print(f"\n== item 7: fixed-layout EPUB of inline-SVG pages ({len(books)} books made of licence texts)")
    t_ours = t_calibre = 0.0
    for book, (truth, spine) in books.items():
        txt = book.with_suffix(".txt")
        done, t = peer(["ebook-convert", str(book), str(txt)], timeout=300)
        t_calibre += t
        calibre = words(txt.read_text(encoding="utf-8", errors="replace")) if txt.exists() else []
        cells = []
        for col, res in (("before", before), ("after", after)):
            if res is None:
                continue
            r = res[str(book)]
            if "error" in r:
                cells.append(f"{col}: refused ({r['error'][:50]})")
                continue
            if col == "after":
                t_ours += r["time"]
            cells.append(f"{col}: {r['pages']} pages recall {ordered_recall(truth, words(' '.join(r['lines']))):.3f}")
        print(f"  {book.name}: spine {spine}; " + "; ".join(cells)
              + f"; calibre recall {ordered_recall(truth, calibre):.3f}")
    print(f"  time: ours {t_ours:.2f}s, calibre {t_calibre:.2f}s (ratio {t_ours / max(t_calibre, 1e-9):.3f})")


def bench_inline_svg(args, scratch, rng):
    """Real HTML pages holding inline SVG (icons and figures of documentation packages):
    drawings drawn and left out, pages, and word recall against pandoc's text, before and after."""
    pool = []
    for pkg in ("nodejs-doc", "imagemagick-6-doc", "python3.11-doc"):
        pages = sorted(p for p in (ROOT / pkg).rglob("*.htm*") if p.is_file() and p.stat().st_size < 400_000
                       and b"<svg" in p.read_bytes())
        pool += rng.sample(pages, min(len(pages), args.html // 3 + 1))
    before, after = columns(args, pool, scratch, "inline-svg")
    drawn = collections.Counter()
    left_out = collections.Counter()
    recall = collections.defaultdict(list)
    times = collections.Counter()
    pages = collections.Counter()
    t_pandoc = 0.0
    for f in pool:
        done, t = peer(["pandoc", "-f", "html", "-t", "plain", "--wrap=none", str(f)])
        t_pandoc += t
        ref = words(done.stdout.decode("utf-8", "replace"))
        for col, res in (("before", before), ("after", after)):
            if res is None:
                continue
            r = res[str(f)]
            if "error" in r:
                left_out[(col, "refused: " + r["error"][:60])] += 1
                continue
            times[col] += r["time"]
            pages[col] += r["pages"]
            recall[col].append(ordered_recall(ref, words(" ".join(r["lines"]))))
            for w in r["warnings"]:
                if "inline SVG" in w:
                    left_out[(col, re.sub(r"\d+", "N", w)[:90])] += 1
    # The drawings drawn are counted on the pages written by the new module.
    for i, f in enumerate(pool):
        for svg in (scratch / "inline-svg-after.out" / str(i)).glob("*.svg"):
            drawn["after"] += svg.read_text(encoding="utf-8").count('data-semantic-role="document:drawing"')
    print(f"\n== item 7: real HTML pages with inline SVG ({len(pool)} pages of nodejs-doc, imagemagick-6-doc, "
          "python3.11-doc; peer pandoc)")
    for col in ("before", "after"):
        if recall.get(col):
            print(f"  {col}: pages {pages[col]}, drawings drawn {drawn[col]}, word recall vs pandoc "
                  f"{sum(recall[col]) / len(recall[col]):.3f} (min {min(recall[col]):.3f}), time {times[col]:.2f}s")
    for (col, why), n in left_out.most_common(6):
        print(f"  {col} left out {n}: {why}")
    print(f"  pandoc time {t_pandoc:.2f}s")


# ---- item 8: MathML in HTML -----------------------------------------------------------------

def formulas(rng):
    def tok():
        return rng.choice([f"<mi>{rng.choice('abcxyz')}</mi>", f"<mn>{rng.randint(0, 99)}</mn>"])

    def expr(depth=0):
        kind = rng.choice(["tok", "sub", "sup", "frac", "sqrt", "root", "row", "subsup"] if depth < 3 else ["tok"])
        if kind == "tok":
            return tok()
        if kind == "row":
            return f"<mrow>{expr(depth + 1)}<mo>{rng.choice('+-=')}</mo>{expr(depth + 1)}</mrow>"
        if kind == "sqrt":
            return f"<msqrt>{expr(depth + 1)}</msqrt>"
        tags = {"sub": "msub", "sup": "msup", "frac": "mfrac", "root": "mroot", "subsup": "msubsup"}
        n = 3 if kind == "subsup" else 2
        return f"<{tags[kind]}>" + "".join(expr(depth + 1) for _ in range(n)) + f"</{tags[kind]}>"

    out = [f"{expr()}<mo>{rng.choice('+=')}</mo>{expr()}" for _ in range(30)]
    for _ in range(10):
        rows, cols = rng.randint(2, 4), rng.randint(2, 4)
        table = "<mtable>" + "".join("<mtr>" + "".join(f"<mtd>{tok()}</mtd>" for _ in range(cols)) + "</mtr>"
                                     for _ in range(rows)) + "</mtable>"
        out.append(f"<mi>A</mi><mo>=</mo><mrow><mo>(</mo>{table}<mo>)</mo></mrow>")
    return out


def bench_mathml(args, scratch, rng):
    out = scratch / "mathml"
    out.mkdir(parents=True, exist_ok=True)
    markup = formulas(rng)
    singles = []
    for i, m in enumerate(markup):
        f = out / f"f{i}.mml"
        f.write_text(f'<math xmlns="{MATHML}">{m}</math>', encoding="utf-8")
        singles.append(f)
    body = "".join(f"<p>Q{i}Q <math xmlns=\"{MATHML}\">{m}</math> Z{i}Z</p>\n" for i, m in enumerate(markup))
    page = out / "formulas.html"
    page.write_text(f"<html><body>{body}</body></html>", encoding="utf-8")
    reference = run_module(str(HERE.parent / "python"), singles, scratch, "mml")
    before, after = columns(args, [page], scratch, "mathml")
    expected = []
    for f in singles:
        # The summary's "Formula: ..." line, wrapped onto the lines up to the table's head.
        lines = reference[str(f)]["lines"]
        start = next(i for i, line in enumerate(lines) if line.startswith("Formula: "))
        end = lines.index("Kind", start)
        expected.append(" ".join(lines[start:end])[len("Formula: "):])
    print(f"\n== item 8: MathML in HTML ({len(markup)} made formulas, 10 of them matrices)")
    pandoc, t_pandoc = peer(["pandoc", "-f", "html", "-t", "plain", "--wrap=none", str(page)])
    for col, res in (("before", before), ("after", after)):
        if res is None:
            continue
        r = res[str(page)]
        text = "\n".join(r["lines"])
        same = rows = 0
        samples = []
        for i, want in enumerate(expected):
            m = re.search(rf"Q{i}Q(.*?)Z{i}Z", text, re.S)
            got = m.group(1).strip() if m else ""
            # A paragraph's own line breaks and a table's rows ("; " in the reader's one line)
            # compare alike; the rows are counted apart.
            same += re.sub(r"\s+", "", got) == re.sub(r"\s+", "", want.replace("; ", " "))
            if i >= 30:
                rows += got.count("\n") >= want.count("; ")
            if i in (0, 30):
                samples.append(f"{' / '.join(got.splitlines())!r} (reader: {want!r})")
        print(f"  {col}: {same}/{len(expected)} formulas as the MathML reader writes them, {rows}/10 matrices "
              "a line per row at least; e.g. " + "; ".join(samples))
    ptext = pandoc.stdout.decode("utf-8", "replace")
    m = re.search(r"Q30Q(.*?)Z30Z", ptext, re.S)
    print(f"  pandoc plain text of the first matrix: {' '.join(m.group(1).split())!r}" if m else "  pandoc: -")
    if after is not None:
        print(f"  time: ours {after[str(page)]['time']:.3f}s, pandoc {t_pandoc:.3f}s")


# ---- item 9: mail charset labels ------------------------------------------------------------

MAIL_SETS = [  # label, codec, source
    ("ks_c_5601-1987", "cp949", "cp949"), ("ks_c_5601", "cp949", "cp949"), ("ksc5601", "cp949", "euc_kr"),
    ("windows-949", "cp949", "cp949"), ("KS_C_5601-1987", "cp949", "euc_kr"), ("euc-kr", "euc_kr", "euc_kr"),
    ("gb2312", "gb2312", "gb2312"), ("big5", "big5", "big5"), ("shift_jis", "shift_jis", "shift_jis"),
    ("koi8-r", "koi8-r", "cyrillic"), ("windows-1251", "cp1251", "cyrillic"), ("iso-8859-2", "iso8859-2", "central"),
    ("x-no-such-charset", "cp1252", "latin"), ("x-unknown", "utf-8", "central"),
]


def make_mail(scratch, sources, rng):
    out = scratch / "mail"
    out.mkdir(parents=True, exist_ok=True)
    files = {}
    for label, codec, source in MAIL_SETS:
        for cte in ("8bit", "base64", "quoted-printable"):
            if source in sources["cjk"]:
                lines = [line for line in sources["cjk"][source].splitlines() if line.strip()]
                text = "\n".join(rng.sample(lines, min(3, len(lines))))
            else:
                text = " ".join(rng.sample(sources[source], 15))
            text = "".join(c for c in text if c.encode(codec, "ignore"))
            body = text.encode(codec) + b"\n"
            subject_words = text.split()[:3]
            subject = " ".join(subject_words)
            encoded_subject = "=?{}?B?{}?=".format(label, base64.b64encode(subject.encode(codec)).decode())
            if cte == "base64":
                body = base64.encodebytes(body)
            elif cte == "quoted-printable":
                body = quopri.encodestring(body)
            head = (f"From: a@example.org\nTo: b@example.org\nSubject: {encoded_subject}\nMIME-Version: 1.0\n"
                    f'Content-Type: text/plain; charset="{label}"\nContent-Transfer-Encoding: {cte}\n\n').encode()
            f = out / f"{label}-{cte}.eml"
            f.write_bytes(head + body)
            files[f] = (label, words(subject) + words(text))
    return files


def email_words(path):
    start = time.perf_counter()
    msg = email.message_from_bytes(path.read_bytes(), policy=email.policy.default)
    subject = str(msg["subject"])
    try:
        body = msg.get_body(("plain",)).get_content()
    except LookupError:
        body = msg.get_body(("plain",)).get_payload(decode=True).decode("utf-8", "replace")
    return words(subject + " " + body), time.perf_counter() - start


def bench_mail(args, scratch, sources, rng):
    files = make_mail(scratch, sources, rng)
    before, after = columns(args, list(files), scratch, "mail")
    print(f"\n== item 9: mail charset labels ({len(files)} made messages; body and subject; peer Python email)")
    print(f"{'label':18} recall of the text written: email   ours before -> after   notices after")
    per = collections.defaultdict(lambda: collections.defaultdict(list))
    notices = collections.Counter()
    t_email = t_ours = 0.0
    for f, (label, truth) in files.items():
        ref, t = email_words(f)
        t_email += t
        per[label]["email"].append(ordered_recall(truth, ref))
        for col, res in (("before", before), ("after", after)):
            if res is None:
                continue
            r = res[str(f)]
            got = [] if "error" in r else words(" ".join(r["lines"]))
            per[label][col].append(ordered_recall(truth, got))
            if col == "after" and "error" not in r:
                t_ours += r["time"]
                notices[label] += any(label.lower() in w.lower() for w in r["warnings"])
    for label, cols in per.items():
        def mean(col):
            v = cols.get(col)
            return f"{sum(v) / len(v):.3f}" if v else "  -  "
        print(f"{label:18} {mean('email'):>32}  {mean('before'):>11} -> {mean('after')}  {notices[label]:>14}")
    print(f"  time: ours {t_ours:.2f}s (pages), email {t_email:.2f}s")


def email_part_words(path):
    """The words Python's email module finds in a real message: its subject and every text
    part that is not an attachment (HTML parts as their text), of each message of an mbox."""
    import html.parser
    import mailbox

    class Text(html.parser.HTMLParser):
        def __init__(self):
            super().__init__()
            self.out, self.skip = [], 0

        def handle_starttag(self, tag, attrs):
            self.skip += tag in ("style", "script", "head")

        def handle_endtag(self, tag):
            self.skip -= tag in ("style", "script", "head") and self.skip > 0

        def handle_data(self, data):
            if not self.skip:
                self.out.append(data)

    data = path.read_bytes()
    if data.startswith(b"From "):
        messages = [email.message_from_bytes(m.as_bytes(), policy=email.policy.default)
                    for m in mailbox.mbox(str(path))]
    else:
        messages = [email.message_from_bytes(data, policy=email.policy.default)]
    text = []
    for msg in messages:
        text.append(str(msg["subject"] or ""))
        for part in msg.walk():
            if part.get_content_maintype() != "text" or part.get_content_disposition() == "attachment":
                continue
            try:
                content = part.get_content()
            except (LookupError, KeyError, ValueError, AssertionError):
                content = (part.get_payload(decode=True) or b"").decode("utf-8", "replace")
            if part.get_content_subtype() == "html":
                parser = Text()
                parser.feed(content)
                content = " ".join(parser.out)
            text.append(content)
    return words(" ".join(text))


def bench_real_mail(args, scratch):
    """Real messages nobody here wrote (Python's email test messages, and any folders given
    with --mail-dirs), each as NAME.eml and as an extension-less NAME: how many convert, as
    what, and the ordered recall of the words of their text parts against Python email's."""
    python_data = ROOT / "libpython3.11-testsuite/usr/lib/python3.11/test/test_email/data"
    dirs = [python_data] if python_data.is_dir() else []
    given = [pathlib.Path(d) for d in (args.mail_dirs.split(",") if args.mail_dirs else [])]
    # Python's folder holds pictures and sounds beside its messages; a folder given holds mail.
    sources = sorted([p for d in dirs for p in d.iterdir() if p.is_file() and p.name.startswith("msg_")] +
                     [p for d in given for p in d.iterdir() if p.is_file()])
    dirs += given
    made = scratch / "real-mail"
    shutil.rmtree(made, ignore_errors=True)
    made.mkdir(parents=True)
    files, truth = [], {}
    for i, src in enumerate(sources):
        stem = f"{i:03d}-{src.stem.replace('.', '-')}"
        ref = email_part_words(src)
        for name in (stem + ".eml", stem):
            (made / name).write_bytes(src.read_bytes())
            files.append(made / name)
            truth[str(made / name)] = ref
    before, after = columns(args, files, scratch, "real-mail")
    print(f"\n== real mail: {len(sources)} messages of {', '.join(str(d) for d in dirs)}; "
          "ordered recall of their text parts' words against Python email")
    for kind, pick in (("NAME.eml", lambda f: f.suffix == ".eml"), ("extension-less", lambda f: f.suffix != ".eml")):
        chosen = [f for f in files if pick(f)]
        for col, res in (("before", before), ("after", after)):
            if res is None:
                continue
            rs = [(f, res[str(f)]) for f in chosen]
            ok = [(f, r) for f, r in rs if "error" not in r]
            recalls = [(ordered_recall(truth[str(f)], words(" ".join(r["lines"]))), f) for f, r in ok]
            formats = collections.Counter(r["format"] for _, r in ok)
            full = sum(1 for v, _ in recalls if v >= 0.9)
            mean = sum(v for v, _ in recalls) / len(chosen) if chosen else 0.0
            print(f"  {kind:15} {col:6}: converted {len(ok)}/{len(chosen)}, recall >= 0.9 on {full}, "
                  f"mean {mean:.3f} (a refused file 0); as {dict(formats)}")
            if col == "after":
                for v, f in sorted(recalls)[:6]:
                    print(f"      {v:.3f}  {f.name}  ({res[str(f)]['format']})")
                for f, r in rs:
                    if "error" in r:
                        print(f"      refused {f.name}: {r['error'][:100]}")


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--worker":
        work(sys.argv[2], sys.argv[3])
        return
    ap = argparse.ArgumentParser()
    ap.add_argument("--before", help="PYTHONPATH of the module to compare against")
    ap.add_argument("--html", type=int, default=30, help="real HTML pages saved as MHTML")
    ap.add_argument("--scratch", default="/tmp/lq-web-mail-bench")
    ap.add_argument("--only", default="xml,mhtml,epub,inline-svg,mathml,mail,real-mail")
    ap.add_argument("--mail-dirs", help="more folders of real .eml/.mbox/.mail messages for real-mail")
    args = ap.parse_args()
    scratch = pathlib.Path(args.scratch)
    scratch.mkdir(parents=True, exist_ok=True)
    rng = random.Random(106)
    only = args.only.split(",")
    sources = text_sources() if {"xml", "mail"} & set(only) else None
    if "xml" in only:
        bench_xml(args, scratch, sources, rng)
    if "mhtml" in only:
        bench_mhtml(args, scratch, rng)
    if "epub" in only:
        bench_epub(args, scratch, rng)
    if "inline-svg" in only:
        bench_inline_svg(args, scratch, rng)
    if "mathml" in only:
        bench_mathml(args, scratch, rng)
    if "mail" in only:
        bench_mail(args, scratch, sources, rng)
    if "real-mail" in only:
        bench_real_mail(args, scratch)


if __name__ == "__main__":
    main()
