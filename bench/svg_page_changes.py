"""SVG input pages of two builds side by side on the real SVG set: which pages changed, and
on those the ink agreement (bench/peer_ink.py) of each build's page, rendered by
rsvg-convert, with rsvg-convert's rendering of the file itself, the largest moves named.

    bench/fetch_shared_layers.sh DEST svg
    python3 bench/svg_page_changes.py DEST OLD_PACKAGE_DIR NEW_PACKAGE_DIR [--changed FILE]

With --changed, the files whose page changed (or that only one build converted) are written
to FILE, one a line, so that they can be checked for the features a change is about. Each
PACKAGE_DIR holds a `lanternquill` package with its built module (a copy of python/
from each build). Nothing here is committed or timed.

Beside the ink agreement, which sees only dark ink, each changed page gets a colour score on
the non-white pixels (colour_agreement): a light grey icon drawn black, or a red one drawn
green, scores low there however well its outline matches.

    bench/fetch_icon_svgs.sh DEST
    python3 bench/svg_page_changes.py --peer DEST/fresh PACKAGE_DIR [PACKAGE_DIR ...]

With --peer, every file of DEST/svg is scored for each build (not only the changed ones), in
one run side by side: pages not converted, pages blank where rsvg-convert draws something,
pages of the wrong colour (colour score below 0.98, and below 0.9), pages with black blobs
(black_blob_share) and the mean colour score, the worst files named. --jobs N runs N conversions and renderings at once (default 4).
"""

import concurrent.futures
import hashlib
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
# Processes at once (--jobs N; the machine may be shared).
JOBS = 4

DUMP = r'''
import sys, json, pathlib, shutil, concurrent.futures, resource
# Each conversion process is held to 4 GB of address space (the machine is shared).
resource.setrlimit(resource.RLIMIT_AS, (4000000000, 4000000000))
root, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
def one(args):
    i, f = args
    from lanternquill import _native
    d = out / f"w{i}"
    try:
        rep = json.loads(_native._convert_json(str(f), str(d)))
        shutil.copy(d / rep["pages"][0]["svg"], out / f"p{i}.svg")
        ok = True
    except Exception:
        ok = False
    shutil.rmtree(d, ignore_errors=True)
    return ok
files = [pathlib.Path(p) for p in json.loads(sys.stdin.read())]
with concurrent.futures.ProcessPoolExecutor(int(sys.argv[3])) as pool:
    list(pool.map(one, enumerate(files), chunksize=16))
'''


def render(src, dst):
    """Whether rsvg-convert rendered it (one that takes over a minute counts as not)."""
    try:
        done = subprocess.run(["rsvg-convert", "-f", "png", "-o", str(dst), str(src)], capture_output=True, timeout=60)
    except subprocess.TimeoutExpired:
        return False
    return done.returncode == 0


# A rendering of a page and of its file at one size, so that their pixels line up.
SIDE = 256
# A pixel is ink when a channel, over white, is below this: light grey counts.
NON_WHITE = 250
# Two colours agree when no channel differs by more than this (edges blend with the
# background, so a neighbour within one pixel is looked at too).
COLOUR_TOLERANCE = 40
WRONG_COLOUR = 0.98


def render_at(src, dst, side=SIDE):
    """rsvg-convert's picture of an SVG fitted into side x side pixels over white."""
    try:
        done = subprocess.run(["rsvg-convert", "-a", "-w", str(side), "-h", str(side), "-b", "white", "-f", "png",
                               "-o", str(dst), str(src)], capture_output=True, timeout=60)
    except subprocess.TimeoutExpired:
        return False
    return done.returncode == 0


def colour_pixels(png):
    import numpy as np
    from PIL import Image
    im = Image.open(png).convert("RGBA")
    white = Image.new("RGBA", im.size, (255, 255, 255, 255))
    return np.asarray(Image.alpha_composite(white, im).convert("RGB")).astype(np.int16)


def colour_agreement(a, b):
    """The share of the pixels non-white in either picture (each H x W x 3, over white) at
    which each picture has, within one pixel, a colour that agrees with the other's colour
    there: 1.0 when both are white, 0.0 when only one has ink."""
    import numpy as np
    h, w = max(a.shape[0], b.shape[0]), max(a.shape[1], b.shape[1])
    pad = lambda x: np.pad(x, ((0, h - x.shape[0]), (0, w - x.shape[1]), (0, 0)), constant_values=255)
    a, b = pad(a), pad(b)
    ink_a, ink_b = a.min(axis=2) < NON_WHITE, b.min(axis=2) < NON_WHITE
    union = ink_a | ink_b
    if not union.any():
        return 1.0
    if not ink_a.any() or not ink_b.any():
        return 0.0
    near_ab = np.zeros(union.shape, dtype=bool)
    near_ba = np.zeros(union.shape, dtype=bool)
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            sa = np.roll(np.roll(a, dy, axis=0), dx, axis=1)
            sb = np.roll(np.roll(b, dy, axis=0), dx, axis=1)
            near_ab |= np.abs(sa - b).max(axis=2) <= COLOUR_TOLERANCE
            near_ba |= np.abs(sb - a).max(axis=2) <= COLOUR_TOLERANCE
    return float((union & near_ab & near_ba).sum()) / float(union.sum())


# A black blob: pixels near black in a build's page (darkest channel above none of them
# past BLACK) where rsvg-convert has nothing as dark within one pixel, at least BLOB of the
# pixels non-white in either picture (a shape painted solid black where a faint shadow or a
# colour was meant).
BLACK = 80
BLOB = 0.02


def black_blob_share(ours, theirs):
    import numpy as np
    h, w = max(ours.shape[0], theirs.shape[0]), max(ours.shape[1], theirs.shape[1])
    pad = lambda x: np.pad(x, ((0, h - x.shape[0]), (0, w - x.shape[1]), (0, 0)), constant_values=255)
    ours, theirs = pad(ours), pad(theirs)
    union = (ours.min(axis=2) < NON_WHITE) | (theirs.min(axis=2) < NON_WHITE)
    dark_ours = ours.max(axis=2) < BLACK
    dark_theirs = theirs.max(axis=2) < BLACK
    near = np.zeros(dark_theirs.shape, dtype=bool)
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            near |= np.roll(np.roll(dark_theirs, dy, axis=0), dx, axis=1)
    return float((dark_ours & ~near).sum()) / float(max(1, union.sum()))


def colour_score(task):
    """The colour score of each page against rsvg-convert's picture of the file (None for a
    page not made), or None when rsvg-convert does not render the file; and whether each
    page is blank (no ink where the file has some)."""
    i, source, pages, work = task
    peer = work / f"{i}.peer.png"
    if not render_at(source, peer):
        return None
    theirs = colour_pixels(peer)
    peer_ink = bool((theirs.min(axis=2) < NON_WHITE).any())
    out = []
    for k, page in enumerate(pages):
        png = work / f"{i}.{k}.png"
        if not page.exists() or not render_at(page, png):
            out.append(None)
            continue
        ours = colour_pixels(png)
        blank = peer_ink and not (ours.min(axis=2) < NON_WHITE).any()
        out.append((colour_agreement(ours, theirs), blank, black_blob_share(ours, theirs)))
    return out


def score(task):
    sys.path.insert(0, str(HERE))
    import peer_ink
    i, source, pages, work = task
    peer = work / f"{i}.peer.png"
    if not render(source, peer):
        return None
    mask = peer_ink.ink_mask(str(peer))
    scores = []
    for k, page in enumerate(pages):
        png = work / f"{i}.{k}.png"
        if not page.exists() or not render(page, png):
            return None
        scores.append(peer_ink.agreement(peer_ink.ink_mask(str(png)), mask))
    colours = colour_score(task)
    if colours is None or any(c is None for c in colours):
        return None
    return scores + [c[0] for c in colours]


def dump_pages(root, files, tmp, names_packages):
    for name, package in names_packages:
        (tmp / name).mkdir()
        subprocess.run([sys.executable, "-c", DUMP, str(root), str(tmp / name), str(JOBS)], check=True,
                       input=json.dumps([str(f) for f in files]).encode(), env=dict(os.environ, PYTHONPATH=str(package)))


def peer_main(root, packages):
    """Every file scored for each build against rsvg-convert's picture of it."""
    files = sorted(p for p in (root / "svg").rglob("*") if p.suffix.lower() in (".svg", ".svgz") and p.is_file())
    names = [f"b{k}" for k in range(len(packages))]
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        dump_pages(root, files, tmp, zip(names, packages))
        (tmp / "png").mkdir()
        tasks = [(i, files[i], [tmp / n / f"p{i}.svg" for n in names], tmp / "png") for i in range(len(files))]
        with concurrent.futures.ProcessPoolExecutor(JOBS) as pool:
            results = list(pool.map(colour_score, tasks, chunksize=8))
    rendered = [(f, r) for f, r in zip(files, results) if r is not None]
    print(f"SVG files: {len(files)}, {len(rendered)} rendered by rsvg-convert; colour score on non-white pixels "
          f"(wrong colour: below {WRONG_COLOUR})")
    for k, package in enumerate(packages):
        made = [(f, r[k]) for f, r in rendered if r[k] is not None]
        blank = [f for f, c in made if c[1]]
        wrong = [(c[0], f) for f, c in made if c[0] < WRONG_COLOUR and not c[1]]
        mean = sum(c[0] for _, c in made) / len(made) if made else 0.0
        lowest = min(made, key=lambda fc: fc[1][0], default=None)
        blobs = sorted(((c[2], f) for f, c in made if c[2] >= BLOB), key=lambda t: -t[0])
        below = sum(1 for _, c in made if c[0] < 0.9)
        print(f"  {package}: {len(rendered) - len(made)} not converted, {len(blank)} blank, {len(wrong)} wrong colour, "
              f"{below} below 0.9, {len(blobs)} with black blobs, mean score {mean:.3f}" + (f", lowest {lowest[1][0]:.3f} ({lowest[0].relative_to(root / 'svg')})"
                                          if lowest else ""))
        for f in blank[:10]:
            print(f"    blank  {f.relative_to(root / 'svg')}")
        for value, f in sorted(wrong, key=lambda t: t[0])[:10]:
            print(f"    {value:.3f}  {f.relative_to(root / 'svg')}")
        for share, f in blobs[:10]:
            print(f"    blob {share:.3f}  {f.relative_to(root / 'svg')}")


def main():
    args = sys.argv[1:]
    changed_out = None
    global JOBS
    if "--jobs" in args:
        i = args.index("--jobs")
        JOBS = max(1, int(args[i + 1]))
        del args[i:i + 2]
    if "--changed" in args:
        i = args.index("--changed")
        changed_out = pathlib.Path(args[i + 1])
        del args[i:i + 2]
    if args and args[0] == "--peer":
        peer_main(pathlib.Path(args[1]), [pathlib.Path(a) for a in args[2:]])
        return
    root, old, new = (pathlib.Path(a) for a in args[:3])
    files = sorted(p for p in (root / "svg").rglob("*") if p.suffix.lower() in (".svg", ".svgz") and p.is_file())
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        dump_pages(root, files, tmp, (("old", old), ("new", new)))
        digest = {}
        for name in ("old", "new"):
            digest[name] = [hashlib.sha1(p.read_bytes()).hexdigest() if p.exists() else None
                            for p in (tmp / name / f"p{i}.svg" for i in range(len(files)))]
        changed = [i for i in range(len(files)) if digest["old"][i] != digest["new"][i]]
        if changed_out:
            changed_out.write_text("".join(f"{files[i]}\n" for i in changed))
        (tmp / "png").mkdir()
        tasks = [(i, files[i], [tmp / "old" / f"p{i}.svg", tmp / "new" / f"p{i}.svg"], tmp / "png") for i in changed]
        with concurrent.futures.ProcessPoolExecutor(JOBS) as pool:
            rows = [(files[t[0]], s) for t, s in zip(tasks, pool.map(score, tasks, chunksize=4)) if s]
    print(f"SVG pages: {len(files)} files, {len(changed)} pages changed, {len(rows)} scored "
          "(rsvg-convert renders the file and both pages)")
    if not rows:
        return
    before = sum(s[0] for _, s in rows) / len(rows)
    after = sum(s[1] for _, s in rows) / len(rows)
    better = sum(1 for _, s in rows if s[1] > s[0] + 0.005)
    worse = sum(1 for _, s in rows if s[1] < s[0] - 0.005)
    print(f"  ink agreement on the changed pages: {before:.3f} -> {after:.3f}; better {better}, worse {worse}")
    colour_before = sum(s[2] for _, s in rows) / len(rows)
    colour_after = sum(s[3] for _, s in rows) / len(rows)
    print(f"  colour score on their non-white pixels: {colour_before:.3f} -> {colour_after:.3f}; "
          f"below {WRONG_COLOUR}: {sum(1 for _, s in rows if s[2] < WRONG_COLOUR)} -> "
          f"{sum(1 for _, s in rows if s[3] < WRONG_COLOUR)}")
    rows.sort(key=lambda r: r[1][1] - r[1][0])
    for title, part in (("most worse", rows[:8]), ("most better", rows[-5:])):
        print(f"  {title}:")
        for f, (b, a, cb, ca) in part:
            print(f"    {b:.3f} -> {a:.3f}  colour {cb:.3f} -> {ca:.3f}  {f.relative_to(root / 'svg')}")


if __name__ == "__main__":
    main()
