#!/usr/bin/env python3
"""TeX formulas: our formula pages per second against MathJax (TeX to SVG through its Node
API) and KaTeX (TeX to HTML) on the same formulas in the same run, and a side-by-side picture
of the formulas, ours on the left and MathJax's on the right.

    npm install --prefix DIR katex@0.19.1 mathjax-full@3.2.2
    NODE_PATH=DIR/node_modules PYTHONPATH=python /usr/bin/python3 bench/tex_math_bench.py \
        [--rounds 20] [--picture side-by-side.png]

Each of our rounds converts every formula as a formula file (`\\[ ... \\]`) into an SVG page,
so our time holds reading the file and writing the page; the peers' time holds typesetting
into a string only."""

import argparse
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

from lanternquill import _native

FORMULAS = [
    r"\frac{-b \pm \sqrt{b^2 - 4ac}}{2a}",
    r"\sum_{k=1}^{n} k^2 = \frac{n(n+1)(2n+1)}{6}",
    r"\int_0^\infty e^{-x^2}\,dx = \frac{\sqrt{\pi}}{2}",
    r"\begin{pmatrix} a & b \\ c & d \end{pmatrix}^{-1} = \frac{1}{ad-bc}\begin{pmatrix} d & -b \\ -c & a \end{pmatrix}",
    r"\lim_{x \to 0} \frac{\sin x}{x} = 1",
    r"e^{i\pi} + 1 = 0",
    r"\left( \sum_{i=1}^{n} a_i b_i \right)^2 \le \sum_{i=1}^{n} a_i^2 \sum_{i=1}^{n} b_i^2",
    r"f(x) = \begin{cases} x^2 & x \ge 0 \\ -x & x < 0 \end{cases}",
    r"\nabla \times \mathbf{E} = -\frac{\partial \mathbf{B}}{\partial t}",
    r"\binom{n}{k} = \frac{n!}{k!\,(n-k)!}",
]

HERE = pathlib.Path(__file__).resolve().parent


def ours(formula, workdir, index, keep):
    source = workdir / f"f{index}.tex"
    source.write_text(f"\\[ {formula} \\]\n", encoding="utf-8")
    out = workdir / f"out{index}"
    out.mkdir(exist_ok=True)
    report = json.loads(_native._convert_json(str(source), str(out)))
    if keep:
        shutil.copy(out / report["pages"][0]["svg"], workdir / f"ours-{index}.svg")
    shutil.rmtree(out)


def picture(workdir, count, target):
    """Rasterises both typesetters' formulas to the same height and stacks them in two columns."""
    from PIL import Image
    rows = []
    for i in range(count):
        pair = []
        for name in (f"ours-{i}.svg", f"mathjax-{i}.svg"):
            png = workdir / (name + ".png")
            if name.startswith("mathjax"):
                subprocess.run(["rsvg-convert", "-z", "2.5", "-b", "white", str(workdir / name), "-o", str(png)],
                               check=True)
            else:
                subprocess.run(["rsvg-convert", "-z", "1.5", "-b", "white", str(workdir / name), "-o", str(png)],
                               check=True)
            image = Image.open(png).convert("RGB")
            box = Image.eval(image.convert("L"), lambda v: 255 - v).getbbox()
            pair.append(image.crop(box) if box else image)
        rows.append(pair)
    column = max(max(a.width for a, _ in rows), max(b.width for _, b in rows)) + 40
    heights = [max(a.height, b.height) + 24 for a, b in rows]
    sheet = Image.new("RGB", (2 * column, sum(heights)), "white")
    y = 0
    for (a, b), h in zip(rows, heights):
        sheet.paste(a, (20, y + (h - a.height) // 2))
        sheet.paste(b, (column + 20, y + (h - b.height) // 2))
        y += h
    sheet.save(target)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=20)
    parser.add_argument("--picture", default="")
    args = parser.parse_args()
    workdir = pathlib.Path(tempfile.mkdtemp())
    for i, formula in enumerate(FORMULAS):
        ours(formula, workdir, i, keep=True)
    start = time.perf_counter()
    for _ in range(args.rounds):
        for i, formula in enumerate(FORMULAS):
            ours(formula, workdir, i, keep=False)
    our_seconds = time.perf_counter() - start
    peer = subprocess.run(["node", str(HERE / "tex_math_peer.mjs"), str(workdir), str(args.rounds)],
                          input=json.dumps(FORMULAS).encode(), capture_output=True, check=True,
                          env=dict(os.environ))
    timings = json.loads(peer.stdout)
    count = len(FORMULAS) * args.rounds
    row = {
        "formulas": count,
        "ours_per_second": round(count / our_seconds, 1),
        "mathjax_per_second": round(count / timings["mathjax_seconds"], 1),
        "katex_per_second": round(count / timings["katex_seconds"], 1),
        "ratio_vs_mathjax": round(timings["mathjax_seconds"] / our_seconds, 2),
        "ratio_vs_katex": round(timings["katex_seconds"] / our_seconds, 2),
        "katex_failures": timings["katex_failures"],
    }
    print(json.dumps(row))
    if args.picture:
        picture(workdir, len(FORMULAS), args.picture)
    shutil.rmtree(workdir)


if __name__ == "__main__":
    sys.exit(main())
