"""What `import lanternquill` loads: neither the DICOM toolkit nor the SVG renderer until a
call needs one, and none of the standard modules only calls use. A fresh interpreter per case,
so that nothing another test imported or loaded counts."""

import os
import pathlib
import subprocess
import sys
import textwrap

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "imaging"))
from dicom_fixture_writer import image  # noqa: E402

PACKAGE_ROOT = pathlib.Path(__file__).resolve().parents[2] / "python"

SCRIPT = textwrap.dedent("""
    import sys
    import lanternquill

    def loaded():
        with open("/proc/self/maps") as maps:
            return sorted({line.split("/")[-1].strip() for line in maps if ".so" in line})

    def report(stage):
        names = loaded()
        flags = {
            "dicom": any(n.startswith("lq_dicom") for n in names),
            "gdcm": any(n.startswith("libgdcm") for n in names),
            "rsvg": any(n.startswith("librsvg") for n in names),
            "cairo": any(n.startswith("libcairo") for n in names),
        }
        print(stage, " ".join(k for k, v in flags.items() if v) or "-")

    report("import")
    print("modules", " ".join(m for m in ("json", "tempfile", "shutil", "html") if m in sys.modules) or "-")
    report_ = lanternquill.convert(sys.argv[1], sys.argv[2])
    report("dicom")
    lanternquill.reverse(str(report_.pages[0].path), sys.argv[3])
    report("png")
""")


def test_import_defers_the_toolkit_the_renderer_and_the_call_modules(tmp_path):
    source = tmp_path / "scan.dcm"
    source.write_bytes(image(2, 2, bytes([0, 80, 160, 255])))
    env = dict(os.environ, PYTHONPATH=str(PACKAGE_ROOT))
    # -S: no site module, whose path hooks may import any of the standard modules.
    done = subprocess.run([sys.executable, "-S", "-c", SCRIPT, str(source), str(tmp_path / "out"),
                           str(tmp_path / "page.png")], capture_output=True, text=True, env=env, timeout=120)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert lines[0] == "import -"
    assert lines[1] == "modules -"
    assert lines[2] == "dicom dicom gdcm"
    assert lines[3] == "png dicom gdcm rsvg cairo"
    assert (tmp_path / "page.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_a_package_without_the_toolkit_library_refuses_dicom_files_and_converts_the_rest(tmp_path):
    package = tmp_path / "site" / "lanternquill"
    package.mkdir(parents=True)
    for entry in (PACKAGE_ROOT / "lanternquill").iterdir():
        if entry.name != "lq_dicom.so" and entry.is_file():
            (package / entry.name).symlink_to(entry)
    source = tmp_path / "scan.dcm"
    source.write_bytes(image(2, 2, bytes([0, 80, 160, 255])))
    (tmp_path / "t.csv").write_bytes(b"a,b\n1,2\n")
    script = textwrap.dedent("""
        import sys
        import lanternquill
        print(lanternquill.convert(sys.argv[2], sys.argv[3]).page_count)
        try:
            lanternquill.convert(sys.argv[1], sys.argv[4])
        except lanternquill.Unsupported as error:
            print(error)
    """)
    done = subprocess.run([sys.executable, "-S", "-c", script, str(source), str(tmp_path / "t.csv"),
                           str(tmp_path / "csv"), str(tmp_path / "dcm")], capture_output=True, text=True,
                          env=dict(os.environ, PYTHONPATH=str(package.parent)), timeout=120)
    assert done.returncode == 0, done.stderr
    count, message = done.stdout.splitlines()
    assert count == "1"
    assert "the DICOM toolkit is not available: " in message and "lq_dicom.so" in message
    assert not (tmp_path / "dcm").exists() or not any((tmp_path / "dcm").iterdir())


def test_the_typed_api_and_its_modules_load_on_first_use():
    # A one-file command that imports only the native module does not pay for the typed API
    # (dataclasses, pathlib, typing and the API module itself), which is there when asked for.
    script = textwrap.dedent("""
        import sys
        from lanternquill import _native
        heavy = ("lanternquill._api", "dataclasses", "pathlib", "typing", "inspect")
        print(" ".join(m for m in heavy if m in sys.modules) or "-")
        import lanternquill
        from lanternquill import Report, convert
        print(lanternquill.convert is convert, Report.__module__, "convert" in dir(lanternquill))
    """)
    env = dict(os.environ, PYTHONPATH=str(PACKAGE_ROOT))
    done = subprocess.run([sys.executable, "-S", "-c", script], capture_output=True, text=True, env=env, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == ["-", "True lanternquill._api True"]


# What a one-file command must not load: the batch runner and its pool, the gallery, the typed
# API and the modules only they (or annotations) need.
HEAVY = ("lanternquill.batch", "lanternquill.gallery", "lanternquill._api", "concurrent.futures", "tempfile",
         "dataclasses", "typing", "inspect", "pathlib", "urllib.parse", "distributed", "dask")


@pytest.mark.parametrize("argv", [["convert", "{csv}", "-o", "{out}"], ["detect", "{csv}"],
                                  ["convert", "{csv}", "{csv}", "-o", "{out}", "--json", "--max-input-bytes", "1M"],
                                  ["detect", "--json", "{csv}"]], ids=" ".join)
def test_a_one_file_command_loads_neither_the_batch_runner_nor_the_typed_api(tmp_path, argv):
    csv = tmp_path / "s.csv"
    csv.write_bytes(b"region,units\nnorth,12\n")
    words = [word.format(csv=csv, out=tmp_path / "out") for word in argv]
    env = dict(os.environ, PYTHONPATH=str(PACKAGE_ROOT))
    # -S: no site module, whose path hooks may import any of them; -X importtime names every
    # module the run imports, on standard error.
    done = subprocess.run([sys.executable, "-S", "-X", "importtime", "-m", "lanternquill", *words],
                          capture_output=True, text=True, env=env, timeout=120)
    assert done.returncode == 0, done.stderr
    imported = {line.rsplit("|", 1)[1].strip() for line in done.stderr.splitlines() if line.startswith("import time:")}
    assert {"lanternquill._native", "lanternquill.cli", "argparse"} <= imported
    assert sorted(imported.intersection(HEAVY)) == []
    if argv[0] == "convert":
        assert (tmp_path / "out" / "s.csv" / "page-0001.svg").is_file()
    else:
        assert "csv" in done.stdout
