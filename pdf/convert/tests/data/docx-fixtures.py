#!/usr/bin/python3
"""Writes the Word fixtures of the DOCX import tests with python-docx.

    docx-fixtures.py OUTDIR              the .docx files
    docx-fixtures.py OUTDIR --reference  also LibreOffice's own PDF of each and, beside this
                                         script, NAME.words: its page count, then pdftotext -raw's
                                         words one a line (the committed references)

Each fixture shows one area: styles and headings, bullets and multi-level numbering, tables
with spans and merges, pictures, links, page breaks. One more, writer.docx, is LibreOffice's own
Word export of docx-writer.fodt (outline numbering, merged cells, a link, a page break); it is
made only where soffice is installed.
"""
import os
import shutil
import struct
import subprocess
import sys
import unicodedata
import zlib

import docx
from docx.enum.text import WD_BREAK
from docx.opc.constants import RELATIONSHIP_TYPE as RT
from docx.oxml import OxmlElement
from docx.oxml.ns import qn
from docx.shared import Pt, RGBColor, Cm


def png(width, height, rgb):
    raw = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))

    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def styles(path):
    d = docx.Document()
    d.core_properties.title = "Quartalsbericht"
    d.add_heading("Quartalsbericht Nord", 0)
    d.add_heading("Umsatz und Kosten", 1)
    p = d.add_paragraph("Der Umsatz stieg im dritten Quartal deutlich. ")
    p.add_run("Fett gesetzt").bold = True
    p.add_run(" und ")
    p.add_run("kursiv gesetzt").italic = True
    r = p.add_run(" in roter Farbe")
    r.font.color.rgb = RGBColor(0xC0, 0, 0)
    p.add_run(".")
    d.add_heading("Ausblick auf das Jahr", 2)
    q = d.add_paragraph("Zitat eines Kunden über die Lieferung.", style="Quote")
    q.add_run(" Nachsatz in Zeichenformat.").style = "Strong"
    big = d.add_paragraph()
    big.add_run("Große Schrift").font.size = Pt(20)
    d.add_paragraph("Rechtsbündiger Schlusssatz.").alignment = 2
    d.save(path)


def numbering_part(d, levels):
    """A new abstract numbering with the given (format, text) levels; its numId."""
    numbering = d.part.numbering_part.element
    abstract_id = str(90 + len(numbering.findall(qn("w:abstractNum"))))
    a = OxmlElement("w:abstractNum")
    a.set(qn("w:abstractNumId"), abstract_id)
    for i, (fmt, text) in enumerate(levels):
        lvl = OxmlElement("w:lvl")
        lvl.set(qn("w:ilvl"), str(i))
        for tag, val in (("w:start", "1"), ("w:numFmt", fmt), ("w:lvlText", text)):
            e = OxmlElement(tag)
            e.set(qn("w:val"), val)
            lvl.append(e)
        ppr = OxmlElement("w:pPr")
        ind = OxmlElement("w:ind")
        ind.set(qn("w:left"), str(720 * (i + 1)))
        ind.set(qn("w:hanging"), "360")
        ppr.append(ind)
        lvl.append(ppr)
        a.append(lvl)
    first_num = numbering.find(qn("w:num"))
    if first_num is not None:
        first_num.addprevious(a)
    else:
        numbering.append(a)
    num_id = str(90 + len(numbering.findall(qn("w:num"))))
    n = OxmlElement("w:num")
    n.set(qn("w:numId"), num_id)
    ref = OxmlElement("w:abstractNumId")
    ref.set(qn("w:val"), abstract_id)
    n.append(ref)
    numbering.append(n)
    return num_id


def numbered(d, text, num_id, level):
    p = d.add_paragraph(text)
    ppr = p._p.get_or_add_pPr()
    numpr = OxmlElement("w:numPr")
    for tag, val in (("w:ilvl", str(level)), ("w:numId", num_id)):
        e = OxmlElement(tag)
        e.set(qn("w:val"), val)
        numpr.append(e)
    ppr.append(numpr)
    return p


def lists(path):
    d = docx.Document()
    d.add_paragraph("Einkaufsliste für die Woche:")
    bullets = numbering_part(d, [("bullet", "\u2022"), ("bullet", "o"), ("bullet", "-")])
    numbered(d, "Brot vom Bäcker", bullets, 0)
    numbered(d, "Milch und Butter", bullets, 0)
    numbered(d, "Vollmilch", bullets, 1)
    numbered(d, "Käse am Stück", bullets, 0)
    d.add_paragraph("Ablauf der Prüfung:")
    multi = numbering_part(d, [("decimal", "%1."), ("decimal", "%1.%2."), ("lowerLetter", "%3)"),
                               ("upperRoman", "%4.")])
    numbered(d, "Anmeldung beim Prüfungsamt", multi, 0)
    numbered(d, "Schriftlicher Teil", multi, 0)
    numbered(d, "Aufgaben lesen", multi, 1)
    numbered(d, "Antworten schreiben", multi, 1)
    numbered(d, "Zuerst die leichten", multi, 2)
    numbered(d, "Dann die schweren", multi, 2)
    numbered(d, "Mündlicher Teil", multi, 0)
    numbered(d, "Vortrag halten", multi, 1)
    d.save(path)


def tables(path):
    d = docx.Document()
    d.add_paragraph("Tabelle der Lieferungen:")
    t = d.add_table(rows=4, cols=3)
    t.style = "Table Grid"
    rows = [["Artikel", "Menge", "Preis"], ["Schrauben", "120", "4,80"], ["Muttern", "80", "2,40"],
            ["Summe", "", "7,20"]]
    for r, row in enumerate(rows):
        for c, text in enumerate(row):
            t.cell(r, c).text = text
    head = t.cell(0, 0).merge(t.cell(0, 1))
    head.text = "Artikel und Menge"
    side = t.cell(1, 2).merge(t.cell(2, 2))
    side.text = "Sammelpreis"
    shaded = t.cell(3, 0)._tc.get_or_add_tcPr()
    shd = OxmlElement("w:shd")
    shd.set(qn("w:fill"), "DDEEFF")
    shaded.append(shd)
    d.add_paragraph("Text nach der Tabelle.")
    d.save(path)


def pictures(path):
    d = docx.Document()
    folder = os.path.dirname(path)
    red = os.path.join(folder, "rot.png")
    blue = os.path.join(folder, "blau.png")
    with open(red, "wb") as f:
        f.write(png(40, 20, (200, 30, 30)))
    with open(blue, "wb") as f:
        f.write(png(16, 16, (30, 30, 200)))
    d.add_paragraph("Ein rotes Bild folgt:")
    d.add_picture(red, width=Cm(4))
    d.add_paragraph("Und ein blaues Bild:")
    d.add_picture(blue, width=Cm(2))
    d.add_paragraph("Ende der Bilder.")
    d.save(path)


def hyperlink(paragraph, url, text):
    rid = paragraph.part.relate_to(url, RT.HYPERLINK, is_external=True)
    h = OxmlElement("w:hyperlink")
    h.set(qn("r:id"), rid)
    r = OxmlElement("w:r")
    t = OxmlElement("w:t")
    t.text = text
    r.append(t)
    h.append(r)
    paragraph._p.append(h)


def links(path):
    d = docx.Document()
    p = d.add_paragraph("Besuchen Sie ")
    hyperlink(p, "https://example.org/bericht", "unsere Seite")
    p.add_run(" oder schreiben Sie ")
    hyperlink(p, "mailto:info@example.org", "eine Nachricht")
    p.add_run(".")
    q = d.add_paragraph("Gefährlich: ")
    hyperlink(q, "JavaScript:alert(1)", "nicht klicken")
    hyperlink(q, "file:///etc/passwd", "lokale Datei")
    d.save(path)


def breaks(path):
    d = docx.Document()
    d.add_paragraph("Erste Seite oben.")
    p = d.add_paragraph("Vor dem Umbruch")
    p.add_run().add_break(WD_BREAK.PAGE)
    p.add_run("nach dem Umbruch")
    d.add_paragraph("Zweite Seite unten.")
    n = d.add_paragraph("Dritte Seite durch Absatzformat.")
    n.paragraph_format.page_break_before = True
    d.add_page_break()
    d.add_paragraph("Vierte Seite.")
    d.save(path)


def writer(path):
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.dirname(path)
    subprocess.run(["soffice", "-env:UserInstallation=file://" + os.path.join(out, "lo-profile"), "--headless",
                    "--convert-to", "docx:MS Word 2007 XML", "--outdir", out, os.path.join(here, "docx-writer.fodt")],
                   check=True, capture_output=True)
    os.replace(os.path.join(out, "docx-writer.docx"), path)


FIXTURES = {"styles": styles, "lists": lists, "tables": tables, "pictures": pictures, "links": links,
            "breaks": breaks}


def words(text):
    return unicodedata.normalize("NFKC", text).split()


def reference(out, name):
    src = os.path.join(out, name + ".docx")
    lo = os.path.join(out, "lo")
    os.makedirs(lo, exist_ok=True)
    subprocess.run(["soffice", "-env:UserInstallation=file://" + os.path.join(out, "lo-profile"), "--headless",
                    "--convert-to", "pdf", "--outdir", lo, src], check=True, capture_output=True)
    pdf = os.path.join(lo, name + ".pdf")
    text = subprocess.run(["pdftotext", "-raw", pdf, "-"], check=True, capture_output=True).stdout.decode("utf-8")
    info = subprocess.run(["pdfinfo", pdf], check=True, capture_output=True).stdout.decode("utf-8")
    pages = next(int(line.split()[1]) for line in info.splitlines() if line.startswith("Pages:"))
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "docx-" + name + ".words"), "w", encoding="utf-8") as f:
        f.write("pages %d\n" % pages)
        for w in words(text):
            f.write(w + "\n")


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    fixtures = dict(FIXTURES)
    if shutil.which("soffice"):
        fixtures["writer"] = writer
    for name, make in fixtures.items():
        make(os.path.join(out, name + ".docx"))
        if "--reference" in sys.argv:
            reference(out, name)


if __name__ == "__main__":
    main()
