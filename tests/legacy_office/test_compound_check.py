"""The directory check that the Word and PowerPoint converters run on their compound file
before reading any stream: the entry count, the length of one path and of all paths, and
stream lengths against the container, each at its edge, in both members' wording."""

import struct

import pytest

from cfb_builder import CompoundFile
from legacy_pages import convert_error

NO_WORD = "invalid input: legacy Word file does not contain a WordDocument stream"
NO_PPT = "invalid input: legacy PowerPoint file lacks a Current User or PowerPoint Document stream"
MEMBERS = {"doc": ("Word", NO_WORD), "ppt": ("PowerPoint", NO_PPT)}


def refuse(tmp_path, data, ext):
    message, written = convert_error(tmp_path, data, name="input." + ext)
    assert written == []
    return message


def deep_chain(cfb, levels, width=31):
    """`levels` nested storages with names of `width` characters; the innermost's index."""
    parent = 0
    for k in range(levels):
        parent = cfb.storage(chr(ord("a") + k % 26) * width, parent=parent)
    return parent


@pytest.mark.lq_slow
@pytest.mark.parametrize("ext", sorted(MEMBERS))
def test_entry_count_edge(tmp_path, ext):
    member, next_message = MEMBERS[ext]
    cfb = CompoundFile()
    for k in range(49999):
        cfb.stream(f"e{k}", b"")
    assert refuse(tmp_path / "fits", cfb.build(), ext) == next_message
    cfb.stream("one more", b"")
    assert refuse(tmp_path / "over", cfb.build(), ext) == (
        f"safety limit exceeded: legacy {member} compound file contains more than 50000 entries")


@pytest.mark.parametrize("ext", sorted(MEMBERS))
def test_one_path_edge(tmp_path, ext):
    member, next_message = MEMBERS[ext]
    # 31 storages and a stream, each "/" and 31 characters: a path of exactly 1024 bytes.
    fits = CompoundFile()
    fits.stream("z" * 31, b"", parent=deep_chain(fits, 31))
    assert refuse(tmp_path / "fits", fits.build(), ext) == next_message
    over = CompoundFile()
    over.stream("z" * 30 + "\u00e9", b"", parent=deep_chain(over, 31))  # one 2-byte character
    assert refuse(tmp_path / "over", over.build(), ext) == (
        f"safety limit exceeded: legacy {member} compound path exceeds 1024 bytes")


def _paths_file(extra_byte):
    """Path texts adding up to 8388608 bytes, or one byte more."""
    cfb = CompoundFile()
    inner = deep_chain(cfb, 31)
    total = 1 + sum(32 * k for k in range(1, 32))  # the root and the chain
    count = (8388608 - total) // 1024
    for k in range(count):
        cfb.stream(f"{k:031d}", b"", parent=inner)
    total += 1024 * count
    # Fill the rest with one stream under the 15th storage (path 480 + "/" + name).
    rest = 8388608 - total
    storage = 15  # node 15 is the 15th storage of the chain
    cfb.stream("p" * (rest - 481 + extra_byte), b"", parent=storage)
    return cfb.build()


@pytest.mark.lq_slow
@pytest.mark.parametrize("ext", sorted(MEMBERS))
def test_all_paths_edge(tmp_path, ext):
    member, next_message = MEMBERS[ext]
    assert refuse(tmp_path / "fits", _paths_file(0), ext) == next_message
    assert refuse(tmp_path / "over", _paths_file(1), ext) == (
        f"safety limit exceeded: legacy {member} compound paths exceed 8388608 bytes")


def _declaring(length_of):
    cfb = CompoundFile()
    cfb.stream("Other", b"x" * 5000)
    cfb.storage("Folder")
    data = bytearray(cfb.build())
    at = data.find("Other".encode("utf-16-le"))
    struct.pack_into("<I", data, at + 0x78, length_of(len(data)))
    folder = data.find("Folder".encode("utf-16-le"))
    struct.pack_into("<I", data, folder + 0x78, 1 << 30)  # storages are never length-tested
    return bytes(data)


@pytest.mark.parametrize("ext", sorted(MEMBERS))
def test_stream_length_edge(tmp_path, ext):
    member, next_message = MEMBERS[ext]
    assert refuse(tmp_path / "fits", _declaring(lambda n: n), ext) == next_message
    assert refuse(tmp_path / "over", _declaring(lambda n: n + 1), ext) == (
        f"invalid input: legacy {member} stream declares more bytes than its container")


def _big_word_file():
    from word97_builder import container, simple_doc
    data = bytearray(container(simple_doc("long text " * 600 + "\r")))
    entry = data.find("WordDocument".encode("utf-16-le"))
    start = struct.unpack_from("<I", data, entry + 0x74)[0]
    return data, start


def test_stream_chain_that_loops_is_refused(tmp_path):
    data, start = _big_word_file()
    struct.pack_into("<I", data, 512 + 4 * (start + 2), start)  # the third sector leads back to the first
    message = refuse(tmp_path, bytes(data), "doc")
    assert message == "invalid input: cannot open legacy Word WordDocument stream: compound file sector chain loops"


def test_stream_chain_that_ends_early_is_refused(tmp_path):
    data, start = _big_word_file()
    struct.pack_into("<I", data, 512 + 4 * (start + 2), 0xFFFFFFFE)
    message = refuse(tmp_path, bytes(data), "doc")
    assert message == "invalid input: legacy Word WordDocument stream ended before its declared size"


def test_directory_chain_that_loops_is_refused(tmp_path):
    data, _ = _big_word_file()
    first_dir = struct.unpack_from("<I", data, 0x30)[0]
    struct.pack_into("<I", data, 512 + 4 * first_dir, first_dir)
    message = refuse(tmp_path, bytes(data), "doc")
    assert message == "invalid input: legacy Word compound file is invalid: compound file sector chain loops"
