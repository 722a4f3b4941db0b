"""The shared check of the detection tables: an input written to a file reaches a format id.

Most converters are still to come, so a call can end with the "no converter" message,
which names the id that detection chose; a format whose converter exists converts
instead, and the report names the id. Any other outcome is a failure that shows what the
call said."""

import json

from lanternquill import _native

NO_CONVERTER_PREFIX = "unsupported input: no converter for format '"
NO_CONVERTER_SUFFIX = "' in this build"


def detected_format(tmp_path, data, name="input"):
    """Writes `data` (bytes or text) to tmp_path/name, converts it and returns the format
    id that detection chose."""
    source = tmp_path / name
    if isinstance(data, str):
        data = data.encode("utf-8")
    source.write_bytes(data)
    try:
        report = json.loads(_native._convert_json(source, tmp_path / "out"))
    except ValueError as err:
        message = str(err)
        if message.startswith(NO_CONVERTER_PREFIX) and message.endswith(NO_CONVERTER_SUFFIX):
            return message[len(NO_CONVERTER_PREFIX):-len(NO_CONVERTER_SUFFIX)]
        raise AssertionError(f"detection did not choose a format: {message}") from err
    return report["source_format"]
