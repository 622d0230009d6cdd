#!/usr/bin/env python3
"""Invoices that stress the line-item table, printed to PDF by LibreOffice.

Usage: make-table-invoices.py OUTDIR

Writes NAME.html, NAME.json (the true line items) and, through soffice --headless, NAME.pdf for
each invoice: 150 lines over five pages with the header repeated on every page, subtotal and
group-header rows, a table without rules, right-aligned numbers under left-aligned headers, an
English table, and two invoices of one supplier, the second without bank account and due date.
Deterministic: the same files on every run.
"""
import fcntl
import hashlib
import html
import json
import os
import subprocess
import sys
from decimal import Decimal, ROUND_HALF_UP

ITEMS = [
    ("Schraube M6 verzinkt", "Stk", "C62"),
    ("Montagearbeit Werkstatt", "Std", "HUR"),
    ("Kabel NYM-J 3x1,5", "m", "MTR"),
    ("Zement Sack", "kg", "KGM"),
    ("Dübel Nylon 8 mm", "Stk", "C62"),
    ("Beratung vor Ort", "Std", "HUR"),
    ("Leerrohr flexibel", "m", "MTR"),
    ("Fliesenkleber", "kg", "KGM"),
]

EN_ITEMS = [
    ("Wireless keyboard", "pcs", "C62"),
    ("On-site support", "hrs", "HUR"),
    ("Network cable Cat 6", "m", "MTR"),
    ("Monitor stand", "pcs", "C62"),
]

CENT = Decimal("0.01")


def money(value, english=False):
    s = f"{value.quantize(CENT, ROUND_HALF_UP):,.2f}"
    return s if english else s.replace(",", "_").replace(".", ",").replace("_", ".")


def qty_text(q, english=False):
    s = format(q.normalize(), "f")
    return s if english else s.replace(".", ",")


def make_lines(count, seed, items=ITEMS):
    lines = []
    for i in range(count):
        name, unit, code = items[(i + seed) % len(items)]
        qty = Decimal((i * 7 + seed) % 12 + 1)
        if code in ("MTR", "KGM") and i % 3 == 0:
            qty += Decimal("0.5")
        price = Decimal((i * 37 + seed * 11) % 9000 + 150) / 100
        amount = (qty * price).quantize(CENT, ROUND_HALF_UP)
        rate = Decimal(7) if i % 5 == 4 else Decimal(19)
        lines.append({"description": f"{name} Nr. {i + 1}", "quantity": qty, "unit": unit, "unitCode": code,
                      "price": price, "amount": amount, "vat": rate})
    return lines


STYLE = """
<style>
@page { size: 21cm 29.7cm; margin: 1.8cm 1.8cm 1.8cm 2cm; }
body { font-family: 'DejaVu Sans', sans-serif; font-size: 9pt; }
table.items { border-collapse: collapse; width: 100%; }
table.items td, table.items th { padding: 2pt 4pt; font-size: 9pt; }
table.ruled td, table.ruled th { border: 0.5pt solid #000; }
th { text-align: left; font-weight: bold; }
td.num { text-align: right; }
th.num { text-align: right; }
</style>
"""


def head(title, number, english=False):
    if english:
        return (f"<p>Northwind Supplies Ltd, 12 Harbour Road, Leeds LS1 4AB</p>"
                f"<p>Acme Trading GmbH<br>Lindenstraße 5<br>10115 Berlin</p>"
                f"<h2>{title}</h2><p>Invoice number: {number}<br>Invoice date: 03/14/2024</p>")
    return (f"<p>Muster Handel GmbH · Hauptstraße 1 · 50667 Köln</p>"
            f"<p>Beispielkunde AG<br>Lindenstraße 5<br>10115 Berlin</p>"
            f"<h2>{title}</h2><p>Rechnungsnummer: {number}<br>Rechnungsdatum: 14.03.2024</p>")


def header_row(cols, num_align, widths=None):
    cells = []
    for i, (label, is_num) in enumerate(cols):
        cls = ' align="right"' if is_num and num_align else ' align="left"'
        if widths:
            cls += f' width="{widths[i]}%"'
        cells.append(f"<th{cls}>{html.escape(label)}</th>")
    return "<tr>" + "".join(cells) + "</tr>"


def item_row(pos, line, english=False):
    return ("<tr valign=\"top\">"
            f"<td>{pos}</td><td>{html.escape(line['description'])}</td>"
            f"<td align=\"right\">{qty_text(line['quantity'], english)}</td><td>{line['unit']}</td>"
            f"<td align=\"right\">{money(line['price'], english)}</td>"
            f"<td align=\"right\">{qty_text(line['vat'], english)} %</td>"
            f"<td align=\"right\">{money(line['amount'], english)}</td></tr>")


def totals(lines, english=False):
    net = sum((l["amount"] for l in lines), Decimal(0))
    tax = sum(((l["amount"] * l["vat"] / 100) for l in lines), Decimal(0)).quantize(CENT, ROUND_HALF_UP)
    if english:
        rows = [("Net total", net), ("VAT", tax), ("Total due", net + tax)]
    else:
        rows = [("Nettobetrag", net), ("Umsatzsteuer", tax), ("Rechnungsbetrag", net + tax)]
    body = "".join(f"<tr><td>{k}</td><td align=\"right\">{money(v, english)}</td></tr>" for k, v in rows)
    return f'<br><table align="right" width="40%" cellspacing="0" cellpadding="2">{body}</table>'


DE_COLS = [("Pos.", False), ("Bezeichnung", False), ("Menge", True), ("Einheit", False), ("Einzelpreis", True),
           ("MwSt.", True), ("Betrag", True)]


def doc(body):
    return f"<!DOCTYPE html><html><head><meta charset=\"utf-8\">{STYLE}</head><body>{body}</body></html>"


def long_invoice():
    lines = make_lines(150, 1)
    parts = [head("Rechnung", "RE-2024-0150")]
    for page in range(5):
        if page:
            parts.append('<p style="page-break-before: always">Muster Handel GmbH · Rechnung RE-2024-0150 · '
                         f'Seite {page + 1} von 5</p>')
        rows = "".join(item_row(page * 30 + i + 1, l) for i, l in enumerate(lines[page * 30:page * 30 + 30]))
        parts.append(f'<table class="items ruled" width="100%" border="1" cellspacing="0" cellpadding="3">{header_row(DE_COLS, True)}{rows}</table>')
    parts.append(totals(lines))
    return doc("".join(parts)), lines


def groups_invoice():
    lines = make_lines(12, 3)
    groups = [("Gruppe Material", lines[0:5]), ("Gruppe Arbeit", lines[5:9]), ("Gruppe Zubehör", lines[9:12])]
    rows, pos, running = [], 0, Decimal(0)
    for gi, (name, group) in enumerate(groups):
        group_sum = sum((l["amount"] for l in group), Decimal(0))
        rows.append(f"<tr><td></td><td><b>{name}</b></td><td></td><td></td><td></td><td></td>"
                    f"<td align=\"right\"><b>{money(group_sum)}</b></td></tr>")
        for l in group:
            pos += 1
            rows.append(item_row(pos, l))
            running += l["amount"]
        if gi < len(groups) - 1:
            rows.append(f"<tr><td></td><td>Übertrag</td><td></td><td></td><td></td><td></td>"
                        f"<td align=\"right\">{money(running)}</td></tr>")
    body = head("Rechnung", "RE-2024-0151") + \
        f'<table class="items ruled" width="100%" border="1" cellspacing="0" cellpadding="3">{header_row(DE_COLS, True)}{"".join(rows)}</table>' + totals(lines)
    return doc(body), lines


def norules_invoice():
    lines = make_lines(14, 5)
    rows = "".join(item_row(i + 1, l) for i, l in enumerate(lines))
    body = head("Rechnung", "RE-2024-0152") + \
        f'<table class="items" width="100%" border="0" cellspacing="0" cellpadding="3">{header_row(DE_COLS, True)}{rows}</table>' + totals(lines)
    return doc(body), lines


def rightaligned_invoice():
    lines = make_lines(14, 7)
    cols = [("Pos.", False), ("Bezeichnung", False), ("Menge", True), ("Einheit", False),
            ("Einzelpreis netto", True), ("MwSt.", True), ("Gesamtpreis netto", True)]
    rows = "".join(item_row(i + 1, l) for i, l in enumerate(lines))
    # Wide number columns whose labels stay at the left edge while the numbers sit right.
    widths = [5, 31, 10, 8, 18, 8, 20]
    body = head("Rechnung", "RE-2024-0153") + \
        f'<table class="items" width="100%" border="0" cellspacing="0" cellpadding="3">{header_row(cols, False, widths)}{rows}</table>' + totals(lines)
    return doc(body), lines


def english_invoice():
    lines = make_lines(12, 2, EN_ITEMS)
    for l in lines:
        l["vat"] = Decimal(20)
    cols = [("Item", False), ("Description", False), ("Qty", True), ("Unit", False), ("Unit price", True),
            ("VAT", True), ("Amount", True)]
    rows = "".join(item_row(i + 1, l, True) for i, l in enumerate(lines))
    body = head("Invoice", "INV-2024-0154", True) + \
        f'<table class="items ruled" width="100%" border="1" cellspacing="0" cellpadding="3">{header_row(cols, True)}{rows}</table>' + totals(lines, True)
    return doc(body), lines


def supplier_invoice(number, date, with_bank):
    lines = make_lines(3, 4)
    rows = "".join(item_row(i + 1, l) for i, l in enumerate(lines))
    foot = ("<p>Zahlbar bis 13.04.2024 ohne Abzug.</p>"
            "<p>Muster Handel GmbH · USt-IdNr. DE136695976</p>"
            "<p>IBAN DE02 1203 0000 0000 2020 51 · BIC BYLADEM1001</p>") if with_bank else \
        "<p>Muster Handel GmbH · USt-IdNr. DE136695976</p>"
    body = (f"<p>Muster Handel GmbH · Hauptstraße 1 · 50667 Köln</p>"
            f"<p>Beispielkunde AG<br>Lindenstraße 5<br>10115 Berlin</p>"
            f"<h2>Rechnung Nr. {number} vom {date}</h2>"
            f'<table class="items ruled" width="100%" border="1" cellspacing="0" cellpadding="3">'
            f"{header_row(DE_COLS, True)}{rows}</table>" + totals(lines) + foot)
    return doc(body), lines


INVOICES = {
    "table-long-150": long_invoice,
    "table-groups": groups_invoice,
    "table-norules": norules_invoice,
    "table-rightaligned": rightaligned_invoice,
    "table-english": english_invoice,
    # Two invoices of one supplier: the first shows its bank account and due date, the second
    # neither (for the supplier memory).
    "supplier-first": lambda: supplier_invoice("RE-2024-0201", "14.03.2024", True),
    "supplier-second": lambda: supplier_invoice("RE-2024-0202", "02.05.2024", False),
}


def truth(lines):
    return [{"description": l["description"], "quantity": str(l["quantity"]), "unit": l["unitCode"],
             "price": str(l["price"]), "amount": str(l["amount"]), "vat": str(l["vat"])} for l in lines]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = os.path.abspath(sys.argv[1])
    os.makedirs(out, exist_ok=True)
    with open(__file__, "rb") as f:
        stamp = hashlib.sha256(f.read()).hexdigest()
    with open(os.path.join(out, ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        stamp_file = os.path.join(out, ".stamp")
        if os.path.exists(stamp_file) and open(stamp_file).read() == stamp:
            return
        make(out)
        with open(stamp_file, "w") as f:
            f.write(stamp)


def make(out):
    sources = []
    for name, build in INVOICES.items():
        text, lines = build()
        with open(os.path.join(out, name + ".html"), "w", encoding="utf-8") as f:
            f.write(text)
        with open(os.path.join(out, name + ".json"), "w", encoding="utf-8") as f:
            json.dump({"lines": truth(lines)}, f, ensure_ascii=False, indent=1)
        sources.append(os.path.join(out, name + ".html"))
    # A private profile: a shared one is locked by any other soffice running on the machine.
    subprocess.run(["soffice", "-env:UserInstallation=file://" + os.path.join(out, "lo-profile"), "--headless",
                    "--infilter=HTML (StarWriter)", "--convert-to", "pdf:writer_pdf_Export", "--outdir", out]
                   + sources, check=True, stdout=subprocess.DEVNULL)
    missing = [s for s in sources if not os.path.exists(s[:-5] + ".pdf")]
    if missing:
        sys.exit("not converted: " + ", ".join(missing))


if __name__ == "__main__":
    main()
