#!/usr/bin/python3
"""The real-file scorecard: every family of the catalog measured on real files against its peer.

    bench/scorecard.py fetch [--families A,B] [--redraw] [--jobs N]
        downloads and unpacks the sources of bench/scorecard/families.toml, draws each family's
        files by the fixed seed (or keeps those bench/scorecard/files.tsv lists), writes
        files.tsv and runs each peer once per file into the cache
    bench/scorecard.py run [--families A,B] [--jobs N] --out DIR [--module-path DIR]
        converts every file in a process of its own and scores it: DIR/files.jsonl (one line a
        file), DIR/result.json (the form of baseline.json), DIR/families.md and DIR/FAMILY.md
    bench/scorecard.py compare BASE NEW
        each family's figures before → after and every file made worse; exit 1 when any is

The cache is ~/.cache/lanternquill-bench/scorecard (LQ_SCORECARD_DIR overrides); real files are
never committed. The baseline is `run` on every family, its result.json copied to
bench/scorecard/baseline.json."""

import argparse
import os
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent

try:
    import numpy  # noqa: F401
    import PIL  # noqa: F401
except ImportError:  # the scores need Debian's numpy and Pillow (python3-numpy, python3-pil)
    if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3", *sys.argv])
    raise

sys.path.insert(0, str(HERE))
from scorecard import cache, compare, fetch, runner, table  # noqa: E402


def _families(tab: table.Table, text: str | None) -> list[str]:
    if not text:
        return list(tab.families)
    names = [n.strip() for n in text.split(",") if n.strip()]
    unknown = [n for n in names if n not in tab.families]
    if unknown:
        sys.exit(f"scorecard: no family {', '.join(unknown)} in {cache.TABLE} (it has {', '.join(tab.families)})")
    return names


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--table", type=pathlib.Path, help="another family table (its files.tsv beside it)")
    verbs = parser.add_subparsers(dest="verb", required=True)
    f = verbs.add_parser("fetch", help="download the sources, draw the files, fill the peers' cache")
    f.add_argument("--families")
    f.add_argument("--redraw", action="store_true", help="draw the families anew instead of keeping files.tsv's")
    f.add_argument("--jobs", type=int, default=3)
    r = verbs.add_parser("run", help="convert and score every file")
    r.add_argument("--families")
    r.add_argument("--jobs", type=int, default=3)
    r.add_argument("--out", type=pathlib.Path, required=True)
    r.add_argument("--module-path", type=pathlib.Path, default=cache.REPO / "python",
                   help="the python/ folder of the checkout to measure (default: this one's)")
    r.add_argument("--limit", type=int, help="at most this many files a family (a quick look, not a result)")
    r.add_argument("--peer-time", default="20", metavar="N|all",
                   help="time the peer beside ours on at most N files a family, spread over its files (the "
                        "others' ratios use the peer's time at fetch), or on all; default 20")
    c = verbs.add_parser("compare", help="compare two results (baseline files or run folders)")
    c.add_argument("base", type=pathlib.Path)
    c.add_argument("new", type=pathlib.Path)
    c.add_argument("--families", help="compare only these families (default: those of NEW)")
    args = parser.parse_args(argv)
    if args.table:
        cache.TABLE = args.table.resolve()
        cache.FILES = cache.TABLE.with_name("files.tsv")
    if args.verb == "compare":
        return compare.main(args.base, args.new, families=args.families.split(",") if args.families else None)
    tab = table.load(cache.TABLE)
    families = _families(tab, args.families)
    if args.verb == "fetch":
        fetch.fetch(tab, families, args.redraw, args.jobs)
        return 0
    if not (args.module_path / "lanternquill").is_dir():
        sys.exit(f"scorecard: {args.module_path} holds no lanternquill package")
    peer_time = None if args.peer_time == "all" else int(args.peer_time)
    res = runner.run(tab, families, args.jobs, args.out, args.module_path.resolve(), args.limit, peer_time)
    print((args.out / "families.md").read_text(encoding="utf-8"))
    missing = sum(s["missing"] for s in res["families"].values())
    if missing:
        print(f"scorecard: {missing} files are not in the cache; run `bench/scorecard.py fetch` first", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
