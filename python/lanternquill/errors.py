"""The exceptions of the package.

The native module raises ``ValueError``, ``OSError`` or ``RuntimeError`` whose text begins
with a fixed prefix naming the kind of failure ("invalid input: ", "unsupported input: ",
"safety limit exceeded: ", "I/O error: ", "PDF error: " ...). The package raises the same
text as a `ConversionError` subclass chosen from that prefix; each subclass also derives
from the class the module raises, so ``except ValueError`` keeps working.

>>> import lanternquill
>>> try:
...     lanternquill.convert(b"", "/tmp/lanternquill-doc-empty")
... except lanternquill.ConversionError as error:
...     print(type(error).__name__, error.kind)
Unsupported unsupported
"""

from __future__ import annotations

# Set by type checkers: the names below are for annotations only, and importing typing
# would cost a process that only wants the native module a third of its start.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Callable, TypeVar

    _R = TypeVar("_R")

__all__ = [
    "ConversionError",
    "InvalidInput",
    "Unsupported",
    "LimitExceeded",
    "FileError",
    "ReaderError",
    "error_kind",
]


class ConversionError(Exception):
    """A conversion refused or failed; ``str(error)`` is the module's message.

    ``kind`` names the failure ("invalid", "unsupported", "limit", "io" or "reader") and
    ``detail`` is the message after its fixed prefix.
    """

    kind: str = "error"
    prefix: str = ""

    @property
    def message(self) -> str:
        """The whole message, prefix included (the same as ``str(error)``)."""
        return str(self.args[0]) if self.args else ""

    @property
    def detail(self) -> str:
        """The message without its fixed prefix."""
        text = self.message
        return text[len(self.prefix):] if self.prefix and text.startswith(self.prefix) else text


class InvalidInput(ConversionError, ValueError):
    """The input or an option is malformed, empty or inconsistent ("invalid input: ...")."""

    kind = "invalid"
    prefix = "invalid input: "


class Unsupported(ConversionError, ValueError):
    """The input is of a kind this build refuses or cannot tell ("unsupported input: ...")."""

    kind = "unsupported"
    prefix = "unsupported input: "


class LimitExceeded(ConversionError, ValueError):
    """A safety budget was exceeded ("safety limit exceeded: ..."); the message names the limit."""

    kind = "limit"
    prefix = "safety limit exceeded: "


class FileError(ConversionError, OSError):
    """A file could not be read or written ("I/O error: ...")."""

    kind = "io"
    prefix = "I/O error: "


class ReaderError(ConversionError, RuntimeError):
    """A PDF, XML, ZIP or JSON reader refused the input ("PDF error: ...", "XML error: " ...)."""

    kind = "reader"


_BY_PREFIX: tuple[tuple[str, type[ConversionError]], ...] = (
    (InvalidInput.prefix, InvalidInput),
    (Unsupported.prefix, Unsupported),
    (LimitExceeded.prefix, LimitExceeded),
    (FileError.prefix, FileError),
    ("PDF error: ", ReaderError),
    ("XML error: ", ReaderError),
    ("ZIP error: ", ReaderError),
    ("JSON error: ", ReaderError),
)

# The class the module raises for each kind; a subclass is only chosen when the module's
# exception is of that class, so an unrelated ValueError is never relabelled.
_BASE_OF: dict[type[ConversionError], type[Exception]] = {
    InvalidInput: ValueError,
    Unsupported: ValueError,
    LimitExceeded: ValueError,
    FileError: OSError,
    ReaderError: RuntimeError,
}


def classify(error: BaseException) -> type[ConversionError] | None:
    """The `ConversionError` subclass for an exception of the native module, or None."""
    if isinstance(error, ConversionError):
        return type(error)
    if not error.args or not isinstance(error.args[0], str):
        return None
    text = error.args[0]
    for prefix, cls in _BY_PREFIX:
        if text.startswith(prefix) and isinstance(error, _BASE_OF[cls]):
            return cls
    return None


def error_kind(error: BaseException) -> str:
    """The kind of a failure: "invalid", "unsupported", "limit", "io", "reader" or "error"."""
    cls = classify(error)
    return cls.kind if cls is not None else "error"


def translate(error: BaseException) -> BaseException:
    """The package's exception for an exception of the native module (the same when none fits)."""
    cls = classify(error)
    if cls is None or isinstance(error, ConversionError):
        return error
    mapped = cls(error.args[0])
    for note in getattr(error, "__notes__", ()):
        mapped.add_note(note)
    return mapped


def call_translated(function: Callable[[], _R]) -> _R:
    """Runs `function`, raising the package's exception for a failure of the module."""
    try:
        return function()
    except (ValueError, OSError, RuntimeError) as error:
        mapped = translate(error)
        if mapped is error:
            raise
        raise mapped.with_traceback(error.__traceback__) from None
