"""Table helpers of the API and configuration file tests, imported by the test modules
(a module of its own: test folders each have a conftest, so "conftest" names no one file)."""


def cells_after(texts, last_header):
    """The table cells after the header cell `last_header` (perhaps clipped), in reading order."""
    for i, text in enumerate(texts):
        if same_cells([text], [last_header]):
            return texts[i + 1:]
    raise ValueError(f"no header cell {last_header!r} in {texts!r}")


def same_cells(shown, expected):
    """Whether the shown cells are the expected ones. Summary tables wrap a cell too wide for
    its column, at a space or, for a long word, inside it, and texts() joins the lines with
    spaces (a line feed in a cell breaks its line too): the cells are compared without their
    white space."""
    if len(shown) != len(expected):
        return False
    return all("".join(s.split()) == "".join(e.split()) for s, e in zip(shown, expected))


def widened(text):
    """The same YAML with every indentation doubled; a sequence entry's dash is followed by
    three spaces so that the members of a mapping inside it stay aligned."""
    out = []
    for line in text.splitlines():
        body = line.lstrip(" ")
        indent = len(line) - len(body)
        if body.startswith("- "):
            body = "-   " + body[2:]
        out.append(" " * (2 * indent) + body)
    return "\n".join(out) + "\n"
