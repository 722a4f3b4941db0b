"""Byte counts as people write them ("512M", "2G"), read the same way by the command and the
batch runner."""

from __future__ import annotations

__all__ = ["parse_size"]


def parse_size(text: str) -> int:
    """A byte count with an optional K, M, G or T suffix (powers of 1024): "512M", "2G"."""
    units = {"": 1, "K": 1 << 10, "M": 1 << 20, "G": 1 << 30, "T": 1 << 40}
    value = text.strip().upper().removesuffix("B").removesuffix("I")
    suffix = value[-1:] if value[-1:] in units and value[-1:] != "" else ""
    number = value[: len(value) - len(suffix)] if suffix else value
    if not number.isdigit():
        raise ValueError(f"not a size: {text!r} (expected a number of bytes with an optional K, M, G or T)")
    return int(number) * units[suffix]
