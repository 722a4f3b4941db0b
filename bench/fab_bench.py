#!/usr/bin/env python3
"""Real Gerber and Excellon layers against gerbv (and npm gerber-to-svg), in one run; then
the HP-GL plots against hp2xx, the KiCad demo boards against pcb-rnd, the footprints of
kicad-footprints, the demo schematics and the netlists against ngspice.

Inputs come from bench/fetch_cad2.sh (~/.cache/lanternquill-bench/cad2/).

Speed: layers per second of our conversion in process and as a command (python3, import,
convert), against `gerbv -x svg` (and gerber-to-svg through node), as ratios.
Fidelity: each picture is rasterised with dark artwork on white (our copper and gerbv's
foreground black; substrate, clear polarity and bore white), reduced to an ink mask,
cropped to the ink's box and scaled to a common grid; the score is the F1 of the two masks
where an ink pixel counts as matched when the other mask has ink within one grid cell.
The lowest-scoring layers are listed, so that they can be looked at by eye.

    python3 bench/fab_bench.py [--cache DIR] [--keep DIR] [--limit N]
"""

import argparse
import json
import os
import pathlib
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "python"))
from lanternquill import _native  # noqa: E402
import peer_speed  # noqa: E402

# The examples gerbv's own package installs, for the speed ratios.
GERBV_EXAMPLES = pathlib.Path("/usr/share/doc/gerbv/examples")

GRID = 300
GERBER_EXT = {".gbr", ".grb", ".gbx", ".gtl", ".gbl", ".gto", ".gbo", ".gts", ".gbs", ".gtp", ".gbp", ".art",
              ".pho", ".274", ".ger", ".gm1", ".gko", ".g1", ".g2", ".gp1", ".gp2"}
DRILL_EXT = {".drl", ".exc", ".ncd", ".xln", ".drd", ".txt", ".cnc", ".tap"}


def convert(path, out_dir):
    out_dir.mkdir(parents=True, exist_ok=True)
    report = json.loads(_native._convert_json(str(path), str(out_dir)))
    return report


def classify(path):
    head = path.read_bytes()[:4096].decode("latin-1")
    if "%FS" in head or "%MO" in head or "%ADD" in head or "G04" in head[:200]:
        return "gerber"
    if re.search(r"^(M48|T\d+C[\d.]+|INCH|METRIC)", head, re.M):
        return "excellon"
    return None


def ink_mask(png):
    from PIL import Image
    im = Image.open(png).convert("L")
    mask = im.point(lambda v: 255 if v < 128 else 0)
    box = mask.getbbox()
    if box is None:
        return None
    mask = mask.crop(box)
    w, h = mask.size
    scale = GRID / max(w, h)
    size = (max(1, round(w * scale)), max(1, round(h * scale)))
    return mask.resize(size, Image.Resampling.BOX).point(lambda v: 255 if v > 60 else 0)


def agreement(a, b):
    from PIL import ImageChops, ImageFilter, Image
    if a is None and b is None:
        return 1.0  # both pictures empty (a drill file without hits): they agree
    if a is None or b is None:
        return 0.0
    size = (max(a.size[0], b.size[0]), max(a.size[1], b.size[1]))
    pa, pb = Image.new("L", size, 0), Image.new("L", size, 0)
    pa.paste(a, (0, 0))
    pb.paste(b, (0, 0))
    grow = ImageFilter.MaxFilter(3)
    ink_a = sum(1 for v in pa.getdata() if v)
    ink_b = sum(1 for v in pb.getdata() if v)
    if not ink_a or not ink_b:
        return 0.0
    hit_a = sum(1 for v in ImageChops.multiply(pa, pb.filter(grow)).getdata() if v)
    hit_b = sum(1 for v in ImageChops.multiply(pb, pa.filter(grow)).getdata() if v)
    p, r = hit_a / ink_a, hit_b / ink_b
    return 0.0 if p + r == 0 else 2 * p * r / (p + r)


def our_mask(svg_path, kind, work):
    text = svg_path.read_text(encoding="utf-8")
    if kind == "excellon":
        # Holes dark, rings and substrate light, as gerbv draws a drill file.
        text = text.replace("#0c2014", "#000000").replace("#e8be38", "#ffffff").replace("#143d22", "#ffffff")
        text = text.replace('stroke="#000000"', 'stroke="none"')
    else:
        text = text.replace("#e8be38", "#000000").replace("#143d22", "#ffffff")
    mono = work / "mono.svg"
    mono.write_text(text, encoding="utf-8")
    png = work / "ours.png"
    subprocess.run(["rsvg-convert", "-w", "1200", "-b", "white", str(mono), "-o", str(png)], check=True,
                   capture_output=True, timeout=120)
    return ink_mask(png)


def gerbv_mask(path, work):
    png = work / "gerbv.png"
    done = subprocess.run(["gerbv", "-x", "png", "-a", "-w", "1200x1200", "-b", "#ffffff", "-f", "#000000ff",
                           "-o", str(png), str(path)], capture_output=True, timeout=120)
    return ink_mask(png) if done.returncode == 0 and png.exists() else None


def timed(cmd, **kw):
    start = time.perf_counter()
    done = subprocess.run(cmd, capture_output=True, timeout=300, **kw)
    return time.perf_counter() - start, done


def bench_layers(cache, work, limit, worst):
    files = sorted(p for p in (cache / "gerbv").rglob("*") if p.is_file())
    layers = [(p, classify(p)) for p in files]
    layers = [(p, k) for p, k in layers if k][:limit]
    node = shutil.which("node")
    g2s = cache / "npm" / "node_modules" / "gerber-to-svg"
    ours_t, ours_cmd_t, gerbv_t, g2s_t = [], [], [], []
    scores, failures = [], []
    for path, kind in layers:
        out = work / "out"
        shutil.rmtree(out, ignore_errors=True)
        start = time.perf_counter()
        try:
            report = convert(path, out)
        except Exception as error:  # noqa: BLE001 - the bench lists every failure
            failures.append((path, str(error)))
            continue
        ours_t.append(time.perf_counter() - start)
        if report["source_format"] != kind:
            failures.append((path, f"read as {report['source_format']}, expected {kind}"))
        shutil.rmtree(out, ignore_errors=True)
        cmd_time, _ = timed([sys.executable, "-c", "import sys,json;sys.path.insert(0,sys.argv[3]);"
                             "from lanternquill import _native;import os;os.makedirs(sys.argv[2]);"
                             "_native._convert_json(sys.argv[1],sys.argv[2])", str(path), str(out),
                             str(HERE.parent / "python")])
        ours_cmd_t.append(cmd_time)
        t, done = timed(["gerbv", "-x", "svg", "-o", str(work / "gerbv.svg"), str(path)])
        if done.returncode == 0:
            gerbv_t.append(t)
        if node and g2s.exists():
            t, done = timed([node, "-e", "require(process.argv[1])(require('fs').createReadStream(process.argv[2]),"
                             "{},(e,s)=>process.stdout.write(s||''))", str(g2s), str(path)])
            if done.returncode == 0:
                g2s_t.append(t)
        score = agreement(our_mask(out / "page-0001.svg", kind, work), gerbv_mask(path, work))
        scores.append((score, path, kind))
    print(f"layers: {len(layers)} ({sum(1 for _, k in layers if k == 'gerber')} Gerber, "
          f"{sum(1 for _, k in layers if k == 'excellon')} Excellon); failures: {len(failures)}")
    for path, message in failures:
        print(f"  FAIL {path.relative_to(cache)}: {message}")

    def rate(ts):
        return len(ts) / sum(ts) if ts else 0.0
    print(f"lanternquill in process: {rate(ours_t):.1f} layers/s; as a command: {rate(ours_cmd_t):.2f} layers/s")
    print(f"gerbv -x svg: {rate(gerbv_t):.2f} layers/s -> ratio in process {rate(ours_t) / max(rate(gerbv_t), 1e-9):.1f}x,"
          f" as commands {rate(ours_cmd_t) / max(rate(gerbv_t), 1e-9):.2f}x")
    if g2s_t:
        print(f"gerber-to-svg: {rate(g2s_t):.2f} layers/s -> ratio as commands "
              f"{rate(ours_cmd_t) / rate(g2s_t):.2f}x")
    values = [s for s, _, _ in scores]
    if values:
        print(f"ink agreement with gerbv: median {statistics.median(values):.3f}, mean {statistics.mean(values):.3f}, "
              f"min {min(values):.3f}")
        for score, path, kind in sorted(scores, key=lambda t: t[0])[:worst]:
            print(f"  {score:.3f} {kind} {path.relative_to(cache)}")


def bench_others(cache, work):
    # HP-GL against hp2xx: both as commands.
    # The tests folder also holds hp2xx's own EPS output and its readme: no plots.
    plots = sorted(p for p in (cache / "hp2xx").glob("*")
                   if p.is_file() and p.suffix != ".eps" and p.name != "readme")
    ok, fails, ours_t, peer_t = 0, [], [], []
    for p in plots:
        out = work / "hp"
        shutil.rmtree(out, ignore_errors=True)
        try:
            start = time.perf_counter()
            report = convert(p, out)
            ours_t.append(time.perf_counter() - start)
            ok += report["source_format"] == "hpgl"
        except Exception as error:  # noqa: BLE001
            fails.append((p.name, str(error)[:100]))
        t, done = timed(["hp2xx", "-q", "-m", "svg", "-f", str(work / "hp.svg"), str(p)])
        if done.returncode == 0:
            peer_t.append(t)
    print(f"HP-GL: {ok}/{len(plots)} read as hpgl; ours {sum(ours_t):.3f} s in process, hp2xx {sum(peer_t):.3f} s")
    for name, message in fails:
        print(f"  FAIL {name}: {message}")
    # The rest: does every file convert, and how fast.
    for folder, label in [("freecad", "G-code"), ("kicad-demos", "KiCad demos"), ("footprints", "footprints")]:
        files = sorted(p for p in (cache / folder).glob("*") if p.is_file())
        ok, fails, total = 0, [], 0.0
        for p in files:
            out = work / "o"
            shutil.rmtree(out, ignore_errors=True)
            source = p
            if p.suffix == ".kicad_mod":
                # A footprint alone is no board: it is placed at the origin of an otherwise
                # empty one.
                source = work / (p.stem + ".kicad_pcb")
                text = re.sub(r'^(\s*\((?:footprint|module)\s+("[^"]*"|\S+))', r"\1 (at 0 0)",
                              p.read_text(encoding="utf-8"), count=1)
                source.write_text("(kicad_pcb (layers)\n" + text + ")\n", encoding="utf-8")
            try:
                start = time.perf_counter()
                convert(source, out)
                total += time.perf_counter() - start
                ok += 1
            except Exception as error:  # noqa: BLE001
                fails.append((p.name, str(error)[:120]))
        print(f"{label}: {ok}/{len(files)} convert in {total:.2f} s")
        by_message = {}
        for name, message in fails:
            by_message.setdefault(message, []).append(name)
        for message, names in sorted(by_message.items(), key=lambda kv: -len(kv[1])):
            print(f"  {len(names)} x {message} (e.g. {names[0]})")
    if not shutil.which("pcb-rnd"):
        print("KiCad boards: pcb-rnd is not installed; no comparison")
        return
    boards = sorted((cache / "kicad-demos").glob("*.kicad_pcb"))
    ours_t, peer_t = [], []
    for p in boards:
        out = work / "b"
        shutil.rmtree(out, ignore_errors=True)
        try:
            start = time.perf_counter()
            convert(p, out)
            ours_t.append(time.perf_counter() - start)
        except Exception:  # noqa: BLE001
            continue
        t, done = timed(["pcb-rnd", "-x", "svg", "--outfile", str(work / "b.svg"), str(p)])
        if done.returncode == 0:
            peer_t.append(t)
    if ours_t and peer_t:
        print(f"KiCad boards: ours {len(ours_t) / sum(ours_t):.1f} boards/s in process, pcb-rnd "
              f"{len(peer_t) / sum(peer_t):.2f} boards/s ({len(peer_t)} exported)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cache", default=os.path.expanduser("~/.cache/lanternquill-bench/cad2"))
    parser.add_argument("--limit", type=int, default=1000)
    parser.add_argument("--worst", type=int, default=8)
    args = parser.parse_args()
    cache = pathlib.Path(args.cache)
    with tempfile.TemporaryDirectory() as tmp:
        work = pathlib.Path(tmp)
        bench_layers(cache, work, args.limit, args.worst)
        bench_others(cache, work)
    peer_speed.report([GERBV_EXAMPLES / "ekf2" / "drill0.exc", GERBV_EXAMPLES / "hellboard" / "hellboard.front.gbr"],
                      "gerbv", "gerbv",
                      lambda path, out: ["gerbv", "-x", "svg", "-B", "0", "-b", "#FFFFFF", "-f", "#000000FF", "-o",
                                         str(out / "peer.svg"), str(path)])


if __name__ == "__main__":
    main()
