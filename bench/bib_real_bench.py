#!/usr/bin/env python3
"""Real BibTeX and biblatex files through the BibTeX converter beside pandoc in one run: files
tried, files we refuse that pandoc reads (with our messages), and entry counts against pandoc's.

The files are the .bib files of texlive-bibtex-extra (biblatex and its styles' examples,
data annotations among them), fetched by `apt-get download` into a temporary folder unless
folders or files are given. pandoc reads each as biblatex (`-f biblatex -t csljson`).

    PYTHONPATH=python /usr/bin/python3 bench/bib_real_bench.py [PATH...]
"""

import collections
import json
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

from lanternquill import _native


def fetched(scratch):
    subprocess.run(["apt-get", "download", "texlive-bibtex-extra"], cwd=scratch, check=True, capture_output=True)
    deb = next(scratch.glob("texlive-bibtex-extra_*.deb"))
    subprocess.run(["dpkg-deb", "-x", str(deb), str(scratch / "x")], check=True)
    return sorted((scratch / "x").rglob("*.bib"))


def peer_entries(path):
    try:
        done = subprocess.run(["pandoc", "-f", "biblatex", "-t", "csljson", str(path)], capture_output=True, timeout=120)
    except subprocess.TimeoutExpired:
        return None
    if done.returncode != 0:
        return None
    try:
        return len(json.loads(done.stdout or b"[]"))
    except json.JSONDecodeError:
        return None


def our_entries(path, out):
    shutil.rmtree(out, ignore_errors=True)
    try:
        _native._convert_json(str(path), str(out), max_pages=5000)
    except (ValueError, OSError, RuntimeError) as error:
        return None, str(error)
    text = "".join(p.read_text(encoding="utf-8") for p in sorted(out.glob("page-*.svg")))
    return len(re.findall(r">@[a-z]+\{", text)), None


def main():
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="bib-real-"))
    try:
        paths = []
        for arg in sys.argv[1:]:
            p = pathlib.Path(arg)
            paths += sorted(p.rglob("*.bib")) if p.is_dir() else [p]
        paths = paths or fetched(scratch)
        refused, equal, peer_read = [], 0, 0
        for path in paths:
            peer = peer_entries(path)
            ours, error = our_entries(path, scratch / "out")
            peer_read += peer is not None
            if error and peer is not None:
                refused.append((path.name, error))
            elif ours is not None and ours == peer:
                equal += 1
        print(f"files {len(paths)}, pandoc reads {peer_read}, we refuse of those {len(refused)}, "
              f"entry counts equal {equal}")
        for name, error in refused:
            print(f"  {name}: {error[:140]}")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
