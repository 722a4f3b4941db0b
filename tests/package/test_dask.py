"""The same batch on a Dask cluster (a real scheduler and two worker processes) gives the
local pool's results.jsonl and pages, byte for byte apart from timings and memory."""

import io
import json
import pathlib
import re
import shutil

import pytest

from lanternquill import batch
from lanternquill.cli import main
from pdf_builder import simple_pdf

distributed = pytest.importorskip("distributed", reason="Debian package python3-distributed is not installed")

# Files of a Debian package (gerbv, in scripts/debian-packages-test.txt) that nobody here wrote:
# PDFs, a CSV, Gerber and drill files, text.
REAL = pathlib.Path("/usr/share/doc/gerbv/examples")
REAL_FILES = ["protel-pnp/Assembly_Drawings.pdf", "protel-pnp/Pick_Place_for_SE_SG_IF_V2.csv",
              "eaglecad1/top-cop.pdf", "eaglecad1/top-cop.gbx", "protel-pnp/SE_SG_IF_V2.DRL",
              "protel-pnp/README.txt", "ekf/README"]
TIMELESS = ("seconds", "peak_memory")


def make_tree(root):
    for name in REAL_FILES:
        if (REAL / name).is_file():
            (root / "real" / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(REAL / name, root / "real" / name)
    (root / "built").mkdir(parents=True)
    (root / "built" / "a.csv").write_bytes(b"x,y\n1,2\n3,4\n")
    (root / "built" / "three.pdf").write_bytes(simple_pdf(b"0 0 5 5 re f", b"1 1 5 5 re S", b"2 2 9 9 re f"))
    (root / "built" / "junk.bin").write_bytes(b"\x00\x01")
    return root


def comparable(out):
    lines = [json.loads(line) for line in (out / "results.jsonl").read_text().splitlines()]
    return [{k: v for k, v in line.items() if k not in TIMELESS} for line in lines]


def files_of(out):
    got = {}
    for path in sorted(out.rglob("*")):
        if path.is_file() and path.name != "results.jsonl":
            data = path.read_bytes()
            if path.name == "conversion.json":
                report = json.loads(data)
                del report["elapsed_ms"], report["output_directory"]
                data = json.dumps(report).encode()
            elif path.name == "index.html":
                data = re.sub(rb" \xc2\xb7 \d+ ms", b"", data)  # the conversion's time
            got[str(path.relative_to(out))] = data
    return got


@pytest.fixture
def cluster():
    try:
        local = distributed.LocalCluster(processes=True, n_workers=2, threads_per_worker=1,
                                         dashboard_address=":0", scheduler_port=0, silence_logs=50)
    except Exception as error:  # pragma: no cover - a machine that cannot start processes
        pytest.skip(f"a local Dask cluster cannot start here: {error}")
    yield local
    local.close()


def test_dask_batch_equals_the_local_pool(tmp_path, cluster):
    src = make_tree(tmp_path / "src")
    settings = batch.BatchSettings(workers=2, gallery=True, options={"precision": 3})
    local = batch.run_batch(src, tmp_path / "local", settings)
    dask = batch.run_batch(src, tmp_path / "dask", settings, dask_address=cluster.scheduler_address)
    assert comparable(tmp_path / "dask") == comparable(tmp_path / "local")
    assert files_of(tmp_path / "dask") == files_of(tmp_path / "local")
    assert dask.counts == local.counts and local.counts["converted"] >= 3
    pages = [p for p in files_of(tmp_path / "dask") if p.endswith(".svg")]
    assert "built/three.pdf/page-0003.svg" in pages
    if (REAL / REAL_FILES[0]).is_file():
        assert dask.results[f"real/{REAL_FILES[0]}"]["status"] == "converted"

    # The command's --dask flag: the same lines again.
    out = io.StringIO()
    status = main(["batch", str(src), "-o", str(tmp_path / "cli"), "--dask", cluster.scheduler_address,
                   "--gallery", "--precision", "3", "--json"], stdout=out, stderr=io.StringIO())
    assert status == 1  # the refused files
    assert comparable(tmp_path / "cli") == comparable(tmp_path / "local")
    assert len(out.getvalue().splitlines()) == len(local.results)

    # Tasks that fail on the cluster itself (here: settings no worker can use) give their
    # files a line each, and the batch does not stop at the first.
    broken = batch.BatchSettings(timeout="soon")  # type: ignore[arg-type]
    jobs = batch.find_jobs(src, tmp_path / "more", include=["*.csv"])
    got = {job.path: entry for job, entry in batch._dask_results(jobs, broken, cluster.scheduler_address,
                                                                  lambda job: None)}
    assert sorted(got) == sorted(job.path for job in jobs) and len(got) >= 2
    assert all(e["status"] == "crashed" and e["message"].startswith("the Dask task failed: TypeError")
               for e in got.values())

    # A rerun on the cluster skips what is unchanged.
    (src / "built" / "a.csv").write_bytes(b"x,y\n1,2\n")
    seen = []
    again = batch.run_batch(src, tmp_path / "dask", settings, dask_address=cluster.scheduler_address,
                            on_result=lambda entry, job: seen.append(entry["path"]))
    assert seen == ["built/a.csv"]
    assert again.skipped == len(dask.results) - 1
    assert again.results["built/a.csv"]["size"] == 8


def test_unreachable_scheduler_is_an_error(tmp_path, monkeypatch):
    monkeypatch.setattr(batch, "DASK_CONNECT_SECONDS", 1.0)
    src = make_tree(tmp_path / "src")
    with pytest.raises(batch.BatchError, match="cannot reach the Dask scheduler"):
        batch.run_batch(src, tmp_path / "out", batch.BatchSettings(), dask_address="tcp://127.0.0.1:9")
    assert (tmp_path / "out" / "results.jsonl").read_text() == ""


# Loaded into each worker process of the cluster below: worker 1 loses the package, as a
# machine it was never installed on.
WITHOUT_THE_PACKAGE = '''
import importlib, os, sys

def dask_setup(worker):
    if worker.name == 1:
        sys.path[:] = [p for p in sys.path if not os.path.isdir(os.path.join(p or ".", "lanternquill"))]
        for name in [m for m in sys.modules if m == "lanternquill" or m.startswith("lanternquill.")]:
            del sys.modules[name]
        importlib.invalidate_caches()
'''


def test_workers_without_the_package_fail_once_before_any_file_is_sent(tmp_path):
    preload = tmp_path / "without_the_package.py"
    preload.write_text(WITHOUT_THE_PACKAGE)
    try:
        local = distributed.LocalCluster(processes=True, n_workers=2, threads_per_worker=1, dashboard_address=":0",
                                         scheduler_port=0, silence_logs=50, preload=[str(preload)])
    except Exception as error:  # pragma: no cover - a machine that cannot start processes
        pytest.skip(f"a local Dask cluster cannot start here: {error}")
    with local:
        addresses = {name: nanny.worker_address for name, nanny in local.workers.items()}
        src = make_tree(tmp_path / "src")
        with pytest.raises(batch.BatchError) as caught:
            batch.run_batch(src, tmp_path / "out", batch.BatchSettings(), dask_address=local.scheduler_address)
        message = str(caught.value)
        assert message == (f"1 of the 2 Dask workers at {local.scheduler_address} cannot import lanternquill; "
                           f"install the package on every worker: {addresses[1]} "
                           "(ModuleNotFoundError: No module named 'lanternquill')")
        assert (tmp_path / "out" / "results.jsonl").read_text() == ""  # no file was sent
        assert sorted(p.name for p in (tmp_path / "out").iterdir()) == ["results.jsonl"]

        # The command says it once and stops with a usage status.
        out, err = io.StringIO(), io.StringIO()
        status = main(["batch", str(src), "-o", str(tmp_path / "cli"), "--dask", local.scheduler_address],
                      stdout=out, stderr=err)
        assert (status, out.getvalue(), err.getvalue()) == (2, "", f"lanternquill: {message}\n")
