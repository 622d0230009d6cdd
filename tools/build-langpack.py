#!/usr/bin/env python3
"""Builds the entries of the language library from its pack source folder.

Usage: tools/build-langpack.py PACKS_DIR OUT_DIR [--chat DIR] [--help DIR --zip TOOL [--assets DIR]]

PACKS_DIR holds one source file per language pack, LANG_<CODE>.json (pretty-printed, as
people edit them). Every pack is checked and written to OUT_DIR/entries/ in the form the
library serves: compact UTF-8 JSON without a byte-order mark, non-ASCII characters stored
directly, members in their fixed order. OUT_DIR also receives the entry index FVLIB_INDEX,
an assembler file that embeds every entry (FvLangPackEntries.S) and the C++ table that
names them (FvLangPackEntries.inc).

A pack is refused, and the build fails, when its header does not match its language, when
a message is not a non-empty string, when a translation's format placeholders differ from
those of its German source text, or when the German pack maps a text to anything but
itself.

With --chat, DIR holds the chat packs CHAT_<CODE>.json; with --help, DIR holds one folder per
language (index.json and a page per topic), zipped by TOOL, the program's ZIP writer; --assets
names the folder of the help pictures that pages may show. Their checks are in
langpack_help.py. Python 3 standard library only.
"""

import json
import os
import re
import sys

sys.dont_write_bytecode = True  # keep the source tree clean during builds
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from langpack_common import LANGUAGES, LANGUAGE_BY_CODE, pack_header, placeholders  # noqa: E402
import langpack_help  # noqa: E402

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


def options(argv):
    """Positional arguments and the --name VALUE options."""
    positional, named = [], {}
    i = 1
    while i < len(argv):
        if argv[i].startswith("--") and i + 1 < len(argv):
            named[argv[i][2:]] = argv[i + 1]
            i += 2
        else:
            positional.append(argv[i])
            i += 1
    return positional, named


def help_and_chat(named, out_dir, found, errors):
    """Adds the HELP_ and CHAT_ entries of the languages that have sources."""
    topics = {}
    help_dir = named.get("help")
    if help_dir:
        assets = None
        if named.get("assets"):
            assets = set(os.listdir(named["assets"]))
        for code in sorted(os.listdir(help_dir)):
            if not os.path.isdir(os.path.join(help_dir, code)):
                continue  # the spelling vocabularies beside the language folders
            if code not in LANGUAGE_BY_CODE:
                errors.append(f"help/{code}: not a shipped language")
                continue
            try:
                entries, topics[code] = langpack_help.help_entries(os.path.join(help_dir, code), assets)
                found["HELP_" + code.upper()] = langpack_help.write_zip(
                    named["zip"], os.path.join(out_dir, "HELP_" + code.upper() + ".zip"), entries,
                    os.path.join(out_dir, "help-scratch", code))
            except (langpack_help.PackError, OSError) as e:
                errors.append(f"help/{code}: {e}")
    chat_dir = named.get("chat")
    if chat_dir:
        for name in sorted(os.listdir(chat_dir)):
            m = re.match(r"^CHAT_([A-Z]{2,3})\.json$", name)
            code = m.group(1).lower() if m else None
            if not m or code not in LANGUAGE_BY_CODE:
                errors.append(f"chat/{name}: not a chat pack of a shipped language (CHAT_<CODE>.json)")
                continue
            try:
                pack = langpack_help.read_json(os.path.join(chat_dir, name))
                langpack_help.check_chat_pack(pack, code, topics.get(code))
                found["CHAT_" + code.upper()] = langpack_help.compact(pack)
            except langpack_help.PackError as e:
                errors.append(f"chat/{name}: {e}")


def main(argv):
    positional, named = options(argv)
    if len(positional) != 2 or ("help" in named and "zip" not in named):
        sys.stderr.write(__doc__)
        return 2
    packs_dir, out_dir = positional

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
    help_and_chat(named, out_dir, found, errors)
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

    langpack_help.write_library_sources(out_dir, entries, "tools/build-langpack.py")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
