#!/usr/bin/env python3
"""GFF3, GFF and GTF files that `bedtools sort -i` reads and the GFF/GTF converter refuses, in
one run: files tried, and each such file with our message. The files are every .gff, .gff3 and
.gtf under the folders given (by default bench/fetch_bio.sh's ~/.cache/lanternquill-bench/bio).

    PYTHONPATH=python /usr/bin/python3 bench/gff_refusals_bench.py [DIR...]
"""

import pathlib
import subprocess
import sys
import tempfile

from lanternquill import _native

ROOT = pathlib.Path.home() / ".cache/lanternquill-bench/bio"


def main():
    roots = [pathlib.Path(a) for a in sys.argv[1:]] or [ROOT]
    files = sorted(p for root in roots for p in root.rglob("*")
                   if p.is_file() and p.suffix.lower() in (".gff", ".gff3", ".gtf"))
    refused = []
    for path in files:
        peer = subprocess.run(["bedtools", "sort", "-i", str(path)], capture_output=True)
        peer_reads = peer.returncode == 0 and peer.stdout.strip() != b""
        with tempfile.TemporaryDirectory() as out:
            try:
                _native._convert_json(str(path), out, max_pages=2000)
            except (ValueError, OSError, RuntimeError) as error:
                if peer_reads:
                    refused.append((path.name, str(error)))
    print(f"files {len(files)}, refused that bedtools reads: {len(refused)}")
    for name, error in refused:
        print(f"  {name}: {error[:160]}")


if __name__ == "__main__":
    main()
