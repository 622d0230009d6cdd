#!/usr/bin/python3
"""Judges the built help and chat packs with outside tools.

Usage: help_packs_oracle.py SOURCE_DIR BUILD_DIR

- every page passes `tidy -errors -q`; every "hilfe:" link names a topic of index.json and
  every "bild:" picture is an entry of HELP_ASSETS; every topic has a page in both languages;
- each suche.json text equals the page's text (lxml text_content, white space folded);
- hunspell (de_DE, en_US) knows every word of the pages outside the product vocabulary
  (langpack/help/vocabulary-<lang>.txt);
- jq counts the same entries the pack check accepts; every chat text is in normalised form;
- pcre2test compiles every compound rule and pattern and finds its intended example.
Under CI=true a missing tool fails; otherwise its check is skipped with a note."""

import io
import json
import os
import re
import shutil
import subprocess
import sys
import zipfile

import lxml.html

SOURCE, BUILD = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(SOURCE, "tools"))
sys.dont_write_bytecode = True
import langpack_help  # noqa: E402

ENTRIES = os.path.join(BUILD, "langpack", "generated", "entries")
RESOURCES = os.path.join(BUILD, "langpack", "resources", "entries")
failures = []


def fail(text):
    failures.append(text)


def tool(name):
    if shutil.which(name):
        return True
    if os.environ.get("CI") == "true":
        fail(f"{name} is missing")
    else:
        print(f"note: {name} missing, its check skipped")
    return False


def read(path):
    with open(path, "rb") as f:
        return f.read()


assets = set(zipfile.ZipFile(io.BytesIO(read(os.path.join(RESOURCES, "HELP_ASSETS")))).namelist())
packs = {}
for lang in ("de", "en"):
    z = zipfile.ZipFile(io.BytesIO(read(os.path.join(ENTRIES, "HELP_" + lang.upper()))))
    for info in z.infolist():
        if info.compress_type != zipfile.ZIP_DEFLATED:
            fail(f"HELP_{lang.upper()}/{info.filename} is not deflated")
    packs[lang] = {n: z.read(n).decode("utf-8") for n in z.namelist()}

topic_sets = {}
for lang, entries in packs.items():
    index = json.loads(entries["index.json"])
    topics = [t["id"] for t in index]
    topic_sets[lang] = topics
    search = {s["id"]: s["text"] for s in json.loads(entries["suche.json"])}
    for t in topics:
        page = entries.get(t + ".html")
        if page is None:
            fail(f"{lang}: topic {t} has no page")
            continue
        for link in re.findall(r'href="hilfe:([^"]*)"', page):
            if link not in topics:
                fail(f"{lang}/{t}: link to unknown topic {link}")
        for pic in re.findall(r'src="bild:([^"]*)"', page):
            if pic not in assets:
                fail(f"{lang}/{t}: picture {pic} is not in HELP_ASSETS")
        text = " ".join(lxml.html.document_fromstring(page).text_content().split())
        if search.get(t) != text:
            fail(f"{lang}/{t}: suche.json text differs from the page text")
        if tool("tidy"):
            r = subprocess.run(["tidy", "-errors", "-q"], input=page.encode("utf-8"), capture_output=True)
            if r.returncode >= 2:
                fail(f"{lang}/{t}: tidy: {r.stderr.decode('utf-8', 'replace').strip()}")
if topic_sets["de"] != topic_sets["en"]:
    fail("the help packs list different topics")

# Spelling: the prose only; command switches, key names and code stay out.
for lang, dictionary in (("de", "de_DE"), ("en", "en_US")):
    if not tool("hunspell"):
        break
    with open(os.path.join(SOURCE, "langpack", "help", f"vocabulary-{lang}.txt"), encoding="utf-8") as f:
        known = {w.strip() for w in f if w.strip() and not w.startswith("#")}
    text = []
    for t in topic_sets[lang]:
        doc = lxml.html.document_fromstring(packs[lang][t + ".html"])
        for el in doc.iter("code", "kbd"):
            el.drop_tree()
        text.append(doc.text_content())
    words = re.findall(r"[^\W\d_]+(?:[-'’][^\W\d_]+)*", "\n".join(text))
    r = subprocess.run(["hunspell", "-d", dictionary, "-l"], input="\n".join(words), capture_output=True, text=True)
    unknown = sorted(set(r.stdout.split()) - known)
    if r.returncode != 0 or unknown:
        fail(f"hunspell {dictionary}: unknown words {unknown} {r.stderr.strip()}")

# Chat packs.
examples = {
    r"\be[- ](rechnung|rechnungen|invoice|invoicing|mail|mails)\b": "die e-rechnung",
    r"\be[- ](invoice|invoices|invoicing|rechnung|mail|mails)\b": "an e-invoice",
    r"\bpdf[-/ ]?(a|ua|x)\b": "ein pdf/a",
    r"\bfactur[- ]x\b": "factur-x",
    r"\bleitweg[- ]id\b": "leitweg-id",
    r"\ben[- ]?16931\b": "en 16931",
    r"\bzusamen": "zusamenfuegen",
    r"\bpasword\b": "pasword setzen",
    r"\brecogni[sz]": "recognize",
    r"\bcolou?r": "color",
}
for lang in ("de", "en"):
    path = os.path.join(ENTRIES, "CHAT_" + lang.upper())
    pack = json.loads(read(path))
    try:
        langpack_help.check_chat_pack(pack, lang, set(topic_sets[lang]))
    except langpack_help.PackError as e:
        fail(f"CHAT_{lang.upper()}: {e}")
    if tool("jq"):
        for member in ("wissen", "fragen", "synonyme", "fachbegriffe", "plaudern"):
            r = subprocess.run(["jq", f".{member} | length", path], capture_output=True, text=True)
            if int(r.stdout.strip() or -1) != len(pack[member]):
                fail(f"CHAT_{lang.upper()}: jq counts {r.stdout.strip()} {member}, the pack check {len(pack[member])}")
    cases = [(p, examples.get(p)) for p, _ in pack["fachbegriffe"]]
    cases.append((pack["wissensfragen"], " was ist eine xrechnung " if lang == "de" else " what is an xrechnung "))
    for name, pattern in pack.get("smalltalk", {}).items():
        cases.append((pattern, None))
    if tool("pcre2test"):
        for pattern, example in cases:
            # pcre2test trims subject lines: blanks are written as escapes.
            subject = example.replace(" ", "\\x20") if example else ""
            script = "/" + pattern.replace("/", "\\/") + "/utf\n" + ((subject + "\n") if example else "\n")
            r = subprocess.run(["pcre2test"], input=script, capture_output=True, text=True)
            if "Failed:" in r.stdout or "error" in r.stdout.lower():
                fail(f"CHAT_{lang.upper()}: pattern {pattern!r} does not compile: {r.stdout.strip()}")
            elif example and " 0: " not in r.stdout:
                fail(f"CHAT_{lang.upper()}: pattern {pattern!r} misses {example!r}")
            elif example is None and pattern in dict(pack["fachbegriffe"]):
                fail(f"CHAT_{lang.upper()}: compound rule {pattern!r} has no example in this test")

for f in failures:
    print("FAIL:", f)
print(f"{len(failures)} failures")
sys.exit(1 if failures else 0)
