"""Real JSON data files (bench/fetch_json.sh) through our converters and their peers in one
run: each file's counts against the peer's, failures by message, and our time against the
peer's. Then the generic JSON view on the largest document its budgets admit and on a
100 MB document, against `jq .`, with our peak memory against the input size.

With --peers, only whole processes on generated record files of about 15 MB, the same records
as JSON, XML and YAML (max_xml_events, max_pages and max_input_bytes raised, every page written), against
`jq .`, `xmllint --noout` and PyYAML's CLoader: time and peak memory as ratios, the medians of
--pairs N interleaved pairs (ours, then the peer, in turn; 5 by default), or of one twin only
(--only json). With --big, also a 112 MB JSON of the same records with the options raised,
max_pages at its default and then raised. Then the
77 MB recipe `["x" * 60] * 1200000` with max_input_bytes raised: how fast it is refused at
the value budget, and with that raised too, at max_pages.

    /usr/bin/python3 bench/json_data_bench.py [--peers [--pairs N] [--only json|xml|yaml] [--big]]

Needs the module on PYTHONPATH and the peers jq, sqlite3, lcov, xmllint and python3-yaml."""

import json
import os
import pathlib
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

import yaml

from lanternquill import _native

FILES = pathlib.Path.home() / ".cache/lanternquill-bench/json/files"
SVG = "{http://www.w3.org/2000/svg}"
LEAF = re.compile(r"^\$\S* \((string|number|boolean|null|object|array)\): ")


def ours(path, scratch, **options):
    out = scratch / "out"
    shutil.rmtree(out, ignore_errors=True)
    start = time.perf_counter()
    try:
        report = json.loads(_native._convert_json(str(path), str(out), **options))
    except Exception as e:  # noqa: BLE001 - the message is the figure
        return None, time.perf_counter() - start, str(e)[:120]
    elapsed = time.perf_counter() - start
    texts = []
    for page in report["pages"]:
        root = ET.fromstring((out / page["svg"]).read_text(encoding="utf-8"))
        texts += ["".join(t.itertext()).strip() for t in root.iter(SVG + "text")]
    shutil.rmtree(out, ignore_errors=True)
    return {"report": report, "texts": texts}, elapsed, None


def peer(cmd, **kw):
    start = time.perf_counter()
    done = subprocess.run(cmd, capture_output=True, text=True, **kw)
    return done.stdout, time.perf_counter() - start


def line_value(texts, prefix):
    for t in texts:
        if t.startswith(prefix):
            return t[len(prefix):]
    return None


def row(kind, name, ours_n, peer_n, t_ours, t_peer, note=""):
    ratio = f"{t_ours / t_peer:6.2f}" if t_peer > 0 else "   -  "
    print(f"{kind:10} {name[:34]:34} ours {ours_n!s:>14}  peer {peer_n!s:>14}  "
          f"time ours/peer {ratio}  {note}")


def bench_json(scratch):
    for f in sorted((FILES / "json").glob("*.json")):
        got, t, err = ours(f, scratch, max_pages=100000)
        leaves, tp1 = peer(["jq", "-c", "[paths(scalars)] | length", str(f)])
        empty, tp2 = peer(["jq", '[paths(type=="array" or type=="object") as $p | getpath($p) | select(length==0)]'
                                 ' | length', str(f)])
        _, tp3 = peer(["jq", ".", str(f)])
        if err:
            row("json", f.name, "ERR", int(leaves) + int(empty), t, tp3, err)
            continue
        fmt = got["report"]["source_format"]
        lines = sum(1 for x in got["texts"] if LEAF.match(x))
        row("json", f.name, lines if fmt == "json" else "-", int(leaves) + int(empty), t, tp3,
            "" if fmt == "json" else f"read as {fmt}, pages {len(got['report']['pages'])}")


def bench_sqlite(scratch):
    for f in sorted((FILES / "sqlite").glob("*.db")):
        got, t, err = ours(f, scratch, max_pages=100000)
        uri = f"file:{f}?immutable=1"
        names, tp = peer(["sqlite3", "-readonly", uri, "SELECT name FROM sqlite_schema WHERE type='table' AND "
                          "name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"])
        tables = names.split()
        if err:
            row("sqlite", f.name, "ERR", len(tables), t, tp, err)
            continue
        shown = [n for n in tables if n in got["texts"]]
        rows_peer = 0
        for name in tables:
            out, dt = peer(["sqlite3", "-csv", "-header", uri, f'SELECT * FROM "{name}" LIMIT 2000'])
            tp += dt
            rows_peer += max(len(out.splitlines()) - 1, 0)
        row("sqlite", f.name + " tables", len(shown), len(tables), t, tp,
            f"pages {len(got['report']['pages'])}, peer rows (<=2000 per table) {rows_peer}, "
            f"warnings {len(got['report']['warnings'])}")


def bench_lcov(scratch):
    for f in sorted((FILES / "lcov").glob("*.info")):
        got, t, err = ours(f, scratch)
        out, tp = peer(["lcov", "--summary", str(f), "--rc", "lcov_branch_coverage=1"])
        out += subprocess.run(["lcov", "--summary", str(f), "--rc", "lcov_branch_coverage=1"], capture_output=True,
                              text=True).stderr
        m = {k: re.search(k + r"\.*: [\d.]+% \((\d+) of (\d+)", out) for k in ("lines", "functions", "branches")}
        peer_n = {k: (int(v.group(1)), int(v.group(2))) if v else None for k, v in m.items()}
        if err:
            row("lcov", f.name, "ERR", peer_n, t, tp, err)
            continue
        mine = {}
        for label, key in (("Lines", "lines"), ("Functions", "functions"), ("Branches", "branches")):
            v = line_value(got["texts"], f"{label} covered/missed: ")
            if v:
                hit, miss = (int(x) for x in v.split("/"))
                mine[key] = (hit, hit + miss)
        for key in ("lines", "functions", "branches"):
            row("lcov", f"{f.name} {key} hit/found", mine.get(key), peer_n[key], t, tp)


def bench_vocabularies(scratch):
    cases = []
    for f in sorted((FILES / "cyclonedx").glob("*")):
        cases.append(("cyclonedx", f, "Components: ", lambda p: cdx_components(p)))
    for f in sorted((FILES / "sarif").glob("*.sarif")):
        cases.append(("sarif", f, "Results: ", lambda p: peer(["jq", "[.runs[].results // [] | length] | add",
                                                               str(p)])))
    golden = pathlib.Path(__file__).resolve().parent.parent / "tests/golden/json_data"
    cases.append(("terraform", golden / "plan.tfplan.json", "Resource changes: ",
                  lambda p: peer(["jq", ".resource_changes|length", str(p)])))
    cases.append(("compose", golden / "services.compose.yaml", "Services: ", lambda p: timed_yaml_services(p)))
    for kind, f, prefix, count in cases:
        got, t, err = ours(f, scratch)
        out, tp = count(f)
        if err:
            row(kind, f.name, "ERR", out.strip(), t, tp, err)
            continue
        row(kind, f.name, line_value(got["texts"], prefix), out.strip(), t, tp)
    out, _ = peer(["jq", "-c", '[.resource_changes[].change.actions|join("/")]', str(golden / "plan.tfplan.json")])
    print(f"{'terraform':10} actions by jq: {out.strip()}")


def cdx_components(path):
    start = time.perf_counter()
    if path.suffix == ".xml":
        root = ET.parse(path).getroot()
        n = sum(1 for e in root.iter() if e.tag.endswith("}component"))
    else:
        doc = json.loads(path.read_text(encoding="utf-8"))
        stack = list(doc.get("components", []))
        if isinstance(doc.get("metadata", {}).get("component"), dict):
            stack.append(doc["metadata"]["component"])
        n = 0
        while stack:
            c = stack.pop()
            n += 1
            stack += c.get("components", []) if isinstance(c, dict) else []
    return str(n), time.perf_counter() - start


def timed_yaml_services(path):
    start = time.perf_counter()
    n = len(yaml.safe_load(path.read_text(encoding="utf-8"))["services"])
    return str(n), time.perf_counter() - start


def capped_document(path):
    """The largest generic JSON listing the budgets admit: 199999 strings of 130 bytes."""
    if not path.exists():
        word = "lanternquill-" * 10
        with open(path, "w", encoding="utf-8") as out:
            out.write("[" + ",".join(json.dumps(f"{i:09d}{word}"[:130]) for i in range(199999)) + "]")
    return path


HWM = ("import re; print(int(re.search(r'VmHWM:\\s+(\\d+)', open('/proc/self/status').read()).group(1)) * 1024)")


def child_peak(path):
    """Our peak resident memory converting `path` in a fresh interpreter, in bytes, less that
    of the interpreter with the module loaded. (VmHWM starts afresh at exec; ru_maxrss would
    carry the forking parent's peak.)"""
    code = ("import sys; from lanternquill import _native\n"
            "try: _native._convert_json(sys.argv[1], sys.argv[2], max_pages=100000)\n"
            "except Exception as e: pass\n" + HWM)
    with tempfile.TemporaryDirectory() as d:
        done = subprocess.run([sys.executable, "-c", code, str(path), d + "/out"], capture_output=True, text=True)
        base = subprocess.run([sys.executable, "-c", "from lanternquill import _native\n" + HWM],
                              capture_output=True, text=True)
    return int(done.stdout.split()[-1]) - int(base.stdout.split()[-1])


def bench_big(scratch):
    for f in (capped_document(FILES / "big" / "capped.json"), FILES / "big" / "big.json"):
        if not f.exists():
            continue
        size = f.stat().st_size
        got, t, err = ours(f, scratch, max_pages=100000)
        start = time.perf_counter()
        subprocess.run(["jq", ".", str(f)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        tp = time.perf_counter() - start
        pages = len(got["report"]["pages"]) if got else 0
        peak = child_peak(f)
        print(f"{'big json':10} {f.name:12} {size / 1e6:7.1f} MB  ours {t:7.2f} s ({pages} pages, "
              f"{pages / t if t else 0:7.1f} pages/s)  jq . {tp:7.2f} s  time ours/jq {t / tp:5.2f}  "
              f"peak memory {peak / 1e6:7.1f} MB = {peak / size:5.2f} x input  {err or ''}")


def peer_records(count, first=0):
    return [{"id": i, "name": f"record {i}", "value": i * 0.5, "active": i % 2 == 0, "tags": ["a", "b"]}
            for i in range(first, first + count)]


def write_record_twins(folder, count=159687):
    """The same records as JSON (15 MB), XML and YAML."""
    folder.mkdir(parents=True, exist_ok=True)
    records = peer_records(count)
    (folder / "records.json").write_text(json.dumps(records), encoding="utf-8")
    with open(folder / "records.xml", "w", encoding="utf-8") as out:
        out.write("<records>\n")
        for r in records:
            out.write(f'<record id="{r["id"]}" active="{str(r["active"]).lower()}"><name>{r["name"]}</name>'
                      f'<value>{r["value"]}</value><tag>a</tag><tag>b</tag></record>\n')
        out.write("</records>\n")
    with open(folder / "records.yaml", "w", encoding="utf-8") as out:
        for r in records:
            out.write(f'- id: {r["id"]}\n  name: {r["name"]}\n  value: {r["value"]}\n'
                      f'  active: {str(r["active"]).lower()}\n  tags: [a, b]\n')


def whole_process(cmd):
    """Wall time, peak resident bytes, exit code, the end of stderr and the CPU time (user and
    system, seconds) of one process. The peak and the CPU time are GNU time's, of a process it
    starts: a child forked from this one would report this process's own peak when it is the
    larger (ru_maxrss carries over a fork and an exec)."""
    start = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-f", "lq-peak-kib %M %U %S"] + cmd, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    lines = done.stderr.decode(errors="replace").strip().splitlines()
    measured = lines[-1].split() if lines and lines[-1].startswith("lq-peak-kib ") else None
    peak = int(measured[1]) * 1024 if measured else 0
    cpu = float(measured[2]) + float(measured[3]) if measured else 0.0
    return elapsed, peak, done.returncode, "\n".join(lines[:-1]).strip(), cpu


OURS_PROCESS = ("import json, sys; from lanternquill import _native\n"
                "options = json.loads(sys.argv[3])\n"
                "try:\n"
                "    r = json.loads(_native._convert_json(sys.argv[1], sys.argv[2], **options))\n"
                "    print(len(r['pages']), 'pages', file=sys.stderr)\n"
                "except Exception as e:\n"
                "    print(e, file=sys.stderr)\n")
CLOADER_PROCESS = "import sys, yaml\nwith open(sys.argv[1]) as s: yaml.load(s, Loader=yaml.CLoader)\n"


def ours_process(path, options):
    with tempfile.TemporaryDirectory(prefix="lq-peer-") as d:
        return whole_process([sys.executable, "-c", OURS_PROCESS, str(path), d + "/out", json.dumps(options)])


def median(values):
    ordered = sorted(values)
    mid = len(ordered) // 2
    return ordered[mid] if len(ordered) % 2 else (ordered[mid - 1] + ordered[mid]) / 2


def bench_peers(folder, pairs, only=None):
    """Each twin against its peer in `pairs` interleaved pairs of whole processes (ours, then
    the peer's, in turn): the medians of the time and peak-memory ratios, with their range."""
    if not (folder / "records.json").exists():
        write_record_twins(folder)
    raised = {"max_xml_events": 500000000, "max_pages": 1000000, "max_input_bytes": 2000000000}
    print(f"{'peers':10} load {os.getloadavg()[0]:.1f}, {pairs} interleaved pairs each", flush=True)
    for name, peer_cmd, label in (("records.xml", ["xmllint", "--noout"], "xmllint --noout"),
                                  ("records.json", ["jq", "."], "jq ."),
                                  ("records.yaml", [sys.executable, "-c", CLOADER_PROCESS], "PyYAML CLoader")):
        if only and only not in name:
            continue
        f = folder / name
        runs = []
        for _ in range(pairs):
            t1, m1, _, e1, c1 = ours_process(f, raised)
            t2, m2, _, _, c2 = whole_process(peer_cmd + [str(f)])
            runs.append((t1, m1, t2, m2, e1.splitlines()[-1] if e1 else "", c1, c2))
        times = [r[0] / r[2] for r in runs]
        memories = [r[1] / r[3] for r in runs]
        cpus = [r[5] / r[6] if r[6] > 0 else 0.0 for r in runs]
        print(f"{'peers':10} {name:13} {f.stat().st_size / 1e6:6.1f} MB  ours {median([r[0] for r in runs]):6.2f} s "
              f"{median([r[1] for r in runs]) / 1e6:7.1f} MB ({runs[-1][4]})  {label} "
              f"{median([r[2] for r in runs]):6.2f} s {median([r[3] for r in runs]) / 1e6:7.1f} MB  "
              f"time ours/peer median {median(times):5.2f}x ({min(times):.2f}-{max(times):.2f})  "
              f"memory median {median(memories):5.2f}x ({min(memories):.2f}-{max(memories):.2f})  "
              f"CPU (user+sys) ours {median([r[5] for r in runs]):5.2f} s, peer {median([r[6] for r in runs]):5.2f} s, "
              f"median {median(cpus):5.2f}x", flush=True)
    if only:
        return
    big = folder / "recipe77.json"
    if not big.exists():
        big.write_text(json.dumps(["x" * 60] * 1200000), encoding="utf-8")
    for options in ({}, {"max_input_bytes": 200000000}, {"max_input_bytes": 200000000, "max_xml_events": 50000000}):
        t, m, _, e, _ = ours_process(big, options)
        print(f"{'recipe77':10} {big.stat().st_size / 1e6:6.1f} MB {json.dumps(options):62} {t:6.2f} s "
              f"{m / 1e6:7.1f} MB  {e.splitlines()[-1] if e else ''}", flush=True)
    big.unlink()


def bench_big_records(folder):
    """A 112 MB JSON of the twins' records read with max_input_bytes and max_xml_events raised:
    with max_pages at its default (refused at once by its lines), then raised (every page
    written): time, peak memory, outcome."""
    big = folder / "records112.json"
    with open(big, "w", encoding="utf-8") as out:
        out.write("[")
        for start in range(0, 1192000, 10000):
            chunk = json.dumps(peer_records(min(10000, 1192000 - start), start))[1:-1]
            out.write(("," if start else "") + chunk)
        out.write("]")
    for options in ({"max_input_bytes": 200000000, "max_xml_events": 500000000},
                    {"max_input_bytes": 200000000, "max_xml_events": 500000000, "max_pages": 1000000}):
        t, m, _, e, _ = ours_process(big, options)
        print(f"{'records112':10} {big.stat().st_size / 1e6:6.1f} MB {json.dumps(options):86} {t:6.2f} s "
              f"{m / 1e6:7.1f} MB  {e.splitlines()[-1] if e else ''}", flush=True)
    t, m, _, _, _ = whole_process(["jq", ".", str(big)])
    print(f"{'records112':10} jq . {t:6.2f} s {m / 1e6:7.1f} MB", flush=True)
    big.unlink()


def main():
    if "--peers" in sys.argv[1:]:
        pairs = int(sys.argv[sys.argv.index("--pairs") + 1]) if "--pairs" in sys.argv[1:] else 5
        only = sys.argv[sys.argv.index("--only") + 1] if "--only" in sys.argv[1:] else None
        with tempfile.TemporaryDirectory(prefix="lq-records-") as d:
            bench_peers(pathlib.Path(d), pairs, only)
            if "--big" in sys.argv[1:]:
                bench_big_records(pathlib.Path(d))
        return
    if not FILES.exists():
        sys.exit("run bench/fetch_json.sh first")
    with tempfile.TemporaryDirectory() as d:
        scratch = pathlib.Path(d)
        bench_json(scratch)
        bench_sqlite(scratch)
        bench_lcov(scratch)
        bench_vocabularies(scratch)
        bench_big(scratch)


if __name__ == "__main__":
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    main()
