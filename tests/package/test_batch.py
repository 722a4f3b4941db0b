"""Batch conversion of trees: layout, result lines, resume, and a file that crashes its
worker, passes the timeout or the memory cap while the rest converts."""

import io
import json
import os
import re
import shutil
import signal
import time

import pytest

from lanternquill import _native, batch
from lanternquill.cli import main
from pdf_builder import simple_pdf

CSV = b"region,units\nnorth,12\nsouth,7\n"
UNDER_ASAN = "libasan" in os.environ.get("LD_PRELOAD", "")
# AddressSanitizer catches the segmentation fault and aborts (abort_on_error).
CRASH_SIGNAL = "SIGABRT" if UNDER_ASAN else "SIGSEGV"


def make_tree(root):
    (root / "docs" / "deep").mkdir(parents=True)
    (root / "a.csv").write_bytes(CSV)
    (root / "docs" / "two.pdf").write_bytes(simple_pdf(b"0 0 5 5 re f", b"1 1 5 5 re f"))
    (root / "docs" / "deep" / "b.csv").write_bytes(CSV + b"east,3\n")
    (root / "docs" / "junk.bin").write_bytes(b"\x00\x01\x02")
    os.symlink(root / "a.csv", root / "link.csv")
    os.symlink(root / "docs", root / "linked-docs")
    return root


def lines(out):
    return [json.loads(line) for line in (out / "results.jsonl").read_text().splitlines()]


def run(*argv):
    out, err = io.StringIO(), io.StringIO()
    status = main(list(map(str, argv)), stdout=out, stderr=err)
    return status, out.getvalue(), err.getvalue()


@pytest.fixture
def tree(tmp_path):
    return make_tree(tmp_path / "src")


class TestTree:
    def test_mirrors_the_layout_with_one_result_line_per_file(self, tree, tmp_path):
        out = tmp_path / "out"
        status, _, stderr = run("batch", tree, "-o", out, "--workers", "2")
        assert status == 1  # junk.bin is refused
        got = {line["path"]: line for line in lines(out)}
        # Symbolic links, to files or folders, are not followed.
        assert sorted(got) == ["a.csv", "docs/deep/b.csv", "docs/junk.bin", "docs/two.pdf"]
        assert [line["path"] for line in lines(out)] == sorted(got)
        two = got["docs/two.pdf"]
        assert (two["status"], two["format"], two["pages"], two["output"]) == ("converted", "pdf", 2, "docs/two.pdf")
        assert two["size"] == (tree / "docs" / "two.pdf").stat().st_size
        assert two["mtime_ns"] == (tree / "docs" / "two.pdf").stat().st_mtime_ns
        assert two["seconds"] > 0 and two["peak_memory"] > 0 and two["message"] is None
        assert sorted(os.listdir(out / "docs" / "two.pdf")) == ["conversion.json", "page-0001.svg", "page-0002.svg"]
        assert (out / "docs" / "deep" / "b.csv" / "page-0001.svg").is_file()
        junk = got["docs/junk.bin"]
        assert (junk["status"], junk["kind"], junk["output"]) == ("failed", "unsupported", None)
        assert junk["message"].startswith("unsupported input: cannot determine format for")
        assert not (out / "docs" / "junk.bin").exists()
        assert re.search(r"converted\s+3", stderr) and re.search(r"refused: unsupported\s+1", stderr)

    @pytest.mark.parametrize("flags, expected", [
        (["--include", "*.csv"], ["a.csv", "docs/deep/b.csv"]),
        (["--include", "docs/*"], ["docs/deep/b.csv", "docs/junk.bin", "docs/two.pdf"]),
        (["--exclude", "*.bin", "--exclude", "deep/*"], ["a.csv", "docs/deep/b.csv", "docs/two.pdf"]),
        (["--exclude", "docs/deep/*", "--exclude", "*.bin"], ["a.csv", "docs/two.pdf"]),
        (["--include", "*.pdf", "--exclude", "two.*"], []),
    ])
    def test_include_and_exclude(self, tree, tmp_path, flags, expected):
        out = tmp_path / "out"
        run("batch", tree, "-o", out, "--workers", "2", *flags)
        assert [line["path"] for line in lines(out)] == expected

    def test_all_converted_exits_0_and_json_lines_stream(self, tree, tmp_path):
        out = tmp_path / "out"
        status, stdout, _ = run("batch", tree, "-o", out, "--include", "*.csv", "--json")
        assert status == 0
        streamed = sorted((json.loads(line) for line in stdout.splitlines()), key=lambda line: line["path"])
        assert [line["path"] for line in streamed] == ["a.csv", "docs/deep/b.csv"]
        assert streamed == lines(out)

    @pytest.mark.parametrize("options, message", [
        ({}, "unsupported input: cannot determine format for "),
        ({"jobs": 0}, "invalid input: jobs must be at least 1"),
        ({"max_input_bytes": 2}, "safety limit exceeded: input is 3 bytes; maximum is 2 bytes"),
        ({"precision": -1}, None),  # refused by the module before it looks at the file
    ])
    def test_a_file_detection_cannot_place_fails_as_its_conversion_does(self, tmp_path, options, message):
        """The line of a file that detection refuses says what its conversion says: the
        checks that come before detection, and the options, are not passed over."""
        (tmp_path / "src").mkdir()
        (tmp_path / "src" / "junk.bin").write_bytes(b"\x00\x01\x02")
        summary = batch.run_batch(tmp_path / "src", tmp_path / "out", batch.BatchSettings(workers=1, options=options))
        line = summary.results["junk.bin"]
        with pytest.raises(Exception) as direct:
            _native._convert_json(str(tmp_path / "src" / "junk.bin"), str(tmp_path / "direct"), **options)
        expected = str(direct.value)
        assert line["status"] == "failed" and line["message"] == expected and line["output"] is None
        if message is not None:
            assert expected.startswith(message)
        assert not (tmp_path / "out" / "junk.bin").exists()

    def test_folders_of_files_their_converters_refuse_are_gone(self, tmp_path):
        """A conversion that fails leaves its folder behind for the batch to remove (on a
        thread of its own in the local pool): none is left when the batch returns."""
        (tmp_path / "src").mkdir()
        for i in range(12):
            (tmp_path / "src" / f"lib{i}.puml").write_text("sprite $box [4x4/16] {\n0FF0\n0FF0\n}\n")
        (tmp_path / "src" / "a.csv").write_bytes(CSV)
        summary = batch.run_batch(tmp_path / "src", tmp_path / "out", batch.BatchSettings(workers=3))
        assert summary.counts == {"failed": 12, "converted": 1}
        assert sorted(os.listdir(tmp_path / "out")) == ["a.csv", "results.jsonl"]

    def test_output_inside_the_source_is_left_out(self, tree):
        out = tree / "converted"
        run("batch", tree, "-o", out, "--include", "*.csv")
        run("batch", tree, "-o", out, "--include", "*.csv")
        assert [line["path"] for line in lines(out)] == ["a.csv", "docs/deep/b.csv"]

    def test_a_file_named_like_the_results_gets_another_folder(self, tmp_path):
        src = tmp_path / "src"
        src.mkdir()
        (src / "results.jsonl").write_bytes(CSV)
        (src / "index.html").write_bytes(CSV)
        out = tmp_path / "out"
        run("batch", src, "-o", out, "--gallery")
        got = {line["path"]: line for line in lines(out)}
        assert sorted(got) == ["index.html", "results.jsonl"]
        assert got["index.html"]["output"] == "index.html.out"
        assert (out / "index.html.out" / "page-0001.svg").is_file()
        assert (out / "index.html.out" / "index.html").is_file() and (out / "index.html").is_file()
        if got["results.jsonl"]["status"] == "converted":
            assert got["results.jsonl"]["output"] == "results.jsonl.out"
        assert not (out / "results.jsonl").is_dir()

    def test_refuses_a_foreign_non_empty_output_folder(self, tree, tmp_path):
        out = tmp_path / "out"
        (out / "a.csv").mkdir(parents=True)
        (out / "a.csv" / "precious.txt").write_text("mine")
        status, _, stderr = run("batch", tree, "-o", out)
        assert status == 2 and "holds no results.jsonl" in stderr
        assert (out / "a.csv" / "precious.txt").read_text() == "mine"

    def test_a_link_in_place_of_an_output_folder_is_removed_not_followed(self, tree, tmp_path):
        out = tmp_path / "out"
        run("batch", tree, "-o", out, "--include", "a.csv")
        elsewhere = tmp_path / "elsewhere"
        elsewhere.mkdir()
        (elsewhere / "precious.txt").write_text("mine")
        shutil.rmtree(out / "a.csv")
        os.symlink(elsewhere, out / "a.csv")
        (tree / "a.csv").write_bytes(CSV + b"west,1\n")  # changed: converted again
        status, _, _ = run("batch", tree, "-o", out, "--include", "a.csv")
        assert status == 0
        assert not os.path.islink(out / "a.csv") and (out / "a.csv" / "page-0001.svg").is_file()
        assert os.listdir(elsewhere) == ["precious.txt"]

    @pytest.mark.parametrize("argv, message", [
        (["batch", "{missing}", "-o", "{out}"], "is not a directory"),
        (["batch", "{src}", "-o", "{src}"], "must not be the source folder"),
    ])
    def test_bad_folders_are_usage_errors(self, tree, tmp_path, argv, message):
        names = {"missing": tmp_path / "missing", "out": tmp_path / "out", "src": tree}
        status, _, stderr = run(*(a.format(**names) for a in argv))
        assert status == 2 and message in stderr


class TestResume:
    def test_rerun_skips_unchanged_files_and_redoes_changed_ones(self, tree, tmp_path):
        out = tmp_path / "out"
        run("batch", tree, "-o", out)
        first = {line["path"]: line for line in lines(out)}
        status, _, stderr = run("batch", tree, "-o", out)
        assert re.search(r"unchanged, skipped\s+4", stderr)
        assert {line["path"]: line for line in lines(out)} == first
        # Same size, new modification time; and a new size.
        csv = tree / "a.csv"
        os.utime(csv, ns=(csv.stat().st_atime_ns, csv.stat().st_mtime_ns + 5_000_000_000))
        (tree / "docs" / "deep" / "b.csv").write_bytes(CSV + b"east,3\nwest,9\n")
        status, stdout, stderr = run("batch", tree, "-o", out, "--json")
        redone = sorted(json.loads(line)["path"] for line in stdout.splitlines())
        assert redone == ["a.csv", "docs/deep/b.csv"]
        assert re.search(r"unchanged, skipped\s+2", stderr)
        after = {line["path"]: line for line in lines(out)}
        assert after["docs/two.pdf"] == first["docs/two.pdf"]
        assert after["a.csv"]["mtime_ns"] == csv.stat().st_mtime_ns
        assert len(lines(out)) == 4

    def test_resumes_from_the_lines_of_an_interrupted_run(self, tree, tmp_path):
        out = tmp_path / "out"
        run("batch", tree, "-o", out)
        kept = lines(out)
        # An interrupted run: two lines and half of a third, and a partial folder of a file
        # that has no line.
        text = "".join(json.dumps(line) + "\n" for line in kept[:2]) + json.dumps(kept[2])[:20]
        (out / "results.jsonl").write_text(text)
        stale = out / "docs" / "two.pdf"
        for name in os.listdir(stale):
            os.unlink(stale / name)
        (stale / "page-0001.svg").write_text("half")
        status, stdout, _ = run("batch", tree, "-o", out, "--json")
        redone = sorted(json.loads(line)["path"] for line in stdout.splitlines())
        assert redone == sorted(line["path"] for line in kept[2:])
        assert sorted(os.listdir(stale)) == ["conversion.json", "page-0001.svg", "page-0002.svg"]
        assert [line["path"] for line in lines(out)] == [line["path"] for line in kept]


def crash_or_hang(real):
    """A conversion that crashes its process on crash*, hangs on slow*, and grabs memory on
    big*, after writing part of its output; the rest converts for real."""
    def child(job, settings):
        name = os.path.basename(job.source)
        if name.startswith(("crash", "slow", "big")):
            os.makedirs(job.output)
            with open(os.path.join(job.output, "page-0001.svg"), "w") as f:
                f.write("<svg")
        if name.startswith("crash"):
            os.kill(os.getpid(), signal.SIGSEGV)
        if name.startswith("slow"):
            time.sleep(120)
        if name.startswith("big"):
            bytearray(1 << 31)
        return real(job, settings)
    return child


class TestIsolation:
    @pytest.fixture
    def mixed(self, tmp_path, monkeypatch):
        monkeypatch.setattr(batch, "_convert_in_child", crash_or_hang(batch._convert_in_child))
        src = tmp_path / "src"
        src.mkdir()
        for name in ("a.csv", "crash.csv", "slow.csv", "z.csv"):
            (src / name).write_bytes(CSV)
        return src

    def test_crash_and_timeout_give_their_lines_and_the_rest_converts(self, mixed, tmp_path):
        out = tmp_path / "out"
        started = time.monotonic()
        summary = batch.run_batch(mixed, out, batch.BatchSettings(workers=2, timeout=8))
        assert time.monotonic() - started < 60
        got = {line["path"]: line for line in lines(out)}
        assert {p: line["status"] for p, line in got.items()} == {
            "a.csv": "converted", "crash.csv": "crashed", "slow.csv": "timeout", "z.csv": "converted"}
        assert got["crash.csv"]["message"] == f"the worker died with signal {CRASH_SIGNAL}"
        assert got["slow.csv"]["message"].startswith("no result within 8 seconds")
        assert got["crash.csv"]["format"] == "csv" and got["crash.csv"]["output"] is None
        # Partial outputs are removed.
        assert sorted(os.listdir(out)) == ["a.csv", "results.jsonl", "z.csv"]
        assert summary.counts == {"converted": 2, "crashed": 1, "timeout": 1}
        assert not summary.all_converted

    def test_timeout_and_crash_through_the_command(self, mixed, tmp_path):
        status, _, stderr = run("batch", mixed, "-o", tmp_path / "out", "--workers", "4", "--timeout", "8")
        assert status == 1
        assert re.search(r"failed: crashed\s+1", stderr) and re.search(r"failed: timeout\s+1", stderr)
        assert f"crash.csv: crashed: the worker died with signal {CRASH_SIGNAL}" in stderr

    @pytest.mark.skipif(UNDER_ASAN, reason="AddressSanitizer reserves terabytes of address space, "
                                           "so no address-space cap can be set under it")
    def test_memory_cap_fails_the_file_and_not_the_batch(self, tmp_path, monkeypatch):
        monkeypatch.setattr(batch, "_convert_in_child", crash_or_hang(batch._convert_in_child))
        src = tmp_path / "src"
        src.mkdir()
        (src / "a.csv").write_bytes(CSV)
        (src / "big.csv").write_bytes(CSV)
        with open("/proc/self/status") as f:
            vm = next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmSize:"))
        # Room for this process's own mappings plus 1 GiB: the 2 GiB buffer cannot be had.
        cap = vm + (1 << 30)
        status, _, stderr = run("batch", src, "-o", tmp_path / "out", "--workers", "2", "--max-memory", cap)
        assert status == 1 and re.search(r"failed: memory\s+1", stderr)
        got = {line["path"]: line for line in lines(tmp_path / "out")}
        assert got["a.csv"]["status"] == "converted"
        assert (got["big.csv"]["status"], got["big.csv"]["kind"]) == ("failed", "memory")
        assert "memory cap" in got["big.csv"]["message"]
        assert not (tmp_path / "out" / "big.csv").exists()

    def test_peak_memory_is_each_files_own(self, tmp_path, monkeypatch):
        real = batch._convert_in_child

        def hungry(job, settings):
            if os.path.basename(job.source).startswith("a-"):
                grab = bytearray(256 << 20)
                grab[::4096] = b"x" * len(grab[::4096])  # resident, not just reserved
            return real(job, settings)

        monkeypatch.setattr(batch, "_convert_in_child", hungry)
        src = tmp_path / "src"
        src.mkdir()
        (src / "a-hungry.csv").write_bytes(CSV)
        (src / "b-small.csv").write_bytes(CSV)
        # One worker converts both, the hungry file first.
        summary = batch.run_batch(src, tmp_path / "out", batch.BatchSettings(workers=1))
        hungry_peak = summary.results["a-hungry.csv"]["peak_memory"]
        small_peak = summary.results["b-small.csv"]["peak_memory"]
        assert hungry_peak - small_peak > 200 << 20

    @pytest.mark.parametrize("text, value", [("512", 512), ("64K", 65536), ("2G", 2 << 30), ("3MiB", 3 << 20)])
    def test_sizes(self, text, value):
        assert batch.parse_size(text) == value



# A batch run in a process of its own whose conversions hang, so that the batch can be
# killed or stopped while its workers are at work.
HANGING_BATCH = """
import sys, time
from lanternquill import batch
from lanternquill.cli import main

def hang(job, settings):
    time.sleep(300)

batch._convert_in_child = hang
sys.exit(main(["batch", sys.argv[1], "-o", sys.argv[2], "--workers", "2", "--timeout", sys.argv[3]]))
"""


def children(pid):
    """The child processes of `pid` (of all its threads)."""
    found = set()
    try:
        for tid in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{tid}/children") as f:
                found.update(int(c) for c in f.read().split())
    except OSError:
        pass
    return found


def running(pid):
    """Whether the process exists and has not ended (a zombie has ended)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def start_hanging_batch(tmp_path, timeout):
    src = tmp_path / "src"
    src.mkdir()
    for name in ("a.csv", "b.csv", "c.csv"):
        (src / name).write_bytes(CSV)
    import subprocess
    import sys
    batch_process = subprocess.Popen([sys.executable, "-c", HANGING_BATCH, str(src), str(tmp_path / "out"),
                                      str(timeout)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 30
    workers = set()
    while len(workers) < 2 and time.monotonic() < deadline:
        workers = children(batch_process.pid)
        time.sleep(0.05)
    assert len(workers) == 2, "the batch did not start its two workers"
    return batch_process, workers


def wait_until_ended(pids, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not any(running(pid) for pid in pids):
            return True
        time.sleep(0.05)
    return False


class TestWorkersEndWithTheBatch:
    @pytest.mark.parametrize("how", [signal.SIGKILL, signal.SIGTERM], ids=["SIGKILL", "SIGTERM"])
    def test_a_killed_batch_takes_its_workers_with_it(self, tmp_path, how):
        batch_process, workers = start_hanging_batch(tmp_path, timeout=60)
        batch_process.send_signal(how)
        batch_process.wait(timeout=30)
        # Long before the 60-second timeout, and the hanging conversions never end on their own.
        assert wait_until_ended(workers, 5), "a worker outlived its batch"

    def test_each_worker_keeps_the_timeout_itself(self, tmp_path):
        batch_process, workers = start_hanging_batch(tmp_path, timeout=2)
        # A stopped batch cannot stop its workers: each must end itself past the timeout.
        batch_process.send_signal(signal.SIGSTOP)
        try:
            assert wait_until_ended(workers, 10), "a worker outlived the timeout"
        finally:
            batch_process.send_signal(signal.SIGCONT)
            batch_process.kill()
            batch_process.wait(timeout=30)
