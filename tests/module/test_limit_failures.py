"""A conversion that stops at a budget leaves the output directory as it found it."""
import json
import os
import subprocess
import sys

import pytest

import docx_builder
import xlsx_builder as xb
from lanternquill import _native


def docx_with_page_breaks(count):
    brk = '<w:p><w:r><w:br w:type="page"/></w:r></w:p>'
    return docx_builder.package("".join(docx_builder.para(f"page {i}") + brk for i in range(count)))


def drawio_with_diagrams(count):
    diagrams = "".join(
        f'<diagram id="d{i}" name="P{i}"><mxGraphModel><root><mxCell id="0"/><mxCell id="1" parent="0"/>'
        f'<mxCell id="v" value="x" vertex="1" parent="1"><mxGeometry width="10" height="10" as="geometry"/>'
        f"</mxCell></root></mxGraphModel></diagram>" for i in range(count))
    return f"<mxfile>{diagrams}</mxfile>".encode()


def xlsx_with_long_column():
    # A value every 1,000 rows down to row 9,001: ten pages, each with a value, written one at
    # a time before the sixth is refused.
    return xb.package([xb.sheet_xml("".join(xb.row(r, xb.cell(f"A{r}", r)) for r in range(1, 10001, 1000)))])


@pytest.mark.parametrize("name,data,message", [
    ("a.xlsx", xlsx_with_long_column(), "XLSX pagination exceeds 5 pages"),
    ("a.docx", docx_with_page_breaks(30), "DOCX pagination exceeds 5 pages"),
    ("a.drawio", drawio_with_diagrams(12), "drawio file contains 12 diagrams; maximum is 5"),
    ("a.csv", b"a,b\n" + b"".join(b"%d,x\n" % i for i in range(5000)), "maximum is 5"),
], ids=["xlsx", "docx", "drawio", "csv"])
def test_a_limit_failure_leaves_no_pages(tmp_path, name, data, message):
    source = tmp_path / name
    source.write_bytes(data)
    out = tmp_path / "out"
    out.mkdir()
    with pytest.raises(ValueError, match="^safety limit exceeded: ") as failure:
        _native._convert_json(str(source), str(out), max_pages=5)
    assert message in str(failure.value)
    assert list(out.iterdir()) == []



# Runs in a process of its own under an address-space cap a little above what the process
# already holds: the conversion's allocations fail, and the failure must come back as a
# limit error (an Exception, a ConversionError) with no page left behind.
MEMORY_CHILD = r"""
import os, resource, sys
import lanternquill
from lanternquill import _native

source, out, entry = sys.argv[1], sys.argv[2], sys.argv[3]
held = int(open("/proc/self/status").read().split("VmSize:")[1].split()[0]) * 1024
resource.setrlimit(resource.RLIMIT_AS, (held + (48 << 20), resource.RLIM_INFINITY))
try:
    if entry == "package":
        lanternquill.convert(source, out)
    else:
        os.mkdir(out)
        _native._convert_json(source, out)
    print("converted")
except lanternquill.LimitExceeded as error:
    print("limit:", error)
except ValueError as error:  # the module's own class for every refusal
    print("limit:" if str(error).startswith("safety limit exceeded: ") else "other:", error)
except BaseException as error:
    print("other:", type(error).__name__, error)
"""


@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="the sanitizer's shadow memory does not fit under an address-space cap")
@pytest.mark.parametrize("name, data, format_name", [
    ("many.svg", b'<svg xmlns="http://www.w3.org/2000/svg">'
     + b'<rect x="1" y="2" width="3" height="4"/>' * 200000 + b"</svg>", "SVG"),
    ("many.html", b"<html><body>" + b"<p>word word word</p>" * 300000 + b"</body></html>", "HTML"),
], ids=["svg", "html"])
@pytest.mark.parametrize("entry", ["package", "module"])
def test_memory_running_out_is_a_limit_of_the_conversion(tmp_path, name, data, format_name, entry):
    source = tmp_path / name
    source.write_bytes(data)
    out = tmp_path / "out"
    done = subprocess.run([sys.executable, "-c", MEMORY_CHILD, str(source), str(out), entry],
                          capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == (f"limit: safety limit exceeded: memory ran out during the {format_name} "
                                   "conversion")
    assert not out.exists() or list(out.iterdir()) == []
