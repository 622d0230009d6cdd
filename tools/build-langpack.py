#!/usr/bin/env python3
"""Builds the entries of the language library from its pack source folder.

Usage: tools/build-langpack.py PACKS_DIR OUT_DIR

PACKS_DIR holds one source file per language pack, LANG_<CODE>.json (pretty-printed, as
people edit them). Every pack is checked and written to OUT_DIR/entries/ in the form the
library serves: compact UTF-8 JSON without a byte-order mark, non-ASCII characters stored
directly, members in their fixed order. OUT_DIR also receives the entry index FVLIB_INDEX,
an assembler file that embeds every entry (FvLangPackEntries.S) and the C++ table that
names them (FvLangPackEntries.inc).

A pack is refused, and the build fails, when its header does not match its language, when
a message is not a non-empty string, when a translation's format placeholders differ from
those of its German source text, or when the German pack maps a text to anything but
itself. Chat and help packs are not built yet. Python 3 standard library only.
"""

import json
import os
import re
import sys

sys.dont_write_bytecode = True  # keep the source tree clean during builds
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from langpack_common import LANGUAGES, LANGUAGE_BY_CODE, pack_header, placeholders  # noqa: E402

PACK_FILE = re.compile(r"^LANG_([A-Z]{2,3})\.json$")


class PackError(Exception):
    pass


def _no_duplicates(pairs):
    seen = {}
    for key, value in pairs:
        if key in seen:
            raise PackError(f"member {key!r} appears twice")
        seen[key] = value
    return seen


PLURAL_CATEGORIES = {"zero", "one", "two", "few", "many", "other"}


def read_pack(path, code):
    try:
        with open(path, "rb") as f:
            raw = f.read()
        if raw.startswith(b"\xef\xbb\xbf"):
            raise PackError("starts with a byte-order mark")
        pack = json.loads(raw.decode("utf-8"), object_pairs_hook=_no_duplicates)
    except (UnicodeDecodeError, json.JSONDecodeError) as e:
        raise PackError(f"not UTF-8 JSON: {e}") from None
    if not isinstance(pack, dict):
        raise PackError("not a JSON object")
    header = pack_header(code)
    expected = list(header) + ["messages"]
    if list(pack) != expected:
        raise PackError(f"members {list(pack)}, expected {expected}")
    for key, value in header.items():
        if pack[key] != value:
            raise PackError(f"{key!r} is {pack[key]!r}, expected {value!r}")
    messages = pack["messages"]
    if not isinstance(messages, dict):
        raise PackError('"messages" is not an object')
    for key, value in messages.items():
        if not key:
            raise PackError("an empty source text")
        # A text with a count may give plural forms: an object of CLDR categories, "other"
        # required; the German "other" form is the source text itself.
        if isinstance(value, dict):
            if "other" not in value or not set(value) <= PLURAL_CATEGORIES:
                raise PackError(f"{key!r}: plural forms need \"other\" and only {sorted(PLURAL_CATEGORIES)}")
            forms = value
        else:
            forms = {"other": value}
        for category, text in forms.items():
            if not isinstance(text, str) or not text:
                raise PackError(f"{key!r}: translation missing or not a string")
            if code == "de" and category == "other":
                if text != key:
                    raise PackError(f"{key!r}: the German pack maps a text to itself only")
            elif placeholders(text) != placeholders(key):
                raise PackError(f"{key!r}: placeholders {placeholders(text)} differ from the "
                                f"German text's {placeholders(key)}")
    return pack


def compact(pack):
    text = json.dumps(pack, ensure_ascii=False, separators=(",", ":"))
    return text.encode("utf-8")


def write_if_changed(path, data):
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except FileNotFoundError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def asm_string(path):
    return '"' + path.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    packs_dir, out_dir = argv[1], argv[2]
    entries_dir = os.path.join(out_dir, "entries")
    os.makedirs(entries_dir, exist_ok=True)

    found = {}
    errors = []
    for name in sorted(os.listdir(packs_dir)):
        m = PACK_FILE.match(name)
        code = m.group(1).lower() if m else None
        if not m or code not in LANGUAGE_BY_CODE:
            errors.append(f"{name}: not a language pack of a shipped language (LANG_<CODE>.json)")
            continue
        try:
            found["LANG_" + code.upper()] = compact(read_pack(os.path.join(packs_dir, name), code))
        except PackError as e:
            errors.append(f"{name}: {e}")
    if errors:
        for e in errors:
            sys.stderr.write(f"build-langpack: {e}\n")
        return 1

    # The index lists the entries present, in the order of the language table.
    names = [f"{prefix}_{code.upper()}" for prefix in ("LANG", "CHAT", "HELP")
             for code, *_ in LANGUAGES]
    names = [n for n in names if n in found]
    entries = [("FVLIB_INDEX", "".join(n + "\n" for n in names).encode("ascii"))]
    entries += [(n, found[n]) for n in names]

    asm = ["# Generated by tools/build-langpack.py; do not edit.",
           '.section .rodata', ""]
    inc = ["// Generated by tools/build-langpack.py; do not edit.", ""]
    for i, (name, data) in enumerate(entries):
        path = os.path.abspath(os.path.join(entries_dir, name))
        write_if_changed(path, data)
        sym = f"fvlib_entry_{i}"
        asm += [f".globl {sym}", f".hidden {sym}", f".globl {sym}_end", f".hidden {sym}_end",
                ".balign 16", f"{sym}:", f".incbin {asm_string(path)}", f"{sym}_end:", ""]
        inc += [f'extern "C" const unsigned char {sym}[];',
                f'extern "C" const unsigned char {sym}_end[];']
    asm.append('.section .note.GNU-stack,"",@progbits')
    inc += ["", "namespace {", "const TfvLibEntry kFvLibEntries[] = {"]
    inc += [f'  {{u"{name}", fvlib_entry_{i}, fvlib_entry_{i}_end}},'
            for i, (name, _) in enumerate(entries)]
    inc += ["};", "}  // namespace", ""]
    write_if_changed(os.path.join(out_dir, "FvLangPackEntries.S"), ("\n".join(asm) + "\n").encode())
    write_if_changed(os.path.join(out_dir, "FvLangPackEntries.inc"), "\n".join(inc).encode())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
