#!/usr/bin/env python3
"""A large mailbox of real messages, converted with raised options, against Python's mailbox
and email packages reading every message and its body, in one run: seconds of each, the
ratio, our peak memory against the input size and the messages our pages show.

    PYTHONPATH=python /usr/bin/python3 bench/mbox_scale_bench.py --mail DIR [--megabytes 100]

DIR holds real messages (*.eml, *.txt: Python's test_email data, Debian
libpython3.11-testsuite) and mailboxes (*.mbox: Debian python3-networkx's example); their
messages are repeated, each under its own From_ line, until the mailbox has the given size.
The mailbox is written to a temporary folder and removed afterwards; nothing is committed.
"""

import argparse
import email
import email.policy
import json
import mailbox
import pathlib
import resource
import shutil
import subprocess
import sys
import tempfile
import time

CHILD = """
import json, resource, sys, time
from lanternquill import _native
start = time.perf_counter()
report = json.loads(_native._convert_json(sys.argv[1], sys.argv[2], max_pages=int(sys.argv[3]),
                                          max_input_bytes=int(sys.argv[4])))
seconds = time.perf_counter() - start
print(json.dumps({"seconds": seconds, "pages": report["page_count"],
                  "rss_kb": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss}))
"""


def messages(folder):
    found = []
    for path in sorted(folder.rglob("*")):
        if path.suffix in (".eml", ".txt"):
            data = path.read_bytes()
            if data.lstrip().startswith(b"From "):
                data = data.split(b"\n", 1)[1] if b"\n" in data else b""
            found.append(data)
        elif path.suffix == ".mbox":
            found += [m.as_bytes() for m in mailbox.mbox(str(path))]
    # A body line that starts with "From " is quoted, as an mbox writer does.
    return [b"\n".join(b">" + line if line.startswith(b"From ") else line for line in m.split(b"\n"))
            for m in found if m.strip()]


def python_read(path):
    count = 0
    for message in mailbox.mbox(str(path), factory=lambda f: email.message_from_binary_file(
            f, policy=email.policy.default)):
        try:
            body = message.get_body(preferencelist=("html", "plain"))
            if body is not None:
                body.get_content()
        except Exception:  # noqa: BLE001 - a body Python cannot decode still counts as read
            pass
        count += 1
    return count


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--mail", type=pathlib.Path, required=True)
    parser.add_argument("--megabytes", type=int, default=100)
    args = parser.parse_args()
    source = messages(args.mail)
    if not source:
        sys.exit(f"no messages under {args.mail}")
    work = pathlib.Path(tempfile.mkdtemp(prefix="mbox-scale-"))
    try:
        box = work / "big.mbox"
        target, written, count = args.megabytes * 1024 * 1024, 0, 0
        with box.open("wb") as out:
            while written < target:
                data = source[count % len(source)]
                chunk = b"From bench@example.org Mon Jan  1 00:00:00 2024\n" + data.rstrip(b"\n") + b"\n\n"
                out.write(chunk)
                written += len(chunk)
                count += 1
        size = box.stat().st_size
        print(f"mailbox: {count} messages, {size / 1e6:.1f} MB from {len(source)} real messages")
        done = subprocess.run([sys.executable, "-c", CHILD, str(box), str(work / "out"), str(count * 20),
                               str(size * 2)], capture_output=True, text=True)
        if done.returncode != 0:
            print("ours failed: " + done.stderr.strip().splitlines()[-1])
            return 1
        ours = json.loads(done.stdout)
        shutil.rmtree(work / "out", ignore_errors=True)
        start = time.perf_counter()
        read = python_read(box)
        peer_s = time.perf_counter() - start
        peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
        print(f"ours: {ours['seconds']:.2f} s, {ours['pages']} pages, peak memory {ours['rss_kb'] / 1024:.0f} MB "
              f"({ours['rss_kb'] * 1024 / size:.1f}x the input)")
        print(f"python mailbox + email: {peer_s:.2f} s for {read} messages; peer/ours {peer_s / ours['seconds']:.2f}"
              f" (peak memory of this process {peak / 1e6:.0f} MB)")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
