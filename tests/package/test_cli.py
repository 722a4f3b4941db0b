"""The lanternquill command: its commands, flags, output and exit statuses."""

import io
import json
import os
import pathlib
import pty
import re
import select
import subprocess
import sys

import pytest

import lanternquill
from lanternquill.cli import main
from pdf_builder import simple_pdf

CSV = b"region,units\nnorth,12\nsouth,7\n"
PACKAGE_ROOT = pathlib.Path(lanternquill.__file__).parent.parent
WRAPPER = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "lanternquill"


def run(*argv):
    """Runs the command in this process: (status, stdout, stderr)."""
    out, err = io.StringIO(), io.StringIO()
    status = main(list(map(str, argv)), stdout=out, stderr=err)
    return status, out.getvalue(), err.getvalue()


def env():
    return dict(os.environ, PYTHONPATH=str(PACKAGE_ROOT))


@pytest.fixture
def files(tmp_path):
    (tmp_path / "in").mkdir()
    (tmp_path / "in" / "a.csv").write_bytes(CSV)
    (tmp_path / "in" / "two.pdf").write_bytes(simple_pdf(b"0 0 5 5 re f", b"1 1 5 5 re f"))
    (tmp_path / "in" / "junk.bin").write_bytes(b"\x00\x01")
    (tmp_path / "other").mkdir()
    (tmp_path / "other" / "a.csv").write_bytes(CSV + b"east,3\n")
    return tmp_path


class TestConvert:
    def test_one_folder_per_input_named_after_it_and_made_unique(self, files):
        out = files / "out"
        status, stdout, stderr = run("convert", files / "in" / "a.csv", files / "other" / "a.csv",
                                     files / "in" / "two.pdf", "-o", out)
        assert status == 0, stderr
        assert sorted(os.listdir(out)) == ["a.csv", "a.csv-2", "two.pdf"]
        assert (out / "a.csv-2" / "conversion.json").is_file()
        assert len(list((out / "two.pdf").glob("page-*.svg"))) == 2
        assert "converted" in stderr and "pages" in stderr

    def test_an_existing_folder_of_that_name_is_not_reused(self, files):
        out = files / "out"
        (out / "a.csv").mkdir(parents=True)
        status, _, _ = run("convert", files / "in" / "a.csv", "-o", out)
        assert status == 0
        assert os.listdir(out / "a.csv") == [] and (out / "a.csv-2" / "page-0001.svg").is_file()

    def test_json_lines_are_the_reports_and_failures(self, files):
        status, stdout, _ = run("convert", files / "in" / "a.csv", files / "in" / "junk.bin", "-o",
                                files / "out", "--json", "--quiet")
        assert status == 1
        first, second = stdout.splitlines()
        report = json.loads(first)
        assert report["source_format"] == "csv"
        assert json.loads(first) == json.loads((files / "out" / "a.csv" / "conversion.json").read_text())
        failure = json.loads(second)
        assert (failure["status"], failure["kind"]) == ("failed", "unsupported")
        assert failure["message"].startswith("unsupported input: cannot determine format for")

    def test_a_failed_file_does_not_stop_the_others_and_leaves_nothing(self, files):
        out = files / "out"
        status, _, stderr = run("convert", files / "in" / "two.pdf", files / "in" / "a.csv", "-o", out,
                                "--max-pages", "1")
        assert status == 1
        assert sorted(os.listdir(out)) == ["a.csv"]
        assert "safety limit exceeded: " in stderr
        assert re.search(r"refused: limit\s+1", stderr) and re.search(r"converted\s+1", stderr)

    @pytest.mark.parametrize("flag, check", [
        (["--no-metadata"], lambda svg, rep: "<metadata" not in svg),
        (["--precision", "0"], lambda svg, rep: not re.search(r'viewBox="[^"]*\.', svg)),
        (["--max-input-bytes", "10"], None),
        (["--jobs", "0"], None),
        (["--max-xml-events", "5"], lambda svg, rep: True),
        (["--max-zip-entry-bytes", "1K"], lambda svg, rep: True),
        (["--outline-embedded-pdf-text"], lambda svg, rep: True),
        (["--embed-drawio-source"], lambda svg, rep: True),
        (["--stencil", "."], lambda svg, rep: True),
    ])
    def test_module_options_as_flags(self, files, flag, check):
        out = files / "out"
        status, stdout, stderr = run("convert", files / "in" / "a.csv", "-o", out, "--json", *flag)
        if check is None:
            assert status == 1
            assert "safety limit exceeded: input is" in stderr or "jobs must be at least 1" in stderr
        else:
            assert status == 0, stderr
            svg = (out / "a.csv" / "page-0001.svg").read_text()
            assert check(svg, json.loads(stdout))

    def test_quiet_prints_only_failures(self, files):
        status, stdout, stderr = run("convert", files / "in" / "a.csv", files / "in" / "junk.bin", "-o",
                                     files / "out", "--quiet")
        assert status == 1 and stdout == ""
        assert stderr.count("\n") == 1 and "junk.bin" in stderr


class TestOtherCommands:
    def test_reverse(self, files):
        run("convert", files / "in" / "a.csv", "-o", files / "out")
        target = files / "page.pdf"
        status, stdout, _ = run("reverse", files / "out" / "a.csv" / "page-0001.svg", target, "--json")
        assert status == 0 and json.loads(stdout)["output_format"] == "pdf"
        assert target.read_bytes().startswith(b"%PDF")
        status, _, stderr = run("reverse", files / "out" / "a.csv" / "page-0001.svg", target)
        assert status == 1 and "output already exists" in stderr

    def test_transform_to_a_file_and_to_stdout(self, files):
        svg = files / "in.svg"
        svg.write_bytes(b'<svg xmlns="http://www.w3.org/2000/svg">\n  <rect width="1.23456" height="2"/>\n</svg>\n')
        status, _, _ = run("transform", svg, "-o", files / "out.svg", "--minify", "--precision", "1")
        assert status == 0
        expected = lanternquill.transform(svg.read_bytes(), minify=True, precision=1)
        assert (files / "out.svg").read_bytes() == expected
        piped = subprocess.run([sys.executable, "-m", "lanternquill", "transform", str(svg), "-o", "-",
                                "--minify", "--precision", "1"], capture_output=True, env=env(), timeout=60)
        assert piped.returncode == 0 and piped.stdout == expected

    def test_transform_failure_writes_nothing(self, files):
        bad = files / "bad.svg"
        bad.write_bytes(b"<svg")
        status, _, stderr = run("transform", bad, "-o", files / "out.svg")
        assert status == 1 and "invalid input: failed to parse SVG input" in stderr
        assert sorted(os.listdir(files)) == ["bad.svg", "in", "other"]

    def test_detect(self, files):
        status, stdout, stderr = run("detect", files / "in" / "a.csv", files / "in" / "two.pdf",
                                     files / "in" / "junk.bin")
        assert status == 1
        assert stdout.splitlines() == [f"{files / 'in' / 'a.csv'}\tcsv", f"{files / 'in' / 'two.pdf'}\tpdf"]
        assert "cannot determine format" in stderr

    def test_formats(self):
        status, stdout, _ = run("formats", "--json")
        rows = [json.loads(line) for line in stdout.splitlines()]
        assert status == 0 and len(rows) == len(lanternquill.formats())
        assert rows[0]["id"] == "pdf" and rows[0]["converts"] is True
        status, stdout, _ = run("formats", "--converted")
        lines = stdout.splitlines()[1:]
        assert len(lines) == sum(f.converts for f in lanternquill.formats())
        assert any(line.startswith("csv ") for line in lines)
        assert [line.split()[:2] for line in lines if line.split()[0] in ("pdf", "landxml")] == [
            ["pdf", "PDF"], ["landxml", "LandXML"]]


class TestUsage:
    @pytest.mark.parametrize("command", ["convert", "batch", "reverse", "transform", "detect", "formats"])
    def test_every_command_has_help_with_examples(self, command, capsys, monkeypatch):
        monkeypatch.setenv("COLUMNS", "200")
        assert main([command, "--help"]) == 0
        text = capsys.readouterr().out
        assert "examples:" in text and f"lanternquill {command}" in text
        # The description, the paragraph after the usage, is filled to 78 columns whatever
        # the terminal's width.
        description = text.split("\n\n")[1].splitlines()
        assert description[0][0].isupper() and max(map(len, description)) <= 78

    def test_version(self, capsys):
        assert main(["--version"]) == 0
        assert capsys.readouterr().out.strip() == f"lanternquill {lanternquill.__version__}"

    @pytest.mark.parametrize("argv", [
        [], ["nonsense"], ["convert", "a.csv"], ["convert", "-o", "x"], ["convert", "a", "-o", "x", "--max-pages", "-1"],
        ["batch", "src"], ["batch", "s", "-o", "o", "--workers", "0"], ["batch", "s", "-o", "o", "--max-memory", "lots"],
        ["transform", "a.svg"], ["convert", "a", "-o", "x", "--max-page", "3"],
    ])
    def test_usage_errors_exit_2(self, argv, capsys, tmp_path, monkeypatch):
        monkeypatch.chdir(tmp_path)
        assert main(argv) == 2
        assert "usage:" in capsys.readouterr().err

    def test_the_checkout_wrapper_and_the_module_entry(self, files):
        out = files / "out"
        wrapped = subprocess.run([str(WRAPPER), "convert", str(files / "in" / "a.csv"), "-o", str(out)],
                                 capture_output=True, text=True, timeout=120)
        assert wrapped.returncode == 0, wrapped.stderr
        assert (out / "a.csv" / "page-0001.svg").is_file()
        module = subprocess.run([sys.executable, "-m", "lanternquill", "detect", str(files / "in" / "junk.bin")],
                                capture_output=True, text=True, env=env(), timeout=60)
        assert module.returncode == 1


def spawn(*argv):
    """Runs `python3 -m lanternquill ARGV...` in a new process: the CompletedProcess."""
    return subprocess.run([sys.executable, "-m", "lanternquill", *map(str, argv)], capture_output=True, text=True,
                          env=env(), timeout=120)


def _batch(files):
    done = spawn("batch", files / "in", "-o", files / "out", "--workers", "2", "--gallery")
    lines = [json.loads(line) for line in (files / "out" / "results.jsonl").read_text().splitlines()]
    assert {line["path"]: line["status"] for line in lines} == {
        "a.csv": "converted", "junk.bin": "failed", "two.pdf": "converted"}
    assert (files / "out" / "two.pdf" / "page-0002.svg").is_file()
    assert 'href="two.pdf/index.html"' in (files / "out" / "index.html").read_text()
    return done, 1


def _gallery(files):
    done = spawn("convert", files / "in" / "two.pdf", "-o", files / "out", "--gallery")
    overview = (files / "out" / "index.html").read_text()
    assert overview.count('<img src="two.pdf/page-000') == 2
    assert (files / "out" / "two.pdf" / "index.html").is_file()
    return done, 0


def _reverse(files):
    run("convert", files / "in" / "a.csv", "-o", files / "pages")
    done = spawn("reverse", files / "pages" / "a.csv" / "page-0001.svg", files / "page.pdf")
    assert (files / "page.pdf").read_bytes().startswith(b"%PDF")
    assert done.stdout.startswith(f"{files / 'pages' / 'a.csv' / 'page-0001.svg'} -> {files / 'page.pdf'} (pdf, 1 page")
    return done, 0


def _detect(files):
    done = spawn("detect", "--json", files / "in" / "a.csv", files / "in" / "two.pdf")
    assert [json.loads(line)["format"] for line in done.stdout.splitlines()] == ["csv", "pdf"]
    return done, 0


def _formats(files):
    done = spawn("formats", "--converted")
    assert done.stdout.splitlines()[0].split() == ["id", "name", "converts", "extensions"]
    assert len(done.stdout.splitlines()) == 1 + sum(f.converts for f in lanternquill.formats())
    return done, 0


class TestEachCommandInItsOwnProcess:
    """The commands end to end through `python3 -m lanternquill`, each in a fresh interpreter
    that loads what the command needs on first use (the batch runner, the gallery, the typed
    API); convert and transform run so in the tests above and below."""

    @pytest.mark.parametrize("check", [_batch, _gallery, _reverse, _detect, _formats],
                             ids=lambda check: check.__name__.strip("_"))
    def test_command(self, files, check):
        done, status = check(files)
        assert done.returncode == status, done.stderr
        assert "Traceback" not in done.stderr


class TestProgress:
    def test_no_bar_when_stderr_is_not_a_terminal(self, files):
        done = subprocess.run([sys.executable, "-m", "lanternquill", "convert", str(files / "in" / "a.csv"),
                               str(files / "in" / "two.pdf"), "-o", str(files / "out")],
                              capture_output=True, text=True, env=env(), timeout=120)
        assert done.returncode == 0
        assert "\r" not in done.stderr and "file/s" not in done.stderr and "it/s" not in done.stderr

    def test_bar_on_a_terminal(self, files):
        inputs = [str(files / "in" / "a.csv")] * 3 + [str(files / "in" / "two.pdf")]
        leader, follower = pty.openpty()
        proc = subprocess.Popen([sys.executable, "-m", "lanternquill", "convert", *inputs, "-o", str(files / "out")],
                                stdout=subprocess.DEVNULL, stderr=follower, env=env())
        os.close(follower)
        seen = b""
        while True:
            ready, _, _ = select.select([leader], [], [], 60)
            if not ready:
                break
            try:
                chunk = os.read(leader, 65536)
            except OSError:
                break
            if not chunk:
                break
            seen += chunk
        assert proc.wait(timeout=60) == 0
        os.close(leader)
        text = seen.decode("utf-8", "replace")
        # tqdm's bar: files done of the total, the rate, the pages written so far and the file.
        assert "/4" in text and "file/s" in text
        assert "pages" in text and "two.pdf" in text
        assert re.search(r"converted\s+4", text)
