"""YAML speed in one run: PyYAML's CLoader event parse against our loader alone, our whole
conversion into a dropping sink and our whole conversion writing page files (the three steps
of build/yaml_bench), on the same files.

    /usr/bin/python3 bench/yaml_speed.py [FILE.yaml ...]
    PYTHONPATH=python /usr/bin/python3 bench/yaml_speed.py --convert DIR ...

Without files it uses the YAML files of bench/fetch_config.sh larger than 100 KB and the
generated file of yaml_bench. Needs python3-yaml and a build with the benchmarks (build/).

With --convert, every YAML and JSON file under the folders (for instance the extracted
Debian podman-compose and golang-k8s-sigs-structured-merge-diff-dev packages) is converted
through the module: the formats reached, failures by message, the pages that carry an
invisible word joiner (U+2060, never the file's own character), and whole conversions
against PyYAML's CLoader load and `jq .` as a total time ratio."""

import json
import os
import pathlib
import subprocess
import sys
import time

import yaml

ROOT = pathlib.Path(__file__).resolve().parent.parent
BENCH = ROOT / "build" / "yaml_bench"
FILES = pathlib.Path.home() / ".cache/lanternquill-bench/config/files"


def cloader_seconds(path, repeats=5):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        with open(path, encoding="utf-8") as stream:
            for _event in yaml.parse(stream, Loader=yaml.CLoader):
                pass
        best = min(best, time.perf_counter() - start)
    return best


def ours_seconds(path):
    env = dict(os.environ)
    if path is not None:
        env["LQ_YAML_BENCH_FILE"] = str(path)
    out = subprocess.run([str(BENCH), "--benchmark_format=json", "--benchmark_repetitions=3",
                          "--benchmark_report_aggregates_only=true"],
                         env=env, check=True, capture_output=True, text=True).stdout
    times = {}
    for run in json.loads(out)["benchmarks"]:
        if run.get("aggregate_name") == "median":
            times[run["run_name"].removeprefix("BM_Yaml")] = run["real_time"] / 1000.0
    return times


def convert_real(folders):
    import collections
    import shutil
    import tempfile

    from lanternquill import _native

    formats, failures = collections.Counter(), collections.Counter()
    joiners = pages = 0
    times = {"yaml": [0.0, 0.0], "json": [0.0, 0.0]}
    files = sorted(p for f in folders for p in pathlib.Path(f).rglob("*")
                   if p.is_file() and p.suffix in (".yaml", ".yml", ".json"))
    with tempfile.TemporaryDirectory() as d:
        out = pathlib.Path(d) / "out"
        for path in files:
            kind = "json" if path.suffix == ".json" else "yaml"
            shutil.rmtree(out, ignore_errors=True)
            start = time.perf_counter()
            try:
                report = json.loads(_native._convert_json(str(path), str(out)))
            except Exception as e:  # noqa: BLE001 - the message is the figure
                failures[f"{kind}: {str(e)[:100]}"] += 1
                continue
            ours = time.perf_counter() - start
            formats[report["source_format"]] += 1
            for page in report["pages"]:
                pages += 1
                joiners += "\u2060" in (out / page["svg"]).read_text(encoding="utf-8")
            start = time.perf_counter()
            if kind == "yaml":
                with open(path, encoding="utf-8") as stream:
                    list(yaml.load_all(stream, Loader=yaml.CLoader))
            else:
                subprocess.run(["jq", ".", str(path)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            times[kind][0] += ours
            times[kind][1] += time.perf_counter() - start
    print(f"{len(files)} files, formats {dict(formats)}")
    print(f"pages {pages}, pages with a word joiner {joiners}")
    for kind, (ours, peer) in times.items():
        if peer > 0:
            print(f"{kind}: ours {ours:.3f} s, {'CLoader' if kind == 'yaml' else 'jq .'} {peer:.3f} s, "
                  f"ratio {ours / peer:.2f}")
    for message, n in failures.most_common():
        print(f"  {n:4d}  {message}")


def main(argv):
    if argv[:1] == ["--convert"]:
        convert_real(argv[1:])
        return
    paths = [pathlib.Path(a) for a in argv]
    if not paths:
        paths = sorted(p for p in FILES.rglob("*") if p.suffix in (".yaml", ".yml") and p.stat().st_size > 100_000)
        paths.append(None)
    print(f"{'file':40} {'KB':>7} {'CLoader s':>10} {'load s':>8} {'ratio':>6} {'no-write s':>10} {'ratio':>6} "
          f"{'files s':>8} {'ratio':>6}")
    for path in paths:
        ours = ours_seconds(path)
        if path is None:
            text_path = None
            name, size = "generated 10000 mappings", 0
        else:
            text_path, name, size = path, path.name, path.stat().st_size // 1024
        peer = cloader_seconds(text_path) if text_path is not None else None
        if peer is None:
            print(f"{name:40} {'':>7} {'':>10} {ours['Load']:8.3f}")
            continue
        row = f"{name[:40]:40} {size:7} {peer:10.3f}"
        for step in ("Load", "ToDiscardSink", "ToDirectorySink"):
            row += f" {ours[step]:8.3f} {peer / ours[step]:6.2f}"
        print(row)


if __name__ == "__main__":
    main(sys.argv[1:])
