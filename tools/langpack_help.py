"""Chat and help packs of the language library, and the entries of the resource library:
checks of the sources and their library form. Python 3 standard library only.

Chat packs (langpack/chat/CHAT_<CODE>.json) are checked and written compactly. Help packs
(langpack/help/<code>/: index.json and one page per topic) become a ZIP archive written by
the program's own ZIP writer, with suche.json made from the pages' text, so the search text
can never fall behind a page."""

import html.parser
import json
import os
import re
import subprocess
import unicodedata


class PackError(Exception):
    pass


CHAT_MEMBERS = ["sprache", "stand", "wissen", "fragen", "synonyme", "fachbegriffe", "stoppwoerter",
                "wissensfragen", "grundwortschatz", "smalltalk", "plaudern"]

# The engine's normalised form: lower case, umlauts and ß spelled out, words of letters and
# digits between single blanks.
NORMALISED = re.compile(r"^[a-z0-9\u00e0-\u00ff\u0100-\u024f\u0370-\u03ff\u0400-\u04ff#]+( [a-z0-9\u00e0-\u00ff\u0100-\u024f\u0370-\u03ff\u0400-\u04ff#]+)*$")


def is_normalised(text):
    if unicodedata.normalize("NFC", text) != text:
        return False
    if any(c in text for c in "äöüß"):
        return False
    return bool(NORMALISED.match(text))


def _no_duplicates(pairs):
    seen = {}
    for key, value in pairs:
        if key in seen:
            raise PackError(f"member {key!r} appears twice")
        seen[key] = value
    return seen


def read_json(path):
    with open(path, "rb") as f:
        raw = f.read()
    if raw.startswith(b"\xef\xbb\xbf"):
        raise PackError("starts with a byte-order mark")
    try:
        return json.loads(raw.decode("utf-8"), object_pairs_hook=_no_duplicates)
    except (UnicodeDecodeError, json.JSONDecodeError) as e:
        raise PackError(f"not UTF-8 JSON: {e}") from None


def check_chat_pack(pack, code, topics=None):
    """Raises PackError for a pack the reader would take only in part."""
    if not isinstance(pack, dict):
        raise PackError("not a JSON object")
    order = [m for m in CHAT_MEMBERS if m in pack]
    if list(pack) != order:
        raise PackError(f"members {list(pack)} not in the order {CHAT_MEMBERS}")
    if pack.get("sprache") != code:
        raise PackError(f"\"sprache\" is {pack.get('sprache')!r}, expected {code!r}")
    if not re.fullmatch(r"\d{4}-\d{2}-\d{2}", pack.get("stand", "")):
        raise PackError("\"stand\" is no date YYYY-MM-DD")

    def normalised(where, text):
        if not is_normalised(text):
            raise PackError(f"{where}: {text!r} is not in normalised form")

    for i, e in enumerate(pack.get("wissen", [])):
        if not (isinstance(e, dict) and e.get("titel") and e.get("antwort")):
            raise PackError(f"knowledge entry {i} lacks title or answer")
        if not e.get("fragen"):
            raise PackError(f"knowledge entry {e['titel']!r} has no question")
        for q in e["fragen"]:
            normalised(f"knowledge {e['titel']!r}", q)
        if topics is not None and e.get("hilfe") and e["hilfe"] not in topics:
            raise PackError(f"knowledge {e['titel']!r} names the unknown help topic {e['hilfe']!r}")
        if not e.get("quelle"):
            raise PackError(f"knowledge {e['titel']!r} names no source")
    for key, questions in pack.get("fragen", {}).items():
        if not isinstance(questions, list):
            raise PackError(f"questions of {key!r} are no array")
        if not re.fullmatch(r"[a-z0-9-]+#\d+", key):
            raise PackError(f"question key {key!r} is no topic#section")
        if topics is not None and key.split("#")[0] not in topics:
            raise PackError(f"question key {key!r} names an unknown help topic")
        for q in questions:
            normalised(key, q)
    for group in pack.get("synonyme", []):
        normalised("synonyms", group)
    for rule in pack.get("fachbegriffe", []):
        if not (isinstance(rule, list) and len(rule) == 2):
            raise PackError(f"compound rule {rule!r} is not a pair")
    for member in ("stoppwoerter", "grundwortschatz"):
        normalised(member, pack.get(member, ""))
    ids = set()
    for e in pack.get("plaudern", []):
        if not (isinstance(e, dict) and e.get("id") and e.get("fragen") and e.get("antworten")):
            raise PackError(f"conversation entry {e!r} lacks id, question or answer")
        if e["id"] in ids:
            raise PackError(f"conversation id {e['id']!r} appears twice")
        ids.add(e["id"])
        for q in e["fragen"]:
            normalised(f"conversation {e['id']!r}", q)
    for e in pack.get("plaudern", []):
        for ref in e.get("weiter", []) + ([e["nach"]] if e.get("nach") else []):
            if ref not in ids:
                raise PackError(f"conversation {e['id']!r} refers to the unknown entry {ref!r}")
    return pack


def compact(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":")).encode("utf-8")


class _Text(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.parts = []

    def handle_data(self, data):
        self.parts.append(data)


def page_text(page):
    """The page's text as a reader sees it: every text node in order (title included, no
    comments), white space folded."""
    p = _Text()
    p.feed(page)
    p.close()
    return " ".join("".join(p.parts).split())


PAGE_LINK = re.compile(r'href="hilfe:([^"]*)"')
PAGE_PICTURE = re.compile(r'src="bild:([^"]*)"')


def help_entries(folder, assets=None):
    """The entries of one help pack as (name, bytes), checked: every topic has its page with
    the style comment, every "hilfe:" link names a topic, every "bild:" an asset."""
    index = read_json(os.path.join(folder, "index.json"))
    if not isinstance(index, list) or not index:
        raise PackError("index.json is no non-empty array")
    topics = []
    for t in index:
        if not (isinstance(t, dict) and t.get("id") and t.get("titel") and isinstance(t.get("reihenfolge"), int)):
            raise PackError(f"topic {t!r} lacks id, title or order")
        topics.append(t["id"])
    if len(set(topics)) != len(topics):
        raise PackError("a topic id appears twice")
    if "start" not in topics:
        raise PackError('the topic "start" is missing')
    pages = {}
    for t in index:
        path = os.path.join(folder, t["id"] + ".html")
        if not os.path.exists(path):
            raise PackError(f"topic {t['id']!r} has no page")
        with open(path, encoding="utf-8") as f:
            page = f.read()
        if "<!--HILFE-CSS-->" not in page:
            raise PackError(f"{t['id']}.html lacks the style comment")
        for link in PAGE_LINK.findall(page):
            if link not in topics:
                raise PackError(f"{t['id']}.html links to the unknown topic {link!r}")
        for picture in PAGE_PICTURE.findall(page):
            if assets is not None and picture not in assets:
                raise PackError(f"{t['id']}.html shows the unknown picture {picture!r}")
        pages[t["id"]] = page
    extra = sorted(n for n in os.listdir(folder) if n.endswith(".html") and n[:-5] not in pages)
    if extra:
        raise PackError(f"pages without topic: {extra}")
    search = [{"id": i, "text": page_text(pages[i])} for i in topics]
    entries = [("index.json", compact(index)), ("suche.json", compact(search))]
    entries += [(i + ".html", pages[i].encode("utf-8")) for i in topics]
    return entries, topics


def write_zip(zip_tool, target, entries, scratch):
    """The archive of the entries, in their order, written by the program's ZIP writer."""
    os.makedirs(scratch, exist_ok=True)
    args = [zip_tool, target + ".tmp"]
    for name, data in entries:
        path = os.path.join(scratch, name)
        with open(path, "wb") as f:
            f.write(data)
        args += [name, path]
    subprocess.run(args, check=True)
    with open(target + ".tmp", "rb") as f:
        data = f.read()
    os.remove(target + ".tmp")
    return data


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


def write_library_sources(out_dir, entries, generator):
    """The entries as the export code embeds them: OUT_DIR/entries/<name> for each entry, an
    assembler file that includes them (FvLangPackEntries.S) and the C++ table that names them
    (FvLangPackEntries.inc)."""
    entries_dir = os.path.join(out_dir, "entries")
    os.makedirs(entries_dir, exist_ok=True)
    asm = [f"# Generated by {generator}; do not edit.", '.section .rodata', ""]
    inc = [f"// Generated by {generator}; do not edit.", ""]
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
