"""lanternquill: turns documents of many formats into SVG pages.

The typed API::

    import lanternquill
    report = lanternquill.convert("report.pdf", "out/report")
    for page in report.pages:
        print(page.path, page.width_points, page.height_points)

`convert`, `preview`, `reverse`, `transform`, `detect` and `formats` sit on the native
module `lanternquill._native`, whose four functions (re-exported here as they are) take a
path or bytes plus keyword options and return JSON text. Failures raise a
`ConversionError` subclass. The command line is ``python3 -m lanternquill`` (installed as
``lanternquill``); batch conversion of trees is `lanternquill.batch`.
"""

from lanternquill._native import _convert_json, _preview_json, _reverse_json, _transform_svg
# Set by type checkers; importing typing here would cost the start it saves.
TYPE_CHECKING = False

if TYPE_CHECKING:
    from lanternquill._api import (
        FormatInfo,
        InputLike,
        Page,
        PathLike,
        Report,
        ReverseReport,
        convert,
        detect,
        formats,
        preview,
        reverse,
        transform,
    )
from lanternquill.errors import (
    ConversionError,
    FileError,
    InvalidInput,
    LimitExceeded,
    ReaderError,
    Unsupported,
)

__version__ = "2.0.0"

__all__ = [
    "__version__",
    "convert",
    "preview",
    "reverse",
    "transform",
    "detect",
    "formats",
    "Report",
    "Page",
    "ReverseReport",
    "FormatInfo",
    "InputLike",
    "PathLike",
    "ConversionError",
    "InvalidInput",
    "Unsupported",
    "LimitExceeded",
    "FileError",
    "ReaderError",
    "_convert_json",
    "_preview_json",
    "_reverse_json",
    "_transform_svg",
]

# The typed API is loaded on first use: its imports (dataclasses, pathlib, typing) double the
# start of a process that only wants the native module, as a one-file command does.
_API_NAMES = frozenset({"FormatInfo", "InputLike", "Page", "PathLike", "Report", "ReverseReport", "convert",
                        "detect", "formats", "preview", "reverse", "transform"})


def __getattr__(name: str) -> object:
    if name in _API_NAMES:
        from lanternquill import _api

        value = getattr(_api, name)
        globals()[name] = value
        return value
    raise AttributeError(f"module 'lanternquill' has no attribute {name!r}")


def __dir__() -> list[str]:
    return sorted(set(globals()) | _API_NAMES)
