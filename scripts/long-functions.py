#!/usr/bin/env python3
"""List C++ functions longer than a number of lines (default 120), longest first.

Usage: scripts/long-functions.py [--min N] [--top N] [PATH ...]   (default paths: src bindings)

Each output line is "LINES<TAB>NAME<TAB>FILE:FIRST-LAST", counted from the line where the
function's name stands to its closing brace. The scan is textual: comments, string and
character literals and preprocessor lines are blanked, then every brace that follows a
parameter list (not a control statement, a call or a lambda) opens a function body.
"""
import argparse
import os
import re
import sys

CONTROL = {"if", "for", "while", "switch", "catch", "return", "sizeof", "decltype", "alignof", "noexcept"}
WORD_BEFORE = re.compile(r"(operator\s*(\(\)|\[\]|[^\s\w(]+)|~?[A-Za-z_]\w*)(\s*::\s*~?[A-Za-z_]\w*)*$")
QUALIFIERS = ("const", "noexcept", "override", "final", "mutable")


def blank(text):
    """Comments, literals and preprocessor lines replaced by spaces (newlines kept)."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            j = i
            while j < n and not (text[j] == "\n" and text[j - 1] != "\\"):
                j += 1
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
            continue
        if c == "\n":
            line_start = True
            out.append(c)
            i += 1
            continue
        if not c.isspace():
            line_start = False
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            k = text.find("(", i + 2)
            delim = ")" + text[i + 2 : k] + '"'
            j = text.find(delim, k)
            j = n if j < 0 else j + len(delim)
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == '"' or (c == "'" and (not (i > 0 and text[i - 1].isalnum()) or char_prefix(text, i))):
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(" " * (j - i))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def char_prefix(text, i):
    """Whether the quote at text[i] follows a character literal's prefix (u8, u, U, L)."""
    for p in ("u8", "u", "U", "L"):
        k = i - len(p)
        if k >= 0 and text.startswith(p, k) and not (k > 0 and (text[k - 1].isalnum() or text[k - 1] == "_")):
            return True
    return False


def pairs(s):
    """For every closing bracket, the index of its opening one."""
    opener = {")": "(", "}": "{", "]": "["}
    stacks = {"(": [], "{": [], "[": []}
    match = {}
    for i, c in enumerate(s):
        if c in stacks:
            stacks[c].append(i)
        elif c in opener and stacks[opener[c]]:
            match[i] = stacks[opener[c]].pop()
    return match


def is_word_char(c):
    return c.isalnum() or c == "_"


def back(s, i):
    """The index of the last non-space character before i, or -1."""
    i -= 1
    while i >= 0 and s[i].isspace():
        i -= 1
    return i


def skip_qualifiers(s, k):
    """Steps back from s[k] over trailing qualifiers and a trailing return type."""
    while k >= 0:
        word = next((q for q in QUALIFIERS if s.endswith(q, 0, k + 1) and not is_word_char(s[k - len(q)])), None)
        if word:
            k = back(s, k - len(word) + 1)
        elif s[k] == "&":
            k = back(s, k)
        else:
            break
    # "-> Type" before the brace
    j = k
    while j >= 0 and (s[j].isalnum() or s[j] in "_:<>,*& \n\t"):
        if s[j] == ">" and j > 0 and s[j - 1] == "-":
            return back(s, j - 1)
        j -= 1
    return k


def function_name(s, match, brace):
    """The name of the function whose body opens at s[brace], or None."""
    k = skip_qualifiers(s, back(s, brace))
    while k >= 0 and s[k] == ")":
        start = match.get(k, -1)
        if start < 0:
            return None
        b = back(s, start)
        if b < 0 or s[b] in "])":
            return None  # a lambda, or a call
        m = WORD_BEFORE.search(s, max(0, b - 200), b + 1)
        if not m:
            return None
        name = re.sub(r"\s+", "", m.group(0))
        if name in CONTROL:
            return None
        r = back(s, m.start())
        if r >= 0 and (s[r] == "," or (s[r] == ":" and s[r - 1] != ":")):
            # A constructor's member initializers: step back over them to the constructor.
            while r >= 0 and s[r] == ",":
                r = back(s, r)
                if r >= 0 and s[r] in ")}":
                    r = back(s, match.get(r, 0))
                    m2 = WORD_BEFORE.search(s, max(0, r - 200), r + 1)
                    r = back(s, m2.start()) if m2 else r
            if r < 0 or s[r] != ":":
                return None
            k = back(s, r)
            continue
        return name, m.start()
    return None


def scan(path, minimum):
    with open(path, encoding="utf-8", errors="replace") as f:
        s = blank(f.read())
    match = pairs(s)
    close_of = {v: k for k, v in match.items() if s[k] == "}"}
    found = []
    i = s.find("{")
    while i >= 0:
        named = function_name(s, match, i)
        end = close_of.get(i)
        if named is None or end is None:
            i = s.find("{", i + 1)
            continue
        name, at = named
        first = s.count("\n", 0, at) + 1
        last = s.count("\n", 0, end) + 1
        if last - first + 1 > minimum:
            found.append((last - first + 1, name, path, first, last))
        i = s.find("{", end + 1)
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--min", type=int, default=120, help="list functions longer than this many lines")
    parser.add_argument("--top", type=int, help="list only this many, the longest")
    parser.add_argument("paths", nargs="*", default=["src", "bindings"])
    args = parser.parse_args()
    found = []
    for root in args.paths:
        if os.path.isfile(root):
            found.extend(scan(root, args.min))
            continue
        for folder, dirs, files in os.walk(root):
            dirs.sort()
            for name in sorted(files):
                if name.endswith((".cpp", ".hpp", ".cc", ".h")):
                    found.extend(scan(os.path.join(folder, name), args.min))
    found.sort(key=lambda r: (-r[0], r[2], r[3]))
    if args.top is not None:
        found = found[: args.top]
    for lines, name, path, first, last in found:
        print(f"{lines}\t{name}\t{path}:{first}-{last}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
