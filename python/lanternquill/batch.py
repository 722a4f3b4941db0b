"""Batch conversion of a tree of files, on this machine or on a Dask cluster.

`run_batch` walks SRC (symbolic links are not followed), converts every file into a
folder of the same relative path under OUT, and writes ``OUT/results.jsonl``, one line
per file. Conversions run in worker processes forked from this one (the module already
loaded), one file at a time each: a file that crashes its worker or passes the timeout
gets its result line (status "crashed" or "timeout"), its partial output is removed, and
the next file gets a fresh worker. Each worker also keeps the timeout itself and watches
its parent: a worker ends when its batch is gone (killed by any signal) or when a file
passes the timeout, so no worker outlives the batch or the timeout. The memory of each
worker can be capped (``RLIMIT_AS``); its peak resident memory is measured per file. A rerun skips the files
whose result line is there and whose size and modification time are unchanged.

>>> from lanternquill.batch import BatchSettings, run_batch  # doctest: +SKIP
>>> summary = run_batch("docs", "out", BatchSettings(workers=4))  # doctest: +SKIP
>>> summary.counts  # doctest: +SKIP
{'converted': 118, 'failed': 3}
"""

from __future__ import annotations

import faulthandler
import fnmatch
import importlib
import json
import os
import queue
import resource
import select
import shutil
import signal
import stat
import tempfile
import threading
import time
from concurrent.futures import FIRST_COMPLETED, Future, ThreadPoolExecutor, wait
from dataclasses import dataclass, field
from typing import Any, Callable, Iterator, Sequence

# Sizes ("512M", "2G") as the command reads them; also reachable from here.
from lanternquill._sizes import parse_size as parse_size

__all__ = ["BatchSettings", "BatchSummary", "Job", "RESULTS_NAME", "find_jobs", "run_batch", "run_job",
           "read_results"]

RESULTS_NAME = "results.jsonl"
# Names of OUT's own files; a file of SRC's top folder with one of them gets its folder
# under another name.
_RESERVED = {RESULTS_NAME, "index.html", RESULTS_NAME + ".tmp"}
# How long to try reaching a Dask scheduler.
DASK_CONNECT_SECONDS = 20.0
# The statuses of a result line.
STATUSES = ("converted", "failed", "crashed", "timeout")


@dataclass(frozen=True)
class BatchSettings:
    """How a batch runs.

    `options` are the convert call's keyword options; `timeout` is in seconds per file;
    `max_memory` is the address-space cap in bytes of each conversion's process.
    """

    options: dict[str, Any] = field(default_factory=dict)
    workers: int | None = None
    timeout: float | None = None
    max_memory: int | None = None
    include: tuple[str, ...] = ()
    exclude: tuple[str, ...] = ()
    gallery: bool = False


@dataclass(frozen=True)
class Job:
    """One file to convert: its absolute path, its path relative to SRC (with "/"), its
    output folder and the size and modification time it had when the tree was walked."""

    source: str
    path: str
    output: str
    output_name: str
    size: int
    mtime_ns: int


@dataclass
class BatchSummary:
    """What a batch did: the result lines of every file of the tree, by relative path."""

    results: dict[str, dict[str, Any]]
    skipped: int
    seconds: float

    @property
    def counts(self) -> dict[str, int]:
        counts: dict[str, int] = {}
        for line in self.results.values():
            counts[line["status"]] = counts.get(line["status"], 0) + 1
        return counts

    @property
    def pages(self) -> int:
        return sum(int(line.get("pages") or 0) for line in self.results.values())

    @property
    def all_converted(self) -> bool:
        return all(line["status"] == "converted" for line in self.results.values())


# ---- the tree ---------------------------------------------------------------------------


def _matches(path: str, patterns: Sequence[str]) -> bool:
    name = path.rsplit("/", 1)[-1]
    return any(fnmatch.fnmatchcase(path, p) or fnmatch.fnmatchcase(name, p) for p in patterns)


def _output_name(path: str) -> str:
    """The folder of a file under OUT: its relative path, unless that names OUT's own files."""
    if path in _RESERVED:
        return path + ".out"
    return path


def find_jobs(src: str | os.PathLike[str], out: str | os.PathLike[str],
              include: Sequence[str] = (), exclude: Sequence[str] = ()) -> list[Job]:
    """Every regular file under SRC, in path order, that the globs let through.

    Symbolic links (to files or folders) are not followed, and OUT is left out when it
    lies inside SRC. A glob matches the path relative to SRC or the file's name.
    """
    root = os.path.abspath(os.fspath(src))
    out_abs = os.path.abspath(os.fspath(out))
    if not os.path.isdir(root):
        raise NotADirectoryError(f"{os.fspath(src)} is not a directory")
    jobs: list[Job] = []
    for dirpath, dirnames, filenames in os.walk(root, followlinks=False):
        keep = []
        for d in sorted(dirnames):
            full = os.path.join(dirpath, d)
            if os.path.islink(full) or os.path.abspath(full) == out_abs:
                continue
            keep.append(d)
        dirnames[:] = keep
        for name in sorted(filenames):
            full = os.path.join(dirpath, name)
            try:
                st = os.lstat(full)
            except OSError:
                continue
            if not stat.S_ISREG(st.st_mode):
                continue
            rel = os.path.relpath(full, root).replace(os.sep, "/")
            if include and not _matches(rel, include):
                continue
            if exclude and _matches(rel, exclude):
                continue
            output_name = _output_name(rel)
            output = os.path.join(out_abs, *output_name.split("/"))
            # The relative path comes from the walk, so it cannot climb out of OUT; checked all the same.
            if os.path.commonpath([out_abs, output]) != out_abs or output == out_abs:
                continue
            jobs.append(Job(source=full, path=rel, output=output, output_name=output_name, size=st.st_size,
                            mtime_ns=st.st_mtime_ns))
    return jobs


# ---- one file ----------------------------------------------------------------------------


def _remove_output(job: Job) -> None:
    """Removes the file's output folder; a link or file in its place is removed, never followed."""
    try:
        mode = os.lstat(job.output).st_mode
    except FileNotFoundError:
        return  # the common case: nothing there
    except OSError:
        mode = None
    if mode is not None and not stat.S_ISDIR(mode):
        os.unlink(job.output)
        return
    try:
        os.rmdir(job.output)  # the folder of a refused file is empty
    except FileNotFoundError:
        pass
    except OSError:
        shutil.rmtree(job.output, ignore_errors=True)


def _detect_quietly(path: str) -> str | None:
    from lanternquill._calls import catalog

    try:
        return str(catalog().detect_format(path))
    except Exception:
        return None


# The messages with which detection itself refuses a file: such a file has no format, and
# detecting it again to say so would take as long as the refusal did.
_UNDETECTED = ("unsupported input: cannot determine format for ", "unsupported input: compressed input is not supported: ")


def _failed_format(job: Job, error: BaseException) -> str | None:
    """The format of a file whose conversion failed: none when detection refused it."""
    if isinstance(error, ValueError) and error.args and isinstance(error.args[0], str) \
            and error.args[0].startswith(_UNDETECTED):
        return None
    return _detect_quietly(job.source)


def _load_for_workers() -> None:
    """Imports in this process what every conversion of a worker needs, before the workers
    are forked, so that each worker starts with it instead of importing it again."""
    from lanternquill import _api, _calls, errors  # noqa: F401

    _calls.catalog()


# The largest file that is detected before its conversion is started (see _refused_by_detection).
_DETECT_FIRST_BYTES = 1 << 18
# Whether the module takes each set of options (by its JSON text), as found in this process.
_OPTIONS_TAKEN: dict[str, bool] = {}


def _options_taken(options: dict[str, Any]) -> bool:
    """Whether a conversion with these options gets as far as the input: asked once per
    process of a file that is not there, which fails at the input and writes nothing."""
    key = json.dumps(options, sort_keys=True)
    taken = _OPTIONS_TAKEN.get(key)
    if taken is None:
        from lanternquill import _native

        try:
            _native._convert_json(os.path.join(os.devnull, "lanternquill-options"), os.devnull, **options)
            taken = False
        except OSError:
            taken = True  # the options were read, and the missing input refused
        except BaseException:
            taken = False
        _OPTIONS_TAKEN[key] = taken
    return taken


def _refused_by_detection(job: Job, settings: BatchSettings) -> dict[str, Any] | None:
    """The failure of a file that detection cannot place, found before its output folder is
    made: the conversion would make the folder, refuse the file with the same message and
    leave the folder empty for the batch to remove, and those two changes of the output
    tree cost many times the refusal while other workers are writing pages. Only a small
    regular file under options that get as far as detection (the input size and `jobs`
    checks come first) is asked; any other outcome is left to the conversion."""
    options = settings.options
    try:
        st = os.stat(job.source)
    except OSError:
        return None
    limit = options.get("max_input_bytes")
    if not stat.S_ISREG(st.st_mode) or st.st_size > _DETECT_FIRST_BYTES \
            or (limit is not None and st.st_size > limit) or options.get("jobs") == 0 or not _options_taken(options):
        return None
    from lanternquill._calls import catalog
    from lanternquill.errors import error_kind

    try:
        catalog().detect_format(job.source)
    except ValueError as error:
        if error.args and isinstance(error.args[0], str) and error.args[0].startswith(_UNDETECTED[0]):
            return {"status": "failed", "kind": error_kind(error), "format": None, "message": str(error), "pages": 0}
    except Exception:
        pass
    return None


def _convert_in_child(job: Job, settings: BatchSettings) -> dict[str, Any]:
    """The conversion of one file, in its own process: the result line's status fields."""
    from lanternquill import _native
    from lanternquill._api import report_from_json
    from lanternquill.errors import error_kind

    refused = _refused_by_detection(job, settings)
    if refused is not None:
        return refused
    os.makedirs(job.output)
    try:
        text = _native._convert_json(job.source, job.output, **settings.options)
    except BaseException as error:  # the module's internal faults derive from BaseException
        # The folder (empty, unless pages came before the failure) is removed by the parent.
        kind = error_kind(error) if isinstance(error, Exception) else "fault"
        return {"status": "failed", "kind": kind, "format": _failed_format(job, error),
                "message": str(error) or type(error).__name__, "pages": 0, "left_output": True}
    report = json.loads(text)
    if settings.gallery:
        from lanternquill.gallery import write_report_gallery

        write_report_gallery(job.output, report_from_json(text, job.output), job.path)
    return {"status": "converted", "kind": None, "format": report["source_format"], "message": None,
            "pages": report["page_count"]}


# A worker converts this many files before it is replaced by a fresh one, so that what one
# conversion leaves in its heap does not pile up.
_FILES_PER_WORKER = 200


def _send(fd: int, message: Any) -> None:
    data = json.dumps(message).encode()
    view = memoryview(len(data).to_bytes(8, "big") + data)
    while view:
        view = view[os.write(fd, view):]


def _receive(fd: int) -> Any:
    """One message of the worker protocol, read blocking; None at the end of the pipe."""
    def exactly(n: int) -> bytes | None:
        data = bytearray()
        while len(data) < n:
            chunk = os.read(fd, n - len(data))
            if not chunk:
                return None
            data += chunk
        return bytes(data)

    head = exactly(8)
    if head is None:
        return None
    body = exactly(int.from_bytes(head, "big"))
    return None if body is None else json.loads(body)


def _peak_resident() -> int | None:
    try:
        fd = os.open("/proc/self/status", os.O_RDONLY)
        try:
            status = os.read(fd, 1 << 16)
        finally:
            os.close(fd)
    except OSError:
        return None
    at = status.find(b"\nVmHWM:")
    fields = status[at + 7:status.find(b"\n", at + 7)].split() if at >= 0 else []
    return int(fields[0]) * 1024 if fields and fields[0].isdigit() else None


def _reset_peak() -> None:
    try:
        fd = os.open("/proc/self/clear_refs", os.O_WRONLY)
        try:
            os.write(fd, b"5")  # starts the peak resident set size afresh
        finally:
            os.close(fd)
    except OSError:
        pass


# A worker ends itself with one of these exit statuses when its batch is gone (its parent
# died, whatever the signal) or when a file runs past the batch's timeout while no parent
# stops it; either way no worker outlives the batch or its --timeout.
_EXIT_ORPHANED = 70
_EXIT_OVERTIME = 71
# How often a worker looks at its parent and the clock, and how long after the timeout it
# ends itself (the parent, which stops it at the timeout, reports the file first).
_WATCH_SECONDS = 0.2
_OVERTIME_GRACE = 0.5


class _Watchdog:
    """A thread of the worker that ends the worker's process when the batch that forked it
    is gone, or when the file being converted passes its deadline. The conversion itself
    runs in the module with the interpreter lock released, so this thread runs beside it."""

    def __init__(self, parent: int) -> None:
        self._parent = parent
        self._deadline: float | None = None
        thread = threading.Thread(target=self._watch, name="lanternquill-watchdog", daemon=True)
        thread.start()

    def start_file(self, timeout: float | None) -> None:
        self._deadline = time.monotonic() + timeout + _OVERTIME_GRACE if timeout else None

    def end_file(self) -> None:
        self._deadline = None

    def _watch(self) -> None:
        while True:
            time.sleep(_WATCH_SECONDS)
            if os.getppid() != self._parent:
                os._exit(_EXIT_ORPHANED)
            deadline = self._deadline
            if deadline is not None and time.monotonic() > deadline:
                os._exit(_EXIT_OVERTIME)


def _serve(job_fd: int, result_fd: int, max_memory: int | None, parent: int) -> None:
    """The worker process: converts the files it is sent, one at a time, until its pipe ends,
    its parent goes or a file passes its timeout."""
    try:
        if os.getppid() != parent:
            os._exit(_EXIT_ORPHANED)  # the parent went between the fork and this line
        # The copies of the parent's descriptors (other workers' pipes among them) are closed,
        # so that each pipe ends when its own worker and parent let go of it.
        for name in os.listdir("/proc/self/fd"):
            fd = int(name)
            if fd > 2 and fd not in (job_fd, result_fd):
                try:
                    os.close(fd)
                except OSError:
                    pass
        # A crash is reported by its result line; no traceback dump of this copy of the parent.
        faulthandler.disable()
        signal.signal(signal.SIGINT, signal.SIG_IGN)  # the parent stops its workers itself
        if max_memory:
            resource.setrlimit(resource.RLIMIT_AS, (max_memory, max_memory))
        watchdog = _Watchdog(parent)
        while True:
            message = _receive(job_fd)
            if message is None:
                break
            job = Job(**message["job"])
            raw = message["settings"]
            settings = BatchSettings(options=raw["options"], gallery=raw["gallery"], timeout=raw.get("timeout"))
            _reset_peak()
            watchdog.start_file(settings.timeout)
            try:
                payload = _convert_in_child(job, settings)
            except MemoryError:
                _remove_output(job)
                payload = {"status": "failed", "kind": "memory", "format": None, "pages": 0,
                           "message": "out of memory (the worker's memory cap was reached)"}
            except BaseException as error:
                _remove_output(job)
                payload = {"status": "failed", "kind": "error", "format": None, "pages": 0,
                           "message": f"{type(error).__name__}: {error}"}
            watchdog.end_file()
            payload["peak_memory"] = _peak_resident()
            _send(result_fd, payload)
    finally:
        os._exit(0)


def _describe_exit(status: int) -> str:
    if os.WIFEXITED(status) and os.WEXITSTATUS(status) == _EXIT_OVERTIME:
        return "the worker ended itself past the timeout"
    if os.WIFSIGNALED(status):
        number = os.WTERMSIG(status)
        try:
            name = signal.Signals(number).name
        except ValueError:
            name = str(number)
        return f"the worker died with signal {name}"
    return f"the worker exited with status {os.WEXITSTATUS(status)} without a result"


class _Worker:
    """A process forked from this one, with the module loaded, that converts one file at a
    time. A file that crashes it or passes its deadline costs that process only: the file
    gets its line and the next file a new worker."""

    def __init__(self, max_memory: int | None) -> None:
        _load_for_workers()
        job_r, job_w = os.pipe()
        result_r, result_w = os.pipe()
        parent = os.getpid()
        pid = os.fork()
        if pid == 0:
            _serve(job_r, result_w, max_memory, parent)
        os.close(job_r)
        os.close(result_w)
        os.set_blocking(result_r, False)
        self.pid, self.job_fd, self.result_fd = pid, job_w, result_r
        self.max_memory = max_memory
        self.files = 0
        self.alive = True

    def convert(self, job: Job, settings: BatchSettings, deadline: float | None) -> dict[str, Any]:
        """The status fields of the file's line (and its peak memory), or a crash or timeout."""
        self.files += 1
        try:
            _send(self.job_fd, {"job": job.__dict__, "settings": {"options": settings.options,
                                                                 "gallery": settings.gallery,
                                                                 "timeout": settings.timeout}})
        except OSError:
            pass  # a worker that died already; told below
        buffer = bytearray()
        while True:
            if len(buffer) >= 8 and len(buffer) >= 8 + int.from_bytes(buffer[:8], "big"):
                size = int.from_bytes(buffer[:8], "big")
                payload: dict[str, Any] = json.loads(bytes(buffer[8:8 + size]))
                return payload
            remaining = None if deadline is None else deadline - time.monotonic()
            if remaining is not None and remaining <= 0:
                self.kill()
                return {"status": "timeout", "kind": None, "format": None, "pages": 0,
                        "message": f"no result within {settings.timeout:g} seconds; the worker was stopped"}
            ready, _, _ = select.select([self.result_fd], [], [], 0.25 if remaining is None else min(0.25, remaining))
            if ready:
                try:
                    chunk = os.read(self.result_fd, 1 << 16)
                except BlockingIOError:
                    chunk = None
                if chunk:
                    buffer += chunk
                    continue
            # No data (or the pipe ended): has the worker died?
            finished, status, _ = os.wait4(self.pid, os.WNOHANG)
            if finished == self.pid:
                self.alive = False
                self._close()
                if os.WIFEXITED(status) and os.WEXITSTATUS(status) == _EXIT_OVERTIME:
                    return {"status": "timeout", "kind": None, "format": None, "pages": 0,
                            "message": f"no result within {settings.timeout:g} seconds; the worker was stopped"}
                return {"status": "crashed", "kind": None, "format": None, "pages": 0,
                        "message": _describe_exit(status)}

    def kill(self) -> None:
        if not self.alive:
            return
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        self.alive = False
        self._close()

    def retire(self) -> None:
        """Lets the worker go without waiting for it: its pipe is closed, so it leaves once it
        has read the end; `reaped` or `stop` collects it later. A worker that leaves frees a
        heap that may be large, which need not hold up the next file."""
        if self.alive and self.job_fd >= 0:
            os.close(self.job_fd)
            self.job_fd = -1

    def reaped(self) -> bool:
        """Whether the worker has left, collected without waiting."""
        if not self.alive:
            return True
        finished, _ = os.waitpid(self.pid, os.WNOHANG)
        if finished != self.pid:
            return False
        self.alive = False
        self._close()
        return True

    def stop(self) -> None:
        """Ends the worker: its pipe is closed and it leaves; one that does not is killed."""
        if not self.alive:
            return
        if self.job_fd >= 0:
            os.close(self.job_fd)
            self.job_fd = -1
        for _ in range(100):
            finished, _ = os.waitpid(self.pid, os.WNOHANG)
            if finished == self.pid:
                self.alive = False
                self._close()
                return
            time.sleep(0.01)
        self.kill()

    def _close(self) -> None:
        for fd in (self.job_fd, self.result_fd):
            if fd >= 0:
                try:
                    os.close(fd)
                except OSError:
                    pass
        self.job_fd = self.result_fd = -1


class _Remover:
    """Removes the output folders of failed files on threads of their own, so that a worker
    goes on to its next file at once: removing a folder waits for the file system's journal,
    which takes long while other workers write pages (removals that wait together finish
    together). `close` returns when all are gone."""

    def __init__(self, threads: int) -> None:
        self._queue: queue.SimpleQueue[Job | None] = queue.SimpleQueue()
        self._count = max(1, threads)
        self._threads: list[threading.Thread] = []

    def put(self, job: Job) -> None:
        if not self._threads:
            self._threads = [threading.Thread(target=self._run, name="lanternquill-batch-remover", daemon=True)
                             for _ in range(self._count)]
            for thread in self._threads:
                thread.start()
        self._queue.put(job)

    def _run(self) -> None:
        while (job := self._queue.get()) is not None:
            try:
                _remove_output(job)
            except OSError:
                pass

    def close(self) -> None:
        for _ in self._threads:
            self._queue.put(None)
        for thread in self._threads:
            thread.join()
        self._threads = []


class _Workers:
    """The workers of one thread of conversions: one at a time, replaced when it dies, when
    it has done its share of files, or when the memory cap changes. The output folders of
    failed files go to `remover`, or are removed at once without one."""

    def __init__(self, remover: _Remover | None = None) -> None:
        self._remover = remover
        self._worker: _Worker | None = None
        # Workers let go that may not have left yet.
        self._retired: list[_Worker] = []

    def _retire(self, worker: _Worker) -> None:
        worker.retire()
        self._retired = [w for w in self._retired if not w.reaped()]
        self._retired.append(worker)

    def run(self, job: Job, settings: BatchSettings) -> dict[str, Any]:
        start = time.monotonic()
        _remove_output(job)  # what an interrupted earlier run left
        worker = self._worker
        if worker is None or not worker.alive or worker.max_memory != settings.max_memory \
                or worker.files >= _FILES_PER_WORKER:
            if worker is not None:
                self._retire(worker)
            worker = self._worker = _Worker(settings.max_memory)
        deadline = start + settings.timeout if settings.timeout else None
        payload = worker.convert(job, settings, deadline)
        if payload.pop("left_output", False):
            if self._remover is not None:
                self._remover.put(job)
            else:
                _remove_output(job)
        if payload["status"] in ("timeout", "crashed"):
            _remove_output(job)
            payload["format"] = _detect_quietly(job.source)
            self._worker = None
        elif payload.get("kind") == "memory":
            # A worker that ran out of memory may be left in any state: a fresh one goes on.
            self._retire(worker)
            self._worker = None
        return _result_line(job, payload, time.monotonic() - start, payload.get("peak_memory"))

    def stop(self) -> None:
        if self._worker is not None:
            self._worker.stop()
            self._worker = None
        for worker in self._retired:
            worker.stop()
        self._retired = []


# Each thread that converts (a thread of the local pool, or of a Dask worker) keeps its own.
_THREAD = threading.local()


def run_job(job: Job, settings: BatchSettings) -> dict[str, Any]:
    """Converts one file in a worker process of this thread and returns its result line.

    Runs on this machine's pool and, the same, as a task inside a Dask worker.
    """
    workers = getattr(_THREAD, "workers", None)
    if workers is None:
        workers = _THREAD.workers = _Workers()
    result: dict[str, Any] = workers.run(job, settings)
    return result


def _stop_thread_workers() -> None:
    workers = getattr(_THREAD, "workers", None)
    if workers is not None:
        workers.stop()
        _THREAD.workers = None


def _result_line(job: Job, payload: dict[str, Any], seconds: float, peak: int | None) -> dict[str, Any]:
    return {
        "path": job.path,
        "size": job.size,
        "mtime_ns": job.mtime_ns,
        "format": payload.get("format"),
        "status": payload["status"],
        "kind": payload.get("kind"),
        "message": payload.get("message"),
        "pages": int(payload.get("pages") or 0),
        "output": job.output_name if payload["status"] == "converted" else None,
        "seconds": round(seconds, 4),
        "peak_memory": peak,
    }


# ---- results.jsonl -----------------------------------------------------------------------


def read_results(out: str | os.PathLike[str]) -> dict[str, dict[str, Any]]:
    """The result lines of OUT/results.jsonl by path; a later line of a path wins, and a
    line cut short by an interrupted run is ignored."""
    results: dict[str, dict[str, Any]] = {}
    try:
        with open(os.path.join(os.fspath(out), RESULTS_NAME), encoding="utf-8") as f:
            for line in f:
                try:
                    entry = json.loads(line)
                except ValueError:
                    continue
                if isinstance(entry, dict) and isinstance(entry.get("path"), str) and entry.get("status") in STATUSES:
                    results[entry["path"]] = entry
    except FileNotFoundError:
        pass
    return results


def _line(entry: dict[str, Any]) -> str:
    return json.dumps(entry, ensure_ascii=False, separators=(",", ":")) + "\n"


def _rewrite_results(out: str, results: dict[str, dict[str, Any]]) -> None:
    """Writes the final results.jsonl in path order, through a temporary file."""
    fd, temp = tempfile.mkstemp(prefix=".results-", suffix=".tmp", dir=out)
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            for path in sorted(results):
                f.write(_line(results[path]))
            f.flush()
            os.fsync(f.fileno())
        os.chmod(temp, 0o644)
        os.replace(temp, os.path.join(out, RESULTS_NAME))
    except BaseException:
        try:
            os.unlink(temp)
        except OSError:
            pass
        raise


# ---- running a batch ----------------------------------------------------------------------


class BatchError(Exception):
    """A batch that cannot start (SRC missing, OUT unusable, no cluster)."""


def _prepare_out(out: str) -> None:
    if os.path.lexists(out) and not os.path.isdir(out):
        raise BatchError(f"{out} exists and is not a directory")
    os.makedirs(out, exist_ok=True)
    # A rerun writes into its own earlier OUT; any other non-empty folder is refused, since
    # the batch replaces the folders it names there.
    if os.listdir(out) and not os.path.exists(os.path.join(out, RESULTS_NAME)):
        raise BatchError(f"{out} is not empty and holds no {RESULTS_NAME} of an earlier batch")


Progress = Callable[[dict[str, Any], Job], None]


def _local_results(jobs: list[Job], settings: BatchSettings, started: Callable[[Job], None]
                   ) -> Iterator[tuple[Job, dict[str, Any]]]:
    count = settings.workers or os.cpu_count() or 1
    slots: queue.SimpleQueue[_Workers] = queue.SimpleQueue()
    remover = _Remover(count)
    every = [_Workers(remover) for _ in range(count)]
    for workers in every:
        slots.put(workers)

    def convert(job: Job) -> dict[str, Any]:
        workers = slots.get()
        try:
            return workers.run(job, settings)
        finally:
            slots.put(workers)

    try:
        with ThreadPoolExecutor(max_workers=count, thread_name_prefix="lanternquill-batch") as pool:
            pending: dict[Future[dict[str, Any]], Job] = {}
            waiting = iter(jobs)

            def submit_next() -> bool:
                job = next(waiting, None)
                if job is None:
                    return False
                started(job)
                pending[pool.submit(convert, job)] = job
                return True

            for _ in range(count):
                if not submit_next():
                    break
            while pending:
                done, _ = wait(pending, return_when=FIRST_COMPLETED)
                for future in done:
                    job = pending.pop(future)
                    yield job, future.result()
                    submit_next()
    finally:
        for workers in every:
            workers.stop()
        remover.close()


def _check_dask_workers(client: Any, address: str) -> None:
    """Fails once, before any file is sent, when a worker cannot import the package.

    Every task names lanternquill.batch.run_job, so a worker without the package would fail
    every file. The check runs a fixed import statement through exec, a built-in that every
    worker can unpickle, where a function of this package could not be.
    """
    found = client.run(exec, "import lanternquill._native", {}, on_error="return")
    lacking = {worker: error for worker, error in found.items() if isinstance(error, BaseException)}
    if lacking:
        names = "; ".join(f"{worker} ({type(error).__name__}: {error})" for worker, error in sorted(lacking.items()))
        raise BatchError(f"{len(lacking)} of the {len(found)} Dask workers at {address} cannot import lanternquill; "
                         f"install the package on every worker: {names}")


def _dask_results(jobs: list[Job], settings: BatchSettings, address: str, started: Callable[[Job], None]
                  ) -> Iterator[tuple[Job, dict[str, Any]]]:
    try:
        distributed: Any = importlib.import_module("distributed")
    except ImportError as error:  # pragma: no cover - the package is a Debian dependency
        raise BatchError(f"--dask needs the distributed package: {error}") from None
    try:
        client = distributed.Client(address, timeout=DASK_CONNECT_SECONDS, set_as_default=False)
    except (OSError, TimeoutError) as error:
        raise BatchError(f"cannot reach the Dask scheduler at {address}: {error}") from None
    try:
        _check_dask_workers(client, address)
        # One task per file; pure=False, so that a file converted again is a new task.
        by_future = {client.submit(run_job, job, settings, pure=False): job for job in jobs}
        for future in distributed.as_completed(list(by_future), loop=client.loop):
            job = by_future.pop(future)
            started(job)
            try:
                entry = future.result()
            except Exception as error:
                # The task itself was lost (say its worker died every time it was tried):
                # the file gets its line and the batch goes on.
                payload = {"status": "crashed", "kind": None, "format": None, "pages": 0,
                           "message": f"the Dask task failed: {type(error).__name__}: {error}"}
                try:
                    _remove_output(job)
                except (OSError, ValueError):
                    pass
                entry = _result_line(job, payload, 0.0, None)
            yield job, entry
    finally:
        client.close()


def run_batch(src: str | os.PathLike[str], out: str | os.PathLike[str], settings: BatchSettings,
              dask_address: str | None = None, on_result: Progress | None = None,
              on_start: Callable[[list[Job]], None] | None = None,
              on_begin: Callable[[Job], None] | None = None) -> BatchSummary:
    """Converts the tree SRC into OUT and returns the summary of every file's result line.

    `on_start` gets the files to convert (after resume), `on_begin` each file as it is
    handed out and `on_result` each result line as it arrives.
    """
    start = time.monotonic()
    out_abs = os.path.abspath(os.fspath(out))
    src_abs = os.path.abspath(os.fspath(src))
    if not os.path.isdir(src_abs):
        raise BatchError(f"{os.fspath(src)} is not a directory")
    if out_abs == src_abs:
        raise BatchError("the output folder must not be the source folder")
    _prepare_out(out_abs)
    jobs = find_jobs(src_abs, out_abs, settings.include, settings.exclude)
    previous = read_results(out_abs)
    results: dict[str, dict[str, Any]] = {}
    todo: list[Job] = []
    for job in jobs:
        old = previous.get(job.path)
        if old is not None and old.get("size") == job.size and old.get("mtime_ns") == job.mtime_ns:
            results[job.path] = old
        else:
            todo.append(job)
    skipped = len(jobs) - len(todo)
    # The largest files first: a long conversion started last would keep the others idle at
    # the end. results.jsonl is written in path order whatever the order of conversion.
    todo.sort(key=lambda job: (-job.size, job.path))
    if on_start is not None:
        on_start(todo)
    # Lines are appended as results arrive, so an interrupted batch resumes from them.
    with open(os.path.join(out_abs, RESULTS_NAME), "a", encoding="utf-8") as log:
        stream = (_dask_results(todo, settings, dask_address, on_begin or (lambda job: None)) if dask_address
                  else _local_results(todo, settings, on_begin or (lambda job: None)))
        for job, entry in stream:
            results[job.path] = entry
            log.write(_line(entry))
            log.flush()
            if on_result is not None:
                on_result(entry, job)
    _rewrite_results(out_abs, results)
    if settings.gallery:
        from lanternquill.gallery import GalleryExists

        try:
            _write_batch_gallery(out_abs, src_abs, results)
        except GalleryExists as error:
            raise BatchError(str(error)) from None
    return BatchSummary(results=results, skipped=skipped, seconds=time.monotonic() - start)


def _write_batch_gallery(out: str, src: str, results: dict[str, dict[str, Any]]) -> None:
    from lanternquill.gallery import GalleryEntry, write_overview

    entries = [
        GalleryEntry(label=path, status=line["status"], folder=line.get("output"),
                     source_format=line.get("format"), pages=int(line.get("pages") or 0),
                     size=int(line.get("size") or 0), message=line.get("message"))
        for path, line in sorted(results.items())
    ]
    write_overview(out, entries, f"lanternquill batch of {os.path.basename(src) or src}", inline_pages=False)
