#!/usr/bin/env python3
"""Writes the German source list langpack/packs/LANG_DE.json from the program's code.

Usage: tools/gen-langpack-source.py [--check] [REPO_ROOT]

Every text the program translates is a German literal handed to FvTr or FvTrFmt. This tool
reads the program's C++ sources (tests, tools, benchmarks and the language library left
out), takes the literal first argument of every such call (adjacent literals joined, a
QStringLiteral(...) around them allowed) and writes the German pack, which maps each text to
itself, sorted. Texts that reach FvTr through a variable are collected where they are
written: a line whose comment is "// fvtr" contributes all of its string literals.

Calls whose first argument is not a literal are listed on stderr, so that their texts can be
marked. With --check nothing is written; the exit code is 1 when the committed list differs
from the code. Python 3 standard library only.
"""

import json
import os
import re
import sys

sys.dont_write_bytecode = True  # keep the source tree clean during builds
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from langpack_common import pack_header  # noqa: E402

SOURCE_EXT = (".cpp", ".h", ".inc")
SKIP_DIRS = {"tests", "tools", "bench", "langpack", ".git", ".ci"}
TR_CALLS = {"FvTr", "FvTrFmt", "FvTrPlural"}
# The translation routines themselves pass their parameter on.
DEFINITIONS = {os.path.join("app", "shell", "FolvaneApp.I18n.cpp"),
               os.path.join("app", "shell", "FolvaneApp.I18n.h")}
LIST_PATH = os.path.join("langpack", "packs", "LANG_DE.json")

_SIMPLE_ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "a": "\a", "b": "\b", "f": "\f",
                   "v": "\v", "\\": "\\", "'": "'", '"': '"', "?": "?"}


class Token:
    __slots__ = ("kind", "text", "line", "value")

    def __init__(self, kind, text, line, value=None):
        self.kind, self.text, self.line, self.value = kind, text, line, value


def decode_escapes(body, where):
    out = []
    i = 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            out.append(c)
            i += 1
            continue
        e = body[i + 1]
        if e in _SIMPLE_ESCAPES:
            out.append(_SIMPLE_ESCAPES[e])
            i += 2
        elif e == "x":
            m = re.match(r"[0-9A-Fa-f]+", body[i + 2:])
            out.append(chr(int(m.group(0), 16)))
            i += 2 + len(m.group(0))
        elif e in "uU":
            n = 4 if e == "u" else 8
            out.append(chr(int(body[i + 2:i + 2 + n], 16)))
            i += 2 + n
        elif e in "01234567":
            m = re.match(r"[0-7]{1,3}", body[i + 1:])
            out.append(chr(int(m.group(0), 8)))
            i += 1 + len(m.group(0))
        else:
            raise ValueError(f"{where}: unknown escape \\{e}")
    return "".join(out)


_TOKEN = re.compile(r"""
    (?P<ws>[ \t\r\f\v]+)
  | (?P<nl>\n)
  | (?P<lcomment>//[^\n]*)
  | (?P<bcomment>/\*.*?\*/)
  | (?P<raw>(?:u8|u|U|L)?R"(?P<delim>[^(\s]{0,16})\((?P<rawbody>.*?)\)(?P=delim)")
  | (?P<string>(?:u8|u|U|L)?"(?P<body>(?:[^"\\\n]|\\.)*)")
  | (?P<char>(?:u8|u|U|L)?'(?:[^'\\\n]|\\.)*')
  | (?P<number>\.?[0-9](?:[0-9A-Za-z_.]|'[0-9A-Za-z]|[eEpP][+-])*)
  | (?P<ident>[A-Za-z_][A-Za-z_0-9]*)
  | (?P<punct>::|->|.)
""", re.VERBOSE | re.DOTALL)


def tokenize(text, path):
    tokens = []
    line = 1
    pos = 0
    while pos < len(text):
        m = _TOKEN.match(text, pos)
        chunk = m.group(0)
        if m.group("raw") is not None:
            tokens.append(Token("string", chunk, line, m.group("rawbody")))
        elif m.group("string") is not None:
            tokens.append(Token("string", chunk, line, decode_escapes(m.group("body"), f"{path}:{line}")))
        elif m.group("lcomment") is not None:
            tokens.append(Token("comment", chunk, line))
        elif m.group("ident") is not None:
            tokens.append(Token("ident", chunk, line))
        elif m.group("punct") is not None:
            tokens.append(Token("punct", chunk, line))
        line += chunk.count("\n")
        pos = m.end()
    return tokens


def literal_argument(code, i):
    """The text of adjacent literals starting at code[i], possibly inside QStringLiteral(),
    when they make up the whole argument; else None."""
    wrapped = code[i].kind == "ident" and code[i].text in ("QStringLiteral", "QString") and \
        i + 1 < len(code) and code[i + 1].text == "("
    if wrapped:
        i += 2
    parts = []
    while i < len(code) and code[i].kind == "string":
        parts.append(code[i].value)
        i += 1
    if not parts:
        return None
    if wrapped:
        if i >= len(code) or code[i].text != ")":
            return None
        i += 1
    if i >= len(code) or code[i].text not in (",", ")"):
        return None
    return "".join(parts)


def collect(root):
    texts = set()
    loose = []
    for folder, dirs, files in os.walk(root):
        rel_folder = os.path.relpath(folder, root)
        dirs[:] = sorted(d for d in dirs
                         if d not in SKIP_DIRS and not d.startswith("build") and not d.startswith("."))
        for name in sorted(files):
            if not name.endswith(SOURCE_EXT):
                continue
            rel = os.path.normpath(os.path.join(rel_folder, name))
            with open(os.path.join(root, rel), encoding="utf-8") as f:
                tokens = tokenize(f.read(), rel)
            marked = {t.line for t in tokens if t.kind == "comment" and t.text[2:].strip() == "fvtr"}
            texts.update(t.value for t in tokens if t.kind == "string" and t.line in marked)
            code = [t for t in tokens if t.kind != "comment"]
            for k, t in enumerate(code):
                if t.kind != "ident" or t.text not in TR_CALLS or k + 1 >= len(code) or \
                        code[k + 1].text != "(":
                    continue
                if k > 0 and code[k - 1].text in ("::", ".", "->"):
                    continue
                text = literal_argument(code, k + 2)
                if text is not None:
                    if text:
                        texts.add(text)
                elif rel not in DEFINITIONS:
                    loose.append(f"{rel}:{t.line}")
    return texts, loose


def render(texts, previous):
    # A text's German plural forms, written by hand, stay while the code uses the text.
    pack = pack_header("de")
    pack["messages"] = {t: previous[t] if isinstance(previous.get(t), dict) else t for t in sorted(texts)}
    return (json.dumps(pack, ensure_ascii=False, indent=2) + "\n").encode("utf-8")


def main(argv):
    args = argv[1:]
    check = "--check" in args
    args = [a for a in args if a != "--check"]
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    texts, loose = collect(root)
    for where in loose:
        sys.stderr.write(f"gen-langpack-source: {where}: FvTr without a literal; mark its texts // fvtr\n")
    path = os.path.join(root, LIST_PATH)
    try:
        with open(path, "rb") as f:
            current = f.read()
    except FileNotFoundError:
        current = None
    previous = {}
    if current:
        previous = json.loads(current.decode("utf-8")).get("messages", {})
    data = render(texts, previous)
    if check:
        if current != data:
            sys.stderr.write(f"gen-langpack-source: {LIST_PATH} differs from the code; "
                             "run tools/gen-langpack-source.py and translate the new texts\n")
            return 1
        return 0
    if current != data:
        with open(path, "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
