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
