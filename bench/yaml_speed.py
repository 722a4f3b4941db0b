"""YAML speed in one run: PyYAML's CLoader event parse against our loader alone, our whole
conversion into a dropping sink and our whole conversion writing page files (the three steps
of build/yaml_bench), on the same files.

    /usr/bin/python3 bench/yaml_speed.py [FILE.yaml ...]

Without files it uses the YAML files of bench/fetch_config.sh larger than 100 KB and the
generated file of yaml_bench. Needs python3-yaml and a build with the benchmarks (build/)."""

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


def main(argv):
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
