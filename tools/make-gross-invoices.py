#!/usr/bin/env python3
"""Builds small invoices with gross prices (VAT included) into OUTDIR, printed by LibreOffice.

Each invoice has its truth as a UBL file (net line amounts, VAT breakdown, totals and a cash
rounding line) and a PDF that shows gross amounts only:
- "tabelle": a line-item table with a header row, rates 7 % and 19 % mixed;
- "frei": rows without a header (description, quantity, gross price, gross amount), one rate.
Lines are drawn from a fixed seed so that the gross line amounts add up exactly to the gross
total; then converting each gross amount back to net gives the XML's net amount to the cent.

OUTDIR/manifest.tsv lists name, layout, PDF path and UBL path.
"""

import html
import random
import subprocess
import sys
import tempfile
from decimal import ROUND_HALF_UP, Decimal
from pathlib import Path

CENT = Decimal("0.01")
ITEMS = ["Kaffeebohnen Espresso", "Teekanne Porzellan", "Milchschaeumer", "Wasserfilter Kartusche",
         "Bio Hafermilch", "Kakaopulver Dose", "Servietten Packung", "Glaskaraffe", "Zuckerwuerfel",
         "Kaffeetassen Set", "Reinigungstabletten", "Keksmischung"]


def money(value, comma=True):
    text = f"{value:,.2f}"
    return text.replace(",", "X").replace(".", ",").replace("X", ".") if comma else text


def r2(value):
    return value.quantize(CENT, rounding=ROUND_HALF_UP)


def draw(rng, rates):
    """Lines (name, qty, net price, rate, net, gross) whose gross amounts add up to the gross total."""
    while True:
        lines = []
        for i in range(rng.randint(2, 5)):
            qty = rng.choice([1, 1, 2, 3, 5])
            gross_price = Decimal(rng.randint(150, 9000)) / 100
            rate = rng.choice(rates)
            gross = r2(gross_price * qty)
            net = r2(gross * 100 / (100 + rate))
            lines.append({"name": ITEMS[(i * 5 + rng.randint(0, 11)) % len(ITEMS)], "qty": qty,
                          "gross_price": gross_price, "rate": rate, "net": net, "gross": gross})
        taxes = {}
        for line in lines:
            taxes.setdefault(line["rate"], Decimal(0))
            taxes[line["rate"]] += line["net"]
        vat = {rate: r2(base * rate / 100) for rate, base in taxes.items()}
        net_total = sum(line["net"] for line in lines)
        gross_total = net_total + sum(vat.values())
        cash = (gross_total * 20).quantize(Decimal(1), rounding=ROUND_HALF_UP) / 20
        if (sum(line["gross"] for line in lines) == gross_total and cash != gross_total
                and (len(rates) == 1 or len(taxes) == 2)):
            return lines, taxes, vat, net_total, gross_total, r2(cash)


def ubl(name, lines, taxes, vat, net_total, gross_total, payable):
    def amount(tag, value):
        return f"<cbc:{tag} currencyID=\"EUR\">{value:.2f}</cbc:{tag}>"

    def party(role, pname, street, city, postcode):
        return (f"<cac:{role}><cac:Party><cac:PostalAddress><cbc:StreetName>{street}</cbc:StreetName>"
                f"<cbc:CityName>{city}</cbc:CityName><cbc:PostalZone>{postcode}</cbc:PostalZone>"
                "<cac:Country><cbc:IdentificationCode>DE</cbc:IdentificationCode></cac:Country></cac:PostalAddress>"
                f"<cac:PartyLegalEntity><cbc:RegistrationName>{pname}</cbc:RegistrationName></cac:PartyLegalEntity>"
                f"</cac:Party></cac:{role}>")

    out = ["<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
           "<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\" "
           "xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2\" "
           "xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\">",
           "<cbc:CustomizationID>urn:cen.eu:en16931:2017</cbc:CustomizationID>",
           f"<cbc:ID>{name}</cbc:ID><cbc:IssueDate>2024-03-15</cbc:IssueDate>",
           "<cbc:InvoiceTypeCode>380</cbc:InvoiceTypeCode><cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode>",
           party("AccountingSupplierParty", "Kaffeehaus Rösterei GmbH", "Bohnenweg 4", "Bremen", "28195"),
           party("AccountingCustomerParty", "Büro Nord AG", "Hafenstraße 12", "Hamburg", "20457"),
           "<cac:TaxTotal>" + amount("TaxAmount", sum(vat.values()))]
    for rate in sorted(taxes):
        out.append("<cac:TaxSubtotal>" + amount("TaxableAmount", taxes[rate]) + amount("TaxAmount", vat[rate])
                   + f"<cac:TaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>{rate}</cbc:Percent>"
                   "<cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:TaxCategory></cac:TaxSubtotal>")
    out.append("</cac:TaxTotal><cac:LegalMonetaryTotal>" + amount("LineExtensionAmount", net_total)
               + amount("TaxExclusiveAmount", net_total) + amount("TaxInclusiveAmount", gross_total)
               + amount("PayableRoundingAmount", payable - gross_total) + amount("PayableAmount", payable)
               + "</cac:LegalMonetaryTotal>")
    for i, line in enumerate(lines, 1):
        out.append(f"<cac:InvoiceLine><cbc:ID>{i}</cbc:ID>"
                   f"<cbc:InvoicedQuantity unitCode=\"C62\">{line['qty']}</cbc:InvoicedQuantity>"
                   + amount("LineExtensionAmount", line["net"])
                   + f"<cac:Item><cbc:Name>{line['name']}</cbc:Name><cac:ClassifiedTaxCategory><cbc:ID>S</cbc:ID>"
                   f"<cbc:Percent>{line['rate']}</cbc:Percent><cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme>"
                   "</cac:ClassifiedTaxCategory></cac:Item><cac:Price>"
                   f"<cbc:PriceAmount currencyID=\"EUR\">{(line['net'] / line['qty']).quantize(Decimal('0.0001'))}"
                   "</cbc:PriceAmount></cac:Price></cac:InvoiceLine>")
    out.append("</Invoice>")
    return "\n".join(out)


def page(name, layout, lines, taxes, vat, net_total, gross_total, payable):
    e = html.escape
    parts = ["<html><head><meta charset='utf-8'><style>body{font-family:'DejaVu Sans';font-size:10pt}"
             "td{padding:2pt 10pt}.num{text-align:right}</style></head><body>",
             "<p style='font-size:8pt'>Kaffeehaus Rösterei GmbH · Bohnenweg 4 · 28195 Bremen</p>",
             "<p>Büro Nord AG<br>Hafenstraße 12<br>20457 Hamburg</p>",
             f"<h1>Rechnung {e(name)}</h1><p>Rechnungsdatum: 15.03.2024</p>",
             "<p>Alle Preise inklusive Mehrwertsteuer.</p>"]
    rows = []
    if layout == "tabelle":
        rows.append("<tr><th>Pos</th><th>Artikel</th><th class='num'>Menge</th><th class='num'>Einzelpreis</th>"
                    "<th class='num'>MwSt</th><th class='num'>Betrag</th></tr>")
    for i, line in enumerate(lines, 1):
        cells = [str(i)] if layout == "tabelle" else []
        cells += [e(line["name"]), str(line["qty"]), money(line["gross_price"])]
        if layout == "tabelle":
            cells.append(f"{line['rate']} %")
        cells.append(money(line["gross"]) + ("" if layout == "tabelle" else " €"))
        rows.append("<tr>" + "".join(f"<td class='num'>{c}</td>" if c[:1].isdigit() else f"<td>{c}</td>"
                                     for c in cells) + "</tr>")
    parts.append("<table width='100%'>" + "".join(rows) + "</table><br>")
    totals = [("Nettobetrag", money(net_total))]
    for rate in sorted(taxes):
        totals.append((f"MwSt {rate} %", money(vat[rate])))
    totals += [("Gesamtbetrag", money(gross_total)), ("Rundung", money(payable - gross_total)),
               ("Zahlbetrag", money(payable) + " EUR")]
    parts.append("<table align='right'>" + "".join(
        f"<tr><td>{e(k)}</td><td class='num'>{e(v)}</td></tr>" for k, v in totals) + "</table>")
    parts.append("<br clear='all'><p>Zahlbar innerhalb von 14 Tagen ohne Abzug.</p></body></html>")
    return "\n".join(parts)


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: make-gross-invoices.py OUTDIR")
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    rng = random.Random(20240315)
    rows = []
    html_dir = out / "html"
    html_dir.mkdir(exist_ok=True)
    for i in range(8):
        layout = "tabelle" if i % 2 == 0 else "frei"
        rates = [7, 19] if layout == "tabelle" else [rng.choice([7, 19])]
        name = f"BR-{2024100 + i}"
        lines, taxes, vat, net_total, gross_total, payable = draw(rng, rates)
        stem = f"{name}-{layout}"
        (out / f"{stem}.xml").write_text(ubl(name, lines, taxes, vat, net_total, gross_total, payable), encoding="utf-8")
        (html_dir / f"{stem}.html").write_text(page(name, layout, lines, taxes, vat, net_total, gross_total, payable),
                                               encoding="utf-8")
        rows.append((stem, layout, str(out / f"{stem}.pdf"), str(out / f"{stem}.xml")))
    with tempfile.TemporaryDirectory() as profile:
        subprocess.run(["soffice", f"-env:UserInstallation=file://{profile}", "--headless",
                        "--infilter=HTML (StarWriter)", "--convert-to", "pdf:writer_pdf_Export", "--outdir", str(out)]
                       + sorted(str(p) for p in html_dir.glob("*.html")),
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    missing = [r[2] for r in rows if not Path(r[2]).exists()]
    if missing:
        raise SystemExit("LibreOffice did not print: " + ", ".join(missing))
    (out / "manifest.tsv").write_text("".join("\t".join(r) + "\n" for r in rows), encoding="utf-8")


if __name__ == "__main__":
    main()
