"""Hostile LaTeX, each conversion in a process of its own, its time a ratio to a small twin
converted in the same run and its peak memory (VmHWM) read from the process itself:

- the math mark bytes 0x01 to 0x04 in the input, which once made the reader walk its text
  for ever: each ends as fast as a twin holding the harmless byte 0x05, the bytes dropped
  with a notice;
- a display of 30,000 rows ends at the page cap after the pages it may have, with its pages
  made and handed on as each is full, not laid out first on one page;
- one piece of a display that alone needs more nodes than a page may hold is refused as a
  limit before it is drawn."""

import pytest

from conversion_alone import SANITIZED, assert_peak_within, convert_alone, ratio

NOTICE = "LaTeX input held the control characters U+0001 to U+0004, which TeX does not accept; they were dropped"


PLACES = {
    "after a begin": lambda b: b"\\begin{t}\\" + b,
    "before a begin": lambda b: b"\\" + b + b"\\begin{m}",
    "in a paragraph": lambda b: b"\\documentclass{article}\n\\begin{document}\nText \\" + b + b" more.\n\\end{document}\n",
    "in inline math": lambda b: b"\\documentclass{article}\n\\begin{document}\nText $x" + b + b"y$ more.\n\\end{document}\n",
    "in a display": lambda b: b"\\begin{document}\nText.\n\\[\n a " + b + b" b\n\\]\nEnd.\n\\end{document}\n",
    "in a heading": lambda b: b"\\begin{document}\n\\section{A " + b + b" B}\nText.\n\\end{document}\n",
}


@pytest.mark.parametrize("byte", [b"\x01", b"\x02", b"\x03", b"\x04"], ids=lambda b: f"0x{b[0]:02x}")
@pytest.mark.parametrize("place", list(PLACES))
def test_math_mark_bytes_in_the_input_end_as_fast_as_their_twin(tmp_path, place, byte):
    twin = convert_alone(tmp_path, "twin.tex", PLACES[place](b"\x05"))
    mark = convert_alone(tmp_path, "mark.tex", PLACES[place](byte))
    assert ratio(mark, twin, "cpu_seconds") <= 20
    assert mark["peak_over_import_mib"] <= twin["peak_over_import_mib"] + 16
    # The file converts with the notice, or (with nothing else to show) is refused as
    # empty; no byte of a mark reaches a page.
    if "error" in mark:
        assert mark["error"] == "ValueError: invalid input: LaTeX document contains no renderable content"
    else:
        assert NOTICE in mark["warnings"]


def test_both_eleven_byte_fuzz_inputs_end(tmp_path):
    for byte in (b"\x01", b"\x03"):
        result = convert_alone(tmp_path, f"h{byte[0]}.tex", b"\\begin{t}\\" + byte)
        assert result["cpu_seconds"] < 5 and NOTICE in result["warnings"]


def align(rows):
    body = "\\\\\n".join(f"a_{{{i}}} &= b_{{{i}}}" for i in range(rows))
    return ("\\documentclass{article}\n\\begin{document}\nBefore.\n\\begin{align}" + body +
            "\\end{align}\nAfter.\n\\end{document}\n").encode()


def test_a_display_of_many_rows_ends_at_the_page_cap(tmp_path):
    twin = convert_alone(tmp_path, "twin.tex", align(300), max_pages=40)
    assert twin["pages"] == 11
    big = convert_alone(tmp_path, "big.tex", align(30000), max_pages=40)
    assert big["error"] == ("ValueError: safety limit exceeded: the LaTeX conversion needs more pages than "
                            "max_pages allows (40)")
    # A hundred times the rows is read and parsed whole, but only the pages the cap allows
    # are laid out; the tree of 30,000 rows is what the memory holds. (About 8 times the twin's
    # floor in the plain build; the sanitizer runtime slows the large parse half as much again.)
    assert ratio(big, twin, "cpu_seconds") <= (45 if SANITIZED else 30)
    assert_peak_within(big, 128)


def test_a_piece_larger_than_a_page_may_hold_is_refused_before_it_is_drawn(tmp_path):
    def fraction(terms):
        numerator = "\n".join("+".join(f"a_{{{i}}}" for i in range(k, min(k + 500, terms)))
                              for k in range(0, terms, 500))
        return ("\\begin{document}\n\\[\\frac{" + numerator + "}{b}\\]\n\\end{document}\n").encode()
    twin = convert_alone(tmp_path, "twin.tex", fraction(1000))
    assert twin["pages"] == 1
    big = convert_alone(tmp_path, "big.tex", fraction(100000))
    assert big["error"] == ("ValueError: safety limit exceeded: a display formula needs more than 262144 drawing "
                            "nodes on one page")
    assert ratio(big, twin, "cpu_seconds") <= 30
    assert_peak_within(big, 200)
