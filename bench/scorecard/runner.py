"""The run: every chosen file converted in a process of its own (timeout, address-space limit,
peak memory), our time and the peer's measured interleaved (ours first on one
file, the peer's first on the next), scored against the peer's cached outputs, one JSON line
per file and the per-family tables written to the output folder."""

import concurrent.futures
import json
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from . import cache, peers, raster, scores, summary
from .fetch import Chosen, read_files, reference_of
from .table import Family, Table

CHILD = pathlib.Path(__file__).resolve().parent / "child.py"
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable


def convert(path: pathlib.Path, out: pathlib.Path, module_path: pathlib.Path, timeout: float, memory: int) -> dict:
    """Converts one file in a child process: {"outcome", "message", "pages", "bytes", "seconds",
    "memory_mb", "format"}, the page paths under `svgs`."""
    env = dict(os.environ, PYTHONPATH=str(module_path), PYTHONDONTWRITEBYTECODE="1", OMP_NUM_THREADS="1",
               LQ_SCORECARD_MEMORY=str(memory))
    proc = subprocess.Popen([PYTHON, str(CHILD), str(path), str(out)], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, env=env, start_new_session=True)
    start = time.perf_counter()
    try:
        stdout, stderr = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.communicate()
        return {"outcome": "timeout", "message": f"no result in {timeout:g} s", "seconds": time.perf_counter() - start}
    return _outcome(proc, stdout, stderr)


def _outcome(proc, stdout: bytes, stderr: bytes) -> dict:
    got: dict = {}
    if proc.returncode < 0:
        name = signal.Signals(-proc.returncode).name if -proc.returncode in signal.valid_signals() else str(
            -proc.returncode)
        got.update(outcome="crashed", message=f"signal {name}: " + stderr.decode("utf-8", "replace")[-300:])
        return got
    try:
        line = json.loads(stdout.decode("utf-8", "replace").strip().splitlines()[-1])
    except (ValueError, IndexError):
        got.update(outcome="failed", message=f"exit {proc.returncode}: " + stderr.decode("utf-8", "replace")[-300:])
        return got
    got.update(seconds=line["seconds"], format=line.get("format", ""))
    if line.get("peak_kb"):
        got["memory_mb"] = round(line["peak_kb"] / 1024, 1)
    if line["ok"]:
        got.update(outcome="converted", pages=line["page_count"], bytes=line["bytes"], svgs=line["pages"],
                   notices=line.get("notices", []))
    elif line.get("conversion_error") and line.get("kind") in ("invalid", "unsupported", "limit", "io"):
        got.update(outcome=f"refused:{line['kind']}", message=line["message"])
    else:
        got.update(outcome="failed", message=f"{line.get('class')}: {line['message']}")
    return got


def our_text(svgs: list[str], text_pages: int) -> tuple[list[str], str]:
    """Our words of the first pages, and an error when a page is no readable SVG."""
    out: list[str] = []
    for svg in svgs[:text_pages]:
        try:
            out += scores.words(scores.svg_text(svg))
        except Exception as error:  # noqa: BLE001 - a page we cannot read scores as no text
            return out, f"{pathlib.Path(svg).name}: {error}"
    return out, ""


def score(record: dict, got: dict, family: Family, peer_out: dict | None, work: pathlib.Path) -> None:
    """Adds the scores the family lists and its peer's outputs allow."""
    want = set(family.scores)
    converted = got["outcome"] == "converted"
    svgs = got.get("svgs", [])
    if converted and "bytes" in want and record.get("input_bytes"):
        record["bytes_ratio"] = round(got["bytes"] / record["input_bytes"], 4)
    if peer_out is None:
        return
    text = peer_out.get("text")
    if text is not None and record.get("reference") and converted:
        # A made file may hold only some of its source's pages (pdftops -eps -f 1 -l 1): the
        # source's text is cut at the form feeds after as many pages as ours.
        text = "\f".join(text.split("\f")[:max(1, got["pages"])])
    peer_words = scores.words(text) if text is not None else None
    if peer_words is not None:
        record["peer_words"] = len(peer_words)
    if peer_words is not None and ({"recall", "precision"} & want):
        ours, error = our_text(svgs, family.text_pages) if converted else ([], "")
        if error:
            record["text_error"] = error
        record["words"] = len(ours)
        if "recall" in want:
            r = scores.recall(peer_words, ours)
            record["recall"] = None if r is None else round(r, 4)
        if "precision" in want and converted:
            p = scores.precision(peer_words, ours)
            record["precision"] = None if p is None else round(p, 4)
    picture = peer_out.get("picture")
    if "ink" in want and picture is not None:
        ink = 0.0
        if converted and svgs:
            w, h = raster.size(picture)
            png = work / "ours.png"
            if raster.svg_to_png(svgs[0], png, w, h):
                ink = scores.ink_agreement(png, picture)
        record["ink"] = round(ink, 4)
    if "pages" in want and converted and peer_out.get("pages") and not record.get("reference"):
        record["peer_pages"] = peer_out["pages"]
        record["pages_ratio"] = round(got["pages"] / peer_out["pages"], 4)


def _timed(job: tuple, family: Family, peer, path: pathlib.Path, work: pathlib.Path) -> tuple[dict, float | None, bool]:
    """Our conversion, and the peer's time beside it: measured now, before ours on one file and
    after it on the next, or (for the files not re-timed) the time the peer took at fetch."""
    _, chosen, _, module_path, peer_first, _, retime = job
    timing = peer is not None and "time" in family.scores
    peer_seconds = None
    if timing and retime and peer_first:
        peer_seconds = peers.timed_text(peer, path, family.text_pages)
    got = convert(path, work / "out", module_path, family.timeout, family.memory)
    if timing and retime and not peer_first:
        peer_seconds = peers.timed_text(peer, path, family.text_pages)
    if timing and not retime and (peer.text or peer.picture):
        peer_seconds = peers.outputs(peer, path, chosen.sha256, family.text_pages).get("seconds")
    return got, peer_seconds, retime


def measure(job: tuple) -> dict:
    """One file, whole: the conversion, the peer's time beside it and the scores."""
    chosen, table, reference = job[1], job[2], job[5]
    family = table.families[chosen.family]
    peer = table.peer_of(family)
    record = {"family": chosen.family, "source": chosen.source, "kind": chosen.kind, "sha256": chosen.sha256}
    if chosen.made_by:
        record["made_by"] = chosen.made_by
    path = chosen.local()
    if not path.exists():
        record.update(outcome="missing", message="not in the cache: run `bench/scorecard.py fetch` first")
        return record
    record["input_bytes"] = path.stat().st_size
    work = pathlib.Path(tempfile.mkdtemp(prefix="lq-sc-run-"))
    try:
        got, peer_seconds, live = _timed(job, family, peer, path, work)
        record["outcome"] = got["outcome"]
        for key in ("message", "format", "pages", "seconds", "memory_mb"):
            if got.get(key) not in (None, "") and (key != "memory_mb" or "memory" in family.scores):
                record[key] = got[key]
        if "message" in record:
            record["message"] = record["message"][:300]
        if "seconds" in record:
            record["seconds"] = round(record["seconds"], 4)
        if peer_seconds is not None and got.get("seconds") is not None:
            record["peer_seconds"] = round(peer_seconds, 4)
            record["time_ratio"] = round(got["seconds"] / max(peer_seconds, 1e-3), 4)
            if not live:
                record["peer_time"] = "fetch"
        if reference:  # scored against the peer's reading of the file this one was made from
            ref_peer, origin, ref_pages = reference
            record["reference"] = origin.source
            peer_out = peers.outputs(ref_peer, origin.local(), origin.sha256, ref_pages)
        elif peer and (peer.text or peer.picture or peer.pages):
            peer_out = peers.outputs(peer, path, chosen.sha256, family.text_pages)
        else:  # a peer of counts only gives nothing that is scored here
            peer_out = None
        if peer_out and peer_out.get("errors"):
            record["peer_errors"] = peer_out["errors"][:3]
        score(record, got, family, peer_out, work)
    except Exception as error:  # noqa: BLE001 - a fault of the scorecard is this file's row, not the run's end
        record.setdefault("outcome", "failed")
        record["scorecard_error"] = f"{type(error).__name__}: {error}"
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return record


def _bar(done: int, total: int, start: float, label: str) -> None:
    if not sys.stderr.isatty():
        return
    width = 30
    filled = width * done // max(total, 1)
    elapsed = time.monotonic() - start
    eta = elapsed / done * (total - done) if done else 0
    print(f"\r[{'#' * filled}{'.' * (width - filled)}] {done}/{total} {elapsed:5.0f} s, {eta:4.0f} s left  {label[:40]:40}",
          end="", file=sys.stderr, flush=True)


def commit_of(module_path: pathlib.Path) -> str:
    top = module_path.resolve().parent
    got = subprocess.run(["git", "-C", str(top), "rev-parse", "HEAD"], capture_output=True, text=True)
    commit = got.stdout.strip() or "unknown"
    dirty = subprocess.run(["git", "-C", str(top), "status", "--porcelain", "--untracked-files=no", "src", "python"],
                           capture_output=True, text=True).stdout.strip()
    return commit + ("+changes" if dirty else "")


def product_commit(module_path: pathlib.Path) -> str:
    """The last commit that changed the module's code (src, python, the build): a bench-only
    branch measures the product of the main commit it came from."""
    top = module_path.resolve().parent
    got = subprocess.run(["git", "-C", str(top), "log", "-1", "--format=%H", "--", "src", "python", "CMakeLists.txt",
                          "cmake"], capture_output=True, text=True)
    return got.stdout.strip() or "unknown"


def _retimed(rows: list[Chosen], per_family: int | None) -> set[int]:
    """The files whose peer is timed again beside ours: all, or every k-th of a family's files
    so that at most `per_family` of each are."""
    if per_family is None:
        return set(range(len(rows)))
    by_family: dict[str, list[int]] = {}
    for i, c in enumerate(rows):
        by_family.setdefault(c.family, []).append(i)
    out: set[int] = set()
    for idx in by_family.values():
        step = max(1, -(-len(idx) // max(per_family, 1)))
        out |= set(idx[::step][:per_family]) if per_family else set()
    return out


def run(table: Table, families: list[str], jobs: int, out: pathlib.Path, module_path: pathlib.Path,
        limit: int | None = None, peer_time: int | None = None) -> dict:
    out.mkdir(parents=True, exist_ok=True)
    rows = [c for c in read_files() if c.family in families]
    if limit:
        rows = [c for f in families for c in [r for r in rows if r.family == f][:limit]]
    # The longest files first, so that no worker is left with one at the end.
    order = sorted(range(len(rows)), key=lambda i: -_size(rows[i]))
    by_source = {(c.family, c.path): c for c in read_files()}
    retimed = _retimed(rows, peer_time)
    jobs_list = [(i, rows[i], table, module_path, i % 2 == 1, reference_of(table, rows[i], by_source), i in retimed)
                 for i in order]
    start = time.monotonic()
    records = []
    with open(out / "files.jsonl", "w", encoding="utf-8") as lines, \
            concurrent.futures.ProcessPoolExecutor(max_workers=max(1, jobs)) as pool:
        futures = [pool.submit(measure, job) for job in jobs_list]
        for n, future in enumerate(concurrent.futures.as_completed(futures), 1):
            record = future.result()
            records.append(record)
            lines.write(json.dumps(record, sort_keys=True) + "\n")
            lines.flush()
            _bar(n, len(jobs_list), start, record["source"])
    if sys.stderr.isatty():
        print(file=sys.stderr)
    peers.clean_homes()
    seconds = time.monotonic() - start
    records.sort(key=lambda r: (families.index(r["family"]), r["source"]))
    result = summary.result(records, table, commit_of(module_path), seconds, jobs)
    result["product_commit"] = product_commit(module_path)
    (out / "files.jsonl").write_text("".join(json.dumps(r, sort_keys=True) + "\n" for r in records), encoding="utf-8")
    (out / "result.json").write_text(json.dumps(result, indent=1, sort_keys=True) + "\n", encoding="utf-8")
    (out / "families.md").write_text(summary.markdown(result), encoding="utf-8")
    for fam in families:
        (out / f"{fam}.md").write_text(summary.family_markdown(result, fam), encoding="utf-8")
    return result


def _size(c: Chosen) -> int:
    try:
        return c.local().stat().st_size
    except OSError:
        return 0
