"""The native module's calls with their inputs and outputs handled, returning its text.

What the typed API (`lanternquill._api`) and the command share: bytes input written to a
private temporary file for the call, the output directory made and what a failed call left
in it removed, and the catalog module that detects formats. Nothing here needs dataclasses,
pathlib or typing at run time, so a command that converts or detects one file starts with
the native module and this alone; the typed results are built from the text by `_api`.
"""

from __future__ import annotations

import os

from lanternquill import _native
from lanternquill.errors import call_translated

# Set by type checkers: the names below are for annotations only.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from types import ModuleType
    from typing import Any, Sequence

    from lanternquill._api import InputLike, PathLike


class Input:
    """A path as given, or bytes written to a private temporary file for the call."""

    def __init__(self, source: InputLike, filename: str | None) -> None:
        self._tmpdir: str | None = None
        if isinstance(source, (bytes, bytearray, memoryview)):
            import tempfile

            self._tmpdir = tempfile.mkdtemp(prefix="lanternquill-")
            self.path: str = os.path.join(self._tmpdir, safe_filename(filename))
            with open(self.path, "xb") as f:
                f.write(bytes(source))
        else:
            if filename is not None:
                raise TypeError("filename is only taken with bytes input")
            self.path = os.fspath(source)
            if not isinstance(self.path, str):
                raise TypeError(f"input path must be str, not {type(self.path).__name__}")

    def __enter__(self) -> Input:
        return self

    def __exit__(self, *exc: object) -> None:
        if self._tmpdir is not None:
            import shutil

            shutil.rmtree(self._tmpdir, ignore_errors=True)


def safe_filename(filename: str | None) -> str:
    """The file name bytes input is given for detection: a plain name, never a path."""
    if filename is None:
        return "input"
    if not isinstance(filename, str):
        raise TypeError(f"filename must be str, not {type(filename).__name__}")
    name = os.path.basename(filename)
    if name in ("", ".", "..") or "\0" in name or name != filename:
        raise ValueError(f"filename must be a plain file name, not {filename!r}")
    return name


def stencil_list(paths: Sequence[PathLike] | None) -> list[str] | None:
    if paths is None:
        return None
    if isinstance(paths, (str, bytes)) or hasattr(paths, "__fspath__"):
        raise TypeError("stencil_paths must be a sequence of paths, not a single path")
    return [os.fspath(p) for p in paths]


def clean_failed_output(folder: str, created: bool) -> None:
    """Removes what a failed call left: the folder it created, or the files it wrote."""
    import re
    import shutil

    if created:
        shutil.rmtree(folder, ignore_errors=True)
        return
    try:
        names = os.listdir(folder)
    except OSError:
        return
    for name in names:
        if re.fullmatch(r"(page-\d{4,}\.svg|conversion\.json|\.tmp[A-Za-z0-9]{6})", name):
            try:
                os.unlink(os.path.join(folder, name))
            except OSError:
                pass


def convert_json(input: InputLike, output_directory: PathLike, filename: str | None = None,
                 stencil_paths: Sequence[PathLike] | None = None, **options: Any) -> str:
    """The convert call: the module's report text. `options` are the module's keyword options.

    The output directory is created when it is absent; a failure raises the package's
    exception and leaves no partial output behind.
    """
    out = os.fspath(output_directory)
    if not isinstance(out, str):
        raise TypeError(f"output_directory must be str, not {type(out).__name__}")
    stencils = stencil_list(stencil_paths)
    with Input(input, filename) as source:
        # One mkdir for the usual new folder; an existing folder or missing parents are
        # looked at only when it fails.
        created = False
        try:
            os.mkdir(out)
            created = True
        except OSError:
            if not os.path.isdir(out):
                os.makedirs(out)
                created = True
        try:
            text: str = call_translated(lambda: _native._convert_json(
                source.path, out, stencil_paths=stencils, **options))
        except BaseException as error:
            # The module's own refusal of a non-empty directory touched nothing in it.
            if not (isinstance(error, ValueError) and str(error).endswith("output directory must be empty")):
                clean_failed_output(out, created)
            raise
    return text


def transform_svg(svg_bytes: bytes | bytearray, **switches: Any) -> bytes:
    """The transform call: the rewritten SVG text."""
    result: bytes = call_translated(lambda: _native._transform_svg(svg_bytes, **switches))
    return result


_catalog_module: ModuleType | None = None


def catalog() -> ModuleType:
    """The catalog module, a second module of the native library."""
    global _catalog_module
    if _catalog_module is None:
        import importlib.machinery
        import importlib.util

        name = "lanternquill._catalog"
        path = _native.__file__
        assert path is not None
        loader = importlib.machinery.ExtensionFileLoader(name, path)
        spec = importlib.util.spec_from_file_location(name, path, loader=loader)
        assert spec is not None
        module = importlib.util.module_from_spec(spec)
        loader.exec_module(module)
        _catalog_module = module
    return _catalog_module


def detect(input: InputLike, filename: str | None = None) -> str:
    """The format id a convert call would detect for the input ("pdf", "csv", ...)."""
    found = catalog()
    if isinstance(input, (bytes, bytearray, memoryview)):
        name = safe_filename(filename)
        data = bytes(input)
        return call_translated(lambda: str(found.detect_format_bytes(name, data)))
    if filename is not None:
        raise TypeError("filename is only taken with bytes input")
    return call_translated(lambda: str(found.detect_format(input)))
