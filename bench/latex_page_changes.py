"""LaTeX and TeX math pages of two builds side by side: which files' pages, warnings or errors
differ. The files are the real sources bench/fetch_latex_sources.sh fetched, each of their
inline and display formulas as a formula file of its own, and seeded random documents made of
the commands, environments, math and marks the readers know (the same ones on every run).

    bench/fetch_latex_sources.sh DEST
    python3 bench/latex_page_changes.py DEST OLD_PACKAGE_DIR NEW_PACKAGE_DIR [--random N]

Each PACKAGE_DIR holds a `lanternquill` package with its built module (a copy of python/
from each build). Every file is converted in a child process capped at 1 GiB of address
space, four at a time, so that an input that allocates without bound fails alone instead
of taking the machine's memory. Nothing here is committed or timed.
"""

import argparse
import os
import pathlib
import random
import re
import subprocess
import sys
import tempfile
import threading

HERE = pathlib.Path(__file__).resolve().parent

CHILD = r'''
import hashlib, json, os, pathlib, resource, shutil, sys, tempfile
resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))
from lanternquill import _native
for path in sys.stdin.read().split("\n"):
    if not path:
        continue
    print("START\t" + path, flush=True)
    out = tempfile.mkdtemp(prefix="lq_latex_")
    try:
        report = json.loads(_native._convert_json(path, out))
        pages = [hashlib.sha256((pathlib.Path(out) / p["svg"]).read_bytes()).hexdigest() for p in report["pages"]]
        result = {"warnings": report["warnings"], "pages": pages}
    except Exception as e:
        result = {"error": str(e)}
    shutil.rmtree(out, ignore_errors=True)
    print("DONE\t" + path + "\t" + json.dumps(result, sort_keys=True), flush=True)
'''


def formula_files(sources, dest, limit=6000):
    seen = set()
    for source in sources:
        text = source.read_bytes().decode("utf-8", "replace")
        for m in re.finditer(r"\$([^$]{1,400})\$|\\\[(.{1,800}?)\\\]", text, re.S):
            formula = m.group(1) or m.group(2)
            if formula in seen:
                continue
            seen.add(formula)
            (dest / f"formula{len(seen):05d}.tex").write_text("\\[" + formula + "\\]", encoding="utf-8")
            if len(seen) >= limit:
                return


def random_documents(dest, count):
    src = (HERE.parent / "src")
    names = sorted(set(re.findall(r'\{"([A-Za-z*]+)", \d\}', (src / "latex/latex_inline.cpp").read_text())))
    math = sorted(set(re.findall(r'\{"([A-Za-z]+)", \{CommandKind', (src / "math/tex_math_parser.cpp").read_text())))
    names += ["verb", "item", "footnote", "url", "href", "hyperlink", "texorpdfstring", "label", "LaTeX", "dots",
              "newline", "textbf", "emph", "section", "section*", "caption", "includegraphics", "maketitle",
              "title", "input", "mymac", "foo", "ss", "o", "'", "\"", "~", "\\", ",", ";", " ", "-", "!", "(", ")",
              "[", "]", "upalpha"]
    envs = ["itemize", "enumerate", "description", "verbatim", "lstlisting", "tabular", "tabularx", "figure",
            "table", "equation", "align*", "center", "minipage", "wrapfigure", "comment", "filecontents",
            "pmatrix", "cases", "array", "ditaa", "document"]
    atoms = ["{", "}", "[", "]", "$", "$$", "\\(", "\\)", "\\[", "\\]", "&", "\\\\", "%", "~", " ", "\n", "\n\n",
             "x", "word", "é", "x^2", "_{n}", "\x01", "\x02", "\x03", "\x04", "|", "*", "1pt", "#1", "\t"]
    preambles = ["", "\\documentclass{article}\n\\newcommand{\\mymac}[1]{<#1>}\n\\newcommand\\foo[2][d]{#1-#2}\n"
                 "\\title{T \\emph{x}}\\author{A}\n\\begin{document}\n"]
    rng = random.Random(103)

    def token():
        r = rng.random()
        if r < 0.25:
            return "\\" + rng.choice(names)
        if r < 0.35:
            return "\\" + rng.choice(math)
        if r < 0.45:
            return "\\" + rng.choice(["begin", "end"]) + "{" + rng.choice(envs) + "}"
        if r < 0.5:
            return "\\verb" + rng.choice("|+!x ") + "v%b" + rng.choice("|+! ")
        return rng.choice(atoms)

    for n in range(count):
        body = "".join(token() for _ in range(rng.randint(5, 200)))
        doc = rng.choice(preambles) + body + rng.choice(["", "\n\\end{document}\n"])
        (dest / f"random{n:05d}.tex").write_text(doc, encoding="utf-8")


def outcomes(package, files):
    """name -> the result line of each file under the package's module."""
    results = {}
    env = dict(os.environ, PYTHONPATH=str(package))

    def run(share):
        while share:
            child = subprocess.Popen([sys.executable, "-c", CHILD], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, env=env)
            child.stdin.write("\n".join(share))
            child.stdin.close()
            current, done = None, 0
            for line in child.stdout:
                parts = line.rstrip("\n").split("\t")
                if parts[0] == "START":
                    current = parts[1]
                elif parts[0] == "DONE":
                    results[parts[1]] = parts[2]
                    done, current = done + 1, None
            code = child.wait()
            if current is None:
                return
            results[current] = f"died with {code}"
            share = share[done + 1:]

    threads = [threading.Thread(target=run, args=(files[i::4],)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return results


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dest")
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--random", type=int, default=12000)
    args = parser.parse_args()
    sources = sorted((pathlib.Path(args.dest) / "tex").iterdir())
    with tempfile.TemporaryDirectory() as scratch:
        made = pathlib.Path(scratch)
        formula_files(sources, made)
        random_documents(made, args.random)
        files = [str(p) for p in sources] + [str(p) for p in sorted(made.iterdir())]
        old, new = outcomes(args.old, files), outcomes(args.new, files)
    changed = [f for f in files if old.get(f) != new.get(f)]
    errors = sum(1 for f in files if '"error"' in old.get(f, ""))
    print(f"{len(files)} files ({len(sources)} real), {errors} refused by the old build, {len(changed)} changed")
    for f in changed[:20]:
        print("changed:", f)


if __name__ == "__main__":
    main()
