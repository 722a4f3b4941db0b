"""Peak resident memory per input byte, and time, of HTML conversion at a few input sizes.

Each conversion runs in a fresh interpreter (one subprocess per case) so that its peak RSS
is its own; the interpreter's RSS after importing the module is measured the same way and
reported apart, and `net/B` is (peak - baseline) / input bytes. Three shapes of input:

- word:  one long word, `<html><body><p>yyyy...</p></body></html>` (one line on one page);
- words: one paragraph of many short words, `<p>ab ab ab ...` (thousands of pages);
- paras: many paragraphs of 30 short words each.

Pages are written to a temporary folder and removed after each case. The page limit is
raised so that every size converts; the event budget is the default.

Run: PYTHONPATH=python python3 bench/html_memory.py [--sizes 10,30,100] [--shapes word,words,paras]
(sizes in MiB; keep the largest within the memory you can spare).
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

# The child's peak is read from VmHWM, the high-water mark of its own address space. Its
# ru_maxrss (and the parent's RUSAGE_CHILDREN) would not do: Linux folds the RSS of the
# address space replaced by exec into it, which with vfork is the parent's own peak.
CHILD = r"""
import json, resource, sys, time
from lanternquill import _native

def peak_kib():
    try:
        with open("/proc/self/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss

if sys.argv[1] == "-":
    print(json.dumps({"rss_kib": peak_kib()}))
    sys.exit(0)
start = time.perf_counter()
report = json.loads(_native._convert_json(sys.argv[1], sys.argv[2], max_pages=10000000))
seconds = time.perf_counter() - start
print(json.dumps({"pages": report["page_count"], "seconds": seconds, "rss_kib": peak_kib()}))
"""


def write_document(path, shape, size):
    """Writes the input in pieces of about 1 MiB, so that this process stays small."""
    if shape == "word":
        head, unit, count, tail = b"<html><body><p>", b"y", size, b"</p></body></html>"
    elif shape == "words":
        head, unit, count, tail = b"<p>", b"ab ", size // 3, b""
    elif shape == "paras":
        head, unit, tail = b"<html><body>", b"<p>" + b"ab " * 30 + b"</p>\n", b"</body></html>"
        count = size // len(unit)
    else:
        raise ValueError(shape)
    per_chunk = max(1, (1 << 20) // len(unit))
    with open(path, "wb") as f:
        f.write(head)
        while count > 0:
            n = min(count, per_chunk)
            f.write(unit * n)
            count -= n
        f.write(tail)


def run_child(*args):
    done = subprocess.run([sys.executable, "-c", CHILD, *args], capture_output=True, text=True, env=os.environ)
    if done.returncode != 0:
        raise RuntimeError(done.stderr.strip().splitlines()[-1] if done.stderr.strip() else "failed")
    return json.loads(done.stdout)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sizes", default="10,30,100", help="input sizes in MiB, comma-separated")
    parser.add_argument("--shapes", default="word,words,paras")
    args = parser.parse_args()
    sizes = [float(s) for s in args.sizes.split(",")]
    shapes = args.shapes.split(",")

    baseline = run_child("-")["rss_kib"] * 1024
    print(f"interpreter with the module imported: {baseline / 2**20:.1f} MiB")
    print(f"{'shape':6} {'MiB':>6} {'pages':>7} {'seconds':>8} {'peak MiB':>9} {'peak/B':>7} {'net/B':>6}")
    for shape in shapes:
        for mib in sizes:
            work = tempfile.mkdtemp(prefix="lq-html-memory-")
            try:
                path = os.path.join(work, "input.html")
                write_document(path, shape, int(mib * 2**20))
                size = os.path.getsize(path)
                try:
                    r = run_child(path, os.path.join(work, "out"))
                except RuntimeError as e:
                    print(f"{shape:6} {mib:6g} failed: {e}")
                    continue
                peak = r["rss_kib"] * 1024
                print(f"{shape:6} {mib:6g} {r['pages']:7d} {r['seconds']:8.2f} {peak / 2**20:9.1f} "
                      f"{peak / size:7.2f} {(peak - baseline) / size:6.2f}", flush=True)
            finally:
                shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
