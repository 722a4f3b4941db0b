"""SVG input pages of two builds side by side on the real SVG set: which pages changed, and
on those the ink agreement (bench/peer_ink.py) of each build's page, rendered by
rsvg-convert, with rsvg-convert's rendering of the file itself, the largest moves named.

    bench/fetch_shared_layers.sh DEST svg
    python3 bench/svg_page_changes.py DEST OLD_PACKAGE_DIR NEW_PACKAGE_DIR [--changed FILE]

With --changed, the files whose page changed (or that only one build converted) are written
to FILE, one a line, so that they can be checked for the features a change is about. Each
PACKAGE_DIR holds a `lanternquill` package with its built module (a copy of python/
from each build). Nothing here is committed or timed.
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

DUMP = r'''
import sys, json, pathlib, shutil, concurrent.futures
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
with concurrent.futures.ProcessPoolExecutor(6) as pool:
    list(pool.map(one, enumerate(files), chunksize=16))
'''


def render(src, dst):
    """Whether rsvg-convert rendered it (one that takes over a minute counts as not)."""
    try:
        done = subprocess.run(["rsvg-convert", "-f", "png", "-o", str(dst), str(src)], capture_output=True, timeout=60)
    except subprocess.TimeoutExpired:
        return False
    return done.returncode == 0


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
    return scores


def main():
    args = sys.argv[1:]
    changed_out = None
    if "--changed" in args:
        i = args.index("--changed")
        changed_out = pathlib.Path(args[i + 1])
        del args[i:i + 2]
    root, old, new = (pathlib.Path(a) for a in args[:3])
    files = sorted(p for p in (root / "svg").rglob("*") if p.suffix.lower() in (".svg", ".svgz") and p.is_file())
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        for name, package in (("old", old), ("new", new)):
            (tmp / name).mkdir()
            subprocess.run([sys.executable, "-c", DUMP, str(root), str(tmp / name)], check=True,
                           input=json.dumps([str(f) for f in files]).encode(), env=dict(os.environ, PYTHONPATH=str(package)))
        digest = {}
        for name in ("old", "new"):
            digest[name] = [hashlib.sha1(p.read_bytes()).hexdigest() if p.exists() else None
                            for p in (tmp / name / f"p{i}.svg" for i in range(len(files)))]
        changed = [i for i in range(len(files)) if digest["old"][i] != digest["new"][i]]
        if changed_out:
            changed_out.write_text("".join(f"{files[i]}\n" for i in changed))
        (tmp / "png").mkdir()
        tasks = [(i, files[i], [tmp / "old" / f"p{i}.svg", tmp / "new" / f"p{i}.svg"], tmp / "png") for i in changed]
        with concurrent.futures.ProcessPoolExecutor(6) as pool:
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
    rows.sort(key=lambda r: r[1][1] - r[1][0])
    for title, part in (("most worse", rows[:8]), ("most better", rows[-5:])):
        print(f"  {title}:")
        for f, (b, a) in part:
            print(f"    {b:.3f} -> {a:.3f}  {f.relative_to(root / 'svg')}")


if __name__ == "__main__":
    main()
