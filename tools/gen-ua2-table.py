#!/usr/bin/env python3
"""Writes pdf/structure/Folvane.UA2Table.cpp: the containment rules of the PDF/UA-2 checks.

Source: the containment lists of the tagging design text (for every parent type the child
types it may hold; every other of the 49 child types is a forbidden row), with the rows for
non-grouping parents, at-most-one children, parents without direct content and the structure
tree root. The script checks the row counts before it writes anything.
Usage: python3 tools/gen-ua2-table.py  (from the repository root)
"""
import sys

CHILDREN = ("Annot Art Artifact Aside BibEntry BlockQuote Caption Code Document DocumentFragment Em FENote "
            "Figure Form Formula H Hn Index L LBody LI Lbl Link Note P Part Quote RB RP RT Reference Ruby Sect "
            "Span Strong Sub TBody TD TFoot TH THead TOC TOCI TR Table Title WP WT Warichu").split()
assert len(CHILDREN) == 49

ALLOWED = {
    "Annot": "Annot Art Artifact Aside BibEntry BlockQuote Caption Code DocumentFragment Em FENote Figure Form Formula H Hn L Lbl Link Note P Part Quote Reference Ruby Sect Span Strong Sub Table Title Warichu",
    "Art": "Annot Artifact Aside BlockQuote Caption Code DocumentFragment FENote Figure Form Formula H Hn Index L Lbl Link Note P Part Reference Sect TOC Table Title",
    "Aside": "Annot Art Artifact BlockQuote Caption Code Document DocumentFragment FENote Figure Form Formula H Hn Index L Lbl Link Note P Part Reference Sect TOC Table",
    "BibEntry": "Annot Artifact BibEntry Em FENote Figure Form Formula Lbl Link Note P Part Quote Reference Ruby Span Strong Sub Warichu",
    "BlockQuote": "Annot Art Artifact BlockQuote Caption Code Document DocumentFragment FENote Figure Form Formula H Hn Index L Lbl Link Note P Part Reference Sect TOC Table",
    "Caption": "Annot Art Artifact Aside BibEntry BlockQuote Code DocumentFragment Em FENote Figure Form Formula H Hn Index L Lbl Link Note P Part Quote Reference Ruby Sect Span Strong Sub Table Warichu",
    "Code": "Annot Art Artifact Aside BibEntry BlockQuote Caption Code DocumentFragment Em FENote Figure Form Formula Index L Lbl Link Note P Part Quote Reference Ruby Sect Span Strong Sub Table Warichu",
    "Document": "Annot Art Artifact Aside BlockQuote Code Document DocumentFragment FENote Figure Form Formula H Hn Index L Link Note P Part Sect TOC Table Title",
    "DocumentFragment": "Annot Art Artifact Aside BlockQuote Code Document DocumentFragment FENote Figure Form Formula H Hn Index L Link Note P Part Sect TOC Table Title",
    "Em": "Annot Artifact BibEntry Code Em FENote Figure Form Formula Lbl Link Note Quote Reference Ruby Span Strong Sub Warichu",
    "FENote": "Annot Art Artifact Aside BibEntry BlockQuote Caption Code DocumentFragment Em FENote Figure Form Formula Index L Lbl Link Note P Part Quote Reference Ruby Sect Span Strong Sub Table Warichu",
    "Figure": "Annot Art Artifact Aside BibEntry BlockQuote Caption Code Em FENote Figure Form Formula H Hn Index L Lbl Link Note P Part Quote Reference Ruby Sect Span Strong Sub Table Warichu",
    "Form": "Artifact BibEntry Caption Code FENote Figure Formula L Lbl Note Part Reference Table",
    "Formula": "Annot Artifact Aside BibEntry BlockQuote Caption Code Em FENote Figure Form Formula H Hn Index L Lbl Link Note P Part Quote Reference Ruby Span Strong Sub Table Warichu",
    "H": "Annot Artifact BibEntry Code Em FENote Figure Form Formula Lbl Link Note Quote Reference Ruby Sect Span Strong Sub Warichu",
    "Index": "Annot Artifact Caption FENote Figure Formula H Hn L Note P Part Reference Sect Table",
    "L": "Artifact Caption L LI",
    "LBody": "Annot Art Artifact Aside BibEntry BlockQuote Caption Code Em FENote Figure Form Formula H Hn Index L Link Note P Part Quote Reference Ruby Sect Span Strong Sub Table Warichu",
    "LI": "Artifact LBody Lbl",
    "Lbl": "Annot Artifact BibEntry Code Em FENote Figure Form Formula Link Note Quote Reference Ruby Span Strong Sub Warichu",
    "Link": "Annot Art Artifact Aside BibEntry BlockQuote Caption Code DocumentFragment Em FENote Figure Form Formula H Hn L Lbl Link Note P Part Quote Reference Ruby Sect Span Strong Sub Table Title Warichu",
    "P": "Annot Artifact BibEntry Code Em FENote Figure Form Formula L Lbl Link Note Quote Reference Ruby Span Strong Sub Table Warichu",
    "Quote": "Annot Artifact BibEntry Code Em FENote Figure Form Formula Lbl Link Note Quote Reference Ruby Span Strong Sub Warichu",
    "RB": "Annot Artifact Em Form Link Quote Reference Span Strong Sub",
    "Ruby": "RB RP RT",
    "Sect": "Annot Art Artifact Aside BlockQuote Caption Code DocumentFragment FENote Figure Form Formula H Hn Index L Lbl Link Note P Part Reference Sect TOC Table Title",
    "Sub": "Annot Artifact BibEntry Code Em FENote Figure Form Formula L Lbl Link Note Quote Reference Ruby Span Strong Warichu",
    "TBody": "Artifact TR",
    "TD": "Annot Art Artifact BibEntry Code Em FENote Figure Form Formula H Hn Index L Lbl Link Note P Quote Reference Ruby Sect Span Strong Table Warichu",
    "TOC": "Artifact Caption Part TOC TOCI",
    "TOCI": "Annot Artifact Lbl P Reference TOC",
    "TR": "Artifact TD TH",
    "Table": "Artifact Caption TBody TFoot THead TR",
    "Title": "Annot Artifact Aside BibEntry Caption Code Em FENote Figure Form Formula L Lbl Link Note P Part Quote Reference Ruby Span Strong Table Warichu",
    "Warichu": "WP WT",
}
SAME = {"Hn": "H", "Note": "FENote", "RP": "RB", "RT": "RB", "Reference": "Link", "Span": "Quote", "Strong": "Quote",
        "TFoot": "TBody", "TH": "TD", "THead": "TBody", "WP": "RB", "WT": "RB"}
for parent, like in SAME.items():
    ALLOWED[parent] = ALLOWED[like]

NON_GROUP = {
    "Annot": "Aside BlockQuote Caption-2 DocumentFragment Form H Hn L P Part Reference Table Title",
    "Caption": "DocumentFragment",
    "Code": "DocumentFragment",
    "FENote": "Caption-2 DocumentFragment",
    "Figure": "Sub",
    "Form": "Code Figure Formula L Part Reference Table",
    "Link": "Aside BlockQuote Caption-2 DocumentFragment Form H Hn L P Part Table Title",
    "Note": "DocumentFragment",
    "Reference": "Aside BlockQuote Caption-2 DocumentFragment Form H Hn L P Part Table Title",
}
AT_MOST = [
    ("Art Artifact Aside BlockQuote Figure Formula LBody", "Caption H"),
    ("Caption Document DocumentFragment Sect TD TH", "H"),
    ("Code Form Index L Note TOC Title", "Caption"),
    ("H Hn", "Sect"),
    ("Table", "Caption TFoot THead"),
]
GROUP_AT_MOST = ["Annot", "FENote", "Link", "Reference"]
NO_CONTENT = "Art Document DocumentFragment Index L Sect TBody TFoot THead TOC TOCI TR Table".split()
ROOT_NOT = ("Annot Art Artifact Aside BibEntry BlockQuote Caption Code Div DocumentFragment Em FENote Figure Form "
            "Formula H Hn Index L LBody LI Lbl Link NonStruct Note P Part Private Quote RB RP RT Reference Ruby Sect "
            "Span Strong Sub TBody TD TFoot TH THead TOC TOCI TR Table Title WP WT Warichu").split()


def rows():
    t = {}
    t["NotContain"] = [f"{p}|{c}|Table 5. {p}-{c}-1" for p in sorted(ALLOWED) for c in CHILDREN
                       if c not in ALLOWED[p].split()]
    t["NonGroup"] = []
    for p, kids in NON_GROUP.items():
        for k in kids.split():
            c, _, n = k.partition("-")
            t["NonGroup"].append(f"{p}|{c}|Table 5. {p}-{c}-{n or 1}")
    t["AtMost"] = [f"{p}|{c}|Table 5. {p}-{c}-1" for ps, cs in AT_MOST for p in ps.split() for c in cs.split()]
    t["GroupAtMost"] = [f"{p}|Caption|Table 5. {p}-Caption-1" for p in GROUP_AT_MOST]
    t["NoContent"] = [f"{p}|Table 5. {p}-content-1" for p in NO_CONTENT]
    t["RootNot"] = [f"{c}|Table 5. StructTreeRoot-{c}-1" for c in ROOT_NOT]
    t["RootDocument"] = ["Document|Table 5. StructTreeRoot-Document-1"]
    return t


EXPECTED = {"NotContain": 1461, "NonGroup": 50, "AtMost": 32, "GroupAtMost": 4, "NoContent": 13, "RootNot": 51,
            "RootDocument": 1}


def main():
    t = rows()
    for name, count in EXPECTED.items():
        if len(t[name]) != count:
            sys.exit(f"{name}: {len(t[name])} rows, expected {count}")
    out = ["// Generated by tools/gen-ua2-table.py from the containment lists of the tagging design text;",
           "// do not edit. Rows: parent|child|identifier (content and root rows: type|identifier).",
           '#include "pdf/structure/Folvane.UA2Table.h"', ""]
    for name in EXPECTED:
        out.append(f"const char* const kUA2{name}Rules[] = {{")
        out += [f'    "{r}",' for r in t[name]]
        out.append("};")
        out.append(f"const int32_t kUA2{name}RuleCount = {len(t[name])};")
        out.append("")
    with open("pdf/structure/Folvane.UA2Table.cpp", "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
