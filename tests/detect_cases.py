"""The shared check of the detection tables: an input written to a file reaches a format id.

The tables ask `lanternquill_testing._detect.detect_format`, the detection step of the
convert driver on its own (the same function, reading the same file by name and content),
so a case says the same thing whether or not its format has a converter yet. The convert
call itself is checked once per detection route in test_detect.py.

The test-only module is built with the test suite into lanternquill_testing/ beside the
package directory of each build tree; it must come from the tree that lanternquill itself
was imported from, or the sanitizer run would test the other build's detection."""

import os
import pathlib

from lanternquill import _native

try:
    from lanternquill_testing import _detect
except ImportError as err:  # pragma: no cover - a build without the tests
    raise ImportError(
        "lanternquill_testing._detect is missing: configure with -DLQ_BUILD_TESTS=ON and build "
        "the lq_detect_testing target") from err


def _tree_of(module):
    return pathlib.Path(module.__file__).resolve().parent.parent


if _tree_of(_detect) != _tree_of(_native):
    raise ImportError(
        f"lanternquill_testing._detect comes from {_tree_of(_detect)} but lanternquill._native "
        f"from {_tree_of(_native)}; put one build tree's python directory on PYTHONPATH")


def write_input(tmp_path, data, name="input"):
    """Writes `data` (bytes, or text as UTF-8) to tmp_path/name and returns the path."""
    source = tmp_path / name
    if isinstance(data, str):
        data = data.encode("utf-8")
    source.write_bytes(data)
    return source


def _outcome(call, *args):
    """("format", id) or ("refused", the ValueError's text) of one detection call."""
    try:
        return "format", call(*args)
    except ValueError as err:
        return "refused", str(err)


def _detect_file_and_bytes(source):
    """Detects the file, and its bytes in memory under the same name; the two must agree."""
    from_file = _outcome(_detect.detect_format, source)
    from_memory = _outcome(_detect.detect_format_bytes, str(source), source.read_bytes())
    assert from_memory == from_file, f"detection in memory gave {from_memory}, of the file {from_file}"
    return from_file


def detected_format(tmp_path, data, name="input"):
    """Writes `data` to tmp_path/name and returns the format id that detection chose (from
    the file and, equally, from its bytes in memory)."""
    kind, answer = _detect_file_and_bytes(write_input(tmp_path, data, name))
    if kind == "refused":
        raise AssertionError(f"detection did not choose a format: {answer}")
    return answer


def detection_error(tmp_path, data, name="input"):
    """Writes `data` to tmp_path/name and returns the text of the ValueError with which
    detection refuses it (undetermined, or a name rule whose container is missing), from the
    file and, equally, from its bytes in memory."""
    kind, answer = _detect_file_and_bytes(write_input(tmp_path, data, name))
    if kind == "format":
        raise AssertionError(f"detection chose {answer!r} instead of refusing the input")
    return answer


UNDETERMINED = "unsupported input: cannot determine format for {path} ({ext}); " \
    "specify a recognized file extension or document header"


def undetermined(path, ext="no extension"):
    """The refusal of an input that detection finds no format for."""
    return UNDETERMINED.format(path=os.path.basename(str(path)), ext=ext)
