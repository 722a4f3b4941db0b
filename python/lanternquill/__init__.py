"""lanternquill: turns documents of many formats into SVG pages.

The work is done by the native module `lanternquill._native`, whose four functions take a
path or bytes plus keyword options and return JSON text (the transform returns SVG bytes).
"""

from lanternquill._native import _convert_json, _preview_json, _reverse_json, _transform_svg

__all__ = ["_convert_json", "_preview_json", "_reverse_json", "_transform_svg"]
