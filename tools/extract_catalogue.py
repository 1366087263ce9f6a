#!/usr/bin/env python3
"""Builds catalogue/catalogue_data.cpp from the list of interface texts.

Usage:
  extract_catalogue.py LIST.md worksheet OUT.txt
      writes the entries that still need an English text, one per line,
      numbered, in the list's order.
  extract_catalogue.py LIST.md build ENGLISH.txt WORDED.txt OUT.cpp
      ENGLISH.txt holds "N|text" lines for the worksheet numbers;
      WORDED.txt holds "N|key|english" lines for the entries whose
      key the list describes in words (numbered by their order in the list).

Texts use the escapes \\r, \\n, \\\\ and \\" and nothing else.
"""
import re
import sys

START = "The entries, grouped by the parts of the system that pass their keys."
END = "**Edge cases worth testing**"


def unescape(s):
    out = []
    i = 0
    while i < len(s):
        c = s[i]
        if c == "\\" and i + 1 < len(s):
            n = s[i + 1]
            if n == "r":
                out.append("\r")
            elif n == "n":
                out.append("\n")
            elif n == "\\":
                out.append("\\")
            elif n == '"':
                out.append('"')
            else:
                raise ValueError("unknown escape in %r" % s)
            i += 2
            continue
        out.append(c)
        i += 1
    return "".join(out)


def read_quoted(line, pos):
    """line[pos] is the opening quote; returns (raw text, index after close)."""
    assert line[pos] == '"'
    i = pos + 1
    while i < len(line):
        if line[i] == "\\":
            i += 2
            continue
        if line[i] == '"':
            return line[pos + 1:i], i + 1
        i += 1
    raise ValueError("unterminated text: %r" % line)


def parse(path):
    text = open(path, encoding="utf-8").read()
    begin = text.index(START)
    # The first list of entries after the start line.
    end = text.index(END, begin)
    entries = []  # (key or None, english or None, words)
    for line in text[begin:end].split("\n"):
        if not line.startswith("- "):
            continue
        body = line[2:]
        if body.startswith('"'):
            raw, after = read_quoted(body, 0)
            key = unescape(raw)
            rest = body[after:]
            english = None
            m = re.search(r"English: ", rest)
            if m:
                tail = rest[m.end():]
                if tail.startswith('"'):
                    eraw, _ = read_quoted(tail, 0)
                    english = unescape(eraw)
                elif tail.startswith("the key itself"):
                    english = key
                else:
                    raise ValueError("odd English part: %r" % line)
            entries.append((key, english, None))
        else:
            entries.append((None, None, body))
    return entries


def escape(s):
    return (s.replace("\\", "\\\\").replace('"', '\\"')
             .replace("\r", "\\r").replace("\n", "\\n"))


def cpp_literal(s):
    out = escape(s)
    # A "?" after a "?" is written "\?", so no "??" sequence reads as a
    # trigraph (compilers warn about them even where they are ignored).
    res = []
    for c in out:
        if c == "?" and res and res[-1].endswith("?"):
            res.append("\\?")
        else:
            res.append(c)
    return '"' + "".join(res) + '"'


def main():
    entries = parse(sys.argv[1])
    mode = sys.argv[2]
    if mode == "worksheet":
        with open(sys.argv[3], "w", encoding="utf-8") as f:
            n = 0
            w = 0
            for key, english, words in entries:
                if words is not None:
                    w += 1
                    f.write("W%d\t%s\n" % (w, words))
                elif english is None:
                    n += 1
                    f.write("%d\t%s\n" % (n, escape(key)))
        return
    english_lines = {}
    for line in open(sys.argv[3], encoding="utf-8"):
        line = line.rstrip("\n")
        if not line.strip() or line.startswith("#"):
            continue
        num, txt = line.split("|", 1)
        english_lines[int(num)] = unescape(txt)
    worded = {}
    for line in open(sys.argv[4], encoding="utf-8"):
        line = line.rstrip("\n")
        if not line.strip():
            continue
        num, key, txt = line.split("|", 2)
        worded[int(num)] = (unescape(key), unescape(txt))
    rows = []
    n = 0
    w = 0
    for key, english, words in entries:
        if words is not None:
            w += 1
            key, english = worded[w]
        elif english is None:
            n += 1
            english = english_lines[n]
        rows.append((key, english))
    keys = [k for k, _ in rows]
    if len(set(keys)) != len(keys):
        dup = sorted({k for k in keys if keys.count(k) > 1})
        raise SystemExit("duplicate keys: %r" % dup)
    if n != len(english_lines):
        raise SystemExit("worksheet has %d lines, list needs %d" % (len(english_lines), n))
    with open(sys.argv[5], "w", encoding="utf-8", newline="\n") as f:
        f.write(HEADER)
        for key, english in rows:
            if english == key:
                f.write("    {%s, nullptr},\n" % cpp_literal(key))
            else:
                f.write("    {%s,\n     %s},\n" % (cpp_literal(key), cpp_literal(english)))
        f.write(FOOTER)
    print("%d entries" % len(rows))


HEADER = """// The built-in interface texts: each entry is the Japanese wording that the
// code passes to TranslateText/TranslateTextW, and its English text (nullptr:
// the English text is the key itself).
//
// The file was generated once by tools/extract_catalogue.py and is maintained
// by hand since. Keys are byte-exact: half-width katakana, U+3000 spaces,
// full-width brackets and leading or trailing spaces are part of a key.
//
// The executable is named "runner" in every key that names it (it has no
// ".exe" on Linux); the code passes those keys through the constants of
// catalogue/text_catalogue.h, so key and use stay in step.
#include "catalogue/catalogue_data.h"

namespace catalogue_data {

const CatalogueEntry kEntries[] = {
"""

FOOTER = """};

const size_t kEntryCount = sizeof(kEntries) / sizeof(kEntries[0]);

}  // namespace catalogue_data
"""

if __name__ == "__main__":
    main()
